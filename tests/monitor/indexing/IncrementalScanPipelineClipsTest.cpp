// The one-file check against a prepared library of generated clips: an exact copy, a re-encode and
// an unrelated clip arrive, and segments of one still scene; library files are never decoded by the
// check.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "monitor/indexing/IncrementalScanPipeline.hpp"
#include "monitor/indexing/IndexPreparation.hpp"
#include "monitor/MonitorTestSupport.hpp"
#include "support/ContentEditClips.hpp"
#include "support/DamagedCopyClips.hpp"
#include "support/EditedCopyClips.hpp"
#include "support/FfmpegClips.hpp"
#include "support/LookalikeClips.hpp"
#include "support/RecordingVideoContentExtractor.hpp"
#include "support/SceneLookalikeClips.hpp"
#include "support/SharedBackgroundClips.hpp"
#include "support/StretchEditClips.hpp"

using namespace veradon;

namespace {

class OneFileCheck : public ::testing::Test {
protected:
    static inline std::unique_ptr<test::TempDir> clips;

    static void SetUpTestSuite() {
        if (test::ffmpegProgram().empty()) return;
        clips = std::make_unique<test::TempDir>();
        const auto dir = clips->path();
        const std::vector<std::string> h264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};
        bool made = test::makeClip(dir / "original.mp4", "testsrc2=size=320x240:rate=25:duration=6", h264);
        made = made && test::makeClip(dir / "library-other.mp4", "mandelbrot=size=320x240:rate=25", {"-t", "6", "-c:v",
                                                                                                 "libx264", "-pix_fmt",
                                                                                                 "yuv420p"});
        made = made && test::runFfmpeg({"-i", (dir / "original.mp4").string(), "-c:v", "libx264", "-crf", "32",
                                        (dir / "reencoded.mp4").string()});
        made = made && test::makeClip(dir / "unrelated.mp4", "cellauto=rule=110:s=320x240:rate=25:seed=5", {"-t", "6", "-c:v",
                                                                                                   "libx264", "-pix_fmt",
                                                                                                   "yuv420p"});
        // Segments of one still camera scene: a box crossing, another box, nothing moving.
        for (int variant = 0; variant < 3; ++variant) {
            made = made && test::makeSharedBackgroundClip(dir / ("segment-" + std::to_string(variant) + ".mp4"),
                                                          test::BackgroundScene::noisyStill, variant);
        }
        made = made && test::makeHeavilyCompressedCopy(dir / "segment-0.mp4", dir / "segment-0-small.mp4");
        if (!made) clips.reset();
    }
    static void TearDownTestSuite() { clips.reset(); }

    void SetUp() override {
        VERADON_REQUIRE_FFMPEG();
        ASSERT_TRUE(clips) << "could not make the clips";
        root = library.addRoot("Library");
        std::filesystem::create_directories(library.folder() / "Incoming");
        for (const char* name : {"original.mp4", "library-other.mp4"}) {
            std::filesystem::copy_file(clips->path() / name, library.folder() / "Library" / name);
        }
        scanner = std::make_shared<VideoScanner>(library.store(), extractor);
        pipeline = std::make_unique<IncrementalScanPipeline>(scanner, library.store());
    }

    // The named clip copied into the library.
    FileURL libraryCopyOf(const std::string& name) {
        const auto copy = library.folder() / "Library" / name;
        std::filesystem::copy_file(clips->path() / name, copy);
        return FileURL(copy.string());
    }

    // What index preparation leaves behind: signatures, hashes, probe, fast and verification
    // fingerprints (those of `stages` beside the probe) and identity snapshots of every library file,
    // and of the `more` files too.
    void prepareLibrary(const std::vector<FileURL>& more = {},
                        std::int32_t stages = FingerprintStore::kEnrichFastFingerprint |
                                              FingerprintStore::kEnrichVerificationFingerprint) {
        auto urls = libraryURLs();
        urls.insert(urls.end(), more.begin(), more.end());
        for (auto asset : scanner->loadMetadata(urls, true)) {
            scanner->quickExactSignature(asset);
            asset = scanner->ensureExactHash(asset, true);
            asset = IndexPreparation::prepareVisualFingerprintsForIndex(*scanner, asset, stages);
            library.db().saveIdentitySnapshot(VideoAsset::FileIdentitySnapshot::capture(asset.url), asset.url);
        }
        ASSERT_EQ(library.db().indexPreparationCount(), 0);
        extractor->clear();
    }
    // Makes each case's clips (a table whose rows have a `name`, a `make` and an `original`), copies
    // every `original` into the library and prepares the library.
    template <class Cases>
    void prepareLibraryOfOriginals(const Cases& cases) {
        std::vector<FileURL> originals;
        for (const auto& c : cases) {
            ASSERT_TRUE(c.make()) << c.name;
            originals.push_back(libraryCopyOf(c.original));
        }
        prepareLibrary(originals);
    }
    std::vector<FileURL> libraryURLs() const {
        return {FileURL((library.folder() / "Library/library-other.mp4").string()),
                FileURL((library.folder() / "Library/original.mp4").string())};
    }
    FileURL arrive(const std::string& clip, const std::string& as) {
        const auto target = library.folder() / "Incoming" / as;
        std::filesystem::copy_file(clips->path() / clip, target, std::filesystem::copy_options::overwrite_existing);
        return FileURL(target.string());
    }
    IncrementalScanResult check(const FileURL& url, bool heavy = true, std::optional<std::string> reason = std::nullopt) {
        return pipeline->checkIncomingFile(url, heavy, reason, false);
    }
    // The event of `clip` arriving as a duplicate of one library file; nothing when the check finds
    // no duplicate or more than one copy.
    std::optional<IncomingDuplicateEvent> eventOfOneCopyArriving(const std::string& clip) {
        const auto result = check(arrive(clip, clip));
        const auto* duplicate = result.as<IncrementalScanResult::VerifiedDuplicate>();
        if (duplicate == nullptr || duplicate->event.matchedAssets.size() != 1) return std::nullopt;
        return duplicate->event;
    }
    // `copy` arrives: the check finds it the same video as the library's `original` and advises trashing
    // one of the two.
    void expectTheSameVideo(const std::string& copy, const std::string& original) {
        const auto result = check(arrive(copy, copy));
        const auto* duplicate = result.as<IncrementalScanResult::VerifiedDuplicate>();
        ASSERT_TRUE(duplicate) << copy;
        ASSERT_EQ(duplicate->event.matchedAssets.size(), 1u) << copy;
        EXPECT_EQ(duplicate->event.matchedAssets[0].url.lastPathComponent(), original);
        ASSERT_EQ(duplicate->event.decisions.size(), 1u) << copy;
        EXPECT_EQ(duplicate->event.decisions[0].kind, MatchKind::same)
            << copy << ": visual " << duplicate->event.decisions[0].visualScore << ", temporal "
            << duplicate->event.decisions[0].temporalConsistency;
        // The advice keeps one of the two, whichever the keeper policy prefers.
        const auto& advice = duplicate->event.recommendedTrashAssetIDs;
        EXPECT_EQ(advice.size(), 1u) << copy;
        EXPECT_TRUE(advice.contains(duplicate->event.newAsset.id) ||
                    advice.contains(duplicate->event.matchedAssets[0].id))
            << copy;
    }
    // Each of the named clips arrives in turn: the check calls it unique.
    void expectUnique(const std::vector<std::string>& arrivals) {
        for (const std::string& other : arrivals) {
            const auto result = check(arrive(other, other));
            const auto* duplicate = result.as<IncrementalScanResult::VerifiedDuplicate>();
            EXPECT_TRUE(result.as<IncrementalScanResult::VerifiedUnique>())
                << other << ": called a duplicate of "
                << (duplicate ? duplicate->event.matchedAssets[0].url.lastPathComponent() : std::string("nothing"));
        }
    }
    // The check must never have opened a library file.
    void expectLibraryUntouched() {
        for (const auto& path : extractor->opened()) EXPECT_EQ(path.find("/Library/"), std::string::npos) << path;
    }

    test::MonitorLibrary library;
    LibraryRoot root;
    std::shared_ptr<test::RecordingVideoContentExtractor> extractor = std::make_shared<test::RecordingVideoContentExtractor>();
    std::shared_ptr<VideoScanner> scanner;
    std::unique_ptr<IncrementalScanPipeline> pipeline;
};

} // namespace

