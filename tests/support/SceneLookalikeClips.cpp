#include "support/SceneLookalikeClips.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/EditedCopyClips.hpp"
#include "support/FfmpegClips.hpp"

namespace veradon::test {

namespace {

std::vector<std::string> h264(int seconds) {
    return {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-t", std::to_string(seconds)};
}

// The BT.601 limited-range levels (luma, blue and red chroma) of a colour 0xRRGGBB.
std::array<int, 3> bt601(std::uint32_t rgb) {
    const double r = (rgb >> 16) & 0xFF;
    const double g = (rgb >> 8) & 0xFF;
    const double b = rgb & 0xFF;
    return {static_cast<int>(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255)),
            static_cast<int>(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255)),
            static_cast<int>(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255))};
}

std::string box(int x, int y, int w, int h, const std::string& color, const std::string& shown) {
    return ",drawbox=x=" + std::to_string(x) + ":y=" + std::to_string(y) + ":w=" + std::to_string(w) +
           ":h=" + std::to_string(h) + ":c=" + color + ":t=fill" + (shown.empty() ? "" : ":enable='" + shown + "'");
}

} // namespace

bool makeEditorRecording(const std::filesystem::path& output, int text, int rate) {
    std::string source = "color=c=white:s=320x240:r=" + std::to_string(rate) + ":d=24" +
                         box(0, 0, 320, 24, "0x303030", "") + box(0, 24, 56, 216, "0xC8C8C8", "");
    // Words of 10 to 45 pixels, 9 pixels high, typed every 0.55 s from 1 s on, on lines 14 pixels apart.
    // Words typed every 0.55 s from 1 s on, five to a line of 50-pixel places, lines 14 pixels
    // apart; the texts share most words, the third of each line is longer in text 1.
    unsigned state = 7u;
    for (int word = 0; word < 40; ++word) {
        state = state * 1103515245u + 12345u;
        const int other = word % 5 == 2 ? 12 * text : 0;
        const int width = 10 + static_cast<int>((state >> 16) % 26) + other;
        const double typed = 1.0 + 0.55 * word;
        source += box(66 + 50 * (word % 5), 34 + 14 * (word / 5), width, 6, "0x909090", "gte(t," + std::to_string(typed) + ")");
    }
    return makeClip(output, source, h264(24));
}

bool makeStillCameraWalk(const std::filesystem::path& output, int walk) {
    const std::string scene = "color=c=gray:s=320x240:r=10:d=30,"
                              "geq=lum='128+50*sin(X/9)*sin(Y/11)+30*cos((X+Y)/23)':cb=128:cr=128,"
                              "noise=alls=12:allf=t";
    const std::string path = walk == 0 ? "x='100+(t-5)*30':y=150:enable='between(t,5,8.5)'"
                                       : "x='210-(t-20)*30':y=120:enable='between(t,20,23.5)'";
    return makeClip(output, scene + "[scene];color=c=0x181818:s=6x16:r=10:d=30[walker];[scene][walker]overlay=" + path +
                                ":shortest=1",
                    h264(30));
}

bool makeBouncingBall(const std::filesystem::path& output, const std::string& colour, int width, int height) {
    // The 320×240 animation drawn at width × height: its coordinates and lengths scaled along each axis.
    const double kx = width / 320.0;
    const double ky = height / 240.0;
    const auto number = [](double value) {
        std::ostringstream text;
        text << value;
        return text.str();
    };
    const auto along = [&](const char* axis, double k) { return k == 1 ? std::string(axis) : "(" + std::string(axis) + "/" + number(k) + ")"; };
    const std::string x = along("X", kx);
    const std::string y = along("Y", ky);
    const std::string sky = "lt(" + y + ",150+20*sin(" + x + "/40))";
    const std::string world = "color=c=gray:s=" + std::to_string(width) + "x" + std::to_string(height) + ":r=10:d=12,geq=lum='if(" +
                              sky + ",190,90+40*sin(" + x + "/7)*sin(" + y + "/5))':cb='if(" + sky + ",150,100)':cr=110";
    const double side = std::round(16 * ky);
    const std::string centre = number(side / 2 - 0.5);
    const std::string ball = "color=c=" + colour + ":s=" + number(side) + "x" + number(side) +
                             ":r=10:d=12,format=yuva420p,"
                             "geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='if(lt(hypot(X-" + centre + ",Y-" + centre + ")," +
                             number(side / 2) + "),255,0)'";
    // A large cloud drifting across the sky, the same in both.
    const std::string cloud = "color=c=0xF0F0F0:s=" + number(64 * kx) + "x" + number(40 * ky) + ":r=10:d=12";
    return makeClip(output, world + "[world];" + cloud + "[cloud];[world][cloud]overlay=x='t*" + number(24 * kx) + "':y=" +
                                number(20 * ky) + "[sky];" + ball + "[ball];[sky][ball]overlay=x='abs(mod(t*" + number(50 * kx) +
                                "," + number(560 * kx) + ")-" + number(280 * kx) + ")':y='" + number(200 * ky) +
                                "-abs(sin(t*2.2))*" + number(150 * ky) + "':shortest=1",
                    h264(12));
}

