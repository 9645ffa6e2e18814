#include "support/EditedCopyClips.hpp"

#include <string>
#include <vector>

#include "support/FfmpegClips.hpp"

namespace veradon::test {

namespace {

const std::vector<std::string> kH264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

} // namespace

std::string wordLineFilters(int top, const std::string& shown, const std::vector<int>& widths) {
    constexpr int gap = 4;
    int width = 0;
    for (const int word : widths) width += word + gap;
    int left = (320 - width) / 2;
    std::string filters;
    for (const int word : widths) {
        const auto box = [&](int x, int y, int w, int h, const char* color) {
            filters += ",drawbox=x=" + std::to_string(x) + ":y=" + std::to_string(y) + ":w=" + std::to_string(w) +
                       ":h=" + std::to_string(h) + ":c=" + color + ":t=fill:enable='" + shown + "'";
        };
        box(left - 2, top - 2, word + 4, 22, "black");
        box(left, top, word, 18, "white");
        left += word + gap;
    }
    return filters;
}

bool makeMovingBoxClip(const std::filesystem::path& output, double seconds) {
    const std::string length = std::to_string(seconds);
    const std::string path = seconds <= 4 ? "x='10+t*70':y=30" : "x='abs(mod(t*60,580)-290)':y='30+abs(mod(t*25,300)-150)'";
    std::vector<std::string> options = kH264;
    options.insert(options.end(), {"-t", length});
    return makeClip(output,
                    "smptebars=s=320x240:r=10:d=" + length + "[bars];color=c=0x181818:s=20x30:r=10:d=" + length +
                        "[box];[bars][box]overlay=" + path + ":shortest=1",
                    options);
}

bool makeSubtitledCopy(const std::filesystem::path& input, const std::filesystem::path& output) {
    const std::string filters = "null" + wordLineFilters(200, "between(t,0.3,1.6)", {30, 44, 22, 50, 36, 28}) +
                                wordLineFilters(200, "between(t,2.2,3.5)", {48, 26, 40, 34, 52});
    std::vector<std::string> arguments{"-i", input.string(), "-vf", filters};
    arguments.insert(arguments.end(), kH264.begin(), kH264.end());
    arguments.push_back(output.string());
    return runFfmpeg(arguments);
}

bool makeCopyCutShort(const std::filesystem::path& input, const std::filesystem::path& output, double seconds) {
    std::vector<std::string> arguments{"-i", input.string(), "-t", std::to_string(seconds)};
    arguments.insert(arguments.end(), kH264.begin(), kH264.end());
    arguments.push_back(output.string());
    return runFfmpeg(arguments);
}

} // namespace veradon::test