TEST_F(OneFileCheck, ExactCopyIsFoundBeforeAnyDecoding) {
    prepareLibrary();
    const auto copy = arrive("original.mp4", "copy.mp4");
    const auto result = check(copy);
    const auto* duplicate = result.as<IncrementalScanResult::VerifiedDuplicate>();
    ASSERT_TRUE(duplicate);
    ASSERT_EQ(duplicate->event.matchedAssets.size(), 1u);
    EXPECT_EQ(duplicate->event.matchedAssets[0].url.lastPathComponent(), "original.mp4");
    ASSERT_EQ(duplicate->event.decisions.size(), 1u);
    EXPECT_EQ(duplicate->event.decisions[0].kind, MatchKind::exact);
    EXPECT_EQ(duplicate->event.decisions[0].confidence, 1.0);
    EXPECT_EQ(duplicate->event.reviewState, IncomingReviewState::unread);
    EXPECT_TRUE(duplicate->event.newAsset.fileIdentitySnapshot);
    EXPECT_TRUE(extractor->opened().empty()); // nothing decoded at all
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM incoming_duplicate_events;"), "0"); // not persisted

    // Same bytes, same media: the copy shows its original's details (and so proof frames taken at
    // the same times), with its own size and date. Equal in quality, the library original stays.
    const VideoMetadata& copied = duplicate->event.newAsset.metadata;
    const VideoMetadata& original = duplicate->event.matchedAssets[0].metadata;
    EXPECT_NEAR(original.duration, 6.0, 0.2);
    EXPECT_EQ(original.width, 320);
    EXPECT_EQ(copied.duration, original.duration);
    EXPECT_EQ(copied.width, original.width);
    EXPECT_EQ(copied.height, original.height);
    EXPECT_EQ(copied.frameRate, original.frameRate);
    EXPECT_EQ(copied.bitrate, original.bitrate);
    EXPECT_EQ(copied.codec, original.codec);
    EXPECT_NE(copied.codec, "Unknown");
    EXPECT_EQ(copied.fileSize, original.fileSize);
    ASSERT_TRUE(copied.contentModificationDate.has_value());
    EXPECT_NEAR(copied.contentModificationDate->secondsSince1970(),
                IncomingFileIdentity::capture(copy).modifiedAt.secondsSince1970(), 0.001);
    EXPECT_EQ(duplicate->event.recommendedKeepAssetID, duplicate->event.matchedAssets[0].id);
    EXPECT_EQ(duplicate->event.recommendedTrashAssetIDs, std::set<std::string>{duplicate->event.newAsset.id});

    // The same files give the same event; another name gives another.
    const auto repeated = check(copy);
    const auto* again = repeated.as<IncrementalScanResult::VerifiedDuplicate>();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->event.id, duplicate->event.id);
    std::filesystem::rename(copy.fsPath(), library.folder() / "Incoming/renamed.mp4");
    const auto renamed = check(FileURL((library.folder() / "Incoming/renamed.mp4").string()));
    ASSERT_TRUE(renamed.as<IncrementalScanResult::VerifiedDuplicate>());
    EXPECT_NE(renamed.as<IncrementalScanResult::VerifiedDuplicate>()->event.id, duplicate->event.id);
}

TEST_F(OneFileCheck, ReencodeIsTheSameVideoAndUnrelatedIsUnique) {
    prepareLibrary();
    const auto reencode = check(arrive("reencoded.mp4", "re.mp4"), true);
    const auto* duplicate = reencode.as<IncrementalScanResult::VerifiedDuplicate>();
    ASSERT_TRUE(duplicate) << (reencode.as<IncrementalScanResult::Failed>()
                                   ? reencode.as<IncrementalScanResult::Failed>()->message
                                   : "another answer");
    ASSERT_EQ(duplicate->event.decisions.size(), 1u);
    EXPECT_EQ(duplicate->event.decisions[0].kind, MatchKind::same);
    EXPECT_EQ(duplicate->event.matchedAssets[0].url.lastPathComponent(), "original.mp4");

    const auto unrelated = check(arrive("unrelated.mp4", "new.mp4"));
    EXPECT_TRUE(unrelated.as<IncrementalScanResult::VerifiedUnique>());
    expectLibraryUntouched();
}

// The frames a check's fast fingerprint decoded ahead for its verification serve that check only:
// whatever the check answers, it lets them go when it ends.
TEST_F(OneFileCheck, EveryCheckLetsGoOfTheSamplesItDecodedAhead) {
    VisualFingerprintExtractor::Options options;
    options.upcomingSampleBytes = std::size_t{4} << 20;
    extractor = std::make_shared<test::RecordingVideoContentExtractor>(options);
    scanner = std::make_shared<VideoScanner>(library.store(), extractor);
    pipeline = std::make_unique<IncrementalScanPipeline>(scanner, library.store());
    prepareLibrary();
    extractor->forgetUpcomingSamples();
    std::filesystem::copy_file(library.folder() / "Library/original.mp4", library.folder() / "Incoming/cut.mp4");
    std::filesystem::resize_file(library.folder() / "Incoming/cut.mp4", 3000);

    struct Case {
        std::string name;
        FileURL arrival;
        bool found;
    };
    const std::vector<Case> cases{{"a copy", arrive("original.mp4", "copy.mp4"), true},
                                  {"a re-encode", arrive("reencoded.mp4", "re.mp4"), true},
                                  {"another video", arrive("unrelated.mp4", "new.mp4"), false},
                                  {"a cut file", FileURL((library.folder() / "Incoming/cut.mp4").string()), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = extractor->forgetCalls();
        const auto result = check(c.arrival);
        EXPECT_EQ(result.as<IncrementalScanResult::VerifiedDuplicate>() != nullptr, c.found);
        EXPECT_EQ(extractor->forgetCalls(), before + 1);
        EXPECT_EQ(extractor->upcomingSampleCount(), 0u);
    }
}

// Segments of one still scene differ only in what moves over it: an arriving segment is unique,
// while a heavily compressed copy of a library segment is advised to the Trash.
TEST_F(OneFileCheck, SegmentsOfOneStillSceneAreNotDuplicatesButTheirCopiesAre) {
    prepareLibrary({libraryCopyOf("segment-0.mp4"), libraryCopyOf("segment-2.mp4")});
    const auto segment = check(arrive("segment-1.mp4", "segment.mp4"));
    EXPECT_TRUE(segment.as<IncrementalScanResult::VerifiedUnique>())
        << (segment.as<IncrementalScanResult::VerifiedDuplicate>()
                ? segment.as<IncrementalScanResult::VerifiedDuplicate>()->event.matchedAssets.at(0).url.path()
                : "another answer");

    const auto copy = check(arrive("segment-0-small.mp4", "copy.mp4"));
    const auto* duplicate = copy.as<IncrementalScanResult::VerifiedDuplicate>();
    ASSERT_TRUE(duplicate);
    ASSERT_EQ(duplicate->event.matchedAssets.size(), 1u);
    EXPECT_EQ(duplicate->event.matchedAssets[0].url.lastPathComponent(), "segment-0.mp4");
    ASSERT_EQ(duplicate->event.decisions.size(), 1u);
    EXPECT_EQ(duplicate->event.decisions[0].kind, MatchKind::same);
    EXPECT_EQ(duplicate->event.recommendedTrashAssetIDs, std::set<std::string>{duplicate->event.newAsset.id});
    expectLibraryUntouched();
}

// A lossless remux of a library song whose sound starts about 0.07 s before the picture arrives: the
// check, like a scan, samples both on the video's own timeline and finds the very same pictures.
TEST_F(OneFileCheck, ARemuxWhoseSoundStartsFirstIsTheSameVideoWithFullScores) {
    ASSERT_TRUE(test::makeClipWithSound(clips->path() / "song.mp4", "testsrc2=size=320x240:rate=25,negate", 6));
    ASSERT_TRUE(test::makeRemuxWithEarlierSound(clips->path() / "song.mp4", clips->path() / "song.mkv", 0.05));
    prepareLibrary({libraryCopyOf("song.mp4")});
    const auto remux = check(arrive("song.mkv", "song.mkv"));
    const auto* duplicate = remux.as<IncrementalScanResult::VerifiedDuplicate>();
    ASSERT_TRUE(duplicate);
    ASSERT_EQ(duplicate->event.matchedAssets.size(), 1u);
    EXPECT_EQ(duplicate->event.matchedAssets[0].url.lastPathComponent(), "song.mp4");
    ASSERT_EQ(duplicate->event.decisions.size(), 1u);
    EXPECT_EQ(duplicate->event.decisions[0].kind, MatchKind::same);
    EXPECT_EQ(duplicate->event.decisions[0].visualScore, 1.0);
    EXPECT_EQ(duplicate->event.decisions[0].temporalConsistency, 1.0);
    expectLibraryUntouched();
}

// A copy of a library video with burned-in subtitles, and one a second shorter at the end, arrive:
// the check, like a scan, finds each the same video as its library original and advises trashing one
// of the two.
TEST_F(OneFileCheck, ASubtitledCopyAndACopyCutShortAtTheEndAreTheSameVideo) {
    ASSERT_TRUE(test::makeMovingBoxClip(clips->path() / "talk.mp4", 4));
    ASSERT_TRUE(test::makeSubtitledCopy(clips->path() / "talk.mp4", clips->path() / "talk-subtitled.mp4"));
    ASSERT_TRUE(test::makeMovingBoxClip(clips->path() / "walk.mp4", 51));
    ASSERT_TRUE(test::makeCopyCutShort(clips->path() / "walk.mp4", clips->path() / "walk-cut.mp4", 50));
    prepareLibrary({libraryCopyOf("talk.mp4"), libraryCopyOf("walk.mp4")});
    for (const auto& [copy, original] : {std::pair{"talk-subtitled.mp4", "talk.mp4"}, std::pair{"walk-cut.mp4", "walk.mp4"}})
        expectTheSameVideo(copy, original);
    expectLibraryUntouched();
}

// A copy of one length as a library video's arrives, cut at the other end: the check, like a scan,
// finds it the same video, and that each lacks pictures at one end the other shows, so it advises
// neither for the Trash.
TEST_F(OneFileCheck, ACopyCutAtTheOtherEndIsAdvisedForNoTrash) {
    ASSERT_TRUE(test::makeCopiesCutAtOppositeEnds(clips->path() / "zoom-cutstart.mp4", clips->path() / "zoom-cutend.mp4", 12, 0.6));
    prepareLibrary({libraryCopyOf("zoom-cutstart.mp4")});
    const std::optional<IncomingDuplicateEvent> event = eventOfOneCopyArriving("zoom-cutend.mp4");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->matchedAssets[0].url.lastPathComponent(), "zoom-cutstart.mp4");
    ASSERT_EQ(event->decisions.size(), 1u);
    EXPECT_EQ(event->decisions[0].kind, MatchKind::same);
    EXPECT_TRUE(event->decisions[0].endsApart);
    EXPECT_EQ(event->recommendedTrashAssetIDs, std::set<std::string>{});
    expectLibraryUntouched();
}

