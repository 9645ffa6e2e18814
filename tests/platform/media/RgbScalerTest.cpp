#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <memory>
#include <vector>

#include "platform/media/RgbScaler.hpp"

namespace veradon {
namespace {

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A limited-range YUV 4:2:0 frame of one colour, as decoders hand them out.
FramePtr solidFrame(int width, int height, std::uint8_t y, std::uint8_t u, std::uint8_t v) {
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    const std::uint8_t values[3] = {y, u, v};
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? height : (height + 1) / 2;
        for (int row = 0; row < rows; ++row) {
            std::memset(frame->data[plane] + static_cast<std::ptrdiff_t>(row) * frame->linesize[plane], values[plane],
                        static_cast<std::size_t>(frame->linesize[plane]));
        }
    }
    return frame;
}

struct BufferFree {
    void operator()(std::uint8_t* bytes) const { av_free(bytes); }
};

// swscale writes whole blocks of pixels, past the end of rows that are not a multiple of its
// block width; the sanitizers cannot see it inside the library. Bytes after the destination that
// the scaler says it needs must therefore stay untouched, for frames that already fit (no
// resizing) as well as for resized ones.
TEST(RgbScaler, NeverWritesPastItsPaddedBuffer) {
    struct Case {
        int sourceWidth, sourceHeight, width, height;
    };
    const Case cases[] = {
        {360, 202, 360, 202}, {200, 150, 200, 150}, {8, 8, 8, 8},     {6, 6, 6, 6},     {1, 1, 1, 1},
        {7, 5, 7, 5},         {35, 3, 35, 3},       {720, 404, 360, 202}, {640, 481, 359, 271}, {17, 33, 9, 17},
    };
    constexpr std::size_t kGuard = 4096;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " -> " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto frame = solidFrame(c.sourceWidth, c.sourceHeight, 128, 128, 128);
        const RgbScaler::Layout layout = RgbScaler::layout(c.width, c.height);
        EXPECT_GE(layout.stride, c.width * 3);
        EXPECT_EQ(layout.stride % 64, 0);
        std::unique_ptr<std::uint8_t, BufferFree> buffer(static_cast<std::uint8_t*>(av_malloc(layout.size + kGuard)));
        std::memset(buffer.get(), 0, layout.size);
        std::memset(buffer.get() + layout.size, 0xA5, kGuard);
        RgbScaler scaler;
        scaler.scaleInto(frame.get(), c.width, c.height, buffer.get());
        std::size_t touched = 0;
        for (std::size_t i = 0; i < kGuard; ++i) touched += buffer.get()[layout.size + i] != 0xA5;
        EXPECT_EQ(touched, 0u) << "bytes written after the buffer";

        // The picture itself: every pixel the same mid gray.
        const Bitmap bitmap = scaler.scale(frame.get(), c.width, c.height);
        ASSERT_EQ(bitmap.width(), c.width);
        ASSERT_EQ(bitmap.height(), c.height);
        ASSERT_EQ(bitmap.format(), PixelFormat::rgb24);
        const std::uint8_t first = bitmap.data()[0];
        EXPECT_NEAR(first, 130, 3); // limited-range 128 is 130 in full range
        std::size_t different = 0;
        for (const std::uint8_t byte : bitmap.bytes()) different += std::abs(int(byte) - int(first)) > 1;
        EXPECT_EQ(different, 0u);
    }
}

// One scaler serves a decoder's frames one after another, its buffer kept between them: whatever
// came before, each picture is the one a fresh scaler gives.
TEST(RgbScaler, FramesOfChangingSizesComeOutAsFromAFreshScaler) {
    struct Step {
        int sourceWidth, sourceHeight, width, height;
        std::uint8_t y, u, v;
    };
    const Step steps[] = {{64, 48, 32, 24, 40, 128, 128},    {720, 404, 360, 202, 200, 90, 160},
                          {64, 48, 64, 48, 120, 160, 90},    {17, 33, 9, 17, 235, 128, 128},
                          {720, 404, 360, 202, 16, 128, 128}};
    RgbScaler kept;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.sourceWidth) + "x" + std::to_string(step.sourceHeight) + " -> " +
                     std::to_string(step.width) + "x" + std::to_string(step.height));
        const auto frame = solidFrame(step.sourceWidth, step.sourceHeight, step.y, step.u, step.v);
        const Bitmap fromKept = kept.scale(frame.get(), step.width, step.height);
        const Bitmap fromFresh = RgbScaler().scale(frame.get(), step.width, step.height);
        ASSERT_EQ(fromKept.width(), step.width);
        ASSERT_EQ(fromKept.height(), step.height);
        EXPECT_EQ(fromKept.bytes(), fromFresh.bytes());
    }
}

// The picture is written into the memory given when it holds the picture, whatever it held before,
// and comes out as in new memory either way.
TEST(RgbScaler, WritesThePictureIntoTheMemoryGiven) {
    const auto frame = solidFrame(64, 48, 120, 160, 90);
    const Bitmap fresh = RgbScaler().scale(frame.get(), 32, 24);
    struct Case {
        const char* name;
        std::size_t held, capacity;
        bool sameMemory;
    };
    const Case cases[] = {{"empty", 0, 32 * 24 * 3, true},
                          {"holding an older picture", 5000, 6000, true},
                          {"too small", 100, 200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes(c.held, 7);
        bytes.reserve(c.capacity);
        const std::uint8_t* memory = bytes.data();
        const Bitmap scaled = RgbScaler().scale(frame.get(), 32, 24, std::move(bytes));
        EXPECT_EQ(scaled, fresh);
        EXPECT_EQ(scaled.data() == memory, c.sameMemory);
    }
}

} // namespace
} // namespace veradon
