// A real scan over clips made with ffmpeg: byte-identical copies, re-encoded, resized, remuxed,
// letterboxed, subtitled and cut-short copies, a different clip of the same length, a black clip, a
// damaged file and two different files of one size, with the real fingerprint store and media back
// end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/pipeline/ScanPipeline.hpp"
#include "core/media/VideoContentExtractorFactory.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"
#include "core/model/fingerprint/ColourPictures.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/concurrency/MainExecutor.hpp"
#include "support/EditedCopyClips.hpp"
#include "support/FastMotionClips.hpp"
#include "support/FineDetailClips.hpp"
#include "support/FfmpegClips.hpp"
#include "support/LookalikeClips.hpp"
#include "support/SceneLookalikeClips.hpp"
#include "support/StretchEditClips.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/TempDir.hpp"
#include "support/TrailerClips.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

class ScanPipelineClips : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (test::ffmpegProgram().empty()) return;
        library_ = new test::TempDir();
        const fs::path root = library_->path() / "library";
        fs::create_directories(root / "sub");
        const std::string a = (root / "a.mp4").string();
        const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
        bool made = test::makeClip(a, "testsrc2=size=320x240:rate=25:duration=6", h264);
        fs::copy_file(a, root / "a-copy.mp4");
        fs::copy_file(a, root / "sub" / "a-copy.mp4");
        made = made && test::runFfmpeg({"-i", a, "-c:v", "libx264", "-crf", "32", (root / "a-reencoded.mp4").string()});
        made = made && test::runFfmpeg({"-i", a, "-vf", "scale=160:120", "-c:v", "libx264", (root / "a-small.mp4").string()});
        made = made && test::runFfmpeg({"-i", a, "-c", "copy", (root / "a-remuxed.mkv").string()});
        made = made && test::runFfmpeg({"-i", a, "-vf", "scale=320:180,pad=320:240:0:30", "-c:v", "libx264",
                                        (root / "a-letterboxed.mp4").string()});
        made = made && test::makeClip(root / "other.mp4", "mandelbrot=size=320x240:rate=25", {"-t", "6", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
        made = made && test::makeClip(root / "black.mp4", "color=black:size=320x240:rate=25:duration=6", h264);
        // Uncompressed clips of one length have one size, whatever they show.
        const std::vector<std::string> raw = {"-c:v", "rawvideo", "-pix_fmt", "yuv420p"};
        made = made && test::makeClip(root / "raw-bars.avi", "smptebars=size=160x120:rate=10:duration=3", raw);
        made = made && test::makeClip(root / "raw-pattern.avi", "testsrc=size=160x120:rate=10:duration=3", raw);
        library_->write("library/damaged.mp4", std::string(40000, '\x17'));
        if (!made) {
            delete library_;
            library_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete library_;
        library_ = nullptr;
    }

    void SetUp() override {
        VERADON_REQUIRE_FFMPEG();
        ASSERT_NE(library_, nullptr) << "making the clips failed";
        ASSERT_EQ(fs::file_size(path("raw-bars.avi")), fs::file_size(path("raw-pattern.avi")));
    }

    static std::string path(const std::string& name) { return (library_->path() / "library" / name).string(); }

    struct Scan {
        ScanResult result;
        std::vector<std::string> warnings;
        ScanPerformanceSnapshot performance;
    };

    // One scan of the folder (by default the library) with the store at `database`, through the
    // default media back end unless `extractor` is given.
    Scan scan(const fs::path& database, ResultPrecision precision, std::optional<fs::path> folder = std::nullopt,
              std::shared_ptr<VideoContentExtracting> extractor = nullptr) {
        return scan(database, precision, std::vector<fs::path>{folder.value_or(library_->path() / "library")},
                    std::move(extractor));
    }

    // As above, over the folders in the order given.
    Scan scan(const fs::path& database, ResultPrecision precision, const std::vector<fs::path>& folders,
              std::shared_ptr<VideoContentExtracting> extractor = nullptr) {
        auto store = std::make_shared<FingerprintStore>(database);
        const VideoScanner scanner(store, extractor ? std::move(extractor) : VideoContentExtractorFactory::makeDefault());
        ThreadExecutor mainExecutor;
        ScanPipeline pipeline(scanner, MatchEngine{}, mainExecutor);
        ScanSession session;
        for (const fs::path& folder : folders) session.roots.push_back(FileURL::fromPath(folder, true));
        session.resultPrecision = precision;
        Scan out;
        ScanPerformanceMonitor::shared().reset();
        out.result = pipeline.run(session, [&](const ScanEvent& event) {
            if (auto* warning = std::get_if<ScanEvent::Warning>(&event.payload)) out.warnings.push_back(warning->text);
        }, [] {});
        out.performance = ScanPerformanceMonitor::shared().currentSnapshot();
        return out;
    }

    // The file name of each asset of a result, by its identifier.
    static std::map<std::string, std::string> fileNames(const ScanResult& result) {
        std::map<std::string, std::string> names;
        for (const auto& asset : result.assets) names[asset.id] = fs::path(asset.url.path()).filename().string();
        return names;
    }

    // Every decision of a result, one a line, by the files' names: what a failing check prints.
    static std::string describeDecisions(const ScanResult& result) {
        std::map<std::string, std::string> names = fileNames(result);
        std::string decided;
        for (const auto& decision : result.decisions) {
            decided += names[decision.leftAssetID] + " / " + names[decision.rightAssetID] + ": " +
                       std::string(rawValue(decision.kind)) + " (visual " + std::to_string(decision.visualScore) +
                       ", temporal " + std::to_string(decision.temporalConsistency) + ", " + decision.explanation + ")\n";
        }
        return decided;
    }

    static std::set<std::string> members(const MatchGroup& group) {
        std::set<std::string> paths;
        for (const auto& asset : group.assets) paths.insert(asset.url.path());
        return paths;
    }

    // The members of each group of a result, by their file names.
    static std::set<std::set<std::string>> groupNames(const ScanResult& result) {
        std::set<std::set<std::string>> groups;
        for (const auto& group : result.groups) {
            std::set<std::string> names;
            for (const auto& asset : group.assets) names.insert(fs::path(asset.url.path()).filename().string());
            groups.insert(names);
        }
        return groups;
    }

    static test::TempDir* library_;
};

test::TempDir* ScanPipelineClips::library_ = nullptr;

TEST_F(ScanPipelineClips, GroupsUnderEveryPrecision) {
    const test::TempDir store;
    const std::set<std::string> exactCopies = {path("a.mp4"), path("a-copy.mp4"), path("sub/a-copy.mp4")};
    std::set<std::string> sameVideo = exactCopies;
    for (const auto* name : {"a-reencoded.mp4", "a-small.mp4", "a-remuxed.mkv", "a-letterboxed.mp4"}) sameVideo.insert(path(name));

    struct Case {
        ResultPrecision precision;
        std::set<std::string> expected;
    };
    for (const auto& c : std::vector<Case>{{ResultPrecision::exactOnly, exactCopies},
                                           {ResultPrecision::confident, sameVideo},
                                           {ResultPrecision::allVisual, sameVideo}}) {
        const Scan s = scan(store / "fingerprints.sqlite", c.precision);
        ASSERT_EQ(s.result.groups.size(), 1u) << rawValue(c.precision);
        const MatchGroup& group = s.result.groups[0];
        EXPECT_EQ(members(group), c.expected) << rawValue(c.precision);
        ASSERT_TRUE(group.suggestedKeepAssetID.has_value());
        EXPECT_TRUE(std::any_of(group.assets.begin(), group.assets.end(),
                                [&](const VideoAsset& asset) { return asset.id == *group.suggestedKeepAssetID; }));
        // The damaged file is left out at indexing; everything else is a result asset.
        EXPECT_EQ(s.result.assets.size(), 11u);
    }
}

// The frames fast fingerprints kept for the verification are gone once the scan ends, also when it
// is cancelled as the verification starts, before any of them was taken.
TEST_F(ScanPipelineClips, NoUpcomingSamplesAreKeptAfterTheScan) {
    const test::TempDir store;
    VisualFingerprintExtractor::Options options;
    options.upcomingSampleBytes = std::size_t{16} << 20;
    const auto extractor = std::make_shared<VisualFingerprintExtractor>(options);
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "done");
        const VideoScanner scanner(std::make_shared<FingerprintStore>(store / (cancelled ? "c.sqlite" : "d.sqlite")),
                                   extractor);
        ThreadExecutor mainExecutor;
        ScanPipeline pipeline(scanner, MatchEngine{}, mainExecutor);
        ScanSession session;
        session.roots = {FileURL::fromPath(library_->path() / "library", true)};
        session.resultPrecision = ResultPrecision::allVisual;
        std::stop_source stop;
        const cancellation::Scope scope(stop.get_token());
        bool verificationStarted = false;
        const ScanResult result = pipeline.run(session, [&](const ScanEvent& event) {
            const auto* started = std::get_if<ScanEvent::PhaseStarted>(&event.payload);
            if (!started || started->phase != ScanPhase::verifyMatches) return;
            verificationStarted = true;
            if (cancelled) stop.request_stop();
        }, [] {});
        EXPECT_TRUE(verificationStarted);
        EXPECT_EQ(result.groups.size(), cancelled ? 0u : 1u);
        EXPECT_EQ(extractor->upcomingSampleCount(), 0u);
    }
}

TEST_F(ScanPipelineClips, HashesOnlyMatchingSignaturesAndTheSecondScanDecodesNothing) {
    const test::TempDir store;
    const Scan first = scan(store / "fingerprints.sqlite", ResultPrecision::confident);
    // Same sizes: the three copies and the two uncompressed clips; only the copies share a quick
    // signature, so only they are read whole.
    EXPECT_EQ(first.performance.exactPrefilterItems, 5);
    EXPECT_EQ(first.performance.exactHashItems, 3);
    EXPECT_EQ(first.result.progress.exactHashVideos, 3);
    EXPECT_THAT(first.warnings, ::testing::ElementsAre("Could not probe black.mp4: black.mp4 does not have enough useful visual frames."));
    EXPECT_GT(first.performance.frameExtractionCalls, 0);
    // The black clip decodes whole at every sample: the FFmpeg programs would only see it again.
    EXPECT_EQ(first.performance.fallbackFingerprintAttempts, 0);

    const Scan second = scan(store / "fingerprints.sqlite", ResultPrecision::confident);
    EXPECT_EQ(second.performance.frameExtractionCalls, 0);
    EXPECT_EQ(second.performance.metadataExtracted, 0);
    EXPECT_EQ(second.performance.exactHashItems, 0);
    EXPECT_EQ(second.performance.exactPrefilterItems, 0);
    ASSERT_EQ(second.result.groups.size(), 1u);
    EXPECT_EQ(second.result.groups[0].id, first.result.groups[0].id);
    EXPECT_EQ(second.result.decisions.size(), first.result.decisions.size());
}