// Remuxes of a library film gather other tracks: the library's holds a second language. A remux
// with subtitles instead arrives: each holds a track the other lacks, so the check advises neither
// for the Trash. A plain copy arrives: the library's remux holds all it holds and is kept, and the
// plain copy is advised for the Trash.
TEST_F(OneFileCheck, ACopyHoldingATrackTheOtherLacksIsAdvisedForNoTrash) {
    const auto& dir = clips->path();
    ASSERT_TRUE(test::makeClipWithSound(dir / "film.mp4", "testsrc2=size=320x240:rate=25,negate", 6));
    ASSERT_TRUE(test::makeRemuxWithTracks(dir / "film.mp4", dir / "film-dubbed.mkv", true, false));
    ASSERT_TRUE(test::makeRemuxWithTracks(dir / "film.mp4", dir / "film-subtitled.mkv", false, true));
    prepareLibrary({libraryCopyOf("film-dubbed.mkv")});
    struct Case {
        const char* arrival;
        bool advisedForTheTrash;
    };
    for (const Case& c : {Case{"film-subtitled.mkv", false}, Case{"film.mp4", true}}) {
        SCOPED_TRACE(c.arrival);
        const std::optional<IncomingDuplicateEvent> event = eventOfOneCopyArriving(c.arrival);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->matchedAssets[0].url.lastPathComponent(), "film-dubbed.mkv");
        EXPECT_EQ(event->recommendedKeepAssetID, event->matchedAssets[0].id);
        EXPECT_EQ(event->recommendedTrashAssetIDs,
                  c.advisedForTheTrash ? std::set<std::string>{event->newAsset.id} : std::set<std::string>{});
    }
    expectLibraryUntouched();
}

// Copies of library videos whose tone or colours were changed all over arrive: a soft scene exported
// at 4000 K and with a tone curve, and the SDR export of a phone's HDR clip. The check, like a scan,
// finds each the same video as its library original and advises trashing one of the two.
TEST_F(OneFileCheck, CopiesWithAnotherToneAreTheSameVideo) {
    const auto& dir = clips->path();
    ASSERT_TRUE(test::makeSoftScene(dir / "scene.mp4", 8));
    ASSERT_TRUE(test::makeToneChangedCopy(dir / "scene.mp4", dir / "scene-4000K.mp4", test::ToneChange::warm));
    ASSERT_TRUE(test::makeToneChangedCopy(dir / "scene.mp4", dir / "scene-curve.mp4", test::ToneChange::curve));
    ASSERT_TRUE(test::makeHdrPhoneClip(dir / "phone.mp4", 6));
    ASSERT_TRUE(test::makeToneChangedCopy(dir / "phone.mp4", dir / "phone-sdr.mp4", test::ToneChange::sdrExport));
    prepareLibrary({libraryCopyOf("scene.mp4"), libraryCopyOf("phone.mp4")});
    for (const auto& [copy, original] : {std::pair{"scene-4000K.mp4", "scene.mp4"}, std::pair{"scene-curve.mp4", "scene.mp4"},
                                         std::pair{"phone-sdr.mp4", "phone.mp4"}})
        expectTheSameVideo(copy, original);
    expectLibraryUntouched();
}

// Another song's lyric video over the same panning background, another play of a library game
// level (with large sprites, and with small ones) and another cut of a library edit arrive, as they
// are and re-encoded at 25 frames per second: the check, like a scan,
// calls each unique. A subtitled copy of the library song, and the library play re-encoded at 24
// frames per second, are still its duplicates.
TEST_F(OneFileCheck, DifferentVideosThatMoveAlikeAreUnique) {
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(test::makeLyricVideo(clips->path() / ("song-" + std::to_string(i) + ".mp4"), i));
        ASSERT_TRUE(test::makeGameLevelPlay(clips->path() / ("play-" + std::to_string(i) + ".mp4"), i));
        // The small plays follow paths of their own: a play of one path is alike at either size.
        ASSERT_TRUE(test::makeGameLevelPlay(clips->path() / ("small-play-" + std::to_string(i) + ".mp4"), 2 + i,
                                            test::SpriteSize::small));
    }
    ASSERT_TRUE(test::makeEditCut(clips->path() / "cut-0.mp4", 0));
    ASSERT_TRUE(test::makeEditCut(clips->path() / "cut-2.mp4", 2));
    ASSERT_TRUE(test::makeSubtitledCopy(clips->path() / "song-0.mp4", clips->path() / "song-0-subtitled.mp4"));
    ASSERT_TRUE(test::makeCopyAtFrameRate(clips->path() / "song-1.mp4", clips->path() / "song-1-25fps.mp4", 25));
    ASSERT_TRUE(test::makeCopyAtFrameRate(clips->path() / "play-1.mp4", clips->path() / "play-1-25fps.mp4", 25));
    ASSERT_TRUE(test::makeCopyAtFrameRate(clips->path() / "cut-2.mp4", clips->path() / "cut-2-25fps.mp4", 25));
    ASSERT_TRUE(test::makeCopyAtFrameRate(clips->path() / "play-0.mp4", clips->path() / "play-0-24fps.mp4", 24));
    ASSERT_TRUE(test::makeCopyAtFrameRate(clips->path() / "small-play-1.mp4", clips->path() / "small-play-1-25fps.mp4", 25));
    prepareLibrary({libraryCopyOf("song-0.mp4"), libraryCopyOf("play-0.mp4"), libraryCopyOf("small-play-0.mp4"),
                    libraryCopyOf("cut-0.mp4")});
    expectUnique({"song-1.mp4", "play-1.mp4", "small-play-1.mp4", "cut-2.mp4", "song-1-25fps.mp4",
                  "play-1-25fps.mp4", "small-play-1-25fps.mp4", "cut-2-25fps.mp4"});
    // A subtitled copy of the song, and the play re-encoded at 24 frames per second, are duplicates.
    for (const auto& [copy, original] : {std::pair{"song-0-subtitled.mp4", "song-0.mp4"}, std::pair{"play-0-24fps.mp4", "play-0.mp4"}})
        expectTheSameVideo(copy, original);
    expectLibraryUntouched();
}

