/*
 * Checks, against two scripted fakes, when an extractor keeps its primary back end's answer and
 * when it asks the second one. The fixture hands both fakes to one extractor; a test sets their
 * callbacks, calls the extractor, then looks at the answer or error, at the calls the fallback
 * recorded and, in several tests, at the attempt counters. Those counters live in one shared
 * monitor, and the fakes keep their call lists across the rows of a table. Tests that count per
 * row therefore reset or subtract between rows. The last part also checks that the factory adds
 * the fallback only when given a toolchain.
 */
#include <gtest/gtest.h>

#include "support/FakeVideoContentExtractor.hpp"
#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/media/FallbackVideoContentExtractor.hpp"
#include "core/media/VideoContentExtractorFactory.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "core/process/ProcessRunnerError.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/media/MediaError.hpp"

namespace veradon {
namespace {

using test::FakeVideoContentExtractor;

VideoMetadata metadata(double duration, std::int64_t width, std::int64_t height, std::string codec) {
    VideoMetadata m;
    m.duration = duration;
    m.width = width;
    m.height = height;
    m.codec = std::move(codec);
    return m;
}

// Every frame gets the same gray bytes at full length, so two frames differ only in position and
// in the luma numbers that decide whether a frame is useful.
FrameHash frame(double position, float mean, float variance) {
    FrameHash f;
    f.position = position;
    f.lumaMean = mean;
    f.lumaVariance = variance;
    f.grayBytes = std::vector<std::uint8_t>(FrameHash::kGrayByteCount, 1);
    return f;
}

// The number of requested samples is 5 however many frames are passed. An empty frame list
// therefore stands for samples that were asked for but not kept, unless a test changes the fields
// afterwards.
VisualFingerprint fingerprint(double duration, std::vector<FrameHash> frames) {
    VisualFingerprint f;
    f.requestedSamples = 5;
    f.duration = duration;
    f.frames = std::move(frames);
    return f;
}

// A zero side gives the default-constructed bitmap, which is the "empty picture" answer in the
// thumbnail tests.
Bitmap image(int width, int height) { return width && height ? Bitmap(width, height, PixelFormat::rgb24) : Bitmap(); }

// Every operation of `backEnd` fails with what `raise` throws.
void failEveryOperation(FakeVideoContentExtractor& backEnd, const std::function<void()>& raise) {
    // The callbacks stay in the fake after this function returns, so each holds its own copy of
    // `raise`. The return after the call only gives the lambda a value to return; it is not
    // reached when `raise` throws.
    backEnd.onMetadata = [raise](const FileURL&) -> VideoMetadata {
        raise();
        return {};
    };
    backEnd.onFingerprint = [raise](const FileURL&, VisualFingerprintMode, const std::optional<VisualFingerprint>&) {
        raise();
        return VisualFingerprint{};
    };
    backEnd.onThumbnail = [raise](const FileURL&, double, VideoContentExtracting::Size) {
        raise();
        return Bitmap();
    };
}

class FallbackVideoContentExtractorTest : public testing::Test {
protected:
    FallbackVideoContentExtractorTest()
        : primary(std::make_shared<FakeVideoContentExtractor>("libav")),
          fallback(std::make_shared<FakeVideoContentExtractor>("ffmpeg")),
          extractor(primary, fallback) {
        // The monitor is shared by the whole process, so counts left by an earlier test would
        // otherwise add to this one's.
        ScanPerformanceMonitor::shared().reset();
    }

