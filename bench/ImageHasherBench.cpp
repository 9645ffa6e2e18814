// Time of one perceptual frame hash (gray conversion, black-bar probe, 32 × 32 picture, DCT) per
// decoded RGB frame, at full HD and at the size the extractors deliver.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/media/ImageHasher.hpp"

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

} // namespace

BENCHMARK(phash)->Args({1920, 1080})->Args({640, 360})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
