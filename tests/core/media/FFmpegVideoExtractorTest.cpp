/*
 * Checks FFmpegVideoExtractor without running a real program: its static argument builders are
 * compared with exact lists, and metadata, fingerprint and thumbnail run against a scripted
 * process runner. A test hands a script to the fixture's extractor(), then reads the recorded
 * calls back to see which program ran, how often and with what arguments. For fingerprints the
 * usual script is FakeTools, which answers ffprobe with a JSON document and writes PNG files at
 * the paths it finds in the ffmpeg arguments. extractor() replaces the stored runner, so checks on
 * the calls of one extractor must come before the next is made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <locale>
#include <sys/stat.h>

#include "support/ScriptedProcessRunner.hpp"
#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/model/video/VideoMetadata.hpp"
#include "core/model/fingerprint/VisualFingerprint.hpp"
#include "core/media/FFmpegVideoExtractor.hpp"
#include "platform/media/MediaInputPolicy.hpp"
#include "core/process/ProcessRunnerError.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/image/Png.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;
using Size = VideoContentExtracting::Size;
using Call = test::ScriptedProcessRunner::Call;

// Scripts tell the two programs apart by comparing a call's executable with these URLs, so the two
// paths must differ.
const FFmpegToolchain kToolchain{FileURL("/opt/tools/ffmpeg"), FileURL("/opt/tools/ffprobe")};

// A picture with texture: its variance is far above the "too dark" limits.
Bitmap texturedFrame(int seed) {
    Bitmap image(64, 48, PixelFormat::rgb24);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            std::uint8_t* pixel = image.row(y) + x * 3;
            const auto value = static_cast<std::uint8_t>(((x / 8 + y / 8 + seed) % 2) ? 200 : 40);
            pixel[0] = pixel[1] = pixel[2] = value;
        }
    }
    return image;
}

// A nearly flat picture: gray variance between 1 and 18, never informative.
Bitmap dimFrame() {
    Bitmap image(64, 48, PixelFormat::rgb24);
    for (int y = 0; y < image.height(); ++y) {
        std::fill(image.row(y), image.row(y) + image.rowBytes(), static_cast<std::uint8_t>(y % 2 ? 100 : 104));
    }
    return image;
}

// The duration goes in as quoted text, because ffprobe prints it as a JSON string: 61 becomes
// "61.000000". The document has a single video stream and no audio, so reading it causes no sound
// run, and it has no "format" member to fall back on.
std::string probeDocument(double duration) {
    return R"({"streams":[{"codec_type":"video","codec_name":"h264","width":320,"height":240,"duration":")" +
           std::to_string(duration) + R"("}]})";
}

// The output files named in a batch argument list, in order.
std::vector<fs::path> outputFiles(const Arguments& arguments) {
    std::vector<fs::path> files;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i - 1] == "png" && arguments[i] != "pipe:1") files.emplace_back(arguments[i]);
    }
    return files;
}

bool usesHardwareDecoding(const Arguments& arguments) {
    return std::find(arguments.begin(), arguments.end(), "-hwaccel") != arguments.end();
}

// ffprobe answers with a document of the given duration; ffmpeg batches write `frame(index)`
// into each output file (an empty optional leaves an empty file, as ffmpeg does past the end).
struct FakeTools {
    double duration = 61;
    // The index counts output files within one ffmpeg run and starts again at 0 in the next. With
    // batches of eight, the ninth sample of a fingerprint asks for frame(0) again.
    std::function<std::optional<Bitmap>(std::size_t)> frame = [](std::size_t j) { return texturedFrame(int(j)); };
    std::function<void(const Call&)> beforeBatch = [](const Call&) {};

    ProcessOutput operator()(const Call& call) const {
        if (call.executable == kToolchain.ffprobeURL) return {probeDocument(duration), ""};
        // Runs before a file is written, so a hook that throws stands for an ffmpeg run that
        // failed without leaving a picture.
        beforeBatch(call);
        const auto files = outputFiles(call.arguments);
        for (std::size_t j = 0; j < files.size(); ++j) {
            if (auto picture = frame(j)) {
                image::writePngFile(files[j], *picture);
            } else {
                // Opening the stream creates the file, and nothing is written to it, so the path
                // exists with a length of zero.
                std::ofstream(files[j]).flush();
            }
        }
        return {};
    }
};

class FFmpegVideoExtractorTest : public testing::Test {
protected:
    // Uses dir to initialise video, so dir must stay declared before it: members are built in
    // declaration order. The five bytes are no real video; their count is what the metadata test
    // expects as the file size.
    FFmpegVideoExtractorTest() : video(FileURL::fromPath(dir.write("clip.mov", "12345"))) {}

    // Puts a new runner in the fixture and shares it with the extractor returned. Two extractors
    // in one test therefore have separate call lists, and the fixture shows the later one.
    FFmpegVideoExtractor extractor(test::ScriptedProcessRunner::Script script) {
        runner = std::make_shared<test::ScriptedProcessRunner>(std::move(script));
        return FFmpegVideoExtractor(kToolchain, runner);
    }

    // Leaves the ffprobe calls out, so its size is the number of decoding runs. A run whose script
    // threw is counted too, which the retry tests depend on.
    std::vector<Call> ffmpegCalls() const {
        std::vector<Call> calls;
        for (const auto& call : runner->calls()) {
            if (call.executable == kToolchain.ffmpegURL) calls.push_back(call);
        }
        return calls;
    }

    test::TempDir dir;
    FileURL video;
    std::shared_ptr<test::ScriptedProcessRunner> runner;
};

// Every input is a local file read through the allowed demuxers only.
const std::string kDemuxers = media::allowedDemuxers();

// Inputs come first and outputs after them, tied together by the input number in -map. Seek times
// are position times duration: 0.1 * 61 gives 6.100 and 0.5 * 61 gives 30.500. The options
// -hwaccel, -ss and the whitelists stand before each -i because ffmpeg applies them to the input
// that follows.
TEST(FFmpegVideoExtractorArguments, BatchListInExactOrder) {
    const FileURL url("/videos/a b.mov");
    const Arguments expected = {
        "-v", "error", "-hide_banner", "-nostdin", "-y",
        "-hwaccel", "auto", "-ss", "6.100", "-protocol_whitelist", "file", "-format_whitelist", kDemuxers, "-i", "file:/videos/a b.mov",
        "-hwaccel", "auto", "-ss", "30.500", "-protocol_whitelist", "file", "-format_whitelist", kDemuxers, "-i", "file:/videos/a b.mov",
        "-map", "0:v:0", "-frames:v", "1", "-vf", "scale=w='min(iw,360)':h='min(ih,360)':force_original_aspect_ratio=decrease",
        "-f", "image2pipe", "-vcodec", "png", "/w/frame-0000.png",
        "-map", "1:v:0", "-frames:v", "1", "-vf", "scale=w='min(iw,360)':h='min(ih,360)':force_original_aspect_ratio=decrease",
        "-f", "image2pipe", "-vcodec", "png", "/w/frame-0001.png"};
    EXPECT_EQ(FFmpegVideoExtractor::batchArguments(url, {0.1, 0.5}, 61, {360, 360}, true,
                                                   {"/w/frame-0000.png", "/w/frame-0001.png"}),
              expected);
    const Arguments three = {"a", "b", "c"};
    // Five general options, then ten arguments per input and eleven per output: 5 + 3 * 21 = 68.
    // Without -hwaccel and its value an input takes eight, so the software list has 5 + 3 * 19 =
    // 62.
    EXPECT_EQ(FFmpegVideoExtractor::batchArguments(url, {0.1, 0.5, 0.9}, 61, {360, 360}, true, three).size(), 68u);
    const auto software = FFmpegVideoExtractor::batchArguments(url, {0.1, 0.5, 0.9}, 61, {360, 360}, false, three);
    EXPECT_EQ(software.size(), 62u);
    EXPECT_FALSE(usesHardwareDecoding(software));
    EXPECT_EQ(FFmpegVideoExtractor::batchArguments(url, {}, 61, {360, 360}, true, {}),
              (Arguments{"-v", "error", "-hide_banner", "-nostdin", "-y"}));
    // Positions and output files must match in number; one position with no file is refused rather
    // than decoded to nowhere.
    EXPECT_THROW(FFmpegVideoExtractor::batchArguments(url, {0.5}, 61, {360, 360}, true, {}), std::invalid_argument);
}

// The path holds a literal "%20", which must reach both programs unchanged: decoding it as a URL
// escape would name another file. The single-frame list writes to standard output, so it has no
// -y, and it asks for no hardware decoding.
TEST(FFmpegVideoExtractorArguments, SingleFrameAndProbeLists) {
    const FileURL url("/videos/%20.mov");
    EXPECT_EQ(FFmpegVideoExtractor::singleFrameArguments(url, 12.25, {240, 160}),
              (Arguments{"-v", "error", "-hide_banner", "-nostdin", "-ss", "12.250", "-protocol_whitelist", "file", "-format_whitelist", kDemuxers, "-i", "file:/videos/%20.mov", "-map", "0:v:0",
                         "-frames:v", "1", "-vf", "scale=w='min(iw,240)':h='min(ih,160)':force_original_aspect_ratio=decrease",
                         "-f", "image2pipe", "-vcodec", "png", "pipe:1"}));
    EXPECT_EQ(FFmpegVideoExtractor::probeArguments(url),
              (Arguments{"-v", "error", "-print_format", "json", "-show_format", "-show_streams", "-protocol_whitelist", "file", "-format_whitelist", kDemuxers, "-i",
                         "file:/videos/%20.mov"}));
}

// A number format that writes 30.5 as "30,5", which ffmpeg would not read as the same time.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(FFmpegVideoExtractorArguments, NumbersIgnoreTheLocale) {
    // The locale takes ownership of the facet, so there is no delete for it. The change holds for
    // the whole process until the old locale is put back at the end of the test.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    // Negative times are raised to zero. Two rows end in half a thousandth and go different ways,
    // 1.0005 down to 1.000 and 7.0015 up to 7.002, so a formatter that rounds such halves up would
    // fail here.
    const std::vector<std::pair<double, std::string>> stamps = {
        {30.5, "30.500"}, {0, "0.000"}, {-2, "0.000"}, {1.0005, "1.000"}, {7.0015, "7.002"}, {3600.25, "3600.250"}};
    for (const auto& [seconds, text] : stamps) EXPECT_EQ(FFmpegVideoExtractor::timestamp(seconds), text) << seconds;
    // Sizes become whole pixels and never less than 1: 359.5 gives 360, 0.2 gives 1 rather than 0,
    // and 1280.4 below gives 1280.
    EXPECT_EQ(FFmpegVideoExtractor::scaleFilter({359.5, 0.2}),
              "scale=w='min(iw,360)':h='min(ih,1)':force_original_aspect_ratio=decrease");
    EXPECT_EQ(FFmpegVideoExtractor::scaleFilter({1280.4, 720}),
              "scale=w='min(iw,1280)':h='min(ih,720)':force_original_aspect_ratio=decrease");
    // Without this, tests that run later in the same process would format their numbers with
    // commas.
    std::locale::global(previous);
}

// Shows the fallbacks one by one: the audio stream's 99.0 is passed over, the video's "N/A" gives
// way to the format's 12.5, and the average rate 0/0 gives way to 25/1. The script gives the same
// text to the sound run that the audio stream causes, so hasSound is left unchecked here.
TEST_F(FFmpegVideoExtractorTest, MetadataFromTheFirstVideoStreamAndTheFilesAttributes) {
    auto backEnd = extractor([](const Call&) -> ProcessOutput {
        return {R"({"streams":[{"codec_type":"audio","codec_name":"aac","duration":"99.0"},
                               {"codec_type":"video","codec_name":"hevc","width":1920,"height":1080,"duration":"N/A",
                                "avg_frame_rate":"0/0","r_frame_rate":"25/1"}],
                    "format":{"duration":"12.5","size":"999999","bit_rate":"800000"}})",
                ""};
    });
    const VideoMetadata metadata = backEnd.metadata(video);
    EXPECT_EQ(runner->calls().at(0).executable, kToolchain.ffprobeURL);
    EXPECT_EQ(runner->calls().at(0).arguments, FFmpegVideoExtractor::probeArguments(video));
    EXPECT_EQ(metadata.duration, 12.5);
    EXPECT_EQ(metadata.width, 1920);
    EXPECT_EQ(metadata.height, 1080);
    EXPECT_EQ(metadata.codec, "hevc");
    EXPECT_EQ(metadata.frameRate, 25);
    EXPECT_EQ(metadata.bitrate, 800000.0);
    EXPECT_EQ(metadata.fileSize, 5); // the file's own size, not the document's
    const FileStatus status = FileStatus::read(video.fsPath());
    EXPECT_EQ(metadata.contentModificationDate, status.modificationDate());
    EXPECT_EQ(metadata.creationDate, status.creationDate());
}

// Sound is listened to only where ffprobe lists an audio stream: ffmpeg decodes its stretches over
// the stream's stated length into float samples, and a sample above silence is sound. No sample at
// all, or a run that fails, shows nothing silent: the stream counts as sound.
TEST_F(FFmpegVideoExtractorTest, SoundIsASampleAboveSilenceInTheListedAudioStream) {
    const std::string withAudio = R"({"streams":[{"codec_type":"video","codec_name":"h264","width":320,"height":240},
                                                 {"codec_type":"audio","codec_name":"aac","duration":"40.0"}],
                                      "format":{"duration":"41.0"}})";
    // Lays the floats out as raw bytes, the form in which ffmpeg's f32le output arrives on a
    // little-endian machine. The length is passed along because the bytes contain zeros.
    const auto samples = [](std::vector<float> values) {
        return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    };
    // The call count includes the ffprobe run: 1 means that ffmpeg was not started, 2 that the
    // sound was listened to.
    struct Case {
        const char* name;
        std::string probed;
        std::function<ProcessOutput()> listened; // what the ffmpeg run gives, or throws
        std::size_t calls;
        bool hasSound;
    };
    // The rows fix the limit between 0.0009, which is still silence, and 0.004, which is sound.
    // The quiet sound is negative, so the size of a sample counts and not its sign.
    const std::vector<Case> cases{
        {"no audio stream", probeDocument(40), [] { return ProcessOutput{}; }, 1, false},
        {"digital silence", withAudio, [&] { return ProcessOutput{samples({0, 0, -0.0f, 0}), ""}; }, 2, false},
        {"dither", withAudio, [&] { return ProcessOutput{samples({0.0003f, -0.0009f, 0.0001f}), ""}; }, 2, false},
        {"a quiet sound", withAudio, [&] { return ProcessOutput{samples({0, -0.004f, 0}), ""}; }, 2, true},
        {"no samples", withAudio, [] { return ProcessOutput{}; }, 2, true},
        {"ffmpeg fails", withAudio,
         []() -> ProcessOutput { throw ProcessRunnerError::failed(kToolchain.ffmpegURL, {}, 1, "Invalid data"); }, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto backEnd = extractor([&](const Call& call) -> ProcessOutput {
            if (call.executable == kToolchain.ffprobeURL) return {c.probed, ""};
            return c.listened();
        });
        EXPECT_EQ(backEnd.metadata(video).hasSound, c.hasSound);
        // Stops the test on a wrong count, since the second call is read by index below.
        ASSERT_EQ(runner->calls().size(), c.calls);
        if (c.calls > 1) {
            EXPECT_EQ(runner->calls().at(1).executable, kToolchain.ffmpegURL);
            // The stream's own length, not the file's.
            EXPECT_EQ(runner->calls().at(1).arguments, FFmpegVideoExtractor::soundArguments(video, 40.0));
        }
    }
}

// A run of the programs that fails tells what the file holds (the container's length stands, the
// stream counts as sound); one stopped for its time tells nothing, whatever it had read by then:
// the metadata and the fingerprint fail with it, so that a busy machine gives no other length or
// sound than a quiet one.
TEST_F(FFmpegVideoExtractorTest, ARunOutOfTimeGivesNoLengthAndNoSound) {
    // The video starts half a second after the file: its end is listed by a second ffprobe run.
    const std::string lateVideo = R"({"streams":[{"codec_type":"video","codec_name":"h264","width":320,"height":240,
                                                  "start_time":"0.5","r_frame_rate":"25/1"},
                                                 {"codec_type":"audio","codec_name":"aac","duration":"10.0"}],
                                      "format":{"duration":"10.0","start_time":"0.0"}})";
    // Both listings run the same ffprobe executable, so only the arguments tell the second run
    // from the first.
    const auto listsTheEnd = [](const Call& call) {
        return std::find(call.arguments.begin(), call.arguments.end(), "-read_intervals") != call.arguments.end();
    };
    const auto failed = [](const Call& call) -> ProcessOutput {
        throw ProcessRunnerError::failed(call.executable, call.arguments, 1, "Invalid data");
    };
    const auto timedOut = [](const Call& call) -> ProcessOutput {
        throw ProcessRunnerError::timedOut(call.executable, call.arguments, 30);
    };
    const auto loud = [](const Call&) {
        const std::vector<float> values{0, 0.5f, -0.5f};
        return ProcessOutput{std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)), ""};
    };
    struct Case {
        const char* name;
        std::function<ProcessOutput(const Call&)> endListing;
        std::function<ProcessOutput(const Call&)> soundRun;
        bool outOfTime;
    };
    // The two sound rows let the end listing fail plainly, which is survivable, so that the
    // outcome depends on the sound run alone.
    const std::vector<Case> cases{
        {"the end listing fails", failed, loud, false},
        {"the sound run fails", failed, failed, false},
        {"the end listing runs out of time", timedOut, loud, true},
        {"the sound run runs out of time", failed, timedOut, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto backEnd = extractor([&](const Call& call) -> ProcessOutput {
            if (call.executable == kToolchain.ffmpegURL) return c.soundRun(call);
            if (listsTheEnd(call)) return c.endListing(call);
            return {lateVideo, ""};
        });
        // With the end listing failed, the length is the container's 10.0 less the video's start
        // at 0.5. Sound is true in both rows, once from loud samples and once because a failed run
        // does not prove silence.
        if (!c.outOfTime) {
            const VideoMetadata metadata = backEnd.metadata(video);
            EXPECT_DOUBLE_EQ(metadata.duration, 9.5); // the container's length from the video's start
            EXPECT_EQ(metadata.hasSound, true);
            continue;
        }
        // The kind of the error is what separates a timeout from an ordinary failure of the same
        // exception type, so the exception is caught and inspected.
        try {
            backEnd.metadata(video);
            ADD_FAILURE() << "no error";
        } catch (const ProcessRunnerError& error) {
            EXPECT_EQ(error.kind(), ProcessRunnerError::Kind::timedOut);
        }
    }
    // The fingerprint's samples are spread over the listed length: none are taken without it.
    auto outOfTime = extractor([&](const Call& call) -> ProcessOutput {
        if (call.executable == kToolchain.ffmpegURL) return FakeTools{}(call);
        if (listsTheEnd(call)) return timedOut(call);
        return {lateVideo, ""};
    });
    EXPECT_THROW(outOfTime.fingerprint(video, VisualFingerprintMode::probe, std::nullopt), ProcessRunnerError);
    // The error came from the listing, before a batch was started; the fake ffmpeg would have
    // delivered good pictures.
    EXPECT_TRUE(ffmpegCalls().empty());
}

TEST(FFmpegVideoExtractorArguments, SoundStretchesAreDecodedOneAfterAnother) {
    const FileURL url = FileURL::fromPath("/videos/clip.mp4");
    const Arguments arguments = FFmpegVideoExtractor::soundArguments(url, 80);
    // Eight one-second stretches, one in the middle of each eighth of the track.
    std::vector<std::string> starts;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i - 1] == "-ss") starts.push_back(arguments[i]);
    }
    // An eighth of 80 seconds is 10, its middle is 5, and a one-second stretch centred there
    // starts at 4.5. The following starts are 10 seconds apart.
    EXPECT_EQ(starts, (std::vector<std::string>{"4.500", "14.500", "24.500", "34.500", "44.500", "54.500", "64.500", "74.500"}));
    const auto filter = std::find(arguments.begin(), arguments.end(), "-filter_complex");
    ASSERT_NE(filter, arguments.end());
    // One label for the first audio track of each of the eight inputs, in input order. The concat
    // filter joins them into a single stream with no video, so one run returns all the samples.
    EXPECT_EQ(*(filter + 1), "[0:a:0][1:a:0][2:a:0][3:a:0][4:a:0][5:a:0][6:a:0][7:a:0]concat=n=8:v=0:a=1[sound]");
    // Raw 32-bit floats on standard output, the format that the scripted sound runs imitate.
    EXPECT_EQ(Arguments(arguments.end() - 7, arguments.end()),
              (Arguments{"-map", "[sound]", "-c:a", "pcm_f32le", "-f", "f32le", "pipe:1"}));
    // A short track is decoded whole from its start.
    const Arguments whole = FFmpegVideoExtractor::soundArguments(url, 5);
    EXPECT_EQ(std::count(whole.begin(), whole.end(), "-ss"), 1);
    EXPECT_EQ(*(std::find(whole.begin(), whole.end(), "-ss") + 1), "0.000");
}

// Nothing here is an error: a negative duration without a format becomes 0 and an empty codec name
// becomes "Unknown". The average rate 0/1 is a valid zero, so the 25/1 beside it is not used,
// while the missing bit rate stays absent instead of turning into 0.
TEST_F(FFmpegVideoExtractorTest, MetadataDefaultsWithoutFormatMembers) {
    auto backEnd = extractor([](const Call&) -> ProcessOutput {
        return {R"({"streams":[{"codec_type":"video","codec_name":"","duration":"-3","avg_frame_rate":"0/1","r_frame_rate":"25/1"}]})", ""};
    });
    const VideoMetadata metadata = backEnd.metadata(video);
    EXPECT_EQ(metadata.duration, 0);
    EXPECT_EQ(metadata.width, 0);
    EXPECT_EQ(metadata.codec, "Unknown");
    EXPECT_EQ(metadata.frameRate, 0);
    EXPECT_EQ(metadata.bitrate, std::nullopt);
}

// Different causes keep different exception types: no video stream, a missing file, a document
// with a member of the wrong type, and a failed run, whose error passes through as it is.
TEST_F(FFmpegVideoExtractorTest, MetadataFailures) {
    auto noVideo = extractor([](const Call&) -> ProcessOutput { return {R"({"streams":[{"codec_type":"audio"}]})", ""}; });
    try {
        noVideo.metadata(video);
        ADD_FAILURE() << "no error";
    } catch (const VisualFingerprintError& error) {
        EXPECT_EQ(error.errorCase(), VisualFingerprintError::Case::noVideoTrack);
        EXPECT_EQ(error.url(), video);
    }
    // The fake ffprobe would answer for this path as well, so the error comes from reading the
    // file itself.
    EXPECT_THROW(extractor(FakeTools{}).metadata(FileURL::fromPath(dir / "missing.mov")), FileError);
    EXPECT_THROW(extractor([](const Call&) -> ProcessOutput { return {"{\"streams\":[{\"width\":\"1\"}]}", ""}; }).metadata(video),
                 json::JsonError);
    auto failing = extractor([](const Call& call) -> ProcessOutput {
        throw ProcessRunnerError::failed(call.executable, call.arguments, 1, "Invalid data found when processing input");
    });
    EXPECT_THROW(failing.metadata(video), ProcessRunnerError);
}

// Fast mode asks for 24 positions, which makes three runs of eight. Frames come back in schedule
// order with time = position * 61, although a run knows its pictures only by output file.
TEST_F(FFmpegVideoExtractorTest, FingerprintDecodesTheScheduleInBatchesOfEight) {
    auto backEnd = extractor(FakeTools{});
    const VisualFingerprint fingerprint = backEnd.fingerprint(video, VisualFingerprintMode::fast, std::nullopt);
    const auto positions = VisualFingerprintExtractor::samplePositions(24);
    EXPECT_EQ(fingerprint.algorithmVersion, 6);
    EXPECT_EQ(fingerprint.requestedSamples, 24);
    EXPECT_EQ(fingerprint.duration, 61);
    ASSERT_EQ(fingerprint.frames.size(), 24u);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(fingerprint.frames[i].position, positions[i]);
        EXPECT_DOUBLE_EQ(fingerprint.frames[i].time, positions[i] * 61);
        EXPECT_TRUE(fingerprint.frames[i].hasGrayBytes());
    }
    const auto batches = ffmpegCalls();
    ASSERT_EQ(batches.size(), 3u);
    for (const auto& batch : batches) {
        EXPECT_TRUE(usesHardwareDecoding(batch.arguments));
        EXPECT_EQ(outputFiles(batch.arguments).size(), 8u);
    }
    // The first batch seeks its first input to the first position.
    EXPECT_EQ(batches[0].arguments[8], FFmpegVideoExtractor::timestamp(positions[0] * 61));
}

// The five probe positions are also fast positions, so a stored probe leaves 24 - 5 = 19 frames to
// decode.
TEST_F(FFmpegVideoExtractorTest, FingerprintReusesStoredFramesByPosition) {
    auto backEnd = extractor(FakeTools{});
    const VisualFingerprint probe = backEnd.fingerprint(video, VisualFingerprintMode::probe, std::nullopt);
    ASSERT_EQ(probe.frames.size(), 5u);
    ASSERT_EQ(ffmpegCalls().size(), 1u);

    FakeTools tools;
    // Moving the seed by one inverts the checkerboard for a given index, so the new pictures are
    // not simply those of the first extractor.
    tools.frame = [](std::size_t j) { return texturedFrame(int(j) + 1); }; // other pictures than before
    auto second = extractor(tools);
    const VisualFingerprint fast = second.fingerprint(video, VisualFingerprintMode::fast, probe);
    std::size_t decoded = 0;
    // Counts output files rather than runs, because 19 frames do not fill three batches.
    for (const auto& batch : ffmpegCalls()) decoded += outputFiles(batch.arguments).size();
    EXPECT_EQ(decoded, 19u);
    for (const auto& frame : probe.frames) {
        EXPECT_NE(std::find(fast.frames.begin(), fast.frames.end(), frame), fast.frames.end()) << frame.position;
    }
    // A complete stored fingerprint needs no ffmpeg run at all.
    auto third = extractor(FakeTools{});
    // The second result equals the stored frames, and the empty call list below shows that they
    // were not decoded again.
    EXPECT_EQ(third.fingerprint(video, VisualFingerprintMode::probe, probe).frames, probe.frames);
    EXPECT_TRUE(ffmpegCalls().empty());
}

TEST_F(FFmpegVideoExtractorTest, FailedHardwareBatchIsRunOnceMoreInSoftware) {
    FakeTools tools;
    std::vector<fs::path> folders;
    // The hook looks at the folder while the run is in progress, the only time it exists. The list
    // is captured by reference because the extractor works on a copy of tools.
    tools.beforeBatch = [&folders](const Call& call) {
        const fs::path folder = outputFiles(call.arguments).at(0).parent_path();
        folders.push_back(folder);
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        // The folder is open to its owner alone, so other accounts on the machine cannot read the
        // decoded frames.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(folder.filename().string().rfind("Tessalin-ffmpeg-", 0), 0u);
        // Fails only the hardware run; the software run goes on to write its five pictures.
        if (usesHardwareDecoding(call.arguments)) {
            throw ProcessRunnerError::failed(call.executable, call.arguments, 1, "Device creation failed");
        }
    };
    auto backEnd = extractor(tools);
    const VisualFingerprint fingerprint = backEnd.fingerprint(video, VisualFingerprintMode::probe, std::nullopt);
    EXPECT_EQ(fingerprint.frames.size(), 5u);
    const auto calls = ffmpegCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(usesHardwareDecoding(calls[0].arguments));
    EXPECT_FALSE(usesHardwareDecoding(calls[1].arguments));
    ASSERT_EQ(folders.size(), 2u);
    // The second run gets a folder of its own, so leftovers of the failed one cannot be taken for
    // its pictures. Both folders are gone afterwards, the failed run's included.
    EXPECT_NE(folders[0], folders[1]);
    for (const auto& folder : folders) EXPECT_FALSE(fs::exists(folder)) << folder;
}

TEST_F(FFmpegVideoExtractorTest, FramesThatFfmpegLeftEmptyAreMissing) {
    FakeTools tools;
    // One of the five outputs stays empty, and the other four are informative enough for the
    // fingerprint to stand.
    tools.frame = [](std::size_t j) -> std::optional<Bitmap> {
        if (j == 2) return std::nullopt;
        return texturedFrame(int(j));
    };
    auto backEnd = extractor(tools);
    const VisualFingerprint fingerprint = backEnd.fingerprint(video, VisualFingerprintMode::probe, std::nullopt);
    EXPECT_EQ(fingerprint.frames.size(), 4u);
    EXPECT_EQ(ffmpegCalls().size(), 1u); // some frames came, so there is no second run

    tools.frame = [](std::size_t) -> std::optional<Bitmap> { return std::nullopt; };
    auto nothing = extractor(tools);
    EXPECT_THROW(nothing.fingerprint(video, VisualFingerprintMode::probe, std::nullopt), VisualFingerprintError);
    EXPECT_EQ(ffmpegCalls().size(), 2u); // no image in the hardware run: the software run is tried too
}

// Dim frames are kept but not useful. If each position gave an image, the video is simply dark and
// the result is returned; if one is missing, the dark rest cannot stand for the video and the call
// throws.
TEST_F(FFmpegVideoExtractorTest, DarkFingerprintsFailOnlyWhenAPositionGaveNoImage) {
    FakeTools tools;
    tools.frame = [](std::size_t) -> std::optional<Bitmap> { return dimFrame(); };
    const VisualFingerprint dark = extractor(tools).fingerprint(video, VisualFingerprintMode::probe, std::nullopt);
    EXPECT_EQ(dark.frames.size(), 5u);
    EXPECT_TRUE(dark.usefulFrames().empty());

    tools.frame = [](std::size_t j) -> std::optional<Bitmap> {
        if (j == 0) return std::nullopt;
        return dimFrame();
    };
    EXPECT_THROW(extractor(tools).fingerprint(video, VisualFingerprintMode::probe, std::nullopt), VisualFingerprintError);

    // Flat frames (variance below 1) are dropped without failing.
    tools.frame = [](std::size_t) -> std::optional<Bitmap> { return Bitmap(16, 16, PixelFormat::rgb24); };
    EXPECT_TRUE(extractor(tools).fingerprint(video, VisualFingerprintMode::probe, std::nullopt).frames.empty());
}

TEST_F(FFmpegVideoExtractorTest, FingerprintFailures) {
    FakeTools still;
    // Positions are multiplied by the duration, so a length of 0 leaves no times to seek to, and
    // the call fails before ffmpeg is started.
    still.duration = 0;
    EXPECT_THROW(extractor(still).fingerprint(video, VisualFingerprintMode::probe, std::nullopt), VisualFingerprintError);
    EXPECT_TRUE(ffmpegCalls().empty());

    // A cancelled batch run ends the fingerprint without a second run.
    FakeTools cancelled;
    cancelled.beforeBatch = [](const Call&) { throw CancellationError(); };
    // Fast mode would need three batches. The single recorded call shows that cancellation neither
    // triggers the software retry nor lets the next batch start.
    EXPECT_THROW(extractor(cancelled).fingerprint(video, VisualFingerprintMode::fast, std::nullopt), CancellationError);
    EXPECT_EQ(ffmpegCalls().size(), 1u);

    // A stopped task runs no batch at all.
    std::stop_source source;
    source.request_stop();
    // fingerprint takes no token, so the stop request reaches it through this scope, which must be
    // in place before the call.
    cancellation::Scope scope(source.get_token());
    EXPECT_THROW(extractor(FakeTools{}).fingerprint(video, VisualFingerprintMode::probe, std::nullopt), CancellationError);
    EXPECT_TRUE(ffmpegCalls().empty());
}

// PNG is lossless, so the thumbnail can be compared with the source pixel by pixel. The single
// call shows that a thumbnail needs no ffprobe run first.
TEST_F(FFmpegVideoExtractorTest, SingleFrameThroughStandardOutput) {
    const Bitmap frame = texturedFrame(3);
    const auto png = image::encodePng(frame);
    auto backEnd = extractor([&png](const Call&) -> ProcessOutput { return {std::string(png.begin(), png.end()), ""}; });
    EXPECT_EQ(backEnd.thumbnail(video, 12.25, {240, 160}), frame);
    ASSERT_EQ(runner->calls().size(), 1u);
    EXPECT_EQ(runner->calls()[0].executable, kToolchain.ffmpegURL);
    EXPECT_EQ(runner->calls()[0].arguments, FFmpegVideoExtractor::singleFrameArguments(video, 12.25, {240, 160}));

    // The run itself succeeds here; the failure comes from output that cannot be decoded as a
    // picture.
    auto garbage = extractor([](const Call&) -> ProcessOutput { return {"not a picture", ""}; });
    EXPECT_THROW(garbage.thumbnail(video, 1, {240, 160}), VisualFingerprintError);
}

} // namespace
} // namespace veradon