bool makeRoomWalk(const std::filesystem::path& output, const std::string& shirtColour) {
    // A papered wall over a wooden floor, a window, a framed picture and a shelf with books.
    const std::string room = "color=c=0xC8B89A:s=320x240:r=10:d=10,geq=lum='if(lt(Y,170),170+12*sin(X/6),"
                             "95+20*sin(X/3+Y/9))':cb='if(lt(Y,170),118,112)':cr='if(lt(Y,170),136,146)'" +
                             box(30, 40, 70, 60, "0x9CC8F0", "") + box(28, 38, 74, 4, "white", "") +
                             box(150, 50, 50, 40, "0x405030", "") + box(240, 90, 60, 8, "0x604020", "") +
                             box(245, 70, 8, 20, "0xA02020", "") + box(256, 74, 8, 16, "0x2040A0", "") +
                             box(268, 72, 10, 18, "0xD0C040", "");
    // The figure: a head over a shirt over trousers, walking left to right with a small bob.
    const std::string figure = "color=c=0x303048:s=24x72:r=10:d=10" + box(6, 0, 12, 14, "0xE0B090", "") +
                               box(0, 16, 24, 26, shirtColour, "");
    return makeClip(output, room + "[room];" + figure + "[figure];[room][figure]overlay=x='10+t*28':y='140+3*abs(sin(t*6))':"
                                                       "shortest=1",
                    h264(10));
}

bool makePaleGradient(const std::filesystem::path& output, const PaleGradient& gradient) {
    // How far along the gradient each pixel lies, 0 at its start and 1 at its end and beyond,
    // the start drifting right.
    const std::string x0 =
        "(" + std::to_string(gradient.x0 * gradient.width) + "+" + std::to_string(gradient.drift) + "*T)";
    const std::string y0 = std::to_string(gradient.y0 * gradient.height);
    const double dx = (gradient.x1 - gradient.x0) * gradient.width;
    const double dy = (gradient.y1 - gradient.y0) * gradient.height;
    const std::string along =
        gradient.shape == PaleGradient::Shape::radial
            ? "hypot(X-" + x0 + ",Y-" + y0 + ")/" + std::to_string(std::hypot(dx, dy))
            : "((X-" + x0 + ")*" + std::to_string(dx) + "+(Y-" + y0 + ")*" + std::to_string(dy) + ")/" +
                  std::to_string(dx * dx + dy * dy);
    const std::string share = "clip(" + along + ",0,1)";
    // Each of the picture's three planes goes from the start colour's value to the end colour's.
    const auto plane = [&](int from, int to) {
        return std::to_string(from) + "+" + std::to_string(to - from) + "*" + share;
    };
    const auto [fromY, fromCb, fromCr] = bt601(gradient.from);
    const auto [toY, toCb, toCr] = bt601(gradient.to);
    const std::string size = std::to_string(gradient.width) + "x" + std::to_string(gradient.height);
    return makeClip(output,
                    "color=c=gray:s=" + size + ":r=" + std::to_string(gradient.rate) + ":d=6,geq=lum='" + plane(fromY, toY) +
                        "':cb='" + plane(fromCb, toCb) + "':cr='" + plane(fromCr, toCr) + "'",
                    h264(6));
}