// Another edit of a library video with its own ending or its own middle, and a library slideshow with
// one photo swapped, arrive: the check, like a scan, calls each unique, so the agent advises none of
// them for the Trash, nor the library's video. A smaller re-encode of the library edit is still its
// duplicate.
TEST_F(OneFileCheck, VideosDifferingOverAStretchAreUnique) {
    const auto dir = clips->path();
    ASSERT_TRUE(test::makeMovingBoxClip(dir / "edit.mp4", 60));
    ASSERT_TRUE(test::makeEditWithOwnStretch(dir / "edit.mp4", dir / "edit-ending.mp4", 52, 60));
    ASSERT_TRUE(test::makeEditWithOwnStretch(dir / "edit.mp4", dir / "edit-middle.mp4", 26, 34));
    ASSERT_TRUE(test::runFfmpeg({"-i", (dir / "edit.mp4").string(), "-vf", "scale=256:192", "-c:v", "libx264",
                                 "-pix_fmt", "yuv420p", (dir / "edit-small.mp4").string()}));
    ASSERT_TRUE(test::makeSlideshow(dir / "slides.mp4", 20, 3, std::nullopt));
    ASSERT_TRUE(test::makeSlideshow(dir / "slides-swapped.mp4", 20, 3, 10));
    prepareLibrary({libraryCopyOf("edit.mp4"), libraryCopyOf("slides.mp4")});
    expectUnique({"edit-ending.mp4", "edit-middle.mp4", "slides-swapped.mp4"});
    expectTheSameVideo("edit-small.mp4", "edit.mp4");
    expectLibraryUntouched();
}

// The other video of a library scene arrives (a still camera with a far walker at other times, an
// animation with its ball of another colour, navy or a lilac as bright as the yellow): the check
// calls each unique, so the agent advises trashing neither it nor the library's video. A smaller
// re-encode of the library's camera video is still its duplicate.
TEST_F(OneFileCheck, OtherVideosOfOneSceneAreUnique) {
    const auto dir = clips->path();
    ASSERT_TRUE(test::makeStillCameraWalk(dir / "camera.mp4", 0));
    ASSERT_TRUE(test::makeStillCameraWalk(dir / "camera-other-walk.mp4", 1));
    ASSERT_TRUE(test::makeBouncingBall(dir / "ball.mp4", test::kYellowBall));
    ASSERT_TRUE(test::makeBouncingBall(dir / "ball-navy.mp4", test::kNavyBall));
    ASSERT_TRUE(test::makeBouncingBall(dir / "ball-lilac.mp4", test::kLilacBall));
    ASSERT_TRUE(test::runFfmpeg({"-i", (dir / "camera.mp4").string(), "-vf", "scale=256:192", "-c:v", "libx264",
                                 "-pix_fmt", "yuv420p", (dir / "camera-small.mp4").string()}));
    prepareLibrary({libraryCopyOf("camera.mp4"), libraryCopyOf("ball.mp4")});
    expectUnique({"camera-other-walk.mp4", "ball-navy.mp4", "ball-lilac.mp4"});
    expectTheSameVideo("camera-small.mp4", "camera.mp4");
    expectLibraryUntouched();
}

TEST_F(OneFileCheck, PendingReasons) {
    prepareLibrary();
    const auto url = arrive("reencoded.mp4", "re.mp4");
    const auto waiting = check(url, false);
    const auto* pending = waiting.as<IncrementalScanResult::PendingFullVerification>();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->reason, "Full verification is waiting.");
    EXPECT_EQ(pending->candidateCount, 2); // both library clips are duration-compatible
    const auto hot = check(url, false, "Full verification is waiting for this computer to cool down.");
    const auto* cooling = hot.as<IncrementalScanResult::PendingFullVerification>();
    ASSERT_TRUE(cooling);
    EXPECT_EQ(cooling->reason, "Full verification is waiting for this computer to cool down.");

    // An unprepared library: the check asks for the probe and waits.
    library.raw().execute("UPDATE fingerprints SET fast_fingerprint_json=(SELECT fast_fingerprint_json FROM "
                          "fingerprints WHERE path LIKE '%/Incoming/%') WHERE path LIKE '%/Library/%';");
    const auto unprepared = check(url);
    const auto* preparing = unprepared.as<IncrementalScanResult::PendingFullVerification>();
    ASSERT_TRUE(preparing);
    EXPECT_EQ(preparing->reason, "Preparing the library index.");
    EXPECT_EQ(preparing->candidateCount, 2);
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM monitor_enrichments WHERE stages=0;"), "1");
    expectLibraryUntouched();
}

TEST_F(OneFileCheck, FailuresCarryTheirTexts) {
    prepareLibrary();
    const auto gone = arrive("unrelated.mp4", "gone.mp4");
    std::filesystem::remove(gone.fsPath());
    const auto garbage = library.writeFile("Incoming/garbage.mp4", 5000, 'g');
    const auto text = library.writeFile("Incoming/notes.txt", 10);
    const std::pair<FileURL, std::string> cases[] = {
        {gone, "The incoming file no longer exists."},
        {text, "The incoming file is not a supported video."},
        {garbage, "Could not read video metadata."},
    };
    for (const auto& [url, message] : cases) {
        const auto answer = check(url);
        const auto* failed = answer.as<IncrementalScanResult::Failed>();
        ASSERT_TRUE(failed) << url.path();
        EXPECT_EQ(failed->message, message);
        EXPECT_EQ(failed->url, url);
    }
}

TEST_F(OneFileCheck, PreparedCandidateOfUnknownDurationIsPassedOver) {
    prepareLibrary();
    // The original's stored duration is unknown although its probe fingerprint is ready.
    auto cached = *library.db().cachedAsset(libraryURLs()[1]);
    cached.metadata.duration = 0;
    library.db().save(cached, std::nullopt);
    const auto result = check(arrive("reencoded.mp4", "re.mp4"));
    EXPECT_TRUE(result.as<IncrementalScanResult::VerifiedUnique>());
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM monitor_enrichments;"), "0");
}

TEST_F(OneFileCheck, LibraryFileThatFailedPreparationDoesNotKeepArrivalsWaiting) {
    prepareLibrary();
    const auto original = libraryURLs()[1].path();
    library.raw().execute("UPDATE fingerprints SET quick_signature=NULL, quick_version=NULL, preparation_retry_at=" +
                          std::to_string(Date::now().secondsSince1970() + 300) + " WHERE path='" + original + "';");
    const auto result = check(arrive("original.mp4", "copy.mp4"));
    // The exact pass passes over the original; the visual chain still finds the copy.
    const auto* duplicate = result.as<IncrementalScanResult::VerifiedDuplicate>();
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->event.matchedAssets[0].url.path(), original);
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM monitor_enrichments;"), "0");
}

TEST_F(OneFileCheck, AStoredEventKeepsWhatReviewNeedsAndNoFrameData) {
    prepareLibrary();
    const struct {
        const char* clip;
        const char* as;
        MatchKind kind;
    } cases[] = {{"original.mp4", "copy.mp4", MatchKind::exact}, {"reencoded.mp4", "re.mp4", MatchKind::same}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.as);
        const auto result = pipeline->checkIncomingFile(arrive(c.clip, c.as), true, std::nullopt, true);
        const auto* duplicate = result.as<IncrementalScanResult::VerifiedDuplicate>();
        ASSERT_TRUE(duplicate);
        ASSERT_EQ(duplicate->event.decisions.size(), 1u);
        EXPECT_EQ(duplicate->event.decisions[0].kind, c.kind);

        const std::string stored = library.value("SELECT CAST(event_json AS TEXT) FROM incoming_duplicate_events "
                                                 "WHERE id='" + duplicate->event.id + "';");
        EXPECT_EQ(stored.find("grayBytes"), std::string::npos);
        EXPECT_EQ(stored.find("verificationFingerprint"), std::string::npos);
        EXPECT_EQ(Json::parse(stored).at("newAsset").at("fastFingerprint").at("frames"), Json::array());
        // Each asset's settling at either end carries a 16 × 16 grid; a frame's pictures alone take more.
        EXPECT_LT(stored.size(), 6144u);
        // What the agent hands on is what it stored.
        EXPECT_EQ(library.db().incomingDuplicateEvent(duplicate->event.id), duplicate->event);

        // Review keeps the files' metadata, identity, hashes and the decision's scores; the index
        // keeps the library file's frame data.
        const VideoAsset& matched = duplicate->event.matchedAssets.at(0);
        EXPECT_EQ(matched.url.lastPathComponent(), "original.mp4");
        EXPECT_GT(matched.metadata.duration, 5.0);
        EXPECT_EQ(matched.metadata.width, 320);
        EXPECT_EQ(matched.exactHash.size(), 64u);
        EXPECT_TRUE(matched.fileIdentitySnapshot.has_value());
        EXPECT_TRUE(duplicate->event.newAsset.fileIdentitySnapshot.has_value());
        EXPECT_TRUE(duplicate->event.recommendedKeepAssetID.has_value());
        // An exact copy, found before its own media was read, is decided on as the identical file.
        if (c.kind == MatchKind::exact) {
            EXPECT_EQ(Json::parse(stored).at("decisions").at(0).at("durationDelta"), 0.0);
        }
        if (c.kind == MatchKind::same) {
            EXPECT_GT(duplicate->event.decisions[0].visualScore, 0.5);
            EXPECT_GT(duplicate->event.decisions[0].temporalConsistency, 0.0);
        }
        const auto indexed = library.db().cachedAsset(matched.url);
        ASSERT_TRUE(indexed.has_value());
        EXPECT_TRUE(indexed->hasVerificationFingerprint());
    }
}