// A rescan of an unchanged library reads every file's stored fingerprints, yet makes the colour
// pictures of none but the files of pairs whose decision compares colours (each file's verification
// record and the fast one it refers to): none in a folder of videos alike to no other, and only
// those of the five visual copies of one video in the library.
TEST_F(ScanPipelineClips, ARescanMakesColourPicturesOnlyForPairsThatCompareThem) {
    const test::TempDir store;
    const test::TempDir distinct;
    for (const char* name : {"a.mp4", "other.mp4", "raw-bars.avi", "raw-pattern.avi"}) {
        fs::copy_file(path(name), distinct.path() / name);
    }
    const struct {
        const char* name;
        std::optional<fs::path> folder;
        std::uint64_t mostMade;
    } cases[] = {
        {"videos alike to no other", distinct.path(), 0},
        {"the library", std::nullopt, 2 * 5},
    };
    for (const auto& c : cases) {
        const fs::path database = store / (std::string(c.name) + ".sqlite");
        const Scan first = scan(database, ResultPrecision::confident, c.folder);
        ASSERT_GT(first.performance.frameExtractionCalls, 0) << c.name;
        const std::uint64_t before = ColourPictures::madeSoFar();
        const Scan second = scan(database, ResultPrecision::confident, c.folder);
        const std::uint64_t made = ColourPictures::madeSoFar() - before;
        EXPECT_EQ(second.performance.frameExtractionCalls, 0) << c.name;
        EXPECT_EQ(second.result.decisions.size(), first.result.decisions.size()) << c.name;
        EXPECT_LE(made, c.mostMade) << c.name;
        // The copies' decisions compared colours: their pictures were made, and read the same.
        if (c.mostMade > 0) {
            EXPECT_GT(made, 0u) << c.name;
        }
        std::map<std::string, MatchKind> kinds;
        for (const auto& decision : first.result.decisions) kinds[decision.id] = decision.kind;
        for (const auto& decision : second.result.decisions) EXPECT_EQ(decision.kind, kinds[decision.id]) << decision.id;
    }
}

// Two byte copies, one then rewritten in place with another video of the same size and its
// modification time put back: size, time and file identifiers all say it is unchanged, its sampled
// signature does not. The next scan shows no pair (the copies' hash and fingerprints are not the
// rewritten file's) and reads and fingerprints the file again, as a scan from scratch does. The same
// whether the rows are the scan's own or were confirmed by an archive import.
TEST_F(ScanPipelineClips, AFileRewrittenInPlaceWithItsTimePutBackIsNeverAgainShownAsExact) {
    enum class Rows { scanned, imported };
    for (const Rows rows : {Rows::scanned, Rows::imported}) {
        SCOPED_TRACE(rows == Rows::scanned ? "scanned" : "imported");
        const test::TempDir temporary;
        const fs::path folder = fs::canonical(temporary.path()) / "videos";
        fs::create_directories(folder);
        const fs::path a = folder / "a.avi";
        const fs::path copy = folder / "a copy.avi";
        fs::copy_file(path("raw-bars.avi"), a);
        fs::copy_file(path("raw-bars.avi"), copy);
        const fs::path database = temporary.path() / "fingerprints.sqlite";

        const fs::path scanned = rows == Rows::scanned ? database : temporary.path() / "first.sqlite";
        const Scan first = scan(scanned, ResultPrecision::confident, folder);
        ASSERT_EQ(first.result.groups.size(), 1u);
        ASSERT_EQ(first.result.groups[0].decisions.size(), 1u);
        ASSERT_EQ(first.result.groups[0].decisions[0].kind, MatchKind::exact);
        if (rows == Rows::imported) {
            // Rows of the hash alone, confirmed here: the file is rewritten before a scan reads it.
            const ScanArchive archive = FingerprintStore(scanned).exportScanArchive(
                first.result.assets, first.result.decisions, {folder.string()}, "test");
            std::map<std::string, FileURL> mappings;
            for (const auto& root : archive.roots) mappings.emplace(root.id, FileURL::fromPath(root.originalPath, true));
            FingerprintStore store(database);
            ASSERT_EQ(store.importScanArchive(archive, mappings, {}, {FileURL::fromPath(folder, true)}).importedEntries, 2);
        }

        struct stat status {};
        ASSERT_EQ(::stat(a.c_str(), &status), 0);
        {
            std::ifstream other(path("raw-pattern.avi"), std::ios::binary);
            std::ofstream rewritten(a, std::ios::binary | std::ios::in | std::ios::out);
            rewritten << other.rdbuf();
        }
        test::setModifiedAt(a, status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
        struct stat after {};
        ASSERT_EQ(::stat(a.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, status.st_ino);
        ASSERT_EQ(after.st_size, status.st_size);

        const Scan again = scan(database, ResultPrecision::confident, folder);
        EXPECT_TRUE(again.result.groups.empty());
        for (const auto& decision : again.result.decisions) EXPECT_NE(decision.kind, MatchKind::exact);
        // The imported rows hold no metadata read here: both files are read.
        EXPECT_EQ(again.performance.metadataExtracted, rows == Rows::scanned ? 1 : 2);
        EXPECT_GT(again.performance.frameExtractionCalls, 0);

        // What the cache holds of it now is what a scan from scratch makes of it, not the copy's.
        const Scan fresh = scan(temporary.path() / "fresh.sqlite", ResultPrecision::confident, folder);
        EXPECT_TRUE(fresh.result.groups.empty());
        const auto cached = [](const fs::path& store, const fs::path& file) {
            const auto asset = FingerprintStore(store).cachedAsset(FileURL::fromPath(file));
            EXPECT_TRUE(asset.has_value()) << file;
            return asset.value_or(VideoAsset{});
        };
        const VideoAsset rescanned = cached(database, a);
        const VideoAsset scratch = cached(temporary.path() / "fresh.sqlite", a);
        const VideoAsset other = cached(database, copy);
        EXPECT_FALSE(rescanned.fastFingerprint.isEmpty());
        EXPECT_EQ(rescanned.fastFingerprint, scratch.fastFingerprint);
        EXPECT_NE(rescanned.fastFingerprint, other.fastFingerprint);
        EXPECT_EQ(rescanned.exactHash, scratch.exactHash);
        EXPECT_NE(rescanned.exactHash, other.exactHash);

        // And the scan after that takes it from the cache again.
        const Scan settled = scan(database, ResultPrecision::confident, folder);
        EXPECT_TRUE(settled.result.groups.empty());
        EXPECT_EQ(settled.performance.metadataExtracted, 0);
        EXPECT_EQ(settled.performance.frameExtractionCalls, 0);
    }
}

// Copies of a fast-start clip cut at 90, 75 and 50 % still state the whole duration; each is named
// in a warning and joins no group, however few of its sample points lie after the cut, while the
// intact copy is grouped with the clip as exact. A second scan says the same without decoding
// anything: what the cut copies gave is kept with their cached rows.
TEST_F(ScanPipelineClips, CopiesCutShortJoinNoGroupAndAreEachNamed) {
    const test::TempDir temporary;
    const fs::path folder = fs::canonical(temporary.path());
    const fs::path clip = folder / "clip.mp4";
    ASSERT_TRUE(test::makeClip(clip, "testsrc2=size=320x240:rate=25:duration=10",
                               {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-movflags", "+faststart"}));
    fs::copy_file(clip, folder / "intact.mp4");
    const auto size = fs::file_size(clip);
    const std::vector<std::pair<std::string, int>> cuts{{"cut-90.mp4", 90}, {"cut-75.mp4", 75}, {"cut-50.mp4", 50}};
    for (const auto& [name, percent] : cuts) {
        fs::copy_file(clip, folder / name);
        fs::resize_file(folder / name, size * static_cast<std::uintmax_t>(percent) / 100);
    }
    const test::TempDir store;
    const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, folder);

    ASSERT_EQ(s.result.groups.size(), 1u);
    const MatchGroup& group = s.result.groups[0];
    EXPECT_EQ(members(group), (std::set<std::string>{clip.string(), (folder / "intact.mp4").string()}));
    ASSERT_EQ(group.decisions.size(), 1u);
    EXPECT_EQ(group.decisions[0].kind, MatchKind::exact);
    for (const auto& [name, percent] : cuts) {
        const auto named = std::count_if(s.warnings.begin(), s.warnings.end(), [&](const std::string& warning) {
            return warning.starts_with(name + " looks damaged or incomplete: only ");
        });
        EXPECT_EQ(named, 1) << name << " in " << ::testing::PrintToString(s.warnings);
    }
    EXPECT_GT(s.performance.frameExtractionCalls, 0);

    const Scan again = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, folder);
    EXPECT_EQ(again.performance.frameExtractionCalls, 0);
    EXPECT_EQ(again.performance.frameExtractionFrames, 0);
    std::vector<std::string> warnings = s.warnings;
    std::vector<std::string> warningsAgain = again.warnings;
    std::sort(warnings.begin(), warnings.end());
    std::sort(warningsAgain.begin(), warningsAgain.end());
    EXPECT_EQ(warningsAgain, warnings);
    ASSERT_EQ(again.result.groups.size(), 1u);
    EXPECT_EQ(members(again.result.groups[0]), members(group));
}

// A lossless remux into Matroska whose sound starts about 0.07 s before the picture (the pre-roll a
// remux may keep): every sampled picture is the original's, so the pair is the same video with full
// scores, not a near miss a frame or two apart.
TEST_F(ScanPipelineClips, ARemuxWhoseSoundStartsFirstIsTheSameVideoWithFullScores) {
    const test::TempDir temporary;
    const fs::path folder = fs::canonical(temporary.path());
    ASSERT_TRUE(test::makeClipWithSound(folder / "song.mp4", "testsrc2=size=320x240:rate=25", 6));
    ASSERT_TRUE(test::makeRemuxWithEarlierSound(folder / "song.mp4", folder / "song.mkv", 0.05));
    const test::TempDir store;
    const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, folder);
    ASSERT_EQ(s.result.groups.size(), 1u) << ::testing::PrintToString(s.warnings);
    const MatchGroup& group = s.result.groups[0];
    EXPECT_EQ(members(group), (std::set<std::string>{(folder / "song.mp4").string(), (folder / "song.mkv").string()}));
    ASSERT_EQ(group.decisions.size(), 1u);
    EXPECT_EQ(group.decisions[0].kind, MatchKind::same);
    EXPECT_EQ(group.decisions[0].visualScore, 1.0);
    EXPECT_EQ(group.decisions[0].temporalConsistency, 1.0);
}

// Copies in which only a small part of the picture moves: one with burned-in subtitles (more moves
// in it than in its original) and one a second shorter at the end, within the 2 % a 51-s video
// allows (its later samples lie up to a second from the original's). Each is the same video as its
// original.
TEST_F(ScanPipelineClips, ASubtitledCopyAndACopyCutShortAtTheEndAreTheSameVideo) {
    const test::TempDir temporary;
    const fs::path folder = fs::canonical(temporary.path());
    ASSERT_TRUE(test::makeMovingBoxClip(folder / "talk.mp4", 4));
    ASSERT_TRUE(test::makeSubtitledCopy(folder / "talk.mp4", folder / "talk-subtitled.mp4"));
    ASSERT_TRUE(test::makeMovingBoxClip(folder / "walk.mp4", 51));
    ASSERT_TRUE(test::makeCopyCutShort(folder / "walk.mp4", folder / "walk-cut.mp4", 50));
    const test::TempDir store;
    const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, folder);
    std::set<std::set<std::string>> grouped;
    for (const auto& group : s.result.groups) {
        grouped.insert(members(group));
        for (const auto& decision : group.decisions) {
            EXPECT_EQ(decision.kind, MatchKind::same) << ::testing::PrintToString(members(group)) << " visual "
                                                      << decision.visualScore << " temporal "
                                                      << decision.temporalConsistency;
        }
    }
    const auto in = [&](const char* name) { return (folder / name).string(); };
    EXPECT_EQ(grouped, (std::set<std::set<std::string>>{{in("talk.mp4"), in("talk-subtitled.mp4")},
                                                        {in("walk.mp4"), in("walk-cut.mp4")}}))
        << ::testing::PrintToString(s.warnings);
}

// A source in which most of the picture changes every frame (cuts every 4 frames between a fast pan,
// cells reborn every frame and a bouncing box, with lines of words crossing it) and its everyday
// copies in MP4, WebM, Matroska, WMV (whose container counts its pre-roll), AVI (an empty frame's slot
// after the first picture) and an MPEG program stream (video after the sound, no index): another
// size, codec or frame rate, and muted. Two encodings may decode a sample a frame apart, where fast
// motion differs between them; none of that makes two copies different videos, and they form one
// group.
TEST_F(ScanPipelineClips, EverydayCopiesOfAFastMovingSourceShareOneGroup) {
    const test::TempDir temporary;
    const fs::path folder = fs::canonical(temporary.path());
    const fs::path source = folder / "source.mp4";
    ASSERT_TRUE(test::makeFastMotionSource(source, test::FastMotion::everything, 5));
    std::set<std::string> expected{source.string()};
    for (const auto& copy : test::everydayCopies()) {
        const fs::path output = folder / (copy.name + copy.extension);
        ASSERT_TRUE(test::makeEverydayCopy(source, output, copy)) << copy.name;
        expected.insert(output.string());
    }
    ASSERT_EQ(expected.size(), 11u);
    const test::TempDir store;
    const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, folder);
    EXPECT_TRUE(s.warnings.empty()) << ::testing::PrintToString(s.warnings);
    std::map<std::string, std::string> names = fileNames(s.result);
    const std::string decided = describeDecisions(s.result);
    ASSERT_EQ(s.result.groups.size(), 1u) << decided;
    // The copy at half the frame rate is in it too, whichever copy the walk met first.
    EXPECT_EQ(members(s.result.groups[0]), expected) << decided;
    // The copies whose containers place their pictures apart are the source's same video.
    for (const std::string copy : {"avi.avi", "mpeg-ps.mpg"}) {
        const auto found = std::find_if(s.result.decisions.begin(), s.result.decisions.end(), [&](const auto& d) {
            return std::set<std::string>{names[d.leftAssetID], names[d.rightAssetID]} ==
                   std::set<std::string>{"source.mp4", copy};
        });
        ASSERT_NE(found, s.result.decisions.end()) << copy << " in\n" << decided;
        EXPECT_EQ(found->kind, MatchKind::same) << copy << " in\n" << decided;
    }
    // Copies alike enough to be probable are never told apart by what their frames show. (At 12
    // frames per second against a quarter-size copy, fast motion may leave the scores too low.)
    for (const auto& decision : s.result.decisions) {
        const bool probableScores = decision.visualScore >= 0.93 && decision.temporalConsistency >= 0.70;
        EXPECT_FALSE(decision.kind == MatchKind::different && probableScores)
            << names[decision.leftAssetID] << " / " << names[decision.rightAssetID] << " in\n" << decided;
    }
}

