#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/media/DetailScale.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"

namespace veradon::media {
namespace {

// One gray picture of `width` × `height` that ffmpeg makes from `lavfiSource` through `filter`.
Bitmap grayPicture(const std::string& lavfiSource, const std::string& filter, int width, int height) {
    const test::TempDir dir("detail");
    const auto path = dir / "picture.gray";
    if (!test::makeClip(path, lavfiSource, {"-frames:v", "1", "-vf", filter, "-pix_fmt", "gray", "-f", "rawvideo"})) return {};
    const std::string bytes = test::readFile(path);
    if (bytes.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return {};
    return Bitmap(width, height, PixelFormat::gray8, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

TEST(DetailScaleTest, AnEnlargedPictureHoldsTheDetailOfItsSource) {
    VERADON_REQUIRE_FFMPEG();
    const std::string sharp = "testsrc2=size=320x180:rate=1";
    const std::string text = "color=c=white:size=320x240:rate=1,geq=lum='if(lt(Y,24),48,if(lt(X,50),192,if(lt(mod(Y,12),2)*"
                             "lt(mod(X*7+floor(Y/12)*37,100),80),150,248)))':cb=128:cr=128";
    struct Case {
        const char* name;
        std::string source;
        std::string filter;
        int width;
        int height;
        PixelRect inside;
        std::optional<double> scale;
    };
    const Case cases[] = {
        {"the picture at its own size", sharp, "null", 320, 180, {0, 0, 320, 180}, 1.0},
        {"made smaller", sharp, "scale=240:136", 240, 136, {0, 0, 240, 136}, 1.0},
        {"enlarged by half", sharp, "scale=480:270", 480, 270, {0, 0, 480, 270}, 2.0 / 3.0},
        {"enlarged twice", sharp, "scale=640:360", 640, 360, {0, 0, 640, 360}, 0.5},
        // Bars around an enlargement are no detail: only the picture inside them counts.
        {"enlarged twice inside bars", sharp, "scale=640:360,pad=640:480:0:60", 640, 480, {0, 72, 640, 336}, 0.5},
        // Lines of text a screen recording shows: however steeply they are lost below some scale,
        // they are plainly lost above it too.
        // A DVD's 720 pixels across stretched to 1024 square ones: the detail of 0.75 of the width
        // and all of the height, as many pixels as sqrt(0.75) of both would hold.
        {"stretched across alone", sharp, "scale=224:180,scale=320:180", 320, 180, {0, 0, 320, 180}, std::sqrt(0.75)},
        {"squeezed across alone", sharp, "scale=224:180", 224, 180, {0, 0, 224, 180}, 1.0},
        {"stretched down alone", sharp, "scale=320:126,scale=320:180", 320, 180, {0, 0, 320, 180}, 1.0},
        {"lines of text", text, "null", 320, 240, {0, 0, 320, 240}, 1.0},
        {"lines of text stretched across to twice", text, "scale=160:240,scale=320:240", 320, 240, {0, 0, 320, 240},
         std::sqrt(0.5)},
        {"lines of text enlarged by half", text, "scale=480:360", 480, 360, {0, 0, 480, 360}, 2.0 / 3.0},
        {"lines of text enlarged twice", text, "scale=640:480", 640, 480, {0, 0, 640, 480}, 0.5},
        {"too plain to tell", "color=c=gray:size=320x180:rate=1", "null", 320, 180, {0, 0, 320, 180}, std::nullopt},
        {"too small to tell", sharp, "null", 320, 180, {0, 0, 320, 60}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap picture = grayPicture(c.source, c.filter, c.width, c.height);
        ASSERT_FALSE(picture.empty());
        const std::optional<double> scale = detailScale(picture, c.inside);
        EXPECT_EQ(scale, c.scale);
    }
}

TEST(DetailScaleTest, TakesOnlyAGrayPictureAndARectangleInsideIt) {
    EXPECT_THROW(detailScale(Bitmap(128, 128, PixelFormat::rgb24), {0, 0, 128, 128}), std::invalid_argument);
    const Bitmap gray(128, 128, PixelFormat::gray8);
    EXPECT_THROW(detailScale(gray, {64, 0, 128, 128}), std::invalid_argument);
    EXPECT_THROW(detailScale(gray, {-1, 0, 64, 64}), std::invalid_argument);
}

} // namespace
} // namespace veradon::media
