// Time of one perceptual frame hash (gray conversion, black-bar probe, 32 × 32 picture, DCT) per
// decoded RGB frame, at full HD and at the size the extractors deliver; then its two picture kernels
// alone on a frame of the delivered size: the gray conversion and the area averages it feeds.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/media/ImageHasher.hpp"
#include "platform/image/AreaAverage.hpp"
#include "platform/image/Luma.hpp"

namespace {

// A letterboxed test frame: gradients and blocks between black bars an eighth of the height each.
veradon::Bitmap frame(int width, int height) {
    veradon::Bitmap out(width, height, veradon::PixelFormat::rgb24);
    const int bar = height / 8;
    for (int y = bar; y < height - bar; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = out.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(60 + 180 * x / width);
            p[1] = static_cast<std::uint8_t>(((x * 16 / width + y * 9 / height) % 2) ? 220 : 50);
            p[2] = static_cast<std::uint8_t>(40 + 200 * y / height);
        }
    }
    return out;
}

void phash(benchmark::State& state) {
    const veradon::Bitmap image = frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const veradon::ImageHasher hasher;
    for (auto _ : state) benchmark::DoNotOptimize(hasher.phash(image));
    state.SetItemsProcessed(state.iterations());
}

void grayscale(benchmark::State& state) {
    const veradon::Bitmap image = frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(veradon::image::grayscale(image));
    state.SetItemsProcessed(state.iterations());
}

// Range 2 is the channel count of the source; the target is range(3) pixels square.
void areaAverage(benchmark::State& state) {
    const veradon::Bitmap rgb = frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const veradon::Bitmap image = state.range(2) == 1 ? veradon::image::grayscale(rgb) : rgb;
    const int target = static_cast<int>(state.range(3));
    for (auto _ : state) benchmark::DoNotOptimize(veradon::image::areaAverageResized(image, target, target));
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(phash)->Args({1920, 1080})->Args({640, 360})->Args({360, 202})->Unit(benchmark::kMicrosecond);
BENCHMARK(grayscale)->Args({360, 202})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(areaAverage)
    ->Args({360, 202, 1, 64})
    ->Args({360, 202, 1, 32})
    ->Args({360, 202, 3, 32})
    ->Args({1920, 1080, 1, 64})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