// Copies of a fast-moving source graded all over (4000 K, washed out, tagged full range, vintage),
// beside its copy at 12 frames per second and a WMV copy. The 12-fps copy comes first in duration
// order and is alike on the fast fingerprints to the graded copies but not to the source or the WMV
// copy, which are alike to each other and to the graded copies: however the walk meets them, each
// graded copy is the source's same video and in its group.
TEST_F(ScanPipelineClips, GradedCopiesBesideALowFrameRateCopyJoinTheirSourcesGroup) {
    const test::TempDir temporary;
    const fs::path folder = fs::canonical(temporary.path());
    const fs::path source = folder / "source.mp4";
    ASSERT_TRUE(test::makeFastMotionSource(source, test::FastMotion::everything, 4));
    for (const auto& copy : test::everydayCopies()) {
        if (copy.name != "12-fps" && copy.name != "wmv") continue;
        ASSERT_TRUE(test::makeEverydayCopy(source, folder / (copy.name + copy.extension), copy)) << copy.name;
    }
    using enum test::ToneChange;
    const std::pair<test::ToneChange, std::string> grades[] = {
        {warm, "4000K.mp4"}, {washedOut, "washed-out.mp4"}, {fullRange, "full-range.mp4"}, {vintage, "vintage.mp4"}};
    for (const auto& [change, name] : grades) ASSERT_TRUE(test::makeToneChangedCopy(source, folder / name, change)) << name;

    const test::TempDir store;
    const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, folder);
    std::map<std::string, std::string> names = fileNames(s.result);
    const std::string decided = describeDecisions(s.result);
    // The position of the file's group among the result's, or the number of groups outside them.
    const auto groupOf = [&](const fs::path& file) {
        return std::find_if(s.result.groups.begin(), s.result.groups.end(),
                            [&](const MatchGroup& group) { return members(group).contains(file.string()); }) -
               s.result.groups.begin();
    };
    ASSERT_LT(groupOf(source), std::ssize(s.result.groups)) << decided;
    for (const auto& [change, name] : grades) {
        SCOPED_TRACE(name);
        EXPECT_EQ(groupOf(folder / name), groupOf(source)) << decided;
        const auto found = std::find_if(s.result.decisions.begin(), s.result.decisions.end(), [&](const auto& d) {
            return std::set<std::string>{names[d.leftAssetID], names[d.rightAssetID]} ==
                   std::set<std::string>{"source.mp4", name};
        });
        if (found == s.result.decisions.end()) {
            ADD_FAILURE() << "no decision with the source in\n" << decided;
            continue;
        }
        EXPECT_EQ(found->kind, MatchKind::same) << decided;
    }
}

