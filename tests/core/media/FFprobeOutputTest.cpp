/*
 * Checks how FFprobeOutput turns ffprobe's JSON into streams, format and packets, and how text
 * members become numbers. Most tests decode a literal document and question the result; a few fill
 * a stream or format directly to test a conversion without the JSON. Two kinds of trouble are kept
 * apart: a member of the wrong JSON type makes decode throw, while text that is no number only
 * makes that one value absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "core/media/FFprobeOutput.hpp"
#include "platform/base/Json.hpp"

namespace veradon {
namespace {

// An audio stream stands before the wanted one and a second video stream after it, so neither the
// first entry nor the last video would pass. The stream's 12.5 and the format's 12.6 stay separate
// values; choosing between them is left to the caller.
TEST(FFprobeOutput, TakesTheFirstVideoStreamInDocumentOrder) {
    const auto document = FFprobeOutput::decode(R"({
        "streams": [
            {"index": 0, "codec_name": "aac", "codec_type": "audio", "duration": "9.0", "bit_rate": "128000"},
            {"index": 1, "codec_name": "h264", "codec_type": "video", "width": 1920, "height": 1080,
             "duration": "12.5", "bit_rate": "4000000", "avg_frame_rate": "30000/1001", "r_frame_rate": "30/1",
             "tags": {"rotate": "90"}},
            {"index": 2, "codec_name": "hevc", "codec_type": "video", "width": 640, "height": 360}
        ],
        "format": {"duration": "12.6", "size": "6291456", "bit_rate": "4100000", "format_name": "mov,mp4"}
    })");
    const FFprobeStream* video = document.firstVideoStream();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "h264");
    EXPECT_EQ(video->width, 1920);
    EXPECT_EQ(video->height, 1080);
    EXPECT_EQ(video->durationValue(), 12.5);
    EXPECT_EQ(video->bitRateValue(), 4000000.0);
    // The average rate is preferred to r_frame_rate: 30000/1001 is about 29.97, not 30.
    EXPECT_DOUBLE_EQ(video->frameRateValue(), 30000.0 / 1001.0);
    ASSERT_TRUE(document.format.has_value());
    EXPECT_EQ(document.format->durationValue(), 12.6);
    EXPECT_EQ(document.format->sizeValue(), 6291456);
    EXPECT_EQ(document.format->bitRateValue(), 4100000.0);
}

// Sound is an audio stream whose codec ffprobe names: it lists one it cannot decode without a name.
TEST(FFprobeOutput, SoundIsANamedAudioStream) {
    const struct {
        const char* streams;
        bool hasSound;
    } cases[] = {
        {R"([{"codec_name": "h264", "codec_type": "video"}, {"codec_name": "aac", "codec_type": "audio"}])", true},
        {R"([{"codec_name": "h264", "codec_type": "video"}])", false},
        {R"([{"codec_name": "h264", "codec_type": "video"}, {"codec_type": "audio"}])", false},
        {R"([{"codec_name": "h264", "codec_type": "video"}, {"codec_name": "mov_text", "codec_type": "subtitle"}])", false},
    };
    for (const auto& c : cases) {
        // Wraps each stream list into a whole document. The literal is made a std::string first,
        // because two character pointers cannot be joined with +.
        EXPECT_EQ(FFprobeOutput::decode(std::string(R"({"streams": )") + c.streams + "}").hasSound(), c.hasSound) << c.streams;
    }
}

// Tracks: audio streams as sound counts them, with their codec named, and every subtitle stream.
TEST(FFprobeOutput, CountsNamedAudioStreamsAndEverySubtitleStream) {
    const auto document = FFprobeOutput::decode(
        R"({"streams": [{"codec_name": "h264", "codec_type": "video"}, {"codec_name": "aac", "codec_type": "audio"},
                        {"codec_name": "ac3", "codec_type": "audio"}, {"codec_type": "audio"},
                        {"codec_name": "subrip", "codec_type": "subtitle"}, {"codec_type": "subtitle"},
                        {"codec_name": "bin_data", "codec_type": "data"}]})");
    // Three audio streams are listed and the one without a codec name drops out, leaving two. The
    // unnamed subtitle stream does count, which also makes two.
    EXPECT_EQ(document.streamCount("audio"), 2);
    EXPECT_EQ(document.streamCount("subtitle"), 2);
    EXPECT_EQ(FFprobeOutput::decode(R"({"streams": [{"codec_name": "h264", "codec_type": "video"}]})").streamCount("subtitle"), 0);
}

// A missing member and the text "N/A" both read as absent. The frame rate is the exception: it
// falls to 0, so callers must take 0 as unknown.
TEST(FFprobeOutput, MissingMembersAreAbsent) {
    const auto document = FFprobeOutput::decode(R"({"streams": [{"codec_type": "video", "duration": "N/A"}]})");
    EXPECT_FALSE(document.format.has_value());
    const FFprobeStream* video = document.firstVideoStream();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, std::nullopt);
    EXPECT_EQ(video->width, std::nullopt);
    EXPECT_EQ(video->durationValue(), std::nullopt);
    EXPECT_EQ(video->frameRateValue(), 0);
    EXPECT_EQ(FFprobeOutput::decode(R"({"streams": [{"codec_type": "audio"}]})").firstVideoStream(), nullptr);
}

// ffprobe writes durations and sizes as strings but width and height as whole numbers, and decode
// insists on exactly that. "format" may be left out, but "streams" must be there and be an array.
TEST(FFprobeOutput, AMemberOfAnotherTypeMakesTheDocumentUnreadable) {
    for (const char* text : {
             R"({"streams": [{"codec_type": "video", "width": "1920"}]})",
             R"({"streams": [{"codec_type": "video", "duration": 12.5}]})",
             R"({"streams": [{"codec_type": "video", "height": 1080.5}]})",
             R"({"streams": [], "format": {"size": 6291456}})",
             R"({"streams": [], "format": []})",
             R"({"streams": {}})",
             R"({"format": {}})",
             R"([])",
             "not json",
             "",
         }) {
        EXPECT_THROW(FFprobeOutput::decode(text), json::JsonError) << text;
    }
}

TEST(FFprobeOutput, NumbersMustBeTheWholeText) {
    // Blanks at either end, a decimal comma and "nan" are refused, although a lenient parser such
    // as strtod would accept some of them or read just the front part.
    const std::vector<std::pair<const char*, std::optional<double>>> durations = {
        {"12.5", 12.5}, {"0", 0.0}, {" 12.5", std::nullopt}, {"12.5 ", std::nullopt}, {"N/A", std::nullopt},
        {"", std::nullopt}, {"nan", std::nullopt}, {"12,5", std::nullopt}};
    for (const auto& [text, value] : durations) {
        FFprobeFormat format;
        format.duration = text;
        EXPECT_EQ(format.durationValue(), value) << '"' << text << '"';
    }
    // Sizes are whole numbers in plain digits, so even "12.0" and "1e3" are absent rather than
    // converted.
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> sizes = {
        {"6291456", 6291456}, {"", std::nullopt}, {"12.0", std::nullopt}, {"1e3", std::nullopt}, {"-", std::nullopt}};
    for (const auto& [text, value] : sizes) {
        FFprobeFormat format;
        format.size = text;
        EXPECT_EQ(format.sizeValue(), value) << '"' << text << '"';
    }
}

TEST(FFprobeOutput, ParsesRates) {
    // A rate without a slash stands for itself, and a zero denominator gives no rate instead of a
    // division by zero. A zero numerator is a real rate of 0. A doubled slash is tolerated, so
    // "24//1" is 24, but a leading slash or a third part is not.
    const std::vector<std::pair<std::optional<std::string>, std::optional<double>>> cases = {
        {"30000/1001", 30000.0 / 1001.0}, {"25", 25.0}, {"25/1", 25.0}, {"0/0", std::nullopt}, {"30/0", std::nullopt},
        {"0/1", 0.0}, {"/25", std::nullopt}, {"24//1", 24.0}, {"1/2/3", std::nullopt}, {"abc", std::nullopt},
        {std::nullopt, std::nullopt}};
    for (const auto& [text, rate] : cases) {
        EXPECT_EQ(parseRate(text), rate) << text.value_or("(none)");
    }
}

// The fallback to the real rate depends on whether the average can be read, not on its being
// positive: 0/1 is kept as 0, while 0/0 has no value and gives way to 25.
TEST(FFprobeOutput, AZeroAverageRateIsAValue) {
    FFprobeStream stream;
    stream.averageFrameRate = "0/1";
    stream.realFrameRate = "25/1";
    EXPECT_EQ(stream.frameRateValue(), 0);
    stream.averageFrameRate = "0/0";
    EXPECT_EQ(stream.frameRateValue(), 25);
}

// The end of the last picture among listed packets, on the video's own timeline: a packet without a
// presentation time (an MPEG program stream's last one) counts from its decoding time, one without a
// duration lasts a frame, and nothing is known without a packet time or a stream start.
TEST(FFprobeOutput, TheLastPicturesEndCountsFromTheVideosStart) {
    const std::string stream = R"("streams": [{"codec_type": "video", "avg_frame_rate": "25/1", "start_time": "0.5"}])";
    struct Case {
        const char* packets;
        std::optional<double> end;
    };
    // In the first row the packet listed first ends last: 2.46 + 0.04 - 0.5 = 2.0, where the
    // second would give 1.96, so the latest end counts and not the last entry. In the second row
    // the decoding time 2.46 plus one frame at 25 per second, 0.04, leads to the same 2.0.
    const Case cases[] = {
        {R"([{"pts_time": "2.46", "dts_time": "2.42", "duration_time": "0.04"},
             {"pts_time": "2.42", "dts_time": "2.46", "duration_time": "0.04"}])", 2.0},
        {R"([{"pts_time": "2.42", "duration_time": "0.04"}, {"pts_time": "N/A", "dts_time": "2.46"}])", 2.0},
        {R"([{"pts_time": "N/A", "dts_time": "N/A", "duration_time": "0.04"}])", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto document = FFprobeOutput::decode("{" + stream + R"(, "packets": )" + c.packets + "}");
        const std::optional<double> end = document.lastPictureEnd();
        ASSERT_EQ(end.has_value(), c.end.has_value()) << c.packets;
        if (end) {
            // Sums such as 2.46 + 0.04 - 0.5 are not exact in binary, so a small tolerance is
            // allowed.
            EXPECT_NEAR(*end, *c.end, 1e-9) << c.packets;
        }
    }
    // The packet is complete, but without the stream's start its end cannot be placed on the
    // video's own timeline, and a start of 0 is not assumed.
    const auto withoutStart = FFprobeOutput::decode(
        R"({"streams": [{"codec_type": "video"}], "packets": [{"pts_time": "1", "duration_time": "0.04"}]})");
    EXPECT_EQ(withoutStart.lastPictureEnd(), std::nullopt);
}

} // namespace
} // namespace veradon