// Names of one file (hard links) are that file, not copies of it: a real copy arriving is matched
// with the library file once, though the library knows it under two names, and a new name of a
// library file is never offered as a duplicate.
TEST_F(OneFileCheck, NamesOfOneFileAreNoCopies) {
    const auto original = libraryURLs()[1];
    const FileURL favorite((library.folder() / "Library/Favorites/original.mp4").string());
    std::filesystem::create_directories(favorite.fsPath().parent_path());
    std::filesystem::create_hard_link(original.fsPath(), favorite.fsPath());
    prepareLibrary({favorite});

    const auto copy = check(arrive("original.mp4", "copy.mp4"));
    const auto* duplicate = copy.as<IncrementalScanResult::VerifiedDuplicate>();
    ASSERT_TRUE(duplicate);
    ASSERT_EQ(duplicate->event.matchedAssets.size(), 1u);
    EXPECT_EQ(duplicate->event.decisions.size(), 1u);
    EXPECT_EQ(duplicate->event.recommendedTrashAssetIDs, std::set<std::string>{duplicate->event.newAsset.id});

    const auto link = library.folder() / "Incoming/link.mp4";
    std::filesystem::create_hard_link(original.fsPath(), link);
    const auto linked = check(FileURL(link.string()));
    EXPECT_TRUE(linked.as<IncrementalScanResult::VerifiedUnique>());
}

// A 51-s video at a low bit rate ("full.mp4") and a copy a second shorter at a higher one
// ("cut.mp4"), made once for the tests that need them.
namespace {
bool makeFullAndCutCopies(const std::filesystem::path& dir) {
    if (std::filesystem::exists(dir / "cut.mp4")) return true;
    return test::makeMovingBoxClip(dir / "box.mp4", 51) &&
           test::runFfmpeg({"-i", (dir / "box.mp4").string(), "-c:v", "libx264", "-crf", "40", "-pix_fmt", "yuv420p",
                            (dir / "full.mp4").string()}) &&
           test::makeCopyCutShort(dir / "full.mp4", dir / "cut.mp4", 50);
}

// `from` in `dir` run through ffmpeg with `options` into `to` in `dir`. True on success.
bool reencodeIn(const std::filesystem::path& dir, const std::string& from, const std::string& to,
                std::vector<std::string> options) {
    options.insert(options.begin(), {"-i", (dir / from).string()});
    options.push_back((dir / to).string());
    return test::runFfmpeg(options);
}
} // namespace

// The copy cut short arrives, though newer and at the higher bit rate: the library's complete
// video is kept and the arrival advised for the Trash.
TEST_F(OneFileCheck, ACopyCutShortArrivingIsAdvisedForTheTrash) {
    ASSERT_TRUE(makeFullAndCutCopies(clips->path()));
    prepareLibrary({libraryCopyOf("full.mp4")});
    const auto event = eventOfOneCopyArriving("cut.mp4");
    ASSERT_TRUE(event);
    ASSERT_GE(event->newAsset.metadata.bitrate.value_or(0), 1.1 * event->matchedAssets[0].metadata.bitrate.value_or(0));
    EXPECT_EQ(event->recommendedKeepAssetID, event->matchedAssets[0].id);
    EXPECT_EQ(event->recommendedTrashAssetIDs, std::set<std::string>{event->newAsset.id});
}

// The complete video arrives while the library holds the copy cut short at a higher bit rate: the
// arrival is kept and the library's cut copy advised for the Trash.
TEST_F(OneFileCheck, TheCompleteVideoArrivingIsKeptOverTheLibrarysCopyCutShort) {
    ASSERT_TRUE(makeFullAndCutCopies(clips->path()));
    prepareLibrary({libraryCopyOf("cut.mp4")});
    const auto event = eventOfOneCopyArriving("full.mp4");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->recommendedKeepAssetID, event->newAsset.id);
    EXPECT_EQ(event->recommendedTrashAssetIDs, std::set<std::string>{event->matchedAssets[0].id});
}

// A re-encode of a library zoom at a higher quality with half a second frozen in place arrives:
// the check sees its pictures stand still where the library's move on, keeps the library's video
// and advises the arrival for the Trash.
TEST_F(OneFileCheck, ACopyWithAFrozenStretchArrivingIsAdvisedForTheTrash) {
    ASSERT_TRUE(test::makeClip(clips->path() / "zoom.mp4", "mandelbrot=size=320x240:rate=25",
                               {"-t", "14", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "30"}));
    ASSERT_TRUE(test::makeCopyWithFrozenStretch(clips->path() / "zoom.mp4", clips->path() / "zoom-frozen.mp4", 125, 137));
    prepareLibrary({libraryCopyOf("zoom.mp4")});
    const auto event = eventOfOneCopyArriving("zoom-frozen.mp4");
    ASSERT_TRUE(event);
    EXPECT_GT(event->newAsset.damagedSamples, 0);
    EXPECT_EQ(event->matchedAssets[0].damagedSamples, 0);
    EXPECT_EQ(event->recommendedKeepAssetID, event->matchedAssets[0].id);
    EXPECT_EQ(event->recommendedTrashAssetIDs, std::set<std::string>{event->newAsset.id});
}

// A better encoding of a library zoom arrives whose lower picture is garbled for a second without a
// decode error: nothing tells which of the two is sound, so the check advises neither for the Trash
// and leaves the choice to the user, as Smart Select does.
TEST_F(OneFileCheck, TwoCopiesUnlikeOverAStretchAreAdvisedForReviewNotTheTrash) {
    ASSERT_TRUE(test::makeClip(clips->path() / "long-zoom.mp4", "mandelbrot=size=320x240:rate=25",
                               {"-t", "30", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "30"}));
    ASSERT_TRUE(test::makeCopyWithGarbledStretch(clips->path() / "long-zoom.mp4",
                                                 clips->path() / "long-zoom-garbled.mp4", 530, 550));
    prepareLibrary({libraryCopyOf("long-zoom.mp4")});
    const auto event = eventOfOneCopyArriving("long-zoom-garbled.mp4");
    ASSERT_TRUE(event);
    // Neither is blamed: the two are disputed, for the user to look at.
    EXPECT_EQ(event->newAsset.damagedSamples, 0);
    EXPECT_EQ(event->matchedAssets[0].damagedSamples, 0);
    EXPECT_GT(event->newAsset.disputedSamples, 0);
    EXPECT_GT(event->matchedAssets[0].disputedSamples, 0);
    EXPECT_EQ(event->recommendedTrashAssetIDs, std::set<std::string>{});
    EXPECT_TRUE(IncomingDuplicatePolicy::effectiveRecommendedTrashAssets(*event).empty());
}

// A small re-encode of a library video with sound arrives (CRF 36) with a sound track a third of a
// second longer than its pictures: its container reads longer, but its pictures are no longer. The
// library's better copy is kept and the arrival advised for the Trash.
TEST_F(OneFileCheck, ASmallReencodeWithLongerSoundArrivingIsAdvisedForTheTrash) {
    const auto dir = clips->path();
    ASSERT_TRUE(test::makeClip(dir / "tree.mp4", "mandelbrot=size=320x240:rate=25",
                               {"-f", "lavfi", "-i", "sine=frequency=330:duration=20", "-t", "20", "-map", "0:v", "-map", "1:a",
                                "-c:v", "libx264", "-crf", "23", "-pix_fmt", "yuv420p", "-c:a", "aac"}));
    ASSERT_TRUE(test::runFfmpeg({"-i", (dir / "tree.mp4").string(), "-f", "lavfi", "-i", "sine=frequency=330:duration=20.33",
                                 "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-crf", "36", "-pix_fmt", "yuv420p",
                                 "-c:a", "aac", (dir / "tree-small.mp4").string()}));
    prepareLibrary({libraryCopyOf("tree.mp4")});
    const auto event = eventOfOneCopyArriving("tree-small.mp4");
    ASSERT_TRUE(event);
    EXPECT_GT(event->newAsset.metadata.duration, event->matchedAssets[0].metadata.duration + 0.2) << "reads longer";
    EXPECT_EQ(event->recommendedKeepAssetID, event->matchedAssets[0].id);
    EXPECT_EQ(event->recommendedTrashAssetIDs, std::set<std::string>{event->newAsset.id});
}

