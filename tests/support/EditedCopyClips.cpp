/*
 * Generates small test videos and edited copies of them by composing ffmpeg filter strings. The
 * generators hand a synthetic source to makeClip; the copies build an argument list around an
 * input file and hand it to runFfmpeg. The shared encoder lists go after the input and before the
 * output path, because ffmpeg applies options to the next file named. Expressions that hold commas
 * sit in single quotes, or ffmpeg would split the filter chain there. Success means that ffmpeg
 * ran and reported none of its own failures; the pictures themselves are not checked.
 */
#include "support/EditedCopyClips.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "support/FfmpegClips.hpp"

namespace veradon::test {

namespace {

const std::vector<std::string> kH264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
// HEVC at 10 bits, tagged as a phone tags its HDR clips: the HLG transfer, BT.2020 colours.
const std::vector<std::string> kHevcHlg{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                        "log-level=error:colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc",
                                        "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020", "-color_trc",
                                        "arib-std-b67", "-colorspace", "bt2020nc"};

} // namespace

// Each word counts with a gap after it, the last one too, so the row sits 2 pixels left of the
// exact centre. For widths 30, 44, 22, 50, 36 and 28 the sum is 210 + 6 * 4 = 234, and the first
// word starts at (320 - 234) / 2 = 43. A sum above 320 would give a negative start.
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
        // The black box goes first, or it would hide the white one. It reaches 2 pixels beyond the
        // word on each side, so the outlines of two neighbours just fill the 4-pixel gap without
        // touching the white.
        box(left - 2, top - 2, word + 4, 22, "black");
        box(left, top, word, 18, "white");
        left += word + gap;
    }
    return filters;
}

bool makeMovingBoxClip(const std::filesystem::path& output, double seconds) {
    const std::string length = std::to_string(seconds);
    // Both paths keep the 20×30 box inside the frame. The short one ends at x = 10 + 4 * 70 = 290,
    // so the right edge is at 310. In the long one x swings from 290 to 0 and back in 580 / 60,
    // about 9.7 s, and y from 180 to 30 and back in 12 s; the differing periods vary the track.
    const std::string path = seconds <= 4 ? "x='10+t*70':y=30" : "x='abs(mod(t*60,580)-290)':y='30+abs(mod(t*25,300)-150)'";
    std::vector<std::string> options = kH264;
    options.insert(options.end(), {"-t", length});
    return makeClip(output,
                    "smptebars=s=320x240:r=10:d=" + length + "[bars];color=c=0x181818:s=20x30:r=10:d=" + length +
                        "[box];[bars][box]overlay=" + path + ":shortest=1",
                    options);
}

bool makeSubtitledCopy(const std::filesystem::path& input, const std::filesystem::path& output) {
    // "null" passes the picture through and gives the chain a first filter, since each string from
    // wordLineFilters starts with a comma.
    const std::string filters = "null" + wordLineFilters(200, "between(t,0.3,1.6)", {30, 44, 22, 50, 36, 28}) +
                                wordLineFilters(200, "between(t,2.2,3.5)", {48, 26, 40, 34, 52});
    std::vector<std::string> arguments{"-i", input.string(), "-vf", filters};
    arguments.insert(arguments.end(), kH264.begin(), kH264.end());
    arguments.push_back(output.string());
    return runFfmpeg(arguments);
}

const std::filesystem::path& subtitleFont() {
    // Looked up once per process. The error_code overload turns a failed lookup into an empty path
    // instead of an exception.
    static const std::filesystem::path font = [] {
        const std::filesystem::path installed = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        std::error_code error;
        return std::filesystem::is_regular_file(installed, error) ? installed : std::filesystem::path{};
    }();
    return font;
}

