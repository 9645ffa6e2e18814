#include "support/TrailerClips.hpp"

#include <string>
#include <vector>

#include "support/FfmpegClips.hpp"

namespace veradon::test {

namespace {

const std::string kRate = "24000/1001";
// Dark and muted, with film grain, within the video range (no level below its black), shown
// between black bars of a wide screen (36 rows each).
const std::string kGrade = "eq=gamma=0.5:contrast=0.75:brightness=-0.15:saturation=0.6,noise=alls=10:allf=t,limiter=min=16:max=235,"
                           "drawbox=x=0:y=0:w=320:h=36:c=black:t=fill,drawbox=x=0:y=204:w=320:h=36:c=black:t=fill";

// A shot: a lavfi source (one unlabelled output, 320×240 at kRate) and how long it lasts. Sources
// that draw at random are given a seed, so that every trailer made shows the same pictures.
struct Shot {
    std::string source;
    double seconds;
};

std::vector<Shot> shots() {
    const std::string size = "s=320x240:r=" + kRate;
    return {
        {"mandelbrot=" + size + ":start_scale=2:end_scale=0.3", 1.0},
        {"gradients=" + size + ":c0=0x301020:c1=0x103050:c2=0x604010:nb_colors=3:speed=0.05:seed=11", 1.3},
        {"life=" + size + ":mold=10:ratio=0.2:seed=3:death_color=#100808:life_color=#c08040:mold_color=#401010", 0.7},
        {"gradients=s=960x480:r=" + kRate + ":c0=0x402818:c1=0x182840:c2=0x605048:c3=0x101010:nb_colors=4:x0=100:y0=50:x1=860:y1=430,"
         "crop=320:240:x='t*300':y='60+t*40'",
         1.1},
        {"cellauto=" + size + ":rule=30:scroll=1:seed=5", 0.6},
        {"color=c=black:" + size +
             ",drawbox=x=70:y=105:w=180:h=24:c=0xd0d0d0:t=fill,drawbox=x=110:y=135:w=100:h=10:c=0x808080:t=fill",
         1.0},
        {"smptehdbars=s=640x480:r=" + kRate + ",crop=320:240:x='320-t*250':y=120", 0.8},
        {"mandelbrot=" + size + ":start_x=-0.743643887037151:start_y=0.13182590420533:start_scale=0.05:end_scale=0.001",
         1.4},
        {"testsrc=" + size + ",hue=s=0.3,rotate=a='t*2'", 0.9},
        {"color=c=0x141418:" + size + ",drawbox=x='40+t*120':y=80:w=40:h=90:c=0xa07850:t=fill", 1.2},
        {"color=c=black:" + size + ",drawbox=x=50:y=110:w=220:h=20:c=white:t=fill", 1.0},
    };
}

// The shots cut one after the other, each graded (kGrade).
std::string graph() {
    std::string graph;
    std::string inputs;
    const auto all = shots();
    for (std::size_t k = 0; k < all.size(); ++k) {
        const std::string label = "[s" + std::to_string(k) + "]";
        graph += all[k].source + ",trim=duration=" + std::to_string(all[k].seconds) +
                 ",setpts=PTS-STARTPTS,format=yuv420p,setsar=1," + kGrade + label + ";";
        inputs += label;
    }
    return graph + inputs + "concat=n=" + std::to_string(all.size()) + ":v=1:a=0";
}

} // namespace

bool makeDarkTrailer(const std::filesystem::path& output) {
    const auto encode = [&](const std::vector<std::string>& sound) {
        std::vector<std::string> arguments{"-filter_complex", graph(), "-f", "lavfi", "-i",
                                           "anoisesrc=a=0.1:c=brown:seed=3,lowpass=f=800", "-t", "11", "-c:v", "mpeg4",
                                           "-vtag", "XVID", "-q:v", "4"};
        arguments.insert(arguments.end(), sound.begin(), sound.end());
        arguments.push_back(output.string());
        return runFfmpeg(arguments);
    };
    return encode({"-c:a", "ac3", "-b:a", "128k"}) || encode({"-c:a", "libmp3lame"});
}

} // namespace veradon::test
