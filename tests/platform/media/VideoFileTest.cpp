#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "platform/image/PictureBufferPool.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/media/VideoFile.hpp"
#include "support/DamagedCopyClips.hpp"
#include "support/FastMotionClips.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using test::makeClip;

constexpr const char* kMovingSource = "testsrc2=size=320x240:rate=25:duration=5";

// Every time in `times`, sought directly, gives a clean frame equal to the one a full decode from
// the start gives for the same time.
void expectSeeksMatchSequentialDecode(const std::filesystem::path& clip, const std::vector<double>& times,
                                      double tolerance, VideoDecodeStatistics* seekStatistics = nullptr) {
    VideoFile seeking(clip.string());
    VideoFileOptions sequentialOptions;
    sequentialOptions.sequentialOnly = true;
    VideoFile sequential(clip.string(), sequentialOptions);
    for (const double t : times) {
        // A fresh file per time forces a seek for every request.
        VideoFile fresh(clip.string());
        const auto sought = fresh.frameAt(t, tolerance, tolerance, 160, 160);
        const auto reference = sequential.frameAt(t, tolerance, tolerance, 160, 160);
        const auto batched = seeking.frameAt(t, tolerance, tolerance, 160, 160);
        ASSERT_TRUE(sought && reference && batched) << "t=" << t;
        EXPECT_DOUBLE_EQ(sought->time, reference->time) << "t=" << t;
        EXPECT_TRUE(sought->image == reference->image) << "t=" << t;
        EXPECT_DOUBLE_EQ(batched->time, reference->time) << "t=" << t;
        EXPECT_TRUE(batched->image == reference->image) << "t=" << t;
        if (seekStatistics) {
            seekStatistics->seekRetries += fresh.statistics().seekRetries;
            seekStatistics->decodesFromStart += fresh.statistics().decodesFromStart;
        }
    }
}

std::vector<double> everyTenthOfASecond(double duration) {
    std::vector<double> times;
    for (double t = 0.02; t < duration - 0.1; t += 0.1) times.push_back(t);
    return times;
}