// Copies that a player's export or an editor gives: burned-in subtitles drawn as text (Spanish,
// English, and both), whose last line lasts to the end, over a still-framed test picture, at the
// very bottom of one with film grain too (the ends of other words show as figures there), over
// small leaves that hardly move (the words are most of what moves in the copies; two lines of large
// ones reach above the lowest quarter of the picture), and over scenes
// cut every 4 frames (white letters over dark scenes, their black outline over bright ones);
// black bars added above and below or at the sides of a fast pan and of cells born every frame, of
// which the hasher may keep a strip; a vivid copy beside a pillarboxed one of scenes cut every 4
// frames, and beside one graded with a tone curve of cells born every frame; smaller re-encodes of a clip of fine cells that change all
// over with every frame, of a cellular automaton, and of one zoomed slowly (the sharper source
// shows fine detail the smaller copies blur); copies at a quarter of the size of fast pans, cuts
// and moving words, and subtitled copies of a fast pan, whose colours blur or change along edges
// more than their gray; copies whose colours a converter changed a little (another colour matrix,
// full range, heavy compression, bars) of a yellow ball bouncing over a lawn and of a colourful test
// picture; copies of a soft scene exported with a tone curve (contrast, gamma, saturation), a
// milder one, at a colour temperature of 4000 K, or captured washed out and letterboxed; colourful
// sources warmed to 4000 K (a fractal zoom, on which blue and green darken while red keeps its
// level, and a moving gradient of two colours, whose white balance is undone only one way round
// while a gray curve alone takes the gray levels as close the other way); a black-and-white cellular
// automaton warmed to 4000 K, whose pictures show a pattern of two levels and whose copy shows every
// white cell in the tint; and a phone's HDR clip (HEVC,
// 10 bits, HLG, portrait) with its SDR export (H.264, 8 bits, tone-mapped, with a tone curve), and
// a dark, fast-cut trailer recorded as HDR with its SDR export, darker still. Each family forms one
// group, each copy is the same video as its source, and every pair decided in it is the same video:
// copies subtitled in other languages too.
TEST_F(ScanPipelineClips, CopiesWithSubtitlesBarsOrFineDetailResizedAreTheSameVideo) {
    if (test::subtitleFont().empty()) GTEST_SKIP() << "the subtitle font is not installed";
    using Make = std::function<bool(const fs::path& folder)>;
    const auto withBars = [](test::FastMotion motion) -> Make {
        return [=](const fs::path& folder) {
            return test::makeFastMotionSource(folder / "source.mp4", motion, 4) &&
                   test::makeCopyWithBars(folder / "source.mp4", folder / "letterboxed.mp4", test::AddedBars::letterbox) &&
                   test::makeCopyWithBars(folder / "source.mp4", folder / "pillarboxed.mp4", test::AddedBars::pillarbox);
        };
    };
    // A fast-moving source with copies graded all over (`grades`), and pillarboxed where `pillarboxed`:
    // copies of one source are the same video as each other too.
    using enum test::ToneChange;
    const auto withGrades = [](test::FastMotion motion, bool pillarboxed,
                               std::vector<std::pair<test::ToneChange, std::string>> grades) -> Make {
        return [=](const fs::path& folder) {
            const fs::path source = folder / "source.mp4";
            bool made = test::makeFastMotionSource(source, motion, 4) &&
                        (!pillarboxed || test::makeCopyWithBars(source, folder / "pillarboxed.mp4", test::AddedBars::pillarbox));
            for (const auto& [grade, name] : grades) made = made && test::makeToneChangedCopy(source, folder / name, grade);
            return made;
        };
    };
    // A source made by `makeSource` in `folder`, `seconds` long, with copies subtitled in Spanish, in
    // English, and in both, as `layout` places them.
    const auto withSubtitles = [](std::function<bool(const fs::path& source)> makeSource, double seconds,
                                  test::SubtitleLayout layout = {}) -> Make {
        return [=](const fs::path& folder) {
            using enum test::SubtitleLanguage;
            const fs::path source = folder / "source.mp4";
            const auto subtitled = [&](const char* name, const std::vector<test::SubtitleLanguage>& languages) {
                return test::makeCopyWithTextSubtitles(source, folder / name, languages, seconds, layout);
            };
            return makeSource(source) && subtitled("spanish.mp4", {spanish}) && subtitled("english.mp4", {english}) &&
                   subtitled("both.mp4", {spanish, english});
        };
    };
    // A source made by `makeSource` in `folder` with copies whose colours a converter changed a
    // little: converted with the BT.709 colour matrix and read with BT.601's, converted from limited
    // to full range, re-encoded at CRF 45, and pillarboxed (keeping a strip of bar, so that its
    // colour cells lie a fraction of a cell off).
    const auto withColourChanges = [](std::function<bool(const fs::path& source)> makeSource) -> Make {
        return [=](const fs::path& folder) {
            const fs::path source = folder / "source.mp4";
            const auto convert = [&](const std::string& name, const std::vector<std::string>& options) {
                std::vector<std::string> arguments{"-i", source.string()};
                arguments.insert(arguments.end(), options.begin(), options.end());
                arguments.push_back((folder / name).string());
                return test::runFfmpeg(arguments);
            };
            return makeSource(source) &&
                   convert("other-matrix.mp4", {"-vf", "scale=in_color_matrix=bt601:out_color_matrix=bt709", "-c:v",
                                                "libx264", "-pix_fmt", "yuv420p"}) &&
                   convert("full-range.mp4", {"-vf", "scale=in_range=tv:out_range=pc", "-c:v", "libx264", "-pix_fmt",
                                              "yuvj420p"}) &&
                   convert("crf45.mp4", {"-c:v", "libx264", "-crf", "45", "-pix_fmt", "yuv420p"}) &&
                   test::makeCopyWithBars(source, folder / "pillarboxed.mp4", test::AddedBars::pillarbox);
        };
    };
    // A source drawn by the lavfi `source`, `seconds` long, with its copy at a colour temperature of
    // 4000 K.
    const auto warmed = [](std::string source, double seconds) -> Make {
        return [=](const fs::path& folder) {
            return test::makeClip(folder / "source.mp4", source,
                                  {"-t", std::to_string(seconds), "-threads", "1", "-c:v", "libx264", "-preset", "veryfast",
                                   "-pix_fmt", "yuv420p"}) &&
                   test::makeToneChangedCopy(folder / "source.mp4", folder / "4000K.mp4", test::ToneChange::warm);
        };
    };
    // A fast-moving source with its copy at a quarter of the size, whose sharp colours blur more than
    // its gray.
    const auto atAQuarterOfTheSize = [](test::FastMotion motion) -> Make {
        return [=](const fs::path& folder) {
            const auto& copies = test::everydayCopies();
            const auto quarter = std::find_if(copies.begin(), copies.end(), [](const auto& copy) { return copy.name == "quarter-size"; });
            return quarter != copies.end() && test::makeFastMotionSource(folder / "source.mp4", motion, 4) &&
                   test::makeEverydayCopy(folder / "source.mp4", folder / ("quarter-size" + quarter->extension), *quarter);
        };
    };
    const struct {
        const char* family;
        const char* source;
        Make make;
    } cases[] = {
        {"a fast pan at a quarter of the size", "source.mp4", atAQuarterOfTheSize(test::FastMotion::pans)},
        {"scenes cut every 4 frames at a quarter of the size", "source.mp4", atAQuarterOfTheSize(test::FastMotion::cuts)},
        {"moving words at a quarter of the size", "source.mp4", atAQuarterOfTheSize(test::FastMotion::movingText)},
        {"subtitles in one and in two languages over a fast pan", "source.mp4", withSubtitles([](const fs::path& source) {
             return test::makeFastMotionSource(source, test::FastMotion::pans, 4);
         }, 4)},
        {"colours converted: a yellow ball over a lawn", "source.mp4", withColourChanges([](const fs::path& source) {
             return test::makeBouncingBall(source, test::kYellowBall);
         })},
        {"colours converted: a colourful test picture", "source.mp4", withColourChanges([](const fs::path& source) {
             return test::makeClip(source, "testsrc2=size=320x240:rate=25:duration=10",
                                   {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
         })},
        {"subtitles in one and in two languages", "source.mp4", withSubtitles([](const fs::path& source) {
             return test::makeClip(source, "testsrc2=size=320x240:rate=25:duration=10",
                                   {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
         }, 10)},
        {"subtitles at the bottom in one and in two languages over a grainy test picture", "source.mp4",
         withSubtitles([](const fs::path& source) {
             return test::makeClip(source, "testsrc2=size=320x240:rate=25:duration=5,noise=alls=20:allf=t",
                                   {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
         }, 5, {.firstLineTop = 216})},
        {"subtitles in one and in two languages over leaves at 160x120 that hardly move", "source.mp4",
         withSubtitles([](const fs::path& source) { return test::makeSwayingLeavesClip(source, 5); }, 5,
                       {.fontSize = 8, .outline = 1, .firstLineTop = 102, .lineSpacing = 11})},
        {"large subtitles in one and in two languages over leaves at 160x120, two lines reaching above the lowest "
         "quarter", "source.mp4",
         withSubtitles([](const fs::path& source) { return test::makeSwayingLeavesClip(source, 5); }, 5,
                       {.fontSize = 12, .outline = 1, .firstLineTop = 100, .lineSpacing = 16})},
        {"subtitles in one and in two languages under the centred lines of a lyric video", "source.mp4",
         withSubtitles([](const fs::path& source) { return test::makeTemplateLyricVideo(source, 0); }, 12,
                       {.fontSize = 24, .outline = 2, .firstLineTop = 318, .lineSpacing = 32})},
        {"subtitles over scenes cut every 4 frames", "source.mp4", withSubtitles([](const fs::path& source) {
             return test::makeFastMotionSource(source, test::FastMotion::cuts, 4);
         }, 4)},
        {"black bars added to a fast pan", "source.mp4", withBars(test::FastMotion::pans)},
        {"scenes cut every 4 frames pillarboxed, and made vivid", "source.mp4", withGrades(test::FastMotion::cuts, true, {{vivid, "vivid.mp4"}})},
        {"cells born every frame graded with a tone curve, and made vivid", "source.mp4",
         withGrades(test::FastMotion::particles, false, {{curve, "tone-curve.mp4"}, {vivid, "vivid.mp4"}})},
        {"black bars added to cells born every frame", "source.mp4", withBars(test::FastMotion::particles)},
        {"tone or colours changed all over: curves, 4000 K, a washed-out capture", "source.mp4",
         [](const fs::path& folder) {
             using enum test::ToneChange;
             const fs::path source = folder / "source.mp4";
             bool made = test::makeSoftScene(source, 8);
             for (const auto& [change, name] : {std::pair{curve, "curve.mp4"}, std::pair{mildCurve, "mild-curve.mp4"},
                                                std::pair{warm, "4000K.mp4"}, std::pair{washedOut, "washed-out.mp4"}})
                 made = made && test::makeToneChangedCopy(source, folder / name, change);
             return made;
         }},
        {"a colourful fractal zoom warmed to 4000 K", "source.mp4",
         warmed("mandelbrot=s=160x120:rate=25:start_scale=3:end_scale=0.3:start_x=-0.7", 3)},
        {"a periwinkle-to-teal moving gradient warmed to 4000 K", "source.mp4",
         warmed("gradients=seed=60:n=2:speed=0.06:type=0:s=160x120:rate=25:c0=0x8f9cf4:c1=0x1f9a92", 3)},
        {"a black-and-white cellular automaton warmed to 4000 K", "source.mp4",
         warmed("cellauto=rule=58:s=240x180:rate=25:seed=1063", 3)},
        {"a phone's HDR clip and its SDR export", "phone.mp4",
         [](const fs::path& folder) {
             return test::makeHdrPhoneClip(folder / "phone.mp4", 6) &&
                    test::makeToneChangedCopy(folder / "phone.mp4", folder / "sdr-export.mp4", test::ToneChange::sdrExport);
         }},
        {"a dark, fast-cut trailer recorded as HDR and its SDR export", "phone.mp4",
         [](const fs::path& folder) {
             const test::TempDir original;
             return test::makeDarkTrailer(original.path() / "trailer.avi") &&
                    test::makeHdrCopy(original.path() / "trailer.avi", folder / "phone.mp4") &&
                    test::makeToneChangedCopy(folder / "phone.mp4", folder / "sdr-export.mp4", test::ToneChange::sdrExport);
         }},
        {"a cellular automaton at 160x120 and two re-encodes at 120x90", "source.mp4",
         [](const fs::path& folder) {
             const std::string source = (folder / "source.mp4").string();
             return test::makeClip(source, "cellauto=s=160x120:rule=110:r=25:seed=5",
                                   {"-t", "4", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "28", "-pix_fmt", "yuv420p"}) &&
                    test::runFfmpeg({"-i", source, "-vf", "scale=120:90", "-c:v", "libx264", "-preset", "ultrafast",
                                     (folder / "120x90.mp4").string()}) &&
                    test::runFfmpeg({"-i", source, "-vf", "scale=120:90", "-c:v", "libx264", "-crf", "30",
                                     (folder / "120x90-crf30.mp4").string()});
         }},
        {"an automaton zoomed slowly at 160x120 and its MJPEG and H.264 re-encodes at 120x90", "source.avi",
         [](const fs::path& folder) {
             const std::string source = (folder / "source.avi").string();
             return test::makeZoomedAutomatonClip(source, 5, 3) &&
                    test::runFfmpeg({"-i", source, "-vf", "scale=120:90", "-c:v", "mjpeg", "-q:v", "10", "-pix_fmt",
                                     "yuvj420p", (folder / "120x90.avi").string()}) &&
                    test::runFfmpeg({"-i", source, "-vf", "scale=120:90", "-c:v", "libx264", "-crf", "30", "-pix_fmt",
                                     "yuv420p", (folder / "120x90.mp4").string()});
         }},
        {"fine cells re-encoded at 120x90", "cells.mp4",
         [](const fs::path& folder) {
             return test::makeFineCellsClip(folder / "cells.mp4", 2.36) &&
                    test::runFfmpeg({"-i", (folder / "cells.mp4").string(), "-vf", "scale=120:90", "-c:v", "libx264",
                                     "-preset", "veryfast", "-pix_fmt", "yuv420p", (folder / "cells-120x90.mp4").string()});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        const test::TempDir temporary;
        const fs::path folder = fs::canonical(temporary.path());
        ASSERT_TRUE(c.make(folder));
        std::set<std::string> files;
        for (const auto& entry : fs::directory_iterator(folder)) files.insert(entry.path().string());
        const test::TempDir store;
        const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, folder);
        std::map<std::string, std::string> names = fileNames(s.result);
        const std::string decided = describeDecisions(s.result);
        if (s.result.groups.size() != 1) {
            ADD_FAILURE() << s.result.groups.size() << " groups:\n" << decided;
            continue;
        }
        EXPECT_EQ(members(s.result.groups[0]), files) << decided;
        std::size_t sourcePairs = 0;
        for (const auto& decision : s.result.decisions) {
            EXPECT_EQ(decision.kind, MatchKind::same) << decided;
            if (names[decision.leftAssetID] == c.source || names[decision.rightAssetID] == c.source) ++sourcePairs;
        }
        EXPECT_EQ(sourcePairs, files.size() - 1) << decided;
    }
}

// Different videos whose pictures are alike in every sample: two lyric videos over one panning
// background, two plays of one game level (with large sprites, and with small ones), cuts of one
// edit with another take in 8 s of the middle or in the last 14 s, also at two frame rates, and a cut
// with another shot put in over 8 s (two of its 48 samples). No two of them share a group; a subtitled
// copy of a lyric video (text over it on one side only) and a copy at another frame rate stay the
// same video.
TEST_F(ScanPipelineClips, DifferentVideosThatMoveAlikeShareNoGroup) {
    const test::TempDir temporary;
    const fs::path folder = fs::canonical(temporary.path());
    const fs::path lookalikes = folder / "lookalikes";
    // Plays drawn with small sprites are scanned apart: each follows a play of the large-sprite
    // folder move for move.
    const fs::path smallSprites = folder / "small-sprites";
    const fs::path copies = folder / "copies";
    for (const auto& made : {lookalikes, smallSprites, copies}) fs::create_directories(made);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(test::makeLyricVideo(lookalikes / ("song-" + std::to_string(i) + ".mp4"), i));
        ASSERT_TRUE(test::makeGameLevelPlay(lookalikes / ("play-" + std::to_string(i) + ".mp4"), i));
        ASSERT_TRUE(test::makeGameLevelPlay(smallSprites / ("small-play-" + std::to_string(i) + ".mp4"), i,
                                            test::SpriteSize::small));
    }
    for (int take = 0; take < 3; ++take)
        ASSERT_TRUE(test::makeEditCut(lookalikes / ("cut-" + std::to_string(take) + ".mp4"), take));
    ASSERT_TRUE(test::makeEditWithOtherFootage(lookalikes / "cut-0.mp4", lookalikes / "cut-0-other-shot.mp4", 60, 68));
    fs::copy_file(lookalikes / "song-0.mp4", copies / "song-0.mp4");
    ASSERT_TRUE(test::makeSubtitledCopy(copies / "song-0.mp4", copies / "song-0-subtitled.mp4"));
    // Copies of a play with small sprites, heavily compressed and shrunk: the sprites blur or all
    // but vanish, and each copy is still the same video.
    const std::string smallPlay = (smallSprites / "small-play-0.mp4").string();
    ASSERT_TRUE(test::runFfmpeg({"-i", smallPlay, "-c:v", "libx264", "-crf", "45", "-pix_fmt", "yuv420p",
                                 (copies / "small-play-0-crf45.mp4").string()}));
    ASSERT_TRUE(test::runFfmpeg({"-i", smallPlay, "-vf", "scale=160:120", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                 (copies / "small-play-0-160x120.mp4").string()}));
    fs::copy_file(smallPlay, copies / "small-play-0.mp4");
    // The verdict on each pair decided in a group of a scan of `scanned`.
    const auto verdicts = [&](const fs::path& scanned) {
        const test::TempDir store;
        const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, scanned);
        std::map<std::set<std::string>, MatchKind> kinds;
        for (const auto& group : s.result.groups) {
            std::map<std::string, std::string> names;
            for (const auto& asset : group.assets) names[asset.id] = fs::path(asset.url.path()).filename().string();
            for (const auto& decision : group.decisions)
                kinds[{names[decision.leftAssetID], names[decision.rightAssetID]}] = decision.kind;
        }
        return kinds;
    };
    EXPECT_EQ(verdicts(lookalikes), (std::map<std::set<std::string>, MatchKind>{}));
    EXPECT_EQ(verdicts(smallSprites), (std::map<std::set<std::string>, MatchKind>{}));
    EXPECT_EQ(verdicts(copies),
              (std::map<std::set<std::string>, MatchKind>{{{"song-0.mp4", "song-0-subtitled.mp4"}, MatchKind::same},
                                                          {{"small-play-0.mp4", "small-play-0-crf45.mp4"}, MatchKind::same},
                                                          {{"small-play-0.mp4", "small-play-0-160x120.mp4"}, MatchKind::same},
                                                          {{"small-play-0-crf45.mp4", "small-play-0-160x120.mp4"}, MatchKind::same}}));

    // Another song, another play and another cut re-encoded at 25 frames per second stay apart from
    // the first; the play re-encoded at 24, and at 25 with a logo, stay the same video, and the logo
    // (brighter pixels of its own on one side) joins no other play to it.
    const fs::path rates = folder / "rates";
    fs::create_directories(rates);
    for (const char* name : {"song-0.mp4", "play-0.mp4", "cut-0.mp4"}) fs::copy_file(lookalikes / name, rates / name);
    ASSERT_TRUE(test::makeCopyAtFrameRate(lookalikes / "song-1.mp4", rates / "song-1-25fps.mp4", 25));
    ASSERT_TRUE(test::makeCopyAtFrameRate(lookalikes / "play-1.mp4", rates / "play-1-25fps.mp4", 25));
    ASSERT_TRUE(test::makeCopyAtFrameRate(lookalikes / "cut-2.mp4", rates / "cut-2-25fps.mp4", 25));
    ASSERT_TRUE(test::makeCopyAtFrameRate(lookalikes / "play-0.mp4", rates / "play-0-24fps.mp4", 24));
    ASSERT_TRUE(test::runFfmpeg({"-i", (lookalikes / "play-0.mp4").string(), "-vf",
                                 "drawbox=x=240:y=10:w=70:h=30:c=white:t=fill,fps=25", "-c:v", "libx264", "-preset",
                                 "ultrafast", "-pix_fmt", "yuv420p", (rates / "play-0-logo-25fps.mp4").string()}));
    EXPECT_EQ(verdicts(rates),
              (std::map<std::set<std::string>, MatchKind>{{{"play-0.mp4", "play-0-24fps.mp4"}, MatchKind::same},
                                                          {{"play-0.mp4", "play-0-logo-25fps.mp4"}, MatchKind::same},
                                                          {{"play-0-24fps.mp4", "play-0-logo-25fps.mp4"}, MatchKind::same}}));
}

// Slow linear gradients of one shape in other pairs of colours (olive to pale against purple to
// pink, and others): their levels map one onto the other as a change of tone would, but their colours
// lie further apart than any change of tone moves them, so no two are the same video.
TEST_F(ScanPipelineClips, GradientsOfOneShapeInOtherColoursAreDifferentVideos) {
    const test::TempDir temporary;
    const fs::path folder = fs::canonical(temporary.path());
    const struct {
        const char* name;
        const char* from;
        const char* to;
    } gradients[] = {
        {"olive-to-pale", "0x6b7a1e", "0xe8e4b0"},
        {"purple-to-pink", "0x5a1e78", "0xf0b4d2"},
        {"teal-to-sand", "0x1e6e6e", "0xe6d2a0"},
        {"brown-to-sky", "0x6e3c1e", "0xa0d2f0"},
    };
    for (const auto& gradient : gradients) {
        const std::string source = std::string("gradients=seed=7:type=linear:n=2:speed=0.01:size=320x240:rate=25:c0=") +
                                   gradient.from + ":c1=" + gradient.to;
        ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", source, "-t", "5", "-c:v", "libx264", "-preset", "ultrafast",
                                     "-crf", "28", "-pix_fmt", "yuv420p", (folder / (std::string(gradient.name) + ".mp4")).string()}))
            << gradient.name;
    }
    const test::TempDir store;
    const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, folder);
    std::vector<std::string> grouped;
    for (const auto& group : s.result.groups) {
        for (const auto& asset : group.assets) grouped.push_back(fs::path(asset.url.path()).filename().string());
    }
    EXPECT_EQ(grouped, std::vector<std::string>{});
}

// A copy of `source` made with ffmpeg's `options`, re-encoded in H.264 at `output`. True on success.
bool reencodedCopy(const fs::path& source, const std::vector<std::string>& options, const fs::path& output) {
    std::vector<std::string> arguments{"-i", source.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", output.string()});
    return test::runFfmpeg(arguments);
}

// Copies of `gradient` at 12 and 15 frames per second in `folder`, named after `name`, without the
// 25-fps clip they were made from. True on success.
bool paleGradientAtLowerRates(const fs::path& folder, const std::string& name, const test::PaleGradient& gradient) {
    const fs::path source = folder / (name + ".mp4");
    const bool made = test::makePaleGradient(source, gradient) &&
                      reencodedCopy(source, {"-vf", "fps=12"}, folder / (name + "-12fps.mp4")) &&
                      reencodedCopy(source, {"-vf", "fps=15"}, folder / (name + "-15fps.mp4"));
    fs::remove(source);
    return made;
}

// One animation of a ball bouncing over a lawn, yellow in one video and in each of the others of
// another colour a little or a good deal lighter or darker (lilac 15 darker or lighter, 28 or 47
// darker, sky blue 14 darker, pink 44 darker, cornflower 51 darker, pale azure 44 lighter), or of a
// colour near the yellow in hue or of none, near its brightness, lighter or far darker (coral 42
// darker or 8 lighter, red, white, gray), at 320×240 and at 640×360, where the ball is narrower
// against the picture's width; a walk through one room by a figure in a blue shirt and in a red
// one, 10 levels apart; near-still pale purple gradients round a centre and along a line, and pale
// purple and pale lilac ones round other centres, also where the second of the two is a copy at 12
// or 15 frames per second, whose samples show a picture held a frame before the first's, where the
// round one pans slowly beside such copies of the linear one, and where the two run at 50 and 60 or
// at 48 and 50 frames per second, whose samples are decoded within a hundredth of a second of each
// other. Each video is different from the first of its scene (the yellow ball, the blue shirt, the
// round gradient, the purple one): every pair with it is decided different, and it joins no group.
// (Two lilac balls apart only in brightness are another question, left to the tone rules.)
TEST_F(ScanPipelineClips, ThingsOfAnotherColourAndPaleGradientsOfAnotherShapeAreDifferentVideos) {
    const test::TempDir temporary;
    const fs::path root = fs::canonical(temporary.path());
    const struct {
        const char* name;
        const char* first;
        std::function<bool(const fs::path& folder)> make;
    } scenes[] = {
        {"a ball of other colours", "yellow.mp4", [](const fs::path& folder) {
             bool made = test::makeBouncingBall(folder / "yellow.mp4", test::kYellowBall);
             for (const char* colour : {"0xEC98EC", "0xFFBEFF", "0xE08CE0", "0xCF78CF", "0x87CEEB", "0xFF69B4", "0x60A0FF", "0xF0F8FF"})
                 made = made && test::makeBouncingBall(folder / (std::string(colour) + ".mp4"), colour);
             return made;
         }},
        {"a ball lighter, darker or of a near colour", "yellow.mp4", [](const fs::path& folder) {
             bool made = test::makeBouncingBall(folder / "yellow.mp4", test::kYellowBall);
             // Against the yellow: coral 42 levels darker and 8 lighter, red 126 darker, white 53 lighter.
             for (const char* colour : {"0xFF7F50", "0xFFC697", "0xFF0000", "0xFFFFFF"})
                 made = made && test::makeBouncingBall(folder / (std::string(colour) + ".mp4"), colour);
             return made;
         }},
        {"a ball lighter, darker or of a near colour at 640x360", "yellow.mp4", [](const fs::path& folder) {
             bool made = test::makeBouncingBall(folder / "yellow.mp4", test::kYellowBall, 640, 360);
             // Against the yellow: lilac 25 levels darker and 25 lighter, gray 24 darker.
             for (const char* colour : {"0xE68CE6", "0xFFD0FF", "0xB2B2B2"})
                 made = made && test::makeBouncingBall(folder / (std::string(colour) + ".mp4"), colour, 640, 360);
             return made;
         }},
        {"a shirt of another colour", "blue.mp4", [](const fs::path& folder) {
             return test::makeRoomWalk(folder / "blue.mp4", "0x3060D0") && test::makeRoomWalk(folder / "red.mp4", "0xD02020");
         }},
        {"pale gradients of other shapes", "round.mp4", [](const fs::path& folder) {
             using Shape = test::PaleGradient::Shape;
             return test::makePaleGradient(folder / "round.mp4", {.shape = Shape::radial, .width = 640, .height = 360}) &&
                    test::makePaleGradient(folder / "along.mp4", {.shape = Shape::linear, .width = 640, .height = 360,
                                                                  .x0 = 0, .y0 = 0});
         }},
        {"pale gradients of other colours round other centres", "purple.mp4", [](const fs::path& folder) {
             using Shape = test::PaleGradient::Shape;
             return test::makePaleGradient(folder / "purple.mp4", {.shape = Shape::radial, .x0 = 0.3, .y0 = 0.4}) &&
                    test::makePaleGradient(folder / "lilac.mp4", {.shape = Shape::radial, .from = 0xE8D0E8, .to = 0xF8E8F8,
                                                                  .x0 = 0.7, .y0 = 0.6, .x1 = 0, .y1 = 0});
         }},
        {"pale gradients of other shapes, the linear one at lower frame rates", "round.mp4", [](const fs::path& folder) {
             using Shape = test::PaleGradient::Shape;
             return test::makePaleGradient(folder / "round.mp4", {.shape = Shape::radial, .width = 640, .height = 360}) &&
                    paleGradientAtLowerRates(folder, "along", {.shape = Shape::linear, .width = 640, .height = 360,
                                                                .x0 = 0, .y0 = 0});
         }},
        {"pale gradients of other shapes, the round one at lower frame rates", "along.mp4", [](const fs::path& folder) {
             using Shape = test::PaleGradient::Shape;
             return test::makePaleGradient(folder / "along.mp4", {.shape = Shape::linear, .width = 640, .height = 360,
                                                                  .x0 = 0, .y0 = 0}) &&
                    paleGradientAtLowerRates(folder, "round", {.shape = Shape::radial, .width = 640, .height = 360});
         }},
        {"pale gradients round other centres, the lilac one at lower frame rates", "purple.mp4", [](const fs::path& folder) {
             using Shape = test::PaleGradient::Shape;
             return test::makePaleGradient(folder / "purple.mp4", {.shape = Shape::radial, .x0 = 0.3, .y0 = 0.4}) &&
                    paleGradientAtLowerRates(folder, "lilac", {.shape = Shape::radial, .from = 0xE8D0E8, .to = 0xF8E8F8,
                                                               .x0 = 0.7, .y0 = 0.6, .x1 = 0, .y1 = 0});
         }},
        {"pale gradients of other shapes, the round one panning slowly, the linear one still at lower frame rates",
         "circle.mp4", [](const fs::path& folder) {
             using Shape = test::PaleGradient::Shape;
             return test::makePaleGradient(folder / "circle.mp4", {.shape = Shape::radial, .x0 = 0.3, .x1 = 0.8, .drift = 8}) &&
                    paleGradientAtLowerRates(folder, "slope", {.shape = Shape::linear, .x0 = 0, .y0 = 0, .drift = 0});
         }},
        {"pale gradients of other shapes at 50 and 60 frames per second", "round.mp4", [](const fs::path& folder) {
             using Shape = test::PaleGradient::Shape;
             return test::makePaleGradient(folder / "round.mp4", {.shape = Shape::radial, .rate = 50}) &&
                    test::makePaleGradient(folder / "along.mp4", {.shape = Shape::linear, .x0 = 0, .y0 = 0, .rate = 60});
         }},
        {"pale gradients round other centres at 48 and 50 frames per second", "purple.mp4", [](const fs::path& folder) {
             using Shape = test::PaleGradient::Shape;
             return test::makePaleGradient(folder / "purple.mp4", {.shape = Shape::radial, .x0 = 0.3, .y0 = 0.4, .rate = 48}) &&
                    test::makePaleGradient(folder / "lilac.mp4", {.shape = Shape::radial, .from = 0xE8D0E8, .to = 0xF8E8F8,
                                                                  .x0 = 0.7, .y0 = 0.6, .x1 = 0, .y1 = 0, .rate = 50});
         }},
    };
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const fs::path folder = root / scene.name;
        fs::create_directories(folder);
        ASSERT_TRUE(scene.make(folder));
        const test::TempDir store;
        const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, folder);
        const std::string decided = describeDecisions(s.result);
        const std::string first = (folder / scene.first).string();
        for (const auto& group : s.result.groups) EXPECT_FALSE(members(group).contains(first)) << decided;
        std::map<std::string, std::string> names = fileNames(s.result);
        for (const auto& decision : s.result.decisions) {
            if (names[decision.leftAssetID] == scene.first || names[decision.rightAssetID] == scene.first) {
                EXPECT_EQ(decision.kind, MatchKind::different) << decided;
            }
        }
    }
}