// Copies of library videos arrive that read longer than the library's copies while their pictures
// are no longer: a CRF-45 re-encode whose sound outlasts its pictures by a third of a second, the same
// pictures with a music track a second longer, and a re-encode with 0.2 s of black added at its end.
// The library's copy, the better encoding or the larger file, is kept and the arrival advised for
// the Trash. Each video has a length of its own, so that no arrival is a copy of another's original.
TEST_F(OneFileCheck, AnArrivalThatReadsLongerGivesNoReasonToTrashTheLibrarysCopy) {
    const auto dir = clips->path();
    const auto path = [&](const std::string& name) { return (dir / name).string(); };
    // A zoom four times slower than the source's own (its end scale reached at 1,600 s, not 400), so
    // that samples a second apart, as a copy read a second longer takes them, still look alike.
    const auto makeZoom = [&](const std::string& name, int seconds, const std::vector<std::string>& extra) {
        std::vector<std::string> arguments = {"-f", "lavfi", "-t", std::to_string(seconds), "-i",
                                              "mandelbrot=size=320x240:rate=25:end_pts=1600"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"-map", "0:v", "-c:v", "libx264", "-crf", "23", "-pix_fmt", "yuv420p", path(name)});
        return test::runFfmpeg(arguments);
    };
    const auto reencode = [&](const std::string& from, const std::string& to, const std::vector<std::string>& options) {
        return reencodeIn(dir, from, to, options);
    };
    struct Case {
        std::string name;
        std::string original;
        std::string arrival;
        std::function<bool()> make;
    };
    const std::vector<Case> cases = {
        {"a CRF-45 re-encode whose sound outlasts its pictures", "crf45-original.mp4", "crf45-arrival.mp4",
         [&] {
             return makeZoom("crf45-original.mp4", 20,
                             {"-f", "lavfi", "-i", "sine=frequency=330:duration=20", "-map", "1:a", "-c:a", "aac"}) &&
                    reencode("crf45-original.mp4", "crf45-arrival.mp4",
                             {"-f", "lavfi", "-i", "sine=frequency=330:duration=20.33", "-map", "0:v", "-map", "1:a", "-c:v",
                              "libx264", "-crf", "45", "-pix_fmt", "yuv420p", "-c:a", "aac"});
         }},
        {"the same pictures with a music track a second longer", "music-original.mp4", "music-arrival.mp4",
         [&] {
             return makeZoom("music-original.mp4", 60,
                             {"-f", "lavfi", "-i", "sine=frequency=330:duration=60", "-map", "1:a", "-c:a", "aac", "-b:a", "192k"}) &&
                    reencode("music-original.mp4", "music-arrival.mp4",
                             {"-f", "lavfi", "-i", "sine=frequency=440:duration=61", "-map", "0:v", "-map", "1:a", "-c:v", "copy",
                              "-c:a", "aac", "-b:a", "32k"});
         }},
        {"a smaller re-encode with black added at its end", "black-original.mp4", "black-arrival.mp4",
         [&] {
             return makeZoom("black-original.mp4", 30, {}) &&
                    reencode("black-original.mp4", "black-arrival.mp4",
                             {"-vf", "tpad=stop_duration=0.2:color=black", "-c:v", "libx264", "-crf", "32", "-pix_fmt", "yuv420p"});
         }},
    };
    prepareLibraryOfOriginals(cases);
    if (HasFatalFailure()) return;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = eventOfOneCopyArriving(c.arrival);
        ASSERT_TRUE(event);
        EXPECT_GT(event->newAsset.metadata.duration, event->matchedAssets[0].metadata.duration + 0.15) << "reads longer";
        EXPECT_EQ(event->matchedAssets[0].url.lastPathComponent(), c.original);
        EXPECT_EQ(event->recommendedKeepAssetID, event->matchedAssets[0].id);
        EXPECT_EQ(event->recommendedTrashAssetIDs, std::set<std::string>{event->newAsset.id});
    }
}

// The advice keeps the copy that holds all the other holds, as Smart Select does: a copy with a
// stretch cut from its middle arrives (the better encoding) beside the library's complete video, a
// muted export beside the library's clip with sound, a smaller re-encode played 2 % slower (so 0.8 s
// longer) beside the library's video, and a copy 0.3 s shorter that alone has sound, where no copy
// holds all and nothing is advised for the Trash. A track of digital silence is no sound: the better
// encoding without audio is kept over a re-encode carrying one, whichever of the two arrives.
TEST_F(OneFileCheck, TheAdviceKeepsTheCopyThatHoldsAllTheOtherHolds) {
    const auto dir = clips->path();
    const auto h264 = [](const std::string& crf) {
        return std::vector<std::string>{"-c:v", "libx264", "-crf", crf, "-pix_fmt", "yuv420p"};
    };
    const auto reencode = [&](const std::string& from, const std::string& to, const std::vector<std::string>& options) {
        return reencodeIn(dir, from, to, options);
    };
    // A 12-s zoom named `name` into a region of the set (`where`: "start_x=...:start_y=...") that no other
    // case's zoom shows (party.mp4's is as long).
    const auto makeZoom = [&](const std::string& name, const std::string& where) {
        return test::makeClip(dir / name, "mandelbrot=size=320x240:rate=25:" + where,
                              {"-t", "12", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    };
    struct Case {
        std::string name;
        std::string original;
        std::string arrival;
        std::function<bool()> make;
        bool keepArrival;
        bool trashAny;
    };
    const std::vector<Case> cases = {
        {"0.5 s cut from the middle of a slow 60-s pan at 30 fps", "lib-a-pan30.mp4", "new-b-pan30-midcut05.mp4",
         [&] {
             return test::makeSlowPan(dir / "pan.mp4", 60, 30, 23) && reencode("pan.mp4", "lib-a-pan30.mp4", h264("34")) &&
                    test::makeCopyWithMiddleCut(dir / "pan.mp4", dir / "new-b-pan30-midcut05.mp4", 60, 0.5, 20);
         },
         false, true},
        {"0.2 s cut from the middle of a 20-s zoom", "zoom20.mp4", "zoom20-midcut.mp4",
         [&] {
             return test::makeClip(dir / "zoom20-source.mp4", "mandelbrot=size=320x240:rate=25", {"-t", "20", "-c:v", "libx264",
                                                                                                  "-pix_fmt", "yuv420p"}) &&
                    reencode("zoom20-source.mp4", "zoom20.mp4", h264("36")) &&
                    test::makeCopyWithMiddleCut(dir / "zoom20-source.mp4", dir / "zoom20-midcut.mp4", 20, 0.2, 20);
         },
         false, true},
        {"a muted copy of a clip with sound", "party.mp4", "party-muted.mp4",
         [&] {
             return test::makeClipWithSound(dir / "party.mp4", "mandelbrot=size=320x240:rate=25", 12) &&
                    test::makeMutedCopy(dir / "party.mp4", dir / "party-muted.mp4");
         },
         false, true},
        {"a smaller re-encode played 2 % slower", "slower-original.mp4", "slower-arrival.mp4",
         [&] {
             // A zoom at the source's own pace, which moves between samples from its start on.
             return test::makeClip(dir / "slower-original.mp4", "mandelbrot=size=320x240:rate=25",
                                   {"-t", "40", "-c:v", "libx264", "-crf", "23", "-pix_fmt", "yuv420p"}) &&
                    reencode("slower-original.mp4", "slower-arrival.mp4",
                             {"-vf", "setpts=PTS*1.02", "-r", "25", "-c:v", "libx264", "-crf", "32", "-pix_fmt", "yuv420p"});
         },
         true, true},
        {"a copy 0.3 s shorter that alone has sound", "talk-silent.mp4", "talk-sound.mp4",
         [&] {
             // A zoom four times slower than the source's own, so that the trimmed copy's samples
             // still look alike.
             return test::makeClip(dir / "talk-silent.mp4", "mandelbrot=size=320x240:rate=25:end_pts=1600",
                                   {"-t", "24", "-c:v", "libx264", "-crf", "30", "-pix_fmt", "yuv420p"}) &&
                    reencode("talk-silent.mp4", "talk-sound.mp4",
                             {"-f", "lavfi", "-i", "sine=frequency=330:duration=23.7", "-map", "0:v", "-map", "1:a", "-t", "23.7",
                              "-c:v", "libx264", "-crf", "30", "-pix_fmt", "yuv420p", "-c:a", "aac"});
         },
         false, false},
        {"a smaller re-encode with a track of digital silence beside the original without audio", "lib-orig-nosound.mp4",
         "new-copy-silenttrack.mp4",
         [&] {
             return makeZoom("walk-source.mp4", "start_x=-1.25066:start_y=0.02012") &&
                    reencode("walk-source.mp4", "lib-orig-nosound.mp4", h264("20")) &&
                    test::makeReencodeWithTrack(dir / "walk-source.mp4", dir / "new-copy-silenttrack.mp4", 32, 12, "anullsrc");
         },
         false, true},
        {"the original without audio beside the library's smaller re-encode with a track of digital silence",
         "lib-copy-silenttrack.mp4", "new-orig-nosound.mp4",
         [&] {
             return makeZoom("hike-source.mp4", "start_x=-0.1011:start_y=0.9563") &&
                    reencode("hike-source.mp4", "new-orig-nosound.mp4", h264("20")) &&
                    test::makeReencodeWithTrack(dir / "hike-source.mp4", dir / "lib-copy-silenttrack.mp4", 32, 12, "anullsrc");
         },
         true, true},
    };
    prepareLibraryOfOriginals(cases);
    if (HasFatalFailure()) return;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = eventOfOneCopyArriving(c.arrival);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->matchedAssets[0].url.lastPathComponent(), c.original);
        const std::string& kept = c.keepArrival ? event->newAsset.id : event->matchedAssets[0].id;
        const std::string& other = c.keepArrival ? event->matchedAssets[0].id : event->newAsset.id;
        if (c.trashAny) {
            EXPECT_EQ(event->recommendedKeepAssetID, kept);
        }
        EXPECT_EQ(event->recommendedTrashAssetIDs, c.trashAny ? std::set<std::string>{other} : std::set<std::string>{});
    }
}