bool makeLyricVideoWithIntro(const std::filesystem::path& output, int song, int seconds) {
    std::string source = "color=c=gray:s=960x240:r=10:d=0.1,geq=lum='128+60*sin(X/17)*cos(Y/13)+40*sin((X+2*Y)/41)'"
                         ":cb=128:cr=128,loop=loop=-1:size=1,setpts=N/10/TB,crop=320:240:x='t*10':y=0";
    unsigned state = song == 0 ? 11u : 987654u;
    for (int from = 16; from < seconds; from += 3) {
        const std::string shown = "between(t," + std::to_string(from) + "," + std::to_string(from + 3) + ")";
        int x = 80;
        while (x < 230) {
            state = state * 1103515245u + 12345u;
            const int width = 12 + static_cast<int>((state >> 16) % 30);
            source += box(x - 1, 199, width + 2, 10, "black", shown) + box(x, 200, width, 8, "white", shown);
            x += width + 5;
        }
    }
    return makeClip(output, source, h264(seconds));
}

bool makeWhiteboardLesson(const std::filesystem::path& output, int lesson) {
    if (subtitleFont().empty()) return false;
    static const char* const lines[2][4] = {
        {"Newton first law of motion says", "A body stays at rest", "unless a net outside force acts", "F equals m a"},
        {"The water cycle", "Evaporation from the warm oceans", "then clouds form", "and rain falls back down to earth"},
    };
    std::string source = "color=c=0xEBEBEB:s=640x360:r=25:d=30,drawbox=x=0:y=0:w=640:h=360:c=0x808080:t=12";
    for (int line = 0; line < 4; ++line) {
        source += ",drawtext=fontfile=" + subtitleFont().string() + ":text='" + lines[lesson % 2][line] +
                  "':fontsize=26:fontcolor=0x202060:x=40:y=" + std::to_string(50 + 60 * line) + ":enable='gte(t," +
                  std::to_string(6 * line) + ")'";
    }
    // The marker sweeps each line in the 6 s after it appears, the same way in every lesson.
    return makeClip(output, source + "[board];color=c=0x101010:s=12x30:r=25:d=30[marker];[board][marker]overlay="
                                     "x='40+mod(t,6)*90':y='40+60*min(floor(t/6),3)':shortest=1",
                    h264(30));
}

bool makeFootballMatch(const std::filesystem::path& output, int match) {
    // A pitch twice as wide as the picture: stripes of two greens, the touch lines and the halfway line.
    std::string graph = "color=c=0x2E8B3A:s=1280x360:r=25:d=20,drawgrid=w=160:h=360:t=80:c=0x3A9A45" +
                        box(20, 40, 1240, 3, "white", "") + box(20, 337, 1240, 3, "white", "") +
                        box(20, 40, 3, 300, "white", "") + box(1257, 40, 3, 300, "white", "") +
                        box(639, 40, 3, 300, "white", "") + "[pitch0]";
    unsigned state = match == 0 ? 31u : 777001u;
    const auto next = [&state](int range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<unsigned>(range));
    };
    // Each player runs an ellipse of its own over the pitch.
    const auto around = [&](int from, int range, int reach) {
        return std::to_string(from + next(range)) + "+" + std::to_string(reach / 3 + next(reach)) + "*sin(t*0." +
               std::to_string(2 + next(7)) + "+" + std::to_string(next(6)) + ")";
    };
    for (int player = 0; player < 10; ++player) {
        const std::string name = std::to_string(player);
        const std::string x = around(100, 1000, 150);
        const std::string y = around(80, 200, 45);
        graph += ";color=c=" + std::string(player < 5 ? "0xD02020" : "0x2040E0") + ":s=14x30:r=25:d=20[player" + name +
                 "];[pitch" + name + "][player" + name + "]overlay=x='" + x + "':y='" + y + "':shortest=1[pitch" +
                 std::to_string(player + 1) + "]";
    }
    // One camera panning to and fro the same way in every match, and one scoreboard.
    graph += ";[pitch10]crop=640:360:x='320+300*sin(t*0.3)':y=0" + box(20, 8, 160, 26, "0x181818", "") +
             box(30, 12, 14, 18, "white", "") + box(60, 12, 14, 18, "white", "");
    return makeClip(output, graph, h264(20));
}

} // namespace veradon::test
