/*
 * Writes ffmpeg filter graphs as text and encodes them to short videos whose backgrounds match
 * within a scene. source() chooses the graph from the scene and variant, with withPen(), writing()
 * and screen() supplying the moving parts, and makeSharedBackgroundClip() hands it to makeClip().
 * makeHeavilyCompressedCopy() works on an existing video instead.
 */
#include "support/SharedBackgroundClips.hpp"

#include <string>
#include <vector>

#include "support/FfmpegClips.hpp"

namespace veradon::test {

namespace {

const std::vector<std::string> kH264{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-t", "4"};

// Sources of 4 s at 10 frames per second, 320×240.
const std::string kNoisyStill = "color=c=gray:s=320x240:r=10:d=4,"
                                "geq=lum='128+50*sin(X/9)*sin(Y/11)+30*cos((X+Y)/23)':cb=128:cr=128,"
                                "noise=alls=12:allf=t";
const std::string kWhiteboard = "color=c=0xEBEBEB:s=320x240:r=10:d=4,drawbox=x=0:y=0:w=320:h=240:c=0x808080:t=10";

// A dark 8×16 pen moving along the lines of writing, over the labelled board.
std::string withPen(const std::string& board, const std::string& x, const std::string& y) {
    // `board` must be a filter chain without a closing label, as the label is added here. The
    // quotes around x and y keep the commas of expressions such as mod(t,1) from ending the
    // filter.
    return board + "[board];color=c=0x101010:s=8x16:r=10:d=4[pen];[board][pen]overlay=x='" + x + "':y='" + y +
           "':shortest=1";
}

// Three lines of writing at `top`, 30 pixels apart, appearing at 0.5, 1.5 and 2.5 s.
std::string writing(int left, int top, const std::string& color, const int (&widths)[3]) {
    std::string lines;
    // Line i lies at top + 30 * i and shows from i + 0.5 s on. With top 40 the second line is at y
    // 70 from 1.5 s, when the pen of variant 0 is on that row too: 40 + floor(1.5) * 30 = 70.
    for (int i = 0; i < 3; ++i) {
        lines += ",drawbox=x=" + std::to_string(left) + ":y=" + std::to_string(top + 30 * i) +
                 ":w=" + std::to_string(widths[i]) + ":h=3:c=" + color + ":t=fill:enable='gte(t," +
                 std::to_string(i) + ".5)'";
    }
    return lines;
}

// A page of lines of gray text scrolling up at `speed` pixels per second below a toolbar and
// beside a sidebar; `period` and `inked` lay out the words of each line.
std::string screen(int speed, int period, int inked) {
    const std::string scrolled = "(Y+T*" + std::to_string(speed) + ")";
    return "color=c=white:s=320x240:r=10:d=4,geq=lum='if(lt(Y,24),48,if(lt(X,50),192,if(lt(mod(" + scrolled +
           ",12),2)*lt(mod(X*7+floor(" + scrolled + "/12)*37," + std::to_string(period) + ")," +
           std::to_string(inked) + "),150,248)))':cb=128:cr=128";
}

std::string source(BackgroundScene scene, int variant) {
    switch (scene) {
    case BackgroundScene::noisyStill:
        if (variant == 2) return kNoisyStill;
        // The box is 30 wide and travels 280 pixels in 4 s, between x 10 and x 290, so it stays
        // wholly inside the 320-pixel picture.
        return kNoisyStill + "[scene];color=c=0x181818:s=30x60:r=10:d=4[box];[scene][box]overlay=" +
               (variant == 0 ? std::string("x='10+t*70':y=30") : std::string("x='290-t*70':y=150")) + ":shortest=1";
    case BackgroundScene::colorBars:
        // The mandelbrot source has no end of its own; shortest=1 stops the overlay when the 4 s
        // of bars run out.
        return variant == 0 ? "smptebars=s=320x240:r=10:d=4[bars];testsrc2=s=60x45:r=10:d=4[inset];"
                              "[bars][inset]overlay=x='20+t*50':y=30:shortest=1"
                            : "smptebars=s=320x240:r=10:d=4[bars];mandelbrot=s=60x45:r=10[inset];"
                              "[bars][inset]overlay=x='240-t*50':y=150:shortest=1";
    case BackgroundScene::whiteboard:
        return variant == 0 ? withPen(kWhiteboard + writing(30, 40, "0x202060", {200, 150, 230}),
                                      "30+mod(t,1)*200", "40+floor(t)*30")
                            : withPen(kWhiteboard + writing(60, 150, "0x602020", {180, 120, 200}),
                                      "250-mod(t,1)*180", "150+floor(t)*30");
    case BackgroundScene::screenRecording:
        return variant == 0 ? screen(20, 100, 80) : screen(35, 130, 60);
    }
    // Reached only with a value that is none of the enumerators.
    return {};
}

} // namespace

bool makeSharedBackgroundClip(const std::filesystem::path& output, BackgroundScene scene, int variant) {
    return makeClip(output, source(scene, variant), kH264);
}

// The fixed 160×90 ignores the input's shape, so a 320×240 clip comes out squeezed in height.
bool makeHeavilyCompressedCopy(const std::filesystem::path& input, const std::filesystem::path& output) {
    return runFfmpeg({"-i", input.string(), "-vf", "scale=160:90", "-c:v", "libx264", "-crf", "38", "-pix_fmt",
                      "yuv420p", output.string()});
}

} // namespace veradon::test