// Arrivals whose pictures end before the library's copy's do, or whose last picture is merely held
// on screen: a source remuxed to Matroska and cut at 97 % and at 99.5 % of its bytes (a stopped
// download, its header still stating the whole length) beside the library's smaller complete copy,
// and a CRF-45 re-encode whose last picture is held for a third of a second beside the library's
// original. The library's copy is kept and the arrival advised for the Trash.
namespace {
// A minute's slow zoom (its end scale reached at 1,600 s) in `dir`: its CRF-30 copy "talk.mp4", and
// the source remuxed to Matroska as each of `cuts` (name and share of its bytes kept), cut as a
// stopped download leaves it. True on success.
bool makeTalkAndCutRemuxes(const std::filesystem::path& dir, const std::vector<std::pair<std::string, double>>& cuts) {
    const auto path = [&](const std::string& name) { return (dir / name).string(); };
    bool made = test::makeClip(dir / "talk-source.mp4", "mandelbrot=size=320x240:rate=25:end_pts=1600",
                               {"-t", "60", "-c:v", "libx264", "-pix_fmt", "yuv420p"}) &&
                test::runFfmpeg({"-i", path("talk-source.mp4"), "-c:v", "libx264", "-crf", "30", "-pix_fmt", "yuv420p",
                                 path("talk.mp4")});
    for (const auto& [name, share] : cuts) {
        made = made && test::runFfmpeg({"-i", path("talk-source.mp4"), "-c", "copy", path(name)});
        if (made) {
            std::filesystem::resize_file(dir / name, static_cast<std::uintmax_t>(
                                                         static_cast<double>(std::filesystem::file_size(dir / name)) * share));
        }
    }
    return made;
}
} // namespace

TEST_F(OneFileCheck, AnArrivalCutOffOrHoldingItsLastPictureIsAdvisedForTheTrash) {
    const auto dir = clips->path();
    const auto path = [&](const std::string& name) { return (dir / name).string(); };
    bool made = makeTalkAndCutRemuxes(dir, {{"talk-97.mkv", 0.97}, {"talk-99.5.mkv", 0.995}});
    made = made && test::makeClip(dir / "tree.mp4", "mandelbrot=size=320x240:rate=25",
                                  {"-t", "20", "-c:v", "libx264", "-crf", "23", "-pix_fmt", "yuv420p"}) &&
           test::runFfmpeg({"-i", path("tree.mp4"), "-vf", "tpad=stop_mode=clone:stop_duration=0.33", "-c:v", "libx264",
                            "-crf", "45", "-pix_fmt", "yuv420p", path("tree-held.mp4")});
    ASSERT_TRUE(made);
    prepareLibrary({libraryCopyOf("talk.mp4"), libraryCopyOf("tree.mp4")});
    for (const auto& [arrival, original] : {std::pair{"talk-97.mkv", "talk.mp4"}, std::pair{"talk-99.5.mkv", "talk.mp4"},
                                            std::pair{"tree-held.mp4", "tree.mp4"}}) {
        SCOPED_TRACE(arrival);
        const auto event = eventOfOneCopyArriving(arrival);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->matchedAssets[0].url.lastPathComponent(), original);
        EXPECT_EQ(event->recommendedKeepAssetID, event->matchedAssets[0].id);
        EXPECT_EQ(event->recommendedTrashAssetIDs, std::set<std::string>{event->newAsset.id});
        // The next cut copy of the talk is checked against the library alone.
        std::filesystem::remove(library.folder() / "Incoming" / arrival);
    }
}

// The library holds a Matroska download stopped at 97 % of its bytes, prepared before lengths were
// read from the decoded pictures: its rows carry the whole length its header states. The complete
// video arrives: the check brings the library copy's lengths up to date, keeps the arrival and
// advises the cut copy for the Trash.
TEST_F(OneFileCheck, ALibraryCopyCutShortWithLengthsFromItsIndexIsFoundShortAtTheCheck) {
    ASSERT_TRUE(makeTalkAndCutRemuxes(clips->path(), {{"talk-cut.mkv", 0.97}}));
    const FileURL cut = libraryCopyOf("talk-cut.mkv");
    prepareLibrary({cut});
    auto stored = library.store()->cachedAsset(cut);
    ASSERT_TRUE(stored && stored->hasFastFingerprint() && stored->hasVerificationFingerprint());
    for (VisualFingerprint* f : {&stored->fastFingerprint, &*stored->verificationFingerprint}) {
        f->pictureLength = stored->metadata.duration;
        f->contentLength = stored->metadata.duration;
        f->lengthsDecoded = false;
        f->lengthsLookedFor = false;
    }
    library.store()->save(*stored, std::nullopt);

    const auto event = eventOfOneCopyArriving("talk.mp4");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->recommendedKeepAssetID, event->newAsset.id);
    EXPECT_EQ(event->recommendedTrashAssetIDs, std::set<std::string>{event->matchedAssets[0].id});
    const auto updated = library.store()->cachedAsset(cut);
    ASSERT_TRUE(updated && updated->verificationFingerprint);
    EXPECT_TRUE(updated->fastFingerprint.lengthsDecoded);
    EXPECT_TRUE(updated->verificationFingerprint->lengthsDecoded);
    EXPECT_LT(updated->measuredPictureLength().value_or(0), updated->metadata.duration - 1);
}

// A smaller re-encode of a library walk past a still camera arrives while the library also holds
// another walk past the same camera, the better encoding: the other walk is neither kept over the
// video's copies nor advised for the Trash, and one copy of the video stays.
TEST_F(OneFileCheck, ALookAlikeInTheLibraryIsNeitherKeptNorAdvisedForTheTrash) {
    const auto dir = clips->path();
    ASSERT_TRUE(test::makeStillCameraWalk(dir / "walk.mp4", 0));
    ASSERT_TRUE(test::makeStillCameraWalk(dir / "other-walk.mp4", 1));
    ASSERT_TRUE(test::runFfmpeg({"-i", (dir / "walk.mp4").string(), "-vf", "scale=trunc(iw/4)*2:-2", "-c:v", "libx264",
                                 "-crf", "30", "-pix_fmt", "yuv420p", (dir / "walk-small.mp4").string()}));
    prepareLibrary({libraryCopyOf("walk.mp4"), libraryCopyOf("other-walk.mp4")});
    const auto result = check(arrive("walk-small.mp4", "walk-small.mp4"));
    const auto* duplicate = result.as<IncrementalScanResult::VerifiedDuplicate>();
    ASSERT_TRUE(duplicate);
    const IncomingDuplicateEvent& event = duplicate->event;
    std::map<std::string, std::string> names{{event.newAsset.id, event.newAsset.url.lastPathComponent()}};
    for (const VideoAsset& asset : event.matchedAssets) names[asset.id] = asset.url.lastPathComponent();
    ASSERT_TRUE(event.recommendedKeepAssetID);
    EXPECT_NE(names[*event.recommendedKeepAssetID], "other-walk.mp4");
    std::set<std::string> trashed;
    for (const std::string& id : event.recommendedTrashAssetIDs) trashed.insert(names[id]);
    EXPECT_FALSE(trashed.contains("other-walk.mp4"));
    EXPECT_EQ(trashed.size(), 1u);
    EXPECT_FALSE(trashed.contains(names[*event.recommendedKeepAssetID]));
}