// Everyday copies of a near-still pale gradient (at 12, 15 and 60 frames per second, re-encoded, at
// half size) share one group with it: their broad shading is its own, also where a lower rate's
// sample shows the picture held a frame before, and where samples at two rates decoded within a
// hundredth of a second of each other show pictures a frame apart. Checked for a gradient round the
// middle of a 640x360 picture, for one round another centre at 320x240, and for one panning slowly
// at 50 frames per second.
TEST_F(ScanPipelineClips, EverydayCopiesOfAPaleGradientShareItsGroup) {
    using Shape = test::PaleGradient::Shape;
    const struct {
        const char* name;
        test::PaleGradient gradient;
    } gradients[] = {
        {"round the middle", {.shape = Shape::radial, .width = 640, .height = 360}},
        {"round another centre", {.shape = Shape::radial, .x0 = 0.3, .y0 = 0.4}},
        {"panning slowly at 50 frames per second", {.shape = Shape::radial, .x0 = 0.3, .drift = 8, .rate = 50}},
    };
    for (const auto& gradient : gradients) {
        SCOPED_TRACE(gradient.name);
        const test::TempDir library;
        const fs::path root = fs::canonical(library.path());
        const fs::path original = root / "gradient.mp4";
        ASSERT_TRUE(test::makePaleGradient(original, gradient.gradient));
        ASSERT_TRUE(reencodedCopy(original, {"-vf", "fps=12"}, root / "12fps.mp4"));
        ASSERT_TRUE(reencodedCopy(original, {"-vf", "fps=15"}, root / "15fps.mp4"));
        ASSERT_TRUE(reencodedCopy(original, {"-vf", "fps=60"}, root / "60fps.mp4"));
        ASSERT_TRUE(reencodedCopy(original, {"-crf", "30"}, root / "reencoded.mp4"));
        ASSERT_TRUE(reencodedCopy(original, {"-vf", "scale=iw/2:ih/2"}, root / "half-size.mp4"));
        const test::TempDir store;
        const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, root);
        EXPECT_EQ(groupNames(s.result),
                  (std::set<std::set<std::string>>{
                      {"gradient.mp4", "12fps.mp4", "15fps.mp4", "60fps.mp4", "reencoded.mp4", "half-size.mp4"}}))
            << describeDecisions(s.result);
    }
}