namespace {

// Four lines of subtitles in `language`, shown one after the other (no commas, colons or quotes:
// the filter graph would read them).
const std::vector<std::string>& subtitleLines(SubtitleLanguage language) {
    // Each language has as many lines as `shown` in makeCopyWithTextSubtitles has rows; a fifth
    // line would read past that table.
    static const std::vector<std::string> spanish{"¿Dónde está la estación?", "Vamos a la playa mañana",
                                                  "No me olvides nunca", "Hasta luego amigo mío"};
    static const std::vector<std::string> english{"Where is the station?", "Let us go to the beach tomorrow",
                                                  "Never forget me", "See you later my friend"};
    return language == SubtitleLanguage::spanish ? spanish : english;
}

} // namespace

bool makeCopyWithTextSubtitles(const std::filesystem::path& input, const std::filesystem::path& output,
                               const std::vector<SubtitleLanguage>& languages, double seconds,
                               const SubtitleLayout& layout) {
    if (subtitleFont().empty()) return false;
    // Each line's share of the clip: shown from..to, with short gaps between the first three.
    const double shown[4][2] = {{0.05, 0.28}, {0.32, 0.59}, {0.63, 0.84}, {0.86, 1.01}};
    std::string filters = "null";
    for (std::size_t l = 0; l < languages.size(); ++l) {
        const auto& lines = subtitleLines(languages[l]);
        // Each further language moves up one spacing: with the default layout the first line's top
        // is at 205 and the second's at 205 - 22 = 183.
        const int top = layout.firstLineTop - layout.lineSpacing * static_cast<int>(l);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            // The shares become seconds here: in a 10 s clip the first line shows from 0.5 to 2.8
            // s. The last share, 1.01, lies past the end so that rounding cannot drop the line
            // from the final frames.
            filters += ",drawtext=fontfile=" + subtitleFont().string() + ":text='" + lines[k] +
                       "':fontsize=" + std::to_string(layout.fontSize) + ":fontcolor=white:borderw=" + std::to_string(layout.outline) +
                       ":bordercolor=black:x=(w-text_w)/2:y=" +
                       std::to_string(top) + ":enable='between(t," + std::to_string(shown[k][0] * seconds) + "," +
                       std::to_string(shown[k][1] * seconds) + ")'";
        }
    }
    std::vector<std::string> arguments{"-i", input.string(), "-vf", filters};
    arguments.insert(arguments.end(), kH264.begin(), kH264.end());
    arguments.push_back(output.string());
    return runFfmpeg(arguments);
}

bool makeCopyWithBars(const std::filesystem::path& input, const std::filesystem::path& output, AddedBars bars) {
    // The offsets centre the picture: 30 + 180 + 30 = 240 rows, or 53 + 320 + 53 = 426 columns.
    const std::string filters = bars == AddedBars::letterbox ? "scale=320:180,pad=320:240:0:30" : "pad=426:240:53:0";
    std::vector<std::string> arguments{"-i", input.string(), "-vf", filters};
    arguments.insert(arguments.end(), kH264.begin(), kH264.end());
    arguments.push_back(output.string());
    return runFfmpeg(arguments);
}

bool makeSoftScene(const std::filesystem::path& output, double seconds) {
    // Luma stays within 128 ± 80, that is 48 to 208, so nothing clips. T appears only in the first
    // wave: the rest of the pattern, colours included, stands still.
    return makeClip(output,
                    "color=c=gray:s=320x240:r=25:d=" + std::to_string(seconds) +
                        ",geq=lum='128+50*sin(X/9+T)*sin(Y/11)+30*cos((X+Y)/23)':cb='128+20*sin(X/30)':cr='128+20*cos(Y/25)'",
                    kH264);
}