// A warm copy of a small game of life that passes the first screen on five frames but not on
// twenty-four arrives while the library also holds, listed before the original, a re-encode of that
// copy, which passes the first screen first. The original is still found, as when the copy arrives
// with the re-encode gone: whatever the check compared before, a candidate meets the same screen.
TEST_F(OneFileCheck, AnEarlierPassingCandidateDoesNotHideTheOriginalOfACopy) {
    const auto dir = clips->path();
    const std::vector<std::string> h264{"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    std::vector<std::string> encode{"-t", "6"};
    encode.insert(encode.end(), h264.begin(), h264.end());
    ASSERT_TRUE(test::makeClip(dir / "life.mp4", "life=s=192x144:rate=25:seed=53:mold=10:life_color=#a98040", encode));
    std::vector<std::string> warm{"-i", (dir / "life.mp4").string(), "-vf", "colortemperature=temperature=4000"};
    warm.insert(warm.end(), h264.begin(), h264.end());
    warm.push_back((dir / "warm-life.mp4").string());
    ASSERT_TRUE(test::runFfmpeg(warm));
    std::vector<std::string> reencoded{"-i", (dir / "warm-life.mp4").string(), "-crf", "30"};
    reencoded.insert(reencoded.end(), h264.begin(), h264.end());
    reencoded.push_back((dir / "a-warm-life.mp4").string());
    ASSERT_TRUE(test::runFfmpeg(reencoded));
    const FileURL earlier = libraryCopyOf("a-warm-life.mp4");
    prepareLibrary({earlier, libraryCopyOf("life.mp4")});

    const auto matchedNames = [&] {
        const auto result = check(arrive("warm-life.mp4", "warm-life.mp4"));
        std::set<std::string> names;
        if (const auto* duplicate = result.as<IncrementalScanResult::VerifiedDuplicate>()) {
            for (const VideoAsset& asset : duplicate->event.matchedAssets) names.insert(asset.url.lastPathComponent());
        }
        return names;
    };
    EXPECT_EQ(matchedNames(), (std::set<std::string>{"a-warm-life.mp4", "life.mp4"}));
    std::filesystem::remove(earlier.fsPath());
    EXPECT_EQ(matchedNames(), std::set<std::string>{"life.mp4"});
}

// Small clips of many kinds in the library, prepared as the agent's own sweep leaves them (probe
// fingerprints only), then their 4000-K copies dropped at once into a watched folder and checked one
// after the other as the agent drains its queue: an arrival left waiting for a library file's
// preparation is checked again once the files asked for are prepared. Each copy is found the same
// video as its original, however often it was checked and whichever arrivals came before it.
TEST_F(OneFileCheck, WarmCopiesDroppedTogetherAreEachFoundWithTheirOriginal) {
    const auto dir = clips->path();
    const std::vector<std::string> sources{
        "life=s=192x144:rate=25:seed=53:mold=10:life_color=#a98040",
        "life=s=192x144:rate=25:seed=7:mold=20:life_color=#40a980",
        "life=s=192x144:rate=25:seed=21:life_color=#8040a9:death_color=#202020",
        "cellauto=rule=30:s=192x144:rate=25:seed=5",
        "cellauto=rule=90:s=192x144:rate=25:seed=5",
        "cellauto=rule=110:s=192x144:rate=25:seed=5",
        "cellauto=rule=18:s=192x144:rate=25:seed=5",
        "mandelbrot=size=192x144:rate=25",
        "testsrc2=size=192x144:rate=25",
        "sierpinski=s=192x144:rate=25:seed=5",
        "life=s=192x144:rate=25:seed=99:ratio=0.3:life_color=#c0c0ff",
    };
    const std::vector<std::string> h264{"-t", "6", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    std::vector<FileURL> originals;
    std::vector<std::string> copies;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string name = "kind-" + std::to_string(i);
        ASSERT_TRUE(test::makeClip(dir / (name + ".mp4"), sources[i], h264)) << sources[i];
        ASSERT_TRUE(test::makeToneChangedCopy(dir / (name + ".mp4"), dir / (name + "-4000K.mp4"), test::ToneChange::warm));
        originals.push_back(libraryCopyOf(name + ".mp4"));
        copies.push_back(name + "-4000K.mp4");
    }
    prepareLibrary(originals, 0);
    library.addRoot("Incoming");

    std::deque<FileURL> queue;
    for (const auto& copy : copies) queue.push_back(arrive(copy, copy));
    std::map<std::string, std::set<std::string>> matched; // by arrival
    std::size_t attempts = 0;
    while (!queue.empty() && attempts++ < 10 * copies.size()) {
        const FileURL arrival = queue.front();
        queue.pop_front();
        const auto result = check(arrival);
        ASSERT_FALSE(result.as<IncrementalScanResult::Failed>())
            << arrival.lastPathComponent() << ": " << result.as<IncrementalScanResult::Failed>()->message;
        if (result.as<IncrementalScanResult::PendingFullVerification>()) {
            // As the agent does between passes: every file asked for is prepared, then the arrival
            // is checked again.
            while (const auto requested = library.db().nextIndexPreparation(true)) {
                auto asset = library.db().cachedAsset(*requested);
                ASSERT_TRUE(asset) << requested->path();
                scanner->quickExactSignature(*asset);
                if (!library.db().cachedIdentitySnapshot(*requested)) {
                    library.db().saveIdentitySnapshot(VideoAsset::FileIdentitySnapshot::capture(*requested), *requested);
                }
                IndexPreparation::prepareVisualFingerprintsForIndex(*scanner, *asset,
                                                                    library.db().indexEnrichmentStages(*requested));
                library.db().completeIndexEnrichment(*requested);
            }
            queue.push_back(arrival);
            continue;
        }
        auto& names = matched[arrival.lastPathComponent()];
        if (const auto* duplicate = result.as<IncrementalScanResult::VerifiedDuplicate>()) {
            for (const VideoAsset& asset : duplicate->event.matchedAssets) names.insert(asset.url.lastPathComponent());
        }
    }
    EXPECT_TRUE(queue.empty());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_TRUE(matched[copies[i]].contains("kind-" + std::to_string(i) + ".mp4"))
            << copies[i] << " arriving with the others; " << sources[i];
    }
}

// An arrival that waited for a library file's preparation is checked again, its fast fingerprint
// kept from the first check: copies whose tone was changed all over, found the same video as their
// library original on the first check, are found so on every check after it.
TEST_F(OneFileCheck, ACopyWithAnotherToneCheckedAgainIsFoundAgain) {
    const auto dir = clips->path();
    const std::vector<std::string> h264{"-t", "6", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    ASSERT_TRUE(test::makeClip(dir / "life.mp4", "life=s=192x144:rate=25:seed=53:mold=10:life_color=#a98040", h264));
    ASSERT_TRUE(test::makeSoftScene(dir / "scene.mp4", 8));
    const std::vector<std::pair<std::string, std::string>> cases{{"warm-life.mp4", "life.mp4"},
                                                                 {"warm-scene.mp4", "scene.mp4"}};
    for (const auto& [copy, original] : cases) {
        ASSERT_TRUE(test::makeToneChangedCopy(dir / original, dir / copy, test::ToneChange::warm));
    }
    prepareLibrary({libraryCopyOf("life.mp4"), libraryCopyOf("scene.mp4")});
    for (const auto& [copy, original] : cases) {
        const FileURL arrival = arrive(copy, copy);
        for (const char* attempt : {"first check", "second check"}) {
            const auto result = check(arrival);
            std::set<std::string> matched;
            if (const auto* duplicate = result.as<IncrementalScanResult::VerifiedDuplicate>()) {
                for (const VideoAsset& asset : duplicate->event.matchedAssets) matched.insert(asset.url.lastPathComponent());
            }
            EXPECT_EQ(matched, std::set<std::string>{original}) << copy << ", " << attempt;
        }
    }
}
