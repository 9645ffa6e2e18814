/*
 * Makes test videos by joining ffmpeg filter text: a background or level first, then the figures
 * or words that move or change over it, all handed to makeClip. Within one group the background
 * stays the same and the number passed picks what lies on top, so two clips look alike yet differ.
 * The last function instead re-encodes a given file.
 */
#include "support/LookalikeClips.hpp"

#include <cstddef>
#include <string>
#include <vector>

#include "support/EditedCopyClips.hpp"
#include "support/FfmpegClips.hpp"

namespace veradon::test {

namespace {

// `seconds` becomes -t, which the looped backgrounds need because they never end by themselves.
std::vector<std::string> h264(const std::string& seconds) {
    return {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-t", seconds};
}

// A gray texture of `size` whose level is `level` (an ffmpeg expression of X and Y), made once and
// repeated at 10 frames per second, seen through `crop` (which may move with t).
std::string panningBackground(const std::string& size, const std::string& level, const std::string& crop) {
    // geq works out each pixel by expression, which is slow, so it runs on one frame (0.1 s at 10
    // frames per second) that loop then repeats. setpts spaces the repeats a tenth of a second
    // apart, so t grows and `crop` can pan. The quotes keep commas in `level` from ending the
    // filter.
    return "color=c=gray:s=" + size + ":r=10:d=0.1,geq=lum='" + level +
           "':cb=128:cr=128,loop=loop=-1:size=1,setpts=N/10/TB," + crop;
}

} // namespace

// The view moves 40 pixels a second, 240 by the end, within the 320 that the 640-wide texture
// leaves spare.
bool makeLyricVideo(const std::filesystem::path& output, int song) {
    std::string source = panningBackground("640x240", "128+60*sin(X/17)*cos(Y/13)+40*sin((X+2*Y)/41)",
                                           "crop=320:240:x='t*40':y=0");
    if (song == 0) {
        source += wordLineFilters(90, "lt(t,2)", {40, 60, 30, 50}) + wordLineFilters(125, "lt(t,2)", {50, 30, 70}) +
                  wordLineFilters(90, "between(t,2,4)", {30, 70, 40}) + wordLineFilters(125, "between(t,2,4)", {60, 40, 30, 40}) +
                  wordLineFilters(90, "gte(t,4)", {50, 50, 60}) + wordLineFilters(125, "gte(t,4)", {40, 30, 30, 50});
    } else {
        source += wordLineFilters(90, "lt(t,2.5)", {70, 30, 50}) + wordLineFilters(125, "lt(t,2.5)", {30, 60, 40, 30}) +
                  wordLineFilters(90, "gte(t,2.5)", {40, 40, 70}) + wordLineFilters(125, "gte(t,2.5)", {60, 50, 30});
    }
    return makeClip(output, source, h264("6"));
}

bool makeGameLevelPlay(const std::filesystem::path& output, int play, SpriteSize sprites) {
    const bool large = sprites == SpriteSize::large;
    const int enemy = large ? 20 : 10;
    const int playerWidth = large ? 16 : 8;
    const int playerHeight = large ? 24 : 12;
    const std::string level =
        "color=c=0x304060:s=320x240:r=10:d=6,drawbox=x=0:y=200:w=320:h=40:c=0x806040:t=fill,"
        "drawbox=x=60:y=140:w=80:h=12:c=0x806040:t=fill,drawbox=x=190:y=90:w=90:h=12:c=0x806040:t=fill";
    // Each enemy walks to and fro on the ground or a platform (tops at 200, 140 and 90).
    const auto onTop = [&](int top) { return std::to_string(top - enemy); };
    const std::string square = ":s=" + std::to_string(enemy) + "x" + std::to_string(enemy) + ":r=10:d=6";
    // abs(mod(t*v,2d)-d) runs from d down to 0 and back. For the second enemy,
    // 60+abs(mod(t*50,120)-60) goes 120, 60, 120 in 2.4 s, so a 20-pixel square stays on the
    // platform from 60 to 140.
    const std::string enemies = "[level];color=c=red" + square + "[e1];color=c=yellow" + square + "[e2];color=c=magenta" +
                                square + "[e3];[level][e1]overlay=x='10+abs(mod(t*80,400)-200)':y=" + onTop(200) +
                                "[l1];[l1][e2]overlay=x='60+abs(mod(t*50,120)-60)':y=" + onTop(140) +
                                "[l2];[l2][e3]overlay=x='190+abs(mod(t*60,140)-70)':y=" + onTop(90);
    // The top of a standing player: 200 - 24 = 176 for the large one. Jumps subtract abs(sin), so
    // they never sink below it.
    const std::string ground = std::to_string(200 - playerHeight);
    const std::string paths[] = {"x='20+t*45':y='" + ground + "-abs(sin(t*3))*50'",
                                 "x='280-t*30':y='" + ground + "-abs(sin(t*2+1))*90'",
                                 "x='200+60*sin(t*0.8)':y='50+8*sin(t*3)'", "x='40+t*30':y='12+6*sin(t*2)'"};
    // The number wraps round, so 4 is play 0 again; it must not be negative.
    const std::string& path = paths[play % 4];
    return makeClip(output,
                    level + enemies + "[l3];color=c=0x20ff20:s=" + std::to_string(playerWidth) + "x" +
                        std::to_string(playerHeight) + ":r=10:d=6[player];[l3][player]overlay=" + path + ":shortest=1",
                    h264("6"));
}

bool makeTemplateLyricVideo(const std::filesystem::path& output, int song) {
    if (subtitleFont().empty()) return false;
    static const char* const titles[2] = {"Morning Rain", "Paper Boats"};
    // Lines of the two songs of about the same lengths (no commas, colons or quotes: the filter
    // graph would read them).
    static const char* const lines[2][3] = {
        {"I walked along the river", "The morning light was grey", "You said the rain would wait"},
        {"We folded paper boats", "And let them drift away", "Until the harbour lights"},
    };
    // `words` goes into the quoted filter text unescaped; `shown` is the expression that switches
    // the line on.
    const auto text = [&](const std::string& words, int size, const std::string& shown) {
        return ",drawtext=fontfile=" + subtitleFont().string() + ":text='" + words + "':fontsize=" + std::to_string(size) +
               ":fontcolor=white:borderw=2:bordercolor=black:x=(w-text_w)/2:y=(h-text_h)/2:enable='" + shown + "'";
    };
    std::string source = "color=c=gray:s=1280x360:r=25:d=0.04,"
                         "geq=lum='128+70*sin(X/37)*cos(Y/29)+40*sin((X+2*Y)/91)':cb='128+30*sin(X/53)':cr='128+30*cos(Y/41)',"
                         "gblur=sigma=12,loop=loop=-1:size=1,setpts=N/25/TB,crop=640:360:x='t*12':y=0" +
                         text(titles[song % 2], 44, "lt(t,2.5)");
    for (int line = 0; line < 3; ++line) {
        // The starts are 2.5, 6.8 and 11.1 s. The last line would run to 15.4 s, so the clip's end
        // at 12 s leaves it 0.9 s.
        const double from = 2.5 + 4.3 * line;
        source += text(lines[song % 2][line], 32, "between(t," + std::to_string(from) + "," + std::to_string(from + 4.3) + ")");
    }
    return makeClip(output, source, h264("12"));
}

bool makeTiledLevelPlay(const std::filesystem::path& output, int play) {
    // The sources below run for 13 s, longer than either play, so that -t alone decides the
    // length: 120 frames against 122.
    const std::string seconds = play % 2 == 0 ? "12" : "12.2";
    // The ground and three platforms of 16-pixel tiles over a dark sky, all in one grid.
    const std::string level = "color=c=0x182038:s=640x360:r=10:d=13,drawbox=x=0:y=312:w=640:h=48:c=0x7a4a2a:t=fill,"
                              "drawbox=x=96:y=232:w=160:h=16:c=0x7a4a2a:t=fill,drawbox=x=384:y=160:w=192:h=16:c=0x7a4a2a:t=fill,"
                              "drawbox=x=32:y=120:w=128:h=16:c=0x7a4a2a:t=fill,drawgrid=w=16:h=16:t=1:c=0x10182a";
    const std::string sprite = ":r=10:d=13";
    // Each y is a surface's top less the 16-pixel sprite, as 312 - 16 = 296 on the ground. The
    // farthest x fits too: 96 + 144 + 16 = 256, the right edge of the first platform.
    const std::string enemies = "[level];color=c=0xe03030:s=16x16" + sprite + "[e1];color=c=0xe0e030:s=16x16" + sprite +
                                "[e2];color=c=0xe030e0:s=16x16" + sprite +
                                "[e3];[level][e1]overlay=x='40+abs(mod(t*90,1120)-560)':y=296[l1];"
                                "[l1][e2]overlay=x='96+abs(mod(t*40,288)-144)':y=216[l2];"
                                "[l2][e3]overlay=x='384+abs(mod(t*55,352)-176)':y=144";
    const std::string path = play % 2 == 0 ? "x='20+t*45':y='288-abs(sin(t*2.5))*70'" : "x='600-t*38':y='288-abs(sin(t*1.7+1))*110'";
    const std::vector<double> coins = play % 2 == 0 ? std::vector<double>{2, 5.5, 9} : std::vector<double>{3.2, 7, 7.8, 10.5};
    std::string score;
    for (std::size_t coin = 0; coin < coins.size(); ++coin) {
        // gte keeps a coin on screen from its moment to the end. The 8-pixel boxes step by 12 from
        // x = 16, so the third is at 40.
        score += ",drawbox=x=" + std::to_string(16 + 12 * coin) + ":y=12:w=8:h=8:c=0xffd020:t=fill:enable='gte(t," +
                 std::to_string(coins[coin]) + ")'";
    }
    return makeClip(output, level + enemies + "[l3];color=c=0x30ff30:s=16x24" + sprite + "[player];[l3][player]overlay=" + path +
                                ":shortest=1" + score,
                    h264(seconds));
}

bool makeEditCut(const std::filesystem::path& output, int take) {
    // The pan wraps at 320, the spare width (480 - 160), so the view jumps back every 40 s, at the
    // same moments in each take.
    const std::string background = panningBackground("480x120", "128+60*sin(X/9)*cos(Y/7)+40*sin((X+2*Y)/21)",
                                                     "crop=160:120:x='mod(t*8,320)':y=0");
    // The time when the second walk replaces the first; 0 is false throughout, so take 0 keeps the
    // first.
    const std::string other = take == 1 ? "between(t,46,54)" : take == 2 ? "gte(t,86)" : "0";
    // The overlays have opposite enable conditions, so exactly one figure is drawn at a time. Both
    // walks depend on t alone, so after 54 s in take 1 the first figure is where take 0 has it,
    // not where it left off.
    return makeClip(output,
                    background + "[bg];color=c=0x101010:s=14x24:r=10:d=100[a];color=c=0x101010:s=14x24:r=10:d=100[b];"
                                 "[bg][a]overlay=x='10+abs(mod(t*23,280)-140)':y='20+abs(mod(t*11,140)-70)':enable='not(" +
                        other + ")'[x];[x][b]overlay=x='130-abs(mod(t*17,240)-120)':y='80-abs(mod(t*13,120)-60)':enable='" +
                        other + "'",
                    h264("100"));
}

// The fps filter keeps the length and changes the frame count: 60 frames at 10 per second become
// 150 at 25.
bool makeCopyAtFrameRate(const std::filesystem::path& input, const std::filesystem::path& output, int rate) {
    return runFfmpeg({"-i", input.string(), "-vf", "fps=" + std::to_string(rate), "-c:v", "libx264", "-preset",
                      "ultrafast", "-pix_fmt", "yuv420p", output.string()});
}

} // namespace veradon::test
