/*
 * Builds two ffmpeg filter graphs as text and encodes both through one shared helper, so the clips
 * get the same codec settings and differ only in picture and length.
 */
#include "support/FineDetailClips.hpp"

#include <string>

#include "support/FfmpegClips.hpp"

namespace veradon::test {

namespace {

// -t must be given: the leaves graph loops its still without end, so nothing else would stop the
// encode.
bool makeFineDetailClip(const std::filesystem::path& output, const std::string& graph, double seconds) {
    return runFfmpeg({"-f", "lavfi", "-i", graph, "-t", std::to_string(seconds), "-c:v", "mpeg4", "-q:v", "3", "-pix_fmt",
                      "yuv420p", output.string()});
}

} // namespace

bool makeZoomedAutomatonClip(const std::filesystem::path& output, double seconds, int seed) {
    return makeFineDetailClip(output,
                              "cellauto=s=80x60:rule=30:r=25:seed=" + std::to_string(seed) +
                                  ",scale=320:240:flags=neighbor,zoompan=z='1.2+0.1*sin(on/20)':x='iw/2-iw/zoom/2':"
                                  "y='ih/2-ih/zoom/2':d=1:s=160x120:fps=25",
                              seconds);
}

// The branch is cut from around (200, 130) but laid where the still shows (180, 130), so it
// differs from what it covers.
bool makeSwayingLeavesClip(const std::filesystem::path& output, double seconds) {
    // Leaves: noise softened a little, its first frame held; the branch a part of them moving over
    // the rest.
    return makeFineDetailClip(output,
                              "color=c=gray:s=480x360:r=25,noise=alls=100:all_seed=5,gblur=sigma=1.3,trim=end_frame=1,"
                              "loop=loop=-1:size=1,setpts=N/25/TB,format=yuv420p,split[a][b];[a]crop=160:120:160:120[ground];"
                              "[b]crop=70:50:x='200+2*sin(t*3)':y='130+1.5*sin(t*2.2)'[branch];"
                              "[ground][branch]overlay=x=20:y=10,noise=alls=6:allf=t",
                              seconds);
}

} // namespace veradon::test
