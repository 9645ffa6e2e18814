#include "support/LookalikeClips.hpp"

#include <string>
#include <vector>

#include "support/EditedCopyClips.hpp"
#include "support/FfmpegClips.hpp"

namespace veradon::test {

namespace {

std::vector<std::string> h264(const std::string& seconds) {
    return {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-t", seconds};
}

// A gray texture of `size` whose level is `level` (an ffmpeg expression of X and Y), made once and
// repeated at 10 frames per second, seen through `crop` (which may move with t).
std::string panningBackground(const std::string& size, const std::string& level, const std::string& crop) {
    return "color=c=gray:s=" + size + ":r=10:d=0.1,geq=lum='" + level +
           "':cb=128:cr=128,loop=loop=-1:size=1,setpts=N/10/TB," + crop;
}

} // namespace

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
    const std::string enemies = "[level];color=c=red" + square + "[e1];color=c=yellow" + square + "[e2];color=c=magenta" +
                                square + "[e3];[level][e1]overlay=x='10+abs(mod(t*80,400)-200)':y=" + onTop(200) +
                                "[l1];[l1][e2]overlay=x='60+abs(mod(t*50,120)-60)':y=" + onTop(140) +
                                "[l2];[l2][e3]overlay=x='190+abs(mod(t*60,140)-70)':y=" + onTop(90);
    const std::string ground = std::to_string(200 - playerHeight);
    const std::string paths[] = {"x='20+t*45':y='" + ground + "-abs(sin(t*3))*50'",
                                 "x='280-t*30':y='" + ground + "-abs(sin(t*2+1))*90'",
                                 "x='200+60*sin(t*0.8)':y='50+8*sin(t*3)'", "x='40+t*30':y='12+6*sin(t*2)'"};
    const std::string& path = paths[play % 4];
    return makeClip(output,
                    level + enemies + "[l3];color=c=0x20ff20:s=" + std::to_string(playerWidth) + "x" +
                        std::to_string(playerHeight) + ":r=10:d=6[player];[l3][player]overlay=" + path + ":shortest=1",
                    h264("6"));
}

bool makeEditCut(const std::filesystem::path& output, int take) {
    const std::string background = panningBackground("480x120", "128+60*sin(X/9)*cos(Y/7)+40*sin((X+2*Y)/21)",
                                                     "crop=160:120:x='mod(t*8,320)':y=0");
    const std::string other = take == 1 ? "between(t,46,54)" : take == 2 ? "gte(t,86)" : "0";
    return makeClip(output,
                    background + "[bg];color=c=0x101010:s=14x24:r=10:d=100[a];color=c=0x101010:s=14x24:r=10:d=100[b];"
                                 "[bg][a]overlay=x='10+abs(mod(t*23,280)-140)':y='20+abs(mod(t*11,140)-70)':enable='not(" +
                        other + ")'[x];[x][b]overlay=x='130-abs(mod(t*17,240)-120)':y='80-abs(mod(t*13,120)-60)':enable='" +
                        other + "'",
                    h264("100"));
}

bool makeCopyAtFrameRate(const std::filesystem::path& input, const std::filesystem::path& output, int rate) {
    return runFfmpeg({"-i", input.string(), "-vf", "fps=" + std::to_string(rate), "-c:v", "libx264", "-preset",
                      "ultrafast", "-pix_fmt", "yuv420p", output.string()});
}

} // namespace veradon::test