bool makeToneChangedCopy(const std::filesystem::path& input, const std::filesystem::path& output, ToneChange change) {
    const char* filters = "";
    switch (change) {
    case ToneChange::curve: filters = "eq=contrast=1.15:saturation=1.1:gamma=0.9"; break;
    case ToneChange::mildCurve: filters = "eq=contrast=1.08:gamma=0.93"; break;
    case ToneChange::warm: filters = "colortemperature=temperature=4000"; break;
    case ToneChange::daylight: filters = "colortemperature=temperature=6500"; break;
    case ToneChange::balanced: filters = "colorbalance=bs=0.15:rs=-0.05:rh=0.12:bh=-0.1"; break;
    // The tone changes before the bars are added, so the raised brightness leaves them black.
    case ToneChange::washedOut: filters = "eq=contrast=0.7:brightness=0.1,scale=320:180,pad=320:240:0:30"; break;
    case ToneChange::vivid: filters = "eq=saturation=1.6:contrast=1.2"; break;
    case ToneChange::vintage: filters = "curves=preset=vintage"; break;
    case ToneChange::fullRange: filters = "setrange=full"; break;
    case ToneChange::sdrExport:
        // The order matters: tonemap works on linear light in floating point, so the HLG curve is
        // undone first and the colours are brought to BT.709. The BT.709 curve and limited range
        // return afterwards, and the last eq then works on ordinary SDR levels.
        filters = "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=hable,zscale=t=bt709:m=bt709:r=tv,"
                  "format=yuv420p,eq=contrast=1.15:saturation=1.1:gamma=0.9";
        break;
    }
    std::vector<std::string> arguments{"-i", input.string(), "-vf", filters};
    arguments.insert(arguments.end(), kH264.begin(), kH264.end());
    arguments.push_back(output.string());
    return runFfmpeg(arguments);
}

bool makeHdrPhoneClip(const std::filesystem::path& output, double seconds) {
    // Above the horizon (which waves with x and time) the sky, below it the grass.
    const std::string sky = "lt(Y,200+20*sin(X/30+T))";
    std::vector<std::string> options{"-vf", "format=yuv420p10le"};
    options.insert(options.end(), kHevcHlg.begin(), kHevcHlg.end());
    // The levels are written directly as code values and the HLG options only label them;
    // makeHdrCopy, by contrast, converts. The opposite signs of T make the sky's texture drift
    // left and the grass's right.
    return makeClip(output,
                    "color=c=gray:s=270x480:r=25:d=" + std::to_string(seconds) + ",geq=lum='if(" + sky +
                        ",150+25*sin(X/11+T)*sin(Y/13),90+35*sin(X/7-T)*sin(Y/9))':cb='if(" + sky + ",165,95)':cr='if(" +
                        sky + ",110,105)'",
                    options);
}

bool makeHdrCopy(const std::filesystem::path& input, const std::filesystem::path& output) {
    // The input's colour properties are spelled out because kH264 writes no colour tags, and
    // zscale must know what it converts from.
    std::vector<std::string> arguments{"-i", input.string(), "-vf",
                                       "zscale=transferin=bt709:primariesin=bt709:matrixin=bt709:rangein=tv:"
                                       "transfer=arib-std-b67:primaries=2020:matrix=2020_ncl:range=tv,format=yuv420p10le"};
    arguments.insert(arguments.end(), kHevcHlg.begin(), kHevcHlg.end());
    arguments.push_back(output.string());
    return runFfmpeg(arguments);
}

bool makeCopyWithMovingLogo(const std::filesystem::path& input, const std::filesystem::path& output) {
    // On a 320×240 input the box travels 256 pixels across in 256 / 170, about 1.5 s, and 208 down
    // in about 4.2 s, jumping back each time. The logo source has no end of its own, so shortest=1
    // is what stops the encode with the input.
    return runFfmpeg({"-i", input.string(), "-filter_complex",
                      "color=c=white@0.8:s=64x32,format=yuva420p[logo];[0:v][logo]overlay=x='mod(t*170,W-w)':y='mod(t*50,H-h)':shortest=1",
                      "-c:v", "libx264", "-crf", "28", "-pix_fmt", "yuv420p", output.string()});
}

bool makeCopyCutShort(const std::filesystem::path& input, const std::filesystem::path& output, double seconds) {
    // After -i, -t limits what is written. Re-encoding lets the cut fall on any frame.
    std::vector<std::string> arguments{"-i", input.string(), "-t", std::to_string(seconds)};
    arguments.insert(arguments.end(), kH264.begin(), kH264.end());
    arguments.push_back(output.string());
    return runFfmpeg(arguments);
}

} // namespace veradon::test
