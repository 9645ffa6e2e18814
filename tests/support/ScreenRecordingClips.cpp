#include "support/ScreenRecordingClips.hpp"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/EditedCopyClips.hpp"
#include "support/FfmpegClips.hpp"

namespace veradon::test {

namespace {

// The recording's pictures and its tone, `seconds` long on `desktop` (a filter making the one
// picture of the desktop from a black one), the typing starting `typingFrom` seconds in, fading
// from and to black when `fades`, encoded to `output`.
bool makeRecording(const std::filesystem::path& output, const std::string& desktop, double seconds, double typingFrom, bool fades) {
    if (subtitleFont().empty()) return false;
    constexpr int kFontSize = 12;
    constexpr int kLineHeight = 18;
    // The lines typed, each with its indent in steps of four letters (no commas, colons or quotes:
    // the filter graph would read them).
    static const std::pair<int, const char*> lines[] = {
        {0, "int main(int argc char** argv) {"}, {1, "auto files = listVideos(argv[1]);"}, {1, "for (auto& file in files) {"},
        {2, "print(file.name);"},                {1, "}"},                                 {0, "}"},
    };
    std::ostringstream graph;
    // The desktop: one patterned picture, held, under an editor window in a dark theme.
    graph << "color=c=black:s=640x360:r=30:d=0.04," << desktop
          << ",loop=loop=-1:size=1,setpts=N/30/TB,trim=duration=" << seconds
          << ",drawbox=x=70:y=40:w=500:h=280:color=0x1E1E1E:t=fill,drawbox=x=70:y=40:w=500:h=18:color=0x3C3F41:t=fill";
    // Each word appears a quarter of a second after the one before, where a monospaced line puts it.
    double typed = typingFrom;
    int top = 70;
    for (const auto& [indent, text] : lines) {
        std::istringstream words(text);
        int column = 4 * indent;
        for (std::string word; words >> word;) {
            const int x = static_cast<int>(std::lround(85 + 0.6 * kFontSize * column));
            graph << ",drawtext=fontfile=" << subtitleFont().string() << ":text='" << word << "':fontsize=" << kFontSize
                  << ":fontcolor=0xD4D4D4:x=" << x << ":y=" << top << ":enable='gte(t," << typed << ")'";
            column += static_cast<int>(word.size()) + 1;
            typed += 0.25;
        }
        top += kLineHeight;
    }
    if (fades) graph << ",fade=t=in:st=0:d=1,fade=t=out:st=" << seconds - 1 << ":d=1";
    return runFfmpeg({"-f", "lavfi", "-i", graph.str(), "-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds),
                      "-t", std::to_string(seconds), "-threads", "1", "-c:v", "libx264", "-crf", "18", "-pix_fmt", "yuv420p",
                      "-g", "60", "-c:a", "aac", output.string()});
}

} // namespace

bool makeScreenRecording(const std::filesystem::path& output) {
    return makeRecording(output,
                         "geq=lum='40+12*sin(X/30)*cos(Y/22)+8*sin((X+2*Y)/9)':cb='150+10*sin(Y/40)':cr='110+8*cos(X/45)'",
                         12, 0.8, true);
}

bool makeHeldScreenRecording(const std::filesystem::path& output, double seconds, double typingFrom) {
    return makeRecording(output,
                         "geq=lum='90+30*sin(X/30)*cos(Y/22)+20*sin((X+2*Y)/9)':cb='140+10*sin(Y/40)':cr='120+8*cos(X/45)',"
                         "noise=alls=30:allf=u",
                         seconds, typingFrom, false);
}

} // namespace veradon::test