    const FileURL url{"/videos/clip.mov"};
    // Both back ends must stay declared before `extractor`: members are initialised in declaration
    // order, and the extractor is built from these two pointers.
    std::shared_ptr<FakeVideoContentExtractor> primary;
    std::shared_ptr<FakeVideoContentExtractor> fallback;
    FallbackVideoContentExtractor extractor;
};

TEST_F(FallbackVideoContentExtractorTest, NamesBothBackEnds) { EXPECT_EQ(extractor.decoderName(), "libav+ffmpeg"); }

// An answer without a width or a duration sends the extractor to the fallback, but it is kept in
// reserve. With width 0 from the primary and a failing fallback, the caller still gets the width 0
// answer, and an error comes out only when neither back end answered.
TEST_F(FallbackVideoContentExtractorTest, MetadataRules) {
    using Answer = std::optional<VideoMetadata>; // none: the back end fails
    struct Case {
        const char* name;
        Answer first;
        Answer second;
        Answer expected; // none: the fallback's error
        bool fallbackAsked;
    };
    const auto good = metadata(12.5, 320, 240, "h264");
    const auto noWidth = metadata(12.5, 0, 240, "h264");
    const auto noDuration = metadata(0, 320, 240, "h264");
    // Differs from the primary's answers in duration and codec, so the equality check below also
    // tells which back end the result came from.
    const auto other = metadata(12.4, 320, 240, "hevc");
    const std::vector<Case> cases = {
        {"usable primary", good, other, good, false},
        {"no width, fallback answers", noWidth, other, other, true},
        {"no width, fallback fails", noWidth, std::nullopt, noWidth, true},
        {"no duration, fallback fails", noDuration, std::nullopt, noDuration, true},
        {"primary fails, fallback answers", std::nullopt, other, other, true},
        {"both fail", std::nullopt, std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row expects exactly one primary attempt, so the counts must start from zero each
        // time.
        ScanPerformanceMonitor::shared().reset();
        // A null callback makes the fake fail with its own name in the message, which is how an
        // absent answer in the table becomes an error.
        primary->onMetadata = c.first ? std::function([m = *c.first](const FileURL&) { return m; }) : nullptr;
        fallback->onMetadata = c.second ? std::function([m = *c.second](const FileURL&) { return m; }) : nullptr;
        if (c.expected) {
            EXPECT_EQ(extractor.metadata(url), *c.expected);
        } else {
            // The message is compared, not just the type, because both fakes fail in the same way
            // and only the text shows that the fallback's error is the one passed on.
            try {
                extractor.metadata(url);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "ffmpeg failed");
            }
        }
        const auto counters = ScanPerformanceMonitor::shared().currentSnapshot();
        EXPECT_EQ(counters.primaryMetadataAttempts, 1);
        EXPECT_EQ(counters.fallbackMetadataAttempts, c.fallbackAsked ? 1 : 0);
        EXPECT_EQ(fallback->calls().size(), c.fallbackAsked ? 1u : 0u);
        // The recorded calls outlive the row. Without this the second row that asks the fallback
        // would find two calls instead of one.
        fallback->clearCalls();
    }
}

// An empty fingerprint is final only if samples were requested and all of them could be read. With
// 5 requested and 0 unreadable the primary's empty answer stands; with 2 unreadable, or with 0
// requested, it proves nothing about the video and the fallback is asked.
TEST_F(FallbackVideoContentExtractorTest, FingerprintRules) {
    using Answer = std::optional<VisualFingerprint>;
    struct Case {
        const char* name;
        Answer first;
        Answer second;
        Answer expected;
        bool fallbackAsked;
    };
    const auto good = fingerprint(10, {frame(0.5, 120, 400)});
    // Each frame fails for a different reason: the first has a mean of only 3, the second a good
    // mean of 120 but a variance of only 5.
    const auto dark = fingerprint(10, {frame(0.5, 3, 400), frame(0.7, 120, 5)});
    const auto empty = fingerprint(10, {});
    auto emptyUnread = empty;
    emptyUnread.unreadableSamples = 2;
    auto noneRequested = empty;
    noneRequested.requestedSamples = 0;
    const auto noDuration = fingerprint(0, {frame(0.5, 120, 400)});
    const auto fromFallback = fingerprint(10, {frame(0.04, 2, 2)}); // returned whatever its quality
    const std::vector<Case> cases = {
        {"useful primary", good, fromFallback, good, false},
        // Every sample decoded, each too dark or too flat: the FFmpeg programs would see the same.
        {"all frames too dark", dark, fromFallback, dark, false},
        // Every sample read, none kept: a black video gives no frame the FFmpeg programs could add.
        {"no frames, every sample read", empty, fromFallback, empty, false},
        {"no frames, samples unreadable", emptyUnread, fromFallback, fromFallback, true},
        {"no frames, none requested", noneRequested, fromFallback, fromFallback, true},
        {"no duration", noDuration, fromFallback, fromFallback, true},
        {"no duration, fallback fails", noDuration, std::nullopt, noDuration, true},
        {"primary fails", std::nullopt, fromFallback, fromFallback, true},
        {"both fail", std::nullopt, std::nullopt, std::nullopt, true},
    };
    // A stored fingerprint that is not empty, so the callbacks can tell whether it was really
    // passed on or dropped on the way.
    const std::optional<VisualFingerprint> stored = fingerprint(10, {frame(0.27, 120, 300)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanPerformanceMonitor::shared().reset();
        // Spelling out the callback type as the return type lets one lambda return either nullptr,
        // for a failing back end, or a closure.
        const auto answer = [stored](Answer value) -> decltype(primary->onFingerprint) {
            if (!value) return nullptr;
            return [value, stored](const FileURL&, VisualFingerprintMode mode, const std::optional<VisualFingerprint>& reusing) {
                // These checks run inside whichever fake is asked, so they cover the arguments
                // handed to the fallback as well as those handed to the primary.
                EXPECT_EQ(mode, VisualFingerprintMode::fast);
                EXPECT_EQ(reusing, stored);
                return *value;
            };
        };
        primary->onFingerprint = answer(c.first);
        fallback->onFingerprint = answer(c.second);
        if (c.expected) {
            EXPECT_EQ(extractor.fingerprint(url, VisualFingerprintMode::fast, stored), *c.expected);
        } else {
            EXPECT_THROW(extractor.fingerprint(url, VisualFingerprintMode::fast, stored), std::runtime_error);
        }
        const auto counters = ScanPerformanceMonitor::shared().currentSnapshot();
        EXPECT_EQ(counters.primaryFingerprintAttempts, 1);
        EXPECT_EQ(counters.fallbackFingerprintAttempts, c.fallbackAsked ? 1 : 0);
        EXPECT_EQ(fallback->calls().size(), c.fallbackAsked ? 1u : 0u);
        fallback->clearCalls();
    }
}

// Neither back end has been asked for anything before this call, so the request must be passed to
// both without regard to which one has done work.
TEST_F(FallbackVideoContentExtractorTest, LettingGoOfUpcomingSamplesReachesBothBackEnds) {
    extractor.forgetUpcomingSamples();
    EXPECT_EQ(primary->forgetCalls(), 1);
    EXPECT_EQ(fallback->forgetCalls(), 1);
}

// The two back ends answer with different sizes, 4 × 3 and 8 × 6, so the picture itself shows who
// made it. A failing fallback leaves the primary's empty bitmap as the result, not an error.
TEST_F(FallbackVideoContentExtractorTest, ThumbnailRules) {
    using Answer = std::optional<Bitmap>;
    struct Case {
        const char* name;
        Answer first;
        Answer second;
        Answer expected;
    };
    const std::vector<Case> cases = {
        {"primary frame", image(4, 3), image(8, 6), image(4, 3)},
        {"empty primary frame", image(0, 0), image(8, 6), image(8, 6)},
        {"empty primary frame, fallback fails", image(0, 0), std::nullopt, image(0, 0)},
        {"primary fails", std::nullopt, image(8, 6), image(8, 6)},
        {"both fail", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = [](Answer value) -> decltype(primary->onThumbnail) {
            if (!value) return nullptr;
            return [value](const FileURL&, double, VideoContentExtracting::Size) { return *value; };
        };
        primary->onThumbnail = answer(c.first);
        fallback->onThumbnail = answer(c.second);
        if (c.expected) {
            EXPECT_EQ(extractor.thumbnail(url, 3, {240, 160}), *c.expected);
        } else {
            EXPECT_THROW(extractor.thumbnail(url, 3, {240, 160}), std::runtime_error);
        }
    }
    // The loop does not reset the monitor, so this covers all the rows together: thumbnails must
    // not be counted as metadata or fingerprint attempts.
    const auto counters = ScanPerformanceMonitor::shared().currentSnapshot();
    EXPECT_EQ(counters.primaryMetadataAttempts + counters.fallbackMetadataAttempts + counters.primaryFingerprintAttempts +
                  counters.fallbackFingerprintAttempts,
              0);
}

// The fallback has no callbacks here, but a call to it would still be recorded, so the empty list
// at the end proves it was not tried for any of the three operations.
TEST_F(FallbackVideoContentExtractorTest, CancellationIsNeverAnsweredByTheFallback) {
    primary->onMetadata = [](const FileURL&) -> VideoMetadata { throw CancellationError(); };
    primary->onFingerprint = [](const FileURL&, VisualFingerprintMode, const std::optional<VisualFingerprint>&) -> VisualFingerprint {
        throw CancellationError();
    };
    primary->onThumbnail = [](const FileURL&, double, VideoContentExtracting::Size) -> Bitmap { throw CancellationError(); };
    EXPECT_THROW(extractor.metadata(url), CancellationError);
    EXPECT_THROW(extractor.fingerprint(url, VisualFingerprintMode::probe, std::nullopt), CancellationError);
    EXPECT_THROW(extractor.thumbnail(url, 1, {240, 160}), CancellationError);
    EXPECT_TRUE(fallback->calls().empty());
}

// The primary's unusable answer stands when the fallback fails, but not when the fallback ran out
// of time: a quiet machine would have had the fallback's answer, so the operation fails with the
// time-out and the file is read again another time.
TEST_F(FallbackVideoContentExtractorTest, AFallbackOutOfTimeLeavesTheAnswerOpen) {
    // All three answers are present but unusable, with a duration of 0 or an empty picture, so
    // each operation goes on to the fallback.
    primary->onMetadata = [](const FileURL&) { return metadata(0, 320, 240, "h264"); };
    primary->onFingerprint = [](const FileURL&, VisualFingerprintMode, const std::optional<VisualFingerprint>&) {
        return fingerprint(0, {frame(0.5, 120, 400)});
    };
    primary->onThumbnail = [](const FileURL&, double, VideoContentExtracting::Size) { return image(0, 0); };
    struct Case {
        const char* name;
        std::function<void()> raise;
        bool outOfTime;
    };
    const std::vector<Case> cases{
        {"program failed", [] { throw ProcessRunnerError::failed(FileURL("/usr/bin/ffprobe"), {}, 1, "Invalid data"); }, false},
        {"program out of time", [] { throw ProcessRunnerError::timedOut(FileURL("/usr/bin/ffprobe"), {}, 30); }, true},
        {"read out of time", [] { throw MediaError(MediaError::Kind::timedOut, "media", {}); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failEveryOperation(*fallback, c.raise);
        // Each lambda expects the primary's answer, recognisable by its 0. In the rows that run
        // out of time the extractor must throw first, so the comparison inside is not reached.
        const std::vector<std::pair<const char*, std::function<void()>>> operations{
            {"metadata", [&] { EXPECT_EQ(extractor.metadata(url).duration, 0); }},
            {"fingerprint", [&] { EXPECT_EQ(extractor.fingerprint(url, VisualFingerprintMode::fast, std::nullopt).duration, 0); }},
            {"thumbnail", [&] { EXPECT_EQ(extractor.thumbnail(url, 1, {100, 100}).width(), 0); }},
        };
        for (const auto& [name, ask] : operations) {
            SCOPED_TRACE(name);
            if (!c.outOfTime) {
                ask();
                continue;
            }
            try {
                ask();
                ADD_FAILURE() << "no error";
            } catch (const std::exception&) {
                // The rows throw two different types, a process error and a media error, so the
                // catch is general and the shared predicate decides. The current exception can
                // only be fetched inside the handler.
                EXPECT_TRUE(VideoContentExtracting::ranOutOfTime(std::current_exception()));
            }
        }
    }
    // Calls are not cleared between rows: 3 cases times 3 operations give 9, so no unusable answer
    // was returned without asking the fallback.
    EXPECT_EQ(fallback->calls().size(), cases.size() * 3);
}

TEST(VideoContentExtractorFactory, FallbackOnlyWithAToolchain) {
    EXPECT_EQ(VideoContentExtractorFactory::make(std::nullopt)->decoderName(), "libav");
    const FFmpegToolchain toolchain{FileURL("/usr/bin/ffmpeg"), FileURL("/usr/bin/ffprobe")};
    EXPECT_EQ(VideoContentExtractorFactory::make(toolchain)->decoderName(), "libav+ffmpeg");
}

// Failures the FFmpeg programs, built on the same libraries, would only repeat after a costly
// start are not handed to them: a file that cannot be opened, is empty, of an unknown or refused
// format, invalid at open or without a picture; a damaged file; pictures too large; a file out of
// time. Failures after a successful open still are, for every operation.
TEST_F(FallbackVideoContentExtractorTest, SettledFailuresAreNotHandedToTheFallback) {
    using Kind = MediaError::Kind;
    struct Case {
        const char* name;
        std::function<void()> raise;
        bool fallbackAsked;
    };
    // Builds a function that throws the given kind later, when the fake is called, not while the
    // table is being filled.
    const auto media = [](Kind kind) { return [kind] { throw MediaError(kind, "media", {}); }; };
    // A local copy, so that the lambdas in the table can capture the URL by value instead of
    // through the fixture.
    const FileURL file = url;
    const std::vector<Case> cases{
        {"unavailable", media(Kind::unavailable), false},
        {"not a video", media(Kind::notAVideo), false},
        {"no video stream", media(Kind::noVideoStream), false},
        {"no video track", [file] { throw VisualFingerprintError::noVideoTrack(file); }, false},
        {"damaged", [file] { throw VisualFingerprintError::damaged(file, 3, 24); }, false},
        {"too large", media(Kind::tooLarge), false},
        {"timed out", media(Kind::timedOut), false},
        {"streams unreadable", media(Kind::openFailed), true},
        {"decode failed", media(Kind::decodeFailed), true},
        {"no decoder", media(Kind::noDecoder), true},
        {"no frame", [] { throw VisualFingerprintError::imageCouldNotBeRead(); }, true},
        {"other", [] { throw std::runtime_error("other"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanPerformanceMonitor::shared().reset();
        failEveryOperation(*primary, c.raise);
        const auto before = fallback->calls().size();
        // Every row ends in an error, even where the fallback is asked, because the fallback has
        // no callbacks and fails too. What separates the rows is the number of calls it received.
        EXPECT_ANY_THROW(extractor.metadata(url));
        EXPECT_ANY_THROW(extractor.fingerprint(url, VisualFingerprintMode::fast, std::nullopt));
        EXPECT_ANY_THROW(extractor.thumbnail(url, 1.0, {100, 100}));
        // Calls pile up over the rows, so only the growth since `before` counts: 3 is one for each
        // operation, 0 means none was handed over.
        EXPECT_EQ(fallback->calls().size() - before, c.fallbackAsked ? 3u : 0u);
        const auto counters = ScanPerformanceMonitor::shared().currentSnapshot();
        EXPECT_EQ(counters.fallbackMetadataAttempts, c.fallbackAsked ? 1 : 0);
        EXPECT_EQ(counters.primaryMetadataAttempts, 1);
    }
}

} // namespace
} // namespace veradon