// Cellular automata whose single-pixel patterns (mazes, stripes, random cells) average to nearly one
// gray in a 32x32 picture. A maze at 160x120 and stripes warmed to 4000 K are different videos,
// however close their scores, and so are still random cells at 320x240 and cells of another seed at
// 30 frames per second; the maze's everyday copies (a re-encode, a half-size copy, an MPEG-4 copy and
// a warmed one) keep its grain and make one group with it, the still cells' copies (a re-encode, a
// half-size copy, a warmed one and one at 12 frames per second) one with them, and the stripes
// (whose grain stands still) make one with their own warmed copy. A maze and stripes at 256x144,
// each beside its warmed copy, make two groups: the stripes' copy, met first beside the maze's copy,
// is not drawn away from its own source. All the copies in one folder make the same three groups.
TEST_F(ScanPipelineClips, FinePatternsThatAverageToOneGrayAreToldApartAndTheirCopiesFound) {
    const test::TempDir temporary;
    const fs::path root = fs::canonical(temporary.path());
    const fs::path lookalikes = root / "lookalikes";
    const fs::path copies = root / "copies";
    const fs::path warmed = root / "warmed";
    const fs::path cellCopies = root / "cells";
    for (const auto& folder : {lookalikes, copies, warmed, cellCopies}) fs::create_directories(folder);
    // One encoder thread, so that the pictures are the same on any machine.
    const std::vector<std::string> h264{"-threads", "1", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    const auto withH264 = [&](std::vector<std::string> options) {
        options.insert(options.end(), h264.begin(), h264.end());
        return options;
    };
    const auto convert = [](const fs::path& from, const std::vector<std::string>& options, const fs::path& to) {
        std::vector<std::string> arguments{"-i", from.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(to.string());
        return test::runFfmpeg(arguments);
    };
    const std::vector<std::string> warm = withH264({"-vf", "colortemperature=temperature=4000"});
    const fs::path maze = copies / "maze.mp4";
    const fs::path stripes = root / "stripes.mp4";
    ASSERT_TRUE(test::makeClip(maze, "cellauto=rule=86:s=160x120:rate=25:seed=35:random_fill_ratio=0.3", withH264({"-t", "6.5"})));
    ASSERT_TRUE(test::makeClip(stripes, "cellauto=rule=28:s=160x120:rate=25:seed=1055,hue=h=65:s=2", withH264({"-t", "6.5"})));
    fs::copy_file(maze, lookalikes / "maze.mp4");
    ASSERT_TRUE(convert(stripes, warm, lookalikes / "stripes-4000K.mp4"));
    fs::copy_file(stripes, copies / "stripes.mp4");
    fs::copy_file(lookalikes / "stripes-4000K.mp4", copies / "stripes-4000K.mp4");
    ASSERT_TRUE(convert(maze, warm, copies / "maze-4000K.mp4"));
    ASSERT_TRUE(convert(maze, withH264({"-crf", "32"}), copies / "maze-crf32.mp4"));
    ASSERT_TRUE(convert(maze, withH264({"-vf", "scale=trunc(iw/4)*2:trunc(ih/4)*2"}), copies / "maze-half.mp4"));
    ASSERT_TRUE(convert(maze, {"-threads", "1", "-c:v", "mpeg4", "-q:v", "5"}, copies / "maze-mpeg4.mkv"));
    // Random cells of `seed` at `rate`, their first picture held throughout.
    const auto stillCells = [](int seed, int rate) {
        const std::string fps = std::to_string(rate);
        return "cellauto=rule=30:s=320x240:rate=" + fps + ":seed=" + std::to_string(seed) +
               ":random_fill_ratio=0.5,trim=end_frame=1,loop=loop=-1:size=1,setpts=N/" + fps + "/TB";
    };
    const fs::path cells = cellCopies / "cells.mp4";
    ASSERT_TRUE(test::makeClip(cells, stillCells(11, 25), withH264({"-t", "6.5"})));
    fs::copy_file(cells, lookalikes / "cells.mp4");
    ASSERT_TRUE(test::makeClip(lookalikes / "cells-30fps.mp4", stillCells(12, 30), withH264({"-t", "6.5"})));
    ASSERT_TRUE(convert(cells, warm, cellCopies / "cells-4000K.mp4"));
    ASSERT_TRUE(convert(cells, withH264({"-crf", "32"}), cellCopies / "cells-crf32.mp4"));
    ASSERT_TRUE(convert(cells, withH264({"-vf", "scale=trunc(iw/4)*2:trunc(ih/4)*2"}), cellCopies / "cells-half.mp4"));
    ASSERT_TRUE(convert(cells, withH264({"-vf", "fps=12"}), cellCopies / "cells-12fps.mp4"));
    ASSERT_TRUE(test::makeClip(warmed / "maze.mp4", "cellauto=rule=54:s=256x144:rate=25:seed=14:random_fill_ratio=0.7",
                               withH264({"-t", "5.4"})));
    ASSERT_TRUE(test::makeClip(warmed / "stripes.mp4", "cellauto=rule=86:s=256x144:rate=25:seed=1034,hue=h=158:s=2",
                               withH264({"-t", "5.4"})));
    ASSERT_TRUE(convert(warmed / "maze.mp4", warm, warmed / "maze-4000K.mp4"));
    ASSERT_TRUE(convert(warmed / "stripes.mp4", warm, warmed / "stripes-4000K.mp4"));

    // The groups of a scan of `folder`, by file name, and the whole result.
    const auto scanned = [&](const fs::path& folder) {
        const test::TempDir store;
        const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, folder);
        return std::pair{groupNames(s.result), s.result};
    };
    const auto [apart, lookalikeResult] = scanned(lookalikes);
    EXPECT_EQ(apart, (std::set<std::set<std::string>>{})) << describeDecisions(lookalikeResult);
    for (const auto& decision : lookalikeResult.decisions)
        EXPECT_EQ(decision.kind, MatchKind::different) << describeDecisions(lookalikeResult);
    const auto [found, copiesResult] = scanned(copies);
    EXPECT_EQ(found, (std::set<std::set<std::string>>{
                         {"maze.mp4", "maze-4000K.mp4", "maze-crf32.mp4", "maze-half.mp4", "maze-mpeg4.mkv"},
                         {"stripes.mp4", "stripes-4000K.mp4"}}))
        << describeDecisions(copiesResult);
    const auto [cellsFound, cellsResult] = scanned(cellCopies);
    EXPECT_EQ(cellsFound, (std::set<std::set<std::string>>{
                              {"cells.mp4", "cells-4000K.mp4", "cells-crf32.mp4", "cells-half.mp4", "cells-12fps.mp4"}}))
        << describeDecisions(cellsResult);
    const auto [pairs, warmedResult] = scanned(warmed);
    EXPECT_EQ(pairs, (std::set<std::set<std::string>>{{"maze.mp4", "maze-4000K.mp4"}, {"stripes.mp4", "stripes-4000K.mp4"}}))
        << describeDecisions(warmedResult);
    // The maze's, the stripes' and the cells' copies in one folder: the cells, alike to the maze and
    // the stripes in their gray, draw neither's copies away from their source.
    const fs::path together = root / "together";
    fs::create_directories(together);
    for (const auto& folder : {copies, cellCopies}) {
        for (const auto& entry : fs::directory_iterator(folder)) fs::copy_file(entry.path(), together / entry.path().filename());
    }
    const auto [allFound, togetherResult] = scanned(together);
    std::set<std::set<std::string>> expected = found;
    expected.insert(cellsFound.begin(), cellsFound.end());
    EXPECT_EQ(allFound, expected) << describeDecisions(togetherResult);
}

// Two different videos over one background, alike in every sample but for what each shows over it:
// two whiteboard lessons (one board, the marker sweeping the same way, other words written at 0, 6,
// 12 and 18 s) and two matches on one pitch under one scoreboard with other players. Each pair is
// decided different, whatever the rules that let a copy with subtitles, bars, other tones or fine
// detail resized through.
TEST_F(ScanPipelineClips, DifferentVideosOverOneBackgroundAreDifferent) {
    if (test::subtitleFont().empty()) GTEST_SKIP() << "the font the whiteboard is written in is not installed";
    const struct {
        const char* scene;
        std::function<bool(const fs::path&, int)> make;
    } cases[] = {
        {"whiteboard lessons with other writing", [](const fs::path& out, int video) { return test::makeWhiteboardLesson(out, video); }},
        {"matches on one pitch under one scoreboard", [](const fs::path& out, int video) { return test::makeFootballMatch(out, video); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        const test::TempDir temporary;
        const fs::path folder = fs::canonical(temporary.path());
        ASSERT_TRUE(c.make(folder / "first.mp4", 0));
        ASSERT_TRUE(c.make(folder / "second.mp4", 1));
        const test::TempDir store;
        const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, folder);
        const std::string decided = describeDecisions(s.result);
        EXPECT_TRUE(s.result.groups.empty()) << decided;
        for (const auto& decision : s.result.decisions) EXPECT_EQ(decision.kind, MatchKind::different) << decided;
    }
}

// A copy whose colours were warmed all over is found with its original wherever the two lie: its
// levels are brought to the original's or the original's to its own, whichever fits, so which of
// the two files sorts first changes nothing. Each automaton here is found one way only.
TEST_F(ScanPipelineClips, AWarmedCopyIsFoundWhicheverOfTheTwoFilesSortsFirst) {
    const test::TempDir temporary;
    const fs::path made = fs::canonical(temporary.path());
    const struct {
        const char* name;
        const char* source;
    } sources[] = {
        {"lavender", "life=s=192x144:rate=25:seed=44:mold=9:life_color=#c0c0ff"},
        {"orange", "life=s=192x144:rate=25:seed=57:mold=12:life_color=#ff8040"},
    };
    for (const auto& source : sources) {
        const fs::path original = made / (std::string(source.name) + ".mp4");
        // Two encoder threads, so that the pictures are the same on any machine.
        ASSERT_TRUE(test::makeClip(original, source.source,
                                   {"-t", "6", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-threads", "2"}));
        ASSERT_TRUE(test::runFfmpeg({"-i", original.string(), "-vf", "colortemperature=temperature=4000", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", "-threads", "2",
                                     (made / (std::string(source.name) + "-4000K.mp4")).string()}));
    }
    const struct {
        const char* layout;
        const char* originals;
        const char* copies;
    } layouts[] = {
        {"side by side, each copy's name sorting first", "", ""},
        {"the copies in a folder of arrivals that sorts after the originals", "", "zz-incoming"},
        {"the originals in a folder that sorts after the copies", "zz", ""},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.layout);
        const test::TempDir library;
        const fs::path root = fs::canonical(library.path());
        fs::create_directories(root / layout.originals);
        fs::create_directories(root / layout.copies);
        for (const auto& source : sources) {
            const std::string original = std::string(source.name) + ".mp4";
            const std::string copy = std::string(source.name) + "-4000K.mp4";
            fs::copy_file(made / original, root / layout.originals / original);
            fs::copy_file(made / copy, root / layout.copies / copy);
        }
        const test::TempDir store;
        const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, root);
        EXPECT_EQ(groupNames(s.result), (std::set<std::set<std::string>>{{"lavender-4000K.mp4", "lavender.mp4"},
                                                                          {"orange-4000K.mp4", "orange.mp4"}}))
            << describeDecisions(s.result);
    }
}

// A fast-moving source beside copies of it: re-encoded, cut by two frames at its end, subtitled in
// two languages, with bars at its sides, and graded (made last, so that the smart keeper keeps it).
// Each copy the scan finds the same video as the source is in the source's group, also the copy
// with bars, which the kept copy was judged different from but the source and the re-encodes are
// not; and the groups are the same, whichever folder of the two the scan walks first.
TEST_F(ScanPipelineClips, CopiesOfOneSourceFormTheSameGroupsWhicheverFolderIsFoundFirst) {
    const test::TempDir temporary;
    const fs::path root = fs::canonical(temporary.path());
    const fs::path source = root / "one" / "source.mp4";
    fs::create_directories(root / "one");
    fs::create_directories(root / "two");
    ASSERT_TRUE(test::makeFastMotionSource(source, test::FastMotion::movingText, 4));
    for (const auto& copy : test::everydayCopies()) {
        if (copy.name != "mkv" && copy.name != "wmv") continue;
        ASSERT_TRUE(test::makeEverydayCopy(source, root / "two" / (copy.name + copy.extension), copy)) << copy.name;
    }
    using enum test::SubtitleLanguage;
    ASSERT_TRUE(test::makeCopyCutShort(source, root / "two" / "cut-2-frames.mp4", 4 - 2 * 1001.0 / 24000));
    ASSERT_TRUE(test::makeCopyWithTextSubtitles(source, root / "one" / "subtitled-2.mp4", {spanish, english}, 4));
    ASSERT_TRUE(test::makeCopyWithBars(source, root / "one" / "pillarboxed.mp4", test::AddedBars::pillarbox));
    ASSERT_TRUE(test::makeToneChangedCopy(source, root / "two" / "full-range.mp4", test::ToneChange::fullRange));
    const test::TempDir firstStore;
    const test::TempDir secondStore;
    const Scan first = scan(firstStore / "fingerprints.sqlite", ResultPrecision::allVisual,
                            std::vector<fs::path>{root / "one", root / "two"});
    const Scan second = scan(secondStore / "fingerprints.sqlite", ResultPrecision::allVisual,
                             std::vector<fs::path>{root / "two", root / "one"});
    const std::string decided = describeDecisions(first.result);
    EXPECT_EQ(second.result.groups, first.result.groups) << decided;
    ASSERT_EQ(first.result.groups.size(), 1u) << decided;
    std::map<std::string, std::string> names = fileNames(first.result);
    const std::set<std::string> grouped = members(first.result.groups[0]);
    for (const auto& decision : first.result.decisions) {
        const std::set<std::string> pair{names[decision.leftAssetID], names[decision.rightAssetID]};
        if (!pair.contains("source.mp4") || decision.kind != MatchKind::same) continue;
        for (const auto& asset : first.result.assets) {
            if (!pair.contains(names[asset.id])) continue;
            EXPECT_TRUE(grouped.contains(asset.url.path())) << asset.url.path() << "\n" << decided;
        }
    }
}

// A screen recording of 8 s at 30 frames per second with a sine sound: a bar over a pale page, on
// which 30 words (dark boxes, no font needed) are typed one every 0.2 s from 1 s on, faded in from
// black over its first `fade` seconds (0.3 by default) and out over as long, ending 0.1 s before its
// end.
bool makeScreenRecording(const fs::path& output, double fade = 0.3) {
    std::string graph = "color=c=0xf0f0ec:size=640x360:rate=30:duration=8,drawbox=x=0:y=0:w=iw:h=20:color=0x2a2a40:t=fill";
    for (int word = 0; word < 30; ++word) {
        graph += ",drawbox=x=" + std::to_string(38 + 51 * (word % 10)) + ":y=" + std::to_string(36 + 29 * (word / 10)) +
                 ":w=38:h=14:color=0x303030:t=fill:enable='gte(t," + std::to_string(1.0 + 0.2 * word) + ")'";
    }
    graph += ",fade=t=in:st=0:d=" + std::to_string(fade) + ",fade=t=out:st=" + std::to_string(7.9 - fade) +
             ":d=" + std::to_string(fade);
    return test::runFfmpeg({"-f", "lavfi", "-i", graph, "-f", "lavfi", "-i", "sine=frequency=440:duration=8", "-c:v",
                            "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                            output.string()});
}

// Copies at a lower frame rate than their original (half the rate by the fps filter, 12 and 10
// frames per second, and a variable rate that keeps one picture in three over the middle of the
// video), each beside the original and two copies at its rate, of a screen recording that fades in
// and out and of a fast pan. The lower-rate copy has no picture at the moments some samples show:
// the picture it shows there is a frame of the fade or the pan away, and one picture may stand for
// several close samples. It is one of the group, and no copy is called damaged.
TEST_F(ScanPipelineClips, CopiesAtALowerFrameRateAreNotDamaged) {
    const test::TempDir temporary;
    const fs::path made = fs::canonical(temporary.path());
    struct Rate {
        const char* name;
        std::vector<std::string> options;
    };
    const Rate half{"half the frame rate", {"-vf", "fps=15"}};
    const Rate twelve{"12 fps", {"-vf", "fps=12"}};
    const Rate ten{"10 fps", {"-vf", "fps=10"}};
    const Rate variable{"variable frame rate", {"-vf", "select='lt(t,2)+gt(t,5)+not(mod(n,3))'", "-fps_mode", "vfr"}};
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> make;
        std::vector<Rate> rates;
    } sources[] = {
        {"screen recording", [](const fs::path& out) { return makeScreenRecording(out); }, {half, twelve, ten, variable}},
        // At 10 fps the pan moves 42 pixels between pictures: too far for the copy to be found.
        {"fast pan", [](const fs::path& out) { return test::makeFastMotionSource(out, test::FastMotion::pans, 6); },
         {half, twelve, variable}},
        // Short clips whose 12-fps copy holds, at about half the samples, the picture of a frame
        // earlier, in which the pan and the words have not yet moved as far.
        {"short fast pan", [](const fs::path& out) { return test::makeFastMotionSource(out, test::FastMotion::pans, 4); },
         {twelve}},
        {"words crossing a pan",
         [](const fs::path& out) { return test::makeFastMotionSource(out, test::FastMotion::movingText, 4); }, {twelve}},
        {"words crossing cuts",
         [](const fs::path& out) { return test::makeFastMotionSource(out, test::FastMotion::everything, 4); }, {twelve}},
    };
    for (const auto& source : sources) {
        const fs::path original = made / (std::string(source.name) + ".mp4");
        ASSERT_TRUE(source.make(original)) << source.name;
        for (const Rate& rate : source.rates) {
            SCOPED_TRACE(std::string(source.name) + ", " + rate.name);
            const test::TempDir library;
            const fs::path root = fs::canonical(library.path());
            fs::copy_file(original, root / "original.mp4");
            const auto copy = [&](const std::string& name, const std::vector<std::string>& options) {
                std::vector<std::string> arguments{"-i", original.string()};
                arguments.insert(arguments.end(), options.begin(), options.end());
                arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", "veryfast", "-c:a", "copy", (root / name).string()});
                return test::runFfmpeg(arguments);
            };
            ASSERT_TRUE(copy("half-size.mp4", {"-vf", "scale=iw/2:ih/2"}));
            ASSERT_TRUE(copy("low-bit-rate.mp4", {"-crf", "30"}));
            ASSERT_TRUE(copy("lower-rate.mp4", rate.options));
            const test::TempDir store;
            const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, root);
            const std::string decided = describeDecisions(s.result);
            ASSERT_EQ(s.result.groups.size(), 1u) << decided;
            const MatchGroup& group = s.result.groups[0];
            EXPECT_EQ(members(group).size(), 4u) << decided;
            for (const auto& asset : group.assets) {
                EXPECT_EQ(asset.damagedSamples, 0) << asset.url.path() << "\n" << decided;
                EXPECT_EQ(asset.disputedSamples, 0) << asset.url.path() << "\n" << decided;
            }
        }
    }
}

// A copy at a lower frame rate of a screen recording that fades in and out over half a second to a
// second, scanned beside the original alone: where a sample falls within a fade, the copy shows the
// picture it held from a frame or two earlier, a step of the fade darker or lighter, over a page too
// plain for its hashes to agree. The two are one group all the same.
TEST_F(ScanPipelineClips, ALowerFrameRateCopyOfARecordingThatFadesInAndOutIsFound) {
    const test::TempDir temporary;
    const fs::path made = fs::canonical(temporary.path());
    for (const double fade : {0.5, 0.75, 1.0}) {
        const fs::path original = made / ("fading " + std::to_string(fade) + ".mp4");
        ASSERT_TRUE(makeScreenRecording(original, fade)) << fade;
        for (const char* rate : {"fps=15", "fps=12", "fps=10"}) {
            SCOPED_TRACE("fading over " + std::to_string(fade) + " s, " + rate);
            const test::TempDir library;
            const fs::path root = fs::canonical(library.path());
            fs::copy_file(original, root / "original.mp4");
            ASSERT_TRUE(test::runFfmpeg({"-i", original.string(), "-vf", std::string(rate) + ",scale=iw/2:ih/2", "-c:v",
                                         "libx264", "-preset", "veryfast", "-c:a", "copy", (root / "lower-rate.mp4").string()}));
            const test::TempDir store;
            const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, root);
            ASSERT_EQ(s.result.groups.size(), 1u) << describeDecisions(s.result);
            EXPECT_EQ(members(s.result.groups[0]).size(), 2u) << describeDecisions(s.result);
        }
    }
}

// A dark, fast-cut trailer between black bars and its copies graded so that black is lifted
// (washed out and shrunk into bars of their own, a vintage curve, tagged full range): the lifted
// bars are cut as the original's black ones are, so all four are one group.
TEST_F(ScanPipelineClips, GradedCopiesOfADarkVideoWithBarsShareItsGroup) {
    const test::TempDir temporary;
    const fs::path root = fs::canonical(temporary.path());
    ASSERT_TRUE(test::makeDarkTrailer(root / "trailer.avi"));
    const std::pair<const char*, test::ToneChange> grades[] = {{"washed-out.mp4", test::ToneChange::washedOut},
                                                               {"vintage.mp4", test::ToneChange::vintage},
                                                               {"full-range.mp4", test::ToneChange::fullRange}};
    std::set<std::string> expected{"trailer.avi"};
    for (const auto& [name, change] : grades) {
        ASSERT_TRUE(test::makeToneChangedCopy(root / "trailer.avi", root / name, change)) << name;
        expected.insert(name);
    }
    const test::TempDir store;
    const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, root);
    const std::string decided = describeDecisions(s.result);
    ASSERT_EQ(s.result.groups.size(), 1u) << decided;
    std::set<std::string> names;
    for (const auto& asset : s.result.groups[0].assets) names.insert(fs::path(asset.url.path()).filename().string());
    EXPECT_EQ(names, expected) << decided;
}

// Clips made twice from one recipe are the same files, and a scan of each gives the same verdicts:
// the recipes draw nothing at random, so whatever a run of the clips shows is the scan's answer on
// those pictures, never on others made by chance.
TEST_F(ScanPipelineClips, ClipsMadeTwiceAreTheSameFilesWithTheSameVerdicts) {
    const struct {
        const char* name;
        std::function<bool(const fs::path& folder)> make;
    } recipes[] = {
        {"a dark trailer and its copy tagged full range",
         [](const fs::path& folder) {
             return test::makeDarkTrailer(folder / "trailer.avi") &&
                    test::makeToneChangedCopy(folder / "trailer.avi", folder / "full-range.mp4", test::ToneChange::fullRange);
         }},
        {"a slideshow and one with a photo swapped",
         [](const fs::path& folder) {
             return test::makeSlideshow(folder / "slides.mp4", 20, 1, std::nullopt) &&
                    test::makeSlideshow(folder / "slides-swapped.mp4", 20, 1, 10);
         }},
    };
    const auto bytesOf = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const auto& recipe : recipes) {
        SCOPED_TRACE(recipe.name);
        const test::TempDir temporary;
        const fs::path root = fs::canonical(temporary.path());
        std::map<std::string, std::string> files[2];
        std::string verdicts[2];
        for (int take = 0; take < 2; ++take) {
            const fs::path folder = root / std::to_string(take);
            fs::create_directories(folder);
            ASSERT_TRUE(recipe.make(folder));
            for (const auto& entry : fs::directory_iterator(folder)) {
                files[take][entry.path().filename().string()] = bytesOf(entry.path());
            }
            const test::TempDir store;
            const Scan s = scan(store / "fingerprints.sqlite", ResultPrecision::allVisual, folder);
            std::istringstream decided(describeDecisions(s.result));
            std::set<std::string> lines;
            for (std::string line; std::getline(decided, line);) lines.insert(line);
            for (const auto& line : lines) verdicts[take] += line + "\n";
        }
        ASSERT_EQ(files[0].size(), files[1].size());
        for (const auto& [name, bytes] : files[0]) EXPECT_TRUE(bytes == files[1][name]) << name << " differs";
        EXPECT_FALSE(verdicts[0].empty());
        EXPECT_EQ(verdicts[0], verdicts[1]);
    }
}

} // namespace
} // namespace veradon