// Streams whose pictures after a seek are not what a decode from the start shows: open groups of
// pictures and intra refresh give broken pictures, the keyframes of an AVI or an MPEG program
// stream with B-frames carry no time to show, only the earlier one they are decoded at, and a seek
// in an MPEG program or transport stream lands on whatever packet lies before the time, keyframe or
// not.
TEST(VideoFileTest, SeekedFramesEqualASequentialDecode) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool brokenAfterSomeSeeks = false;
        bool soughtByPacketTimes = false;
    };
    const std::vector<Case> cases{
        {"open-gop.mp4",
         {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-x264-params", "open-gop=1:keyint=12:min-keyint=12:scenecut=0"},
         true},
        {"open-gop.mkv", {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-x264-params", "open-gop=1:keyint=12:min-keyint=12:scenecut=0"}},
        {"intra-refresh.mp4", {"-c:v", "libx264", "-preset", "veryfast", "-x264-params", "intra-refresh=1:keyint=20"}, true},
        {"open-gop-hevc.mp4",
         {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error:keyint=12:min-keyint=12:open-gop=1:scenecut=0:bframes=3"}},
        {"b-frames.avi", {"-c:v", "mpeg4", "-bf", "2", "-q:v", "4"}},
        {"b-frames-xvid.avi", {"-c:v", "mpeg4", "-vtag", "xvid", "-bf", "2", "-q:v", "4"}},
        {"xvid.avi", {"-c:v", "libxvid", "-bf", "2", "-q:v", "4"}},
        {"b-frames.mpg", {"-c:v", "mpeg2video", "-bf", "2", "-q:v", "4", "-f", "vob"}, false, true},
        {"b-frames.m2ts", {"-c:v", "mpeg2video", "-bf", "2", "-q:v", "4", "-f", "mpegts"}, false, true},
        {"h264.mts", {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "12", "-f", "mpegts"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = dir / c.name;
        ASSERT_TRUE(makeClip(clip, kMovingSource, c.options));
        VideoDecodeStatistics statistics;
        expectSeeksMatchSequentialDecode(clip, everyTenthOfASecond(5), 0.04, &statistics);
        // These streams do give broken pictures after some seeks: the retries are what kept them out.
        if (c.brokenAfterSomeSeeks) {
            EXPECT_GT(statistics.seekRetries, 0);
        }
        // Each seek goes back far enough to find a keyframe before the time: none decodes the file
        // from its start.
        if (c.soughtByPacketTimes) {
            EXPECT_EQ(statistics.decodesFromStart, 0);
        }
    }
}

class VideoFileClipTest : public ::testing::Test {
protected:
    void SetUp() override { VERADON_REQUIRE_FFMPEG(); }
    test::TempDir dir_;
};

TEST_F(VideoFileClipTest, AnswersWithTheFrameOnScreenWhenNoneLiesWithinTheTolerance) {
    const auto clip = dir_ / "slides.mp4";
    ASSERT_TRUE(makeClip(clip, "testsrc2=size=160x120:rate=1:duration=5", {"-c:v", "libx264", "-preset", "ultrafast"}));
    VideoFile file(clip.string());
    EXPECT_DOUBLE_EQ(file.info().frameRate, 1.0);
    const std::vector<std::pair<double, double>> cases{{0.0, 0.0}, {2.5, 2.0}, {3.02, 3.0}, {4.9, 4.0}};
    for (const auto& [requested, shown] : cases) {
        const auto frame = file.frameAt(requested, 0.05, 0.05, 360, 360);
        ASSERT_TRUE(frame) << requested;
        EXPECT_DOUBLE_EQ(frame->time, shown) << requested;
        EXPECT_EQ(frame->image.width(), 160);
        EXPECT_EQ(frame->image.height(), 120);
        // The last frame is still on screen at 4.9 s: a picture of that time.
        EXPECT_TRUE(frame->isIntact()) << requested;
    }
    // Nothing lies after the end of the stream but its last frame, which left the screen at 5 s.
    const auto afterEnd = VideoFile(clip.string()).frameAt(60.0, 0.05, 0.05, 100, 100);
    ASSERT_TRUE(afterEnd);
    EXPECT_DOUBLE_EQ(afterEnd->time, 4.0);
    EXPECT_TRUE(afterEnd->pastEnd);
    EXPECT_FALSE(afterEnd->damaged);
}

// Pictures are made in the memory of the pool a caller gives back pictures it is done with.
TEST_F(VideoFileClipTest, PicturesAreMadeInTheMemoryOfThePool) {
    const auto clip = dir_ / "pooled.mp4";
    ASSERT_TRUE(makeClip(clip, "testsrc2=size=160x120:rate=25:duration=2", {"-c:v", "libx264", "-preset", "ultrafast"}));
    auto pool = std::make_shared<PictureBufferPool>(std::size_t{1} << 20);
    std::vector<std::uint8_t> given;
    given.reserve(160 * 120 * 3);
    const std::uint8_t* memory = given.data();
    pool->give(std::move(given));
    VideoFileOptions options;
    options.picturePool = pool;
    const auto pooled = VideoFile(clip.string(), options).frameAt(1.0, 0.05, 0.05, 360, 360);
    ASSERT_TRUE(pooled);
    EXPECT_EQ(pooled->image.data(), memory);
    EXPECT_EQ(pool->keptBytes(), 0u);
    const auto unpooled = VideoFile(clip.string()).frameAt(1.0, 0.05, 0.05, 360, 360);
    ASSERT_TRUE(unpooled);
    EXPECT_EQ(pooled->image, unpooled->image);
}

// A file has sound when an audio stream of a codec libav decodes holds a sample above silence,
// wherever that stream lies among the others: a muted export has no audio stream, a track of digital
// silence or of dither a few steps of 16-bit audio high holds none, while a quiet tone (-48 dBFS) does. Long
// tracks are listened to in stretches spread over them.
TEST_F(VideoFileClipTest, SoundIsAnAudioStreamThatHoldsMoreThanSilence) {
    const auto withSound = dir_ / "sound.mp4";
    ASSERT_TRUE(test::makeClipWithSound(withSound, "testsrc2=size=160x120:rate=25", 2));
    // A 160 × 120 picture with `audio` (a lavfi source) as its sound, both `seconds` long.
    const auto clipWith = [&](const std::string& audio, double seconds, std::vector<std::string> codec) {
        return [=, this](const std::filesystem::path& clip) {
            const std::string length = std::to_string(seconds);
            std::vector<std::string> arguments{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=" + length,
                                               "-f", "lavfi", "-i", audio, "-t", length, "-c:v", "libx264", "-preset",
                                               "ultrafast"};
            arguments.insert(arguments.end(), codec.begin(), codec.end());
            arguments.push_back(clip.string());
            return test::runFfmpeg(arguments);
        };
    };
    const std::vector<std::string> aac{"-c:a", "aac"};
    struct Case {
        const char* name;
        std::function<bool(const std::filesystem::path&)> make;
        bool hasAudioStream;
        int soundTracks;
        int subtitleStreams = 0;
    };
    // `withSound` with a second audio track of `audio` (a lavfi source) after its own, or before
    // it where `first`.
    const auto withSecondTrack = [&](const std::string& audio, bool first) {
        return [=](const std::filesystem::path& clip) {
            std::vector<std::string> arguments{"-i", withSound.string(), "-f", "lavfi", "-i", audio, "-map", "0:v"};
            for (const char* track : first ? std::array{"1:a", "0:a"} : std::array{"0:a", "1:a"}) {
                arguments.push_back("-map");
                arguments.push_back(track);
            }
            for (const char* option : {"-c:v", "copy", "-c:a", "aac", "-shortest"}) arguments.push_back(option);
            arguments.push_back(clip.string());
            return test::runFfmpeg(arguments);
        };
    };
    const std::vector<Case> cases{
        {"no-audio.mp4", [&](const auto& clip) { return makeClip(clip, kMovingSource, {"-c:v", "libx264", "-preset", "ultrafast"}); },
         false, 0},
        {"sound.mp4", [&](const auto& clip) { return clip == withSound; }, true, 1},
        {"sound-first.mkv",
         [&](const auto& clip) {
             return test::runFfmpeg({"-i", withSound.string(), "-map", "0:a", "-map", "0:v", "-c", "copy", clip.string()});
         },
         true, 1},
        {"muted.mp4",
         [&](const auto& clip) { return test::runFfmpeg({"-i", withSound.string(), "-map", "0:v", "-c", "copy", "-an", clip.string()}); },
         false, 0},
        {"silent-aac.mp4", clipWith("anullsrc=sample_rate=48000", 3, aac), true, 0},
        {"silent-pcm.mkv", clipWith("anullsrc=sample_rate=44100", 3, {"-c:a", "pcm_s16le"}), true, 0},
        {"silent-mp3.avi", clipWith("anullsrc=sample_rate=44100", 3, {"-c:a", "libmp3lame"}), true, 0},
        {"dither-aac.mp4", clipWith("anoisesrc=sample_rate=48000:amplitude=0.0001:seed=7", 3, aac), true, 0},
        {"dither-pcm.mkv", clipWith("anoisesrc=sample_rate=48000:amplitude=0.0001:seed=7", 3, {"-c:a", "pcm_s16le"}), true, 0},
        {"quiet-tone.mp4", clipWith("sine=frequency=300:sample_rate=48000,volume=0.03", 3, aac), true, 1},
        {"long-silence.mp4", clipWith("anullsrc=sample_rate=48000", 20, aac), true, 0},
        {"long-sound.mp4", clipWith("sine=frequency=300:sample_rate=48000", 20, aac), true, 1},
        // Each track is listened to: another language or a commentary counts, a silent track not.
        {"two-languages.mkv", [&](const auto& clip) { return test::makeRemuxWithTracks(withSound, clip, true, false); }, true, 2},
        {"second-track-silent.mkv", withSecondTrack("anullsrc=sample_rate=48000", false), true, 1},
        {"first-track-silent.mkv", withSecondTrack("anullsrc=sample_rate=48000", true), true, 1},
        {"subtitled.mkv", [&](const auto& clip) { return test::makeRemuxWithTracks(withSound, clip, false, true); }, true, 1, 1},
        {"two-languages-subtitled.mkv", [&](const auto& clip) { return test::makeRemuxWithTracks(withSound, clip, true, true); },
         true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = dir_ / c.name;
        ASSERT_TRUE(c.make(clip));
        VideoFile file(clip.string());
        EXPECT_EQ(file.info().hasAudioStream, c.hasAudioStream);
        ASSERT_TRUE(file.frameAt(0.5, 0.02, 0.02, 64, 64));
        EXPECT_EQ(file.info().subtitleStreams, c.subtitleStreams);
        EXPECT_EQ(file.soundTracks(), c.soundTracks);
        EXPECT_EQ(file.soundAboveSilence(), c.soundTracks > 0);
        // Listening leaves the pictures as they were: the next request finds its own.
        const auto frame = file.frameAt(1.0, 0.02, 0.02, 64, 64);
        ASSERT_TRUE(frame);
        EXPECT_NEAR(frame->time, 1.0, 1e-3);
        EXPECT_TRUE(frame->isIntact());
    }
}

// MP4 states a bit rate per stream; Matroska and WebM state none, so the container's stands in:
// the file's bits over its duration, as a stream of its own would give for a video-only file.
TEST_F(VideoFileClipTest, BitRateIsTheStreamsElseTheContainers) {
    const auto original = dir_ / "clip.mp4";
    ASSERT_TRUE(makeClip(original, kMovingSource, {"-c:v", "libx264", "-preset", "ultrafast", "-b:v", "300k"}));
    const auto remuxed = dir_ / "clip.mkv";
    ASSERT_TRUE(test::runFfmpeg({"-i", original.string(), "-c", "copy", remuxed.string()}));
    const auto webm = dir_ / "clip.webm";
    ASSERT_TRUE(makeClip(webm, kMovingSource, {"-c:v", "libvpx", "-b:v", "300k"}));
    for (const auto& clip : {original, remuxed, webm}) {
        SCOPED_TRACE(clip.filename().string());
        VideoFile file(clip.string());
        ASSERT_TRUE(file.info().bitRate.has_value());
        const double fileRate = static_cast<double>(std::filesystem::file_size(clip)) * 8 / file.info().duration;
        EXPECT_GT(*file.info().bitRate, 0.5 * fileRate);
        EXPECT_LE(*file.info().bitRate, 1.01 * fileRate);
    }
}

// A fast-start MP4 cut in half still states its whole duration: the times after the cut give no
// picture of their own, only the last one before the cut, marked as past the end of a file cut
// short. The first of them lies in a group of pictures whose keyframe the file no longer holds.
TEST_F(VideoFileClipTest, TimesAfterTheCutOfATruncatedCopyArePastTheEnd) {
    const auto clip = dir_ / "whole.mp4";
    ASSERT_TRUE(makeClip(clip, "testsrc2=size=160x120:rate=25:duration=8",
                         {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-movflags", "+faststart"}));
    const auto cut = dir_ / "cut.mp4";
    std::filesystem::copy_file(clip, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(clip) / 2);
    VideoFile file(cut.string());
    EXPECT_NEAR(file.info().duration, 8.0, 0.1);
    for (const double t : {0.5, 1.5, 2.5}) {
        const auto frame = file.frameAt(t, 0.04, 0.04, 160, 160);
        ASSERT_TRUE(frame) << t;
        EXPECT_TRUE(frame->isIntact()) << t;
    }
    double lastPicture = -1;
    for (const double t : {6.0, 7.5}) {
        const auto frame = file.frameAt(t, 0.04, 0.04, 160, 160);
        ASSERT_TRUE(frame) << t;
        EXPECT_TRUE(frame->pastEnd) << t << ": a frame at " << frame->time;
        EXPECT_TRUE(frame->cutShort) << t;
        if (lastPicture >= 0) {
            EXPECT_EQ(frame->time, lastPicture) << "one last picture";
        }
        lastPicture = frame->time;
    }
    // A fresh reader asked straight for a time after the cut finds its way back into the data.
    const auto first = VideoFile(cut.string()).frameAt(7.0, 0.04, 0.04, 160, 160);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->cutShort);
    EXPECT_EQ(first->time, lastPicture);
}

// Where the pictures end is found by decoding the data to its end, whatever the container states:
// a Matroska copy cut short has no index left and still states the whole length, a fast-start MP4
// cut short lists pictures the file no longer holds. A picture held on screen at either end (the
// encoder shows it again and again) is where the moving pictures end or begin; a video of one
// still picture is not cut down to nothing.
TEST_F(VideoFileClipTest, PictureEndsAreFoundByDecodingTheDataToItsEnd) {
    const auto source = dir_ / "source.mp4";
    ASSERT_TRUE(makeClip(source, "testsrc2=size=160x120:rate=25:duration=4", {"-c:v", "libx264", "-g", "50", "-pix_fmt", "yuv420p"}));
    const auto path = [&](const std::string& name) { return (dir_ / name).string(); };
    const auto cutTo = [&](const std::string& name, double share) {
        std::filesystem::resize_file(dir_ / name, static_cast<std::uintmax_t>(
                                                      static_cast<double>(std::filesystem::file_size(dir_ / name)) * share));
        return true;
    };
    const auto reencode = [&](const std::string& name, const std::string& filter) {
        return test::runFfmpeg({"-i", source.string(), "-vf", filter, "-c:v", "libx264", "-pix_fmt", "yuv420p", path(name)});
    };
    const double frame = 0.04;
    struct Case {
        std::string name;
        std::function<bool()> make;
        bool cut;            // ends where a full decode's last picture ends, well before 4 s
        double end;          // otherwise
        double movingEnd;
        double movingStart;
    };
    const std::vector<Case> cases = {
        {"whole.mp4", [&] { return std::filesystem::copy_file(source, dir_ / "whole.mp4"); }, false, 4.0, 4.0, 0},
        {"whole.mkv", [&] { return test::runFfmpeg({"-i", source.string(), "-c", "copy", path("whole.mkv")}); }, false, 4.0, 4.0, 0},
        {"cut.mkv", [&] { return test::runFfmpeg({"-i", source.string(), "-c", "copy", path("cut.mkv")}) && cutTo("cut.mkv", 0.9); },
         true, 0, 0, 0},
        {"cut.mp4",
         [&] {
             return test::runFfmpeg({"-i", source.string(), "-c", "copy", "-movflags", "+faststart", path("cut.mp4")}) &&
                    cutTo("cut.mp4", 0.9);
         },
         true, 0, 0, 0},
        {"held-end.mp4", [&] { return reencode("held-end.mp4", "tpad=stop_mode=clone:stop_duration=0.52"); }, false, 4.52, 4.0, 0},
        {"held-end-10bit.mkv",
         [&] {
             return test::runFfmpeg({"-i", source.string(), "-vf", "tpad=stop_mode=clone:stop_duration=0.52", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p10le", path("held-end-10bit.mkv")});
         },
         false, 4.52, 4.0, 0},
        {"held-start.mp4", [&] { return reencode("held-start.mp4", "tpad=start_mode=clone:start_duration=0.6"); }, false, 4.6, 4.6, 0.6},
        {"still.mp4", [&] { return reencode("still.mp4", "trim=end_frame=1,tpad=stop_mode=clone:stop_duration=4"); }, false, 4.04,
         4.04, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        VideoFile file(path(c.name));
        const std::optional<PictureEnds> ends = file.pictureEnds();
        ASSERT_TRUE(ends);
        if (c.cut) {
            VideoFileOptions sequential;
            sequential.sequentialOnly = true;
            const auto last = VideoFile(path(c.name), sequential).frameAt(60, 0, 0, 32, 32);
            ASSERT_TRUE(last);
            EXPECT_NEAR(ends->end, last->time + frame, 1e-3);
            EXPECT_LT(ends->end, 3.9);
            EXPECT_NEAR(file.info().duration, 4.0, 0.05) << "the header still states the whole length";
            EXPECT_NEAR(ends->movingEnd, ends->end, 1e-3);
        } else {
            EXPECT_NEAR(ends->end, c.end, 1e-3);
            EXPECT_NEAR(ends->movingEnd, c.movingEnd, frame + 1e-3);
        }
        EXPECT_NEAR(ends->movingStart, c.movingStart, frame + 1e-3);
        // The last picture answers a request past the end at once, as it would after decoding there.
        const auto past = file.frameAt(ends->end + 1, 0, 0, 32, 32);
        ASSERT_TRUE(past);
        EXPECT_TRUE(past->pastEnd);
        EXPECT_NEAR(past->time + frame, ends->end, 1e-3);
    }
}

// A held last picture whose brightness flickers by three levels from frame to frame, as a copy
// starved of bits refines a still picture, reads as moving to the end at the finest likeness; the
// looser likenesses find it settled where the motion ends, and the first at which the flicker lies,
// not before. The last keyframe comes a second into the held picture, so the settling is looked
// for further back.
TEST_F(VideoFileClipTest, TheLastPicturesSettleWithinTheLikenessTheirNoiseKeeps) {
    const auto clip = dir_ / "flicker.mp4";
    ASSERT_TRUE(makeClip(clip, "testsrc2=size=160x120:rate=25:duration=4,tpad=stop_mode=clone:stop_duration=3,"
                               "geq=lum='p(X,Y)+3*mod(N,2)':cb='p(X,Y)':cr='p(X,Y)'",
                         {"-c:v", "libx264", "-crf", "12", "-g", "125", "-pix_fmt", "yuv420p"}));
    VideoFile file(clip.string());
    const std::optional<PictureEnds> ends = file.pictureEnds();
    ASSERT_TRUE(ends);
    ASSERT_TRUE(ends->lastPicture);
    const double frame = 0.04;
    EXPECT_NEAR(ends->end, 7.0, 1e-3);
    EXPECT_GT(ends->movingEnd, 6.5) << "the flicker breaks every run at the finest likeness";
    EXPECT_GT(ends->settledFrom[0], 6.5);
    for (std::size_t level = 1; level < ends->settledFrom.size(); ++level)
        EXPECT_NEAR(ends->settledFrom[level], 4.0, 2 * frame + 1e-3) << LumaGrid::kSettleLevels[level] << " levels";
}

// A first picture held half a second, then brightened by 20 levels, as a starved copy refines a
// still picture, and turned to its negative 3.5 s in: the looser likenesses find the pictures
// settled until the negative comes, however long after they left the finer ones, as far as a held
// first picture is looked for (4 s of this 100-s video).
TEST_F(VideoFileClipTest, TheFirstPicturesSettleWithinTheLooserLikenessesUntilTheyMove) {
    const auto clip = dir_ / "refined-start.mp4";
    ASSERT_TRUE(makeClip(clip, "testsrc2=size=160x120:rate=10,trim=end_frame=1,tpad=stop_mode=clone:stop_duration=100,"
                               "geq=lum='if(gte(T,3.5),255-p(X,Y),min(255,p(X,Y)+20*gte(T,0.5)))':cb='p(X,Y)':cr='p(X,Y)'",
                         {"-c:v", "libx264", "-crf", "12", "-pix_fmt", "yuv420p"}));
    VideoFile file(clip.string());
    const std::optional<PictureEnds> ends = file.pictureEnds();
    ASSERT_TRUE(ends);
    ASSERT_TRUE(ends->firstPicture);
    const double frame = 0.1;
    EXPECT_NEAR(ends->movingStart, 0.4, frame + 1e-3);
    for (std::size_t level = 0; level < ends->settledUntil.size(); ++level) {
        const double settled = LumaGrid::kSettleLevels[level] < 20 ? 0.5 : 3.5;
        EXPECT_NEAR(ends->settledUntil[level], settled, frame + 1e-3) << LumaGrid::kSettleLevels[level] << " levels";
    }
}

// A video that ends before the file's audio is not cut short: after its last picture, times are
// past the end of the video, which states no pictures there.
TEST_F(VideoFileClipTest, AVideoShorterThanItsFileIsNotCutShort) {
    const auto clip = dir_ / "longer-audio.mp4";
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=5", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                                 clip.string()}));
    VideoFile file(clip.string());
    EXPECT_NEAR(file.info().duration, 5.0, 0.1);
    const auto frame = file.frameAt(4.8, 0.04, 0.04, 160, 160);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->pastEnd);
    EXPECT_FALSE(frame->cutShort);
}

// Pictures larger than the limit are refused from the stream's stated size, before any decoding;
// the limit itself is allowed. Motion JPEG states its size only in the container: reading the
// stream facts must not lose it when the decoder refuses the first picture.
// Copies of a fast pan in containers that place their pictures apart from the source's: an AVI made
// from a source whose decoding starts before its first picture leaves an empty frame's slot after
// that picture, the Xvid encoder leaves two or three (more with its sound's priming), and an MPEG
// program stream starts its video after its sound and lists no keyframe until it has read it. Each
// copy is as long as the pictures its encoder kept, and each time, sought in a file of its own,
// gives the picture the source shows then, up to the last group of pictures.
TEST_F(VideoFileClipTest, AviAndMpegProgramStreamCopiesShowTheSourcesPicturesAtItsTimes) {
    const auto source = dir_ / "pan.mp4";
    ASSERT_TRUE(test::makeFastMotionSource(source, test::FastMotion::pans, 5));
    // An AVI read a frame late is a whole frame too long, so its length must lie within a quarter
    // frame. A program stream's length ends with the last packets' times, which the encoder's
    // threads lay out (on one or two cores its last picture ends up to a frame early): within a frame.
    // The Xvid encoder, fed through ffmpeg, leaves out the last two pictures of a video with B-frames.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        double lengthToleranceInFrames;
        int picturesLeftOut = 0;
    };
    const std::vector<Case> cases{
        {"pan.avi", {"-c:v", "mpeg4", "-q:v", "3"}, 0.25},
        {"pan-xvid.avi", {"-c:v", "libxvid", "-bf", "2", "-q:v", "3", "-c:a", "libmp3lame"}, 0.25, 2},
        {"pan-xvid-pcm.avi", {"-c:v", "libxvid", "-bf", "2", "-q:v", "3", "-c:a", "pcm_s16le"}, 0.25, 2},
        {"pan.mpg", {"-c:v", "mpeg2video", "-q:v", "3", "-c:a", "mp2", "-f", "vob"}, 1.0},
    };
    VideoFile original(source.string());
    const double frame = 1.0 / original.info().frameRate;
    const std::vector<double> times{0.21, 1.33, 2.5, 3.63, 4.8};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto copy = dir_ / c.name;
        std::vector<std::string> arguments{"-i", source.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(copy.string());
        ASSERT_TRUE(test::runFfmpeg(arguments));
        EXPECT_NEAR(VideoFile(copy.string()).videoLength(), original.videoLength() - c.picturesLeftOut * frame,
                    frame * c.lengthToleranceInFrames);
        for (const double t : times) {
            const auto expected = VideoFile(source.string()).frameAt(t, 0.025, 0.025, 160, 160);
            const auto shown = VideoFile(copy.string()).frameAt(t, 0.025, 0.025, 160, 160);
            ASSERT_TRUE(expected && shown) << "t=" << t;
            EXPECT_NEAR(shown->time, expected->time, frame / 4) << "t=" << t;
            ASSERT_EQ(shown->image.bytes().size(), expected->image.bytes().size());
            // The pan moves 17 pixels a frame: a frame apart, its pictures differ by far more than
            // the two encodings do.
            double difference = 0;
            for (std::size_t i = 0; i < shown->image.bytes().size(); ++i) {
                difference += std::abs(int{shown->image.bytes()[i]} - int{expected->image.bytes()[i]});
            }
            EXPECT_LT(difference / static_cast<double>(shown->image.bytes().size()), 8.0) << "t=" << t;
        }
    }
}

// Streams with B-frames whose last pictures leave the decoder without a timestamp: an AVI's last
// packets carry none (an Xvid AVI packs a B-frame with the picture after it, or holds them apart),
// nor does a raw MPEG-2 stream's last picture, nor a program stream's whose last packet holds
// several small pictures. Each picture without one follows the picture before it, so the pictures
// reach the end of the stream and the moving pictures end with them, and the last one answers a
// request at its own time, whether sought or decoded from the start. The Xvid encoder, fed through
// ffmpeg, leaves out the last two pictures and leaves empty slots after the first: its pictures end
// two frames early, not on time two frames late.
TEST_F(VideoFileClipTest, StreamsWithBFramesReadToTheirLastPicture) {
    const char* source = "testsrc2=size=320x240:rate=25:duration=4";
    const auto packed = dir_ / "xvid-packed.avi";
    ASSERT_TRUE(makeClip(packed, source, {"-c:v", "libxvid", "-bf", "2", "-q:v", "4"}));
    struct Case {
        const char* name;
        std::function<bool(const std::filesystem::path&)> make;
        int picturesLeftOut = 0;
        bool statesLength = true; // a raw stream states none
    };
    const auto encoded = [&](std::vector<std::string> options) {
        return [source, options](const std::filesystem::path& clip) { return makeClip(clip, source, options); };
    };
    const std::vector<Case> cases{
        {"xvid-packed.avi", [&](const std::filesystem::path& clip) { return clip == packed; }, 2},
        {"xvid-unpacked.avi",
         [&](const std::filesystem::path& clip) {
             return test::runFfmpeg({"-i", packed.string(), "-c", "copy", "-bsf:v", "mpeg4_unpack_bframes", clip.string()}) &&
                    std::filesystem::file_size(clip) != std::filesystem::file_size(packed);
         },
         2},
        {"mpeg4-with-sound.avi",
         [&](const std::filesystem::path& clip) {
             return test::runFfmpeg({"-f", "lavfi", "-i", source, "-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-c:v",
                                     "mpeg4", "-bf", "2", "-vtag", "XVID", "-q:v", "4", "-c:a", "libmp3lame", clip.string()});
         }},
        // Every picture not a B-frame a keyframe: the last keyframe is the last picture shown, and
        // a seek to it decodes it alone.
        {"keyframes-between-b-frames.avi", encoded({"-c:v", "mpeg4", "-bf", "2", "-g", "3", "-q:v", "4"})},
        // Pictures small enough to share the program stream's packets, of which only the first picture
        // of each carries a time.
        {"program-stream.mpg", encoded({"-c:v", "mpeg2video", "-bf", "2", "-q:v", "31", "-f", "vob"})},
        {"raw.m2v", encoded({"-c:v", "mpeg2video", "-bf", "2", "-q:v", "4", "-f", "mpeg2video"}), 0, false},
        // Small pictures of which the last few carry no time to show them at: the program stream's
        // times, as libav reads them, end several frames early.
        {"small-program-stream.mpg",
         [](const std::filesystem::path& clip) {
             return makeClip(clip, "testsrc=size=160x120:rate=25:duration=4",
                             {"-c:v", "mpeg2video", "-bf", "2", "-q:v", "31", "-f", "vob"});
         }},
    };
    constexpr double kFrame = 0.04;
    constexpr double kLength = 4.0;
    VideoFileOptions sequential;
    sequential.sequentialOnly = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = dir_ / c.name;
        ASSERT_TRUE(c.make(clip));
        VideoFile file(clip.string());
        const std::optional<PictureEnds> ends = file.pictureEnds();
        ASSERT_TRUE(ends);
        // The pictures end with the 4 s of the stream, less the pictures the encoder left out. The
        // decoders of an AVI and a raw MPEG-2 stream hold a picture back and hand it out with the
        // time of a packet after it; their timelines start that much later.
        EXPECT_NEAR(ends->end, kLength - c.picturesLeftOut * kFrame, 1e-3);
        // Read from the index and the last packets, without decoding, the pictures' length names
        // the same end.
        if (c.statesLength) {
            EXPECT_NEAR(file.pictureLength(), ends->end, 1e-3);
        }
        // Every picture of the test pattern moves.
        EXPECT_NEAR(ends->movingEnd, ends->end, 1e-3);
        const double lastPicture = ends->end - kFrame;
        for (auto options : {VideoFileOptions{}, sequential}) {
            VideoFile reader(clip.string(), options);
            const auto last = reader.frameAt(lastPicture, 0.01, 0.01, 64, 64);
            ASSERT_TRUE(last);
            EXPECT_NEAR(last->time, lastPicture, 1e-3);
            EXPECT_TRUE(last->isIntact());
            // Later requests are answered from the last picture, at its own time.
            const auto after = reader.frameAt(ends->end + 0.5, 0.01, 0.01, 64, 64);
            ASSERT_TRUE(after);
            EXPECT_NEAR(after->time, lastPicture, 1e-3);
            EXPECT_TRUE(after->pastEnd);
        }
    }
}

TEST_F(VideoFileClipTest, RefusesPicturesOverThePixelLimit) {
    const auto h264 = dir_ / "clip.mp4";
    ASSERT_TRUE(makeClip(h264, "testsrc2=size=320x240:rate=25:duration=1", {"-c:v", "libx264", "-preset", "ultrafast"}));
    const auto mjpeg = dir_ / "clip.avi";
    ASSERT_TRUE(makeClip(mjpeg, "testsrc2=size=320x240:rate=25:duration=1", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}));
    for (const auto& clip : {h264, mjpeg}) {
        for (const auto& [limit, refused] : {std::pair{std::int64_t{320 * 240 - 1}, true}, std::pair{std::int64_t{320 * 240}, false}}) {
            SCOPED_TRACE(clip.filename().string() + (refused ? " refused" : " allowed"));
            VideoFileOptions options;
            options.maximumPixels = limit;
            VideoFile file(clip.string(), options); // opening reads facts only
            EXPECT_EQ(file.info().width, 320);
            EXPECT_EQ(file.info().height, 240);
            if (refused) {
                try {
                    file.frameAt(0.5, 0.04, 0.04, 100, 100);
                    ADD_FAILURE() << "decoded past the limit";
                } catch (const MediaError& error) {
                    EXPECT_EQ(error.kind(), MediaError::Kind::tooLarge) << error.what();
                    EXPECT_EQ(file.statistics().framesDecoded, 0);
                }
            } else {
                EXPECT_TRUE(file.frameAt(0.5, 0.04, 0.04, 100, 100).has_value());
            }
        }
    }
    EXPECT_EQ(VideoFileOptions{}.maximumPixels, std::int64_t{8192} * 8192);
}

// The file's overall deadline bounds every request, whatever the per-request budget.
TEST_F(VideoFileClipTest, OverallDeadlineEndsLaterRequests) {
    const auto clip = dir_ / "clip.mp4";
    ASSERT_TRUE(makeClip(clip, "testsrc2=size=160x120:rate=25:duration=2", {"-c:v", "libx264", "-preset", "ultrafast"}));
    VideoFileOptions options;
    options.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    VideoFile file(clip.string(), options);
    EXPECT_TRUE(file.frameAt(0.5, 0.04, 0.04, 100, 100).has_value());
    VideoFileOptions spent;
    spent.deadline = std::chrono::steady_clock::now() - std::chrono::milliseconds(1);
    try {
        VideoFile late(clip.string(), spent);
        ADD_FAILURE() << "opened past the deadline";
    } catch (const MediaError& error) {
        EXPECT_EQ(error.kind(), MediaError::Kind::timedOut) << error.what();
    }
}

TEST_F(VideoFileClipTest, StopsOnCancellationAndDeadline) {
    const auto clip = dir_ / "clip.mp4";
    ASSERT_TRUE(makeClip(clip, "testsrc2=size=160x120:rate=25:duration=2", {"-c:v", "libx264", "-preset", "ultrafast"}));
    std::stop_source stop;
    stop.request_stop();
    VideoFileOptions cancelled;
    cancelled.stopToken = stop.get_token();
    VideoFileOptions late;
    late.timeout = std::chrono::milliseconds(-1);
    for (const auto& [options, kind] : {std::pair{cancelled, MediaError::Kind::cancelled}, std::pair{late, MediaError::Kind::timedOut}}) {
        try {
            VideoFile file(clip.string(), options);
            ADD_FAILURE() << "opened";
        } catch (const MediaError& error) {
            EXPECT_EQ(error.kind(), kind) << error.what();
        }
    }
    // A stop during decoding ends the request.
    std::stop_source later;
    VideoFileOptions options;
    options.stopToken = later.get_token();
    VideoFile file(clip.string(), options);
    later.request_stop();
    EXPECT_THROW(file.frameAt(1.0, 0.01, 0.01, 100, 100), MediaError);
}

// Files that are no video of their own: missing, empty, garbage, audio only, and formats that
// would make libav read other files (a playlist, a concatenation list, a picture sequence).
TEST_F(VideoFileClipTest, MissingGarbageAndAudioOnlyFilesAndFormatsThatPullInOtherFiles) {
    std::ofstream(dir_ / "garbage.mov", std::ios::binary) << std::string(4096, '\x5a');
    std::ofstream(dir_ / "empty.mp4", std::ios::binary).flush();
    ASSERT_TRUE(makeClip(dir_ / "tone.mka", "sine=duration=1", {}));
    const auto target = dir_ / "outside" / "real.mp4";
    std::filesystem::create_directories(target.parent_path());
    ASSERT_TRUE(makeClip(target, "testsrc2=size=160x120:rate=25:duration=2", {"-c:v", "libx264", "-preset", "ultrafast"}));
    std::ofstream(dir_ / "playlist.mp4") << "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:2,\n" << target.string()
                                         << "\n#EXT-X-ENDLIST\n";
    std::ofstream(dir_ / "list.mkv") << "ffconcat version 1.0\nfile '" << target.string() << "'\n";
    ASSERT_TRUE(makeClip(dir_ / "picture.mp4", "testsrc2=size=160x120:rate=1:duration=1",
                         {"-frames:v", "1", "-c:v", "png", "-f", "image2"}));
    EXPECT_NO_THROW(VideoFile(target.string())) << "the playlist's target itself is a video";
    const std::vector<std::pair<std::string, MediaError::Kind>> cases{
        {"missing.mp4", MediaError::Kind::unavailable},
        {"empty.mp4", MediaError::Kind::notAVideo},
        {"garbage.mov", MediaError::Kind::notAVideo},
        {"tone.mka", MediaError::Kind::noVideoStream},
        {"playlist.mp4", MediaError::Kind::notAVideo},
        {"list.mkv", MediaError::Kind::notAVideo},
        {"picture.mp4", MediaError::Kind::notAVideo},
    };
    for (const auto& [name, kind] : cases) {
        try {
            VideoFile file((dir_ / name).string());
            ADD_FAILURE() << name << " opened";
        } catch (const MediaError& error) {
            EXPECT_EQ(error.kind(), kind) << name;
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
    }
}

TEST(VideoFileTest, DamagedStreamsGiveTheFramesASequentialDecodeGives) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    const auto clip = dir / "damaged.mp4";
    // A keyframe every second and none between.
    const std::vector<std::string> encoding{"-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-sc_threshold", "0",
                                            "-movflags", "+faststart"};
    ASSERT_TRUE(makeClip(clip, kMovingSource, encoding));
    // Scribble over a stretch of the picture data in the middle of the file.
    {
        std::fstream file(clip, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(clip) * 2 / 5));
        for (int i = 0; i < 3000; ++i) file.put(static_cast<char>((i * 131) & 0xFF));
    }
    VideoDecodeStatistics statistics;
    expectSeeksMatchSequentialDecode(clip, everyTenthOfASecond(5), 0.04, &statistics);
    EXPECT_GT(statistics.seekRetries, 0);

    // The pictures that come only with decode errors are marked damaged, and the later ones of the
    // same group of pictures, which may be built on them, as decoded after damage; an intact copy
    // has neither.
    struct Marks {
        int damaged = 0;
        int afterDamage = 0;
    };
    const auto marks = [](const std::filesystem::path& path) {
        VideoFileOptions sequential;
        sequential.sequentialOnly = true;
        VideoFile file(path.string(), sequential);
        Marks counts;
        std::optional<int> damagedGroup; // the second of the latest damaged picture
        for (int picture = 0; picture < 125; ++picture) { // every picture, in order
            const double t = picture / 25.0;
            const auto frame = file.frameAt(t, 0.01, 0.01, 160, 160);
            if (!frame) continue;
            const int group = static_cast<int>(std::floor(frame->time + 1e-6)); // a keyframe every second
            EXPECT_FALSE(frame->damaged && frame->afterDamage) << t;
            EXPECT_EQ(frame->afterDamage, !frame->damaged && damagedGroup && damagedGroup == group) << t;
            if (frame->damaged) damagedGroup = group;
            counts.damaged += frame->damaged;
            counts.afterDamage += frame->afterDamage;
        }
        return counts;
    };
    const auto intact = dir / "intact.mp4";
    ASSERT_TRUE(makeClip(intact, kMovingSource, encoding));
    // One packet broken early in the group of pictures of second 2: the later ones may be built on it.
    const auto earlyInGroup = dir / "early-in-group.mp4";
    ASSERT_TRUE(test::makeCopyWithFlippedBytes(intact, earlyInGroup, 2.2, 2.4, 1, 1000));
    const struct {
        std::filesystem::path path;
        bool damaged;
        std::optional<bool> afterDamage; // none: wherever the damage lands
    } cases[] = {
        {clip, true, std::nullopt},
        {earlyInGroup, true, true},
        {intact, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        const Marks counts = marks(c.path);
        EXPECT_EQ(counts.damaged > 0, c.damaged);
        if (c.afterDamage) {
            EXPECT_EQ(counts.afterDamage > 0, *c.afterDamage);
        }
    }
}

} // namespace
} // namespace veradon
