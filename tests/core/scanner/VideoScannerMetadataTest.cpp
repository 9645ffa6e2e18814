#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>

#include "core/incoming/IncomingFileIdentity.hpp"
#include "core/performance/ScanPerformanceMonitor.hpp"
#include "support/FakeVideoContentExtractor.hpp"
#include "core/process/ProcessRunnerError.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"
#include "core/store/DiskFullError.hpp"
#include "core/store/FingerprintStore.hpp"
#include "support/FullDiskVfs.hpp"
#include "support/StoreTestSupport.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/concurrency/PauseGate.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/log/Log.hpp"
#include "platform/media/MediaError.hpp"
#include "support/CapturedLog.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

using namespace veradon;
using veradon::test::FakeVideoContentExtractor;
using veradon::test::TempDir;
using veradon::test::valueOf;

namespace {

// A machine whose metadata worker count is `workers` (for 2 or more items).
ScanWorkloadPolicy::MachineState machineWith(std::int64_t workers) {
    return ScanWorkloadPolicy::MachineState{workers + 2, ThermalState::nominal, false};
}

// Everything the reporting functions saw, in order.
struct Reports {
    std::vector<ScanProgress> progress;
    std::vector<std::string> events; // "checked <name>", "skipped <name>", "progress <analyzed>"
    int pauses = 0;
    std::map<std::string, std::string> quickSignatures; // file name -> signature known from the cache

    VideoScanner::MetadataCallbacks callbacks() {
        return {
            [this](const ScanProgress& p) {
                progress.push_back(p);
                events.push_back("progress " + std::to_string(p.analyzedVideos));
            },
            [this](const VideoAsset& a, const ScanProgress&) { events.push_back("checked " + a.url.lastPathComponent()); },
            [this](const FileURL& url, const LibraryFileState&, const ScanProgress&) {
                events.push_back("skipped " + url.lastPathComponent());
            },
            [this] { ++pauses; },
            [this](const VideoAsset& a, const std::string& signature) {
                quickSignatures[a.url.lastPathComponent()] = signature;
            },
            {},
        };
    }
    std::vector<std::string> only(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (e.starts_with(prefix)) out.push_back(e.substr(prefix.size()));
        }
        return out;
    }
};

class MetadataLoading : public ::testing::Test {
protected:
    veradon::test::CapturedLog log;
    TempDir dir;
    std::shared_ptr<FingerprintStore> store =
        std::make_shared<FingerprintStore>(FingerprintStore::databasePath(dir / "db"));
    std::shared_ptr<FakeVideoContentExtractor> fake = std::make_shared<FakeVideoContentExtractor>("fake");
    std::int64_t workers = 2;
    VideoScanner scanner{store, fake, [this] { return machineWith(workers); }};

    void SetUp() override {
        ScanPerformanceMonitor::shared().reset();
        // Names decide the fake's answer: "*.bad.mp4" is garbage, "*.audio.mp4" has no picture.
        fake->onMetadata = [](const FileURL& url) {
            const std::string name = url.lastPathComponent();
            if (name.find(".bad.") != std::string::npos) {
                throw MediaError(MediaError::Kind::notAVideo, "garbage data", {});
            }
            if (name.find(".audio.") != std::string::npos) throw VisualFingerprintError::noVideoTrack(url);
            VideoMetadata m;
            m.duration = 10;
            m.width = 640;
            m.height = 360;
            m.codec = "h264";
            m.soundTracks = 0;
            m.subtitleTracks = 0;
            m.fileSize = 4;
            return m;
        };
    }
    void TearDown() override {
        SharedAppContainer::userDefaults().remove(CleanupScanExclusions::kCollectionPathsKey);
    }

    FileURL file(const std::string& name) { return FileURL(dir.write("videos/" + name, "data").string()); }
    std::vector<FileURL> files(int count, const std::string& stem = "clip") {
        std::vector<FileURL> urls;
        for (int i = 0; i < count; ++i) urls.push_back(file(stem + std::to_string(100 + i) + ".mp4"));
        return urls;
    }
    int metadataCalls() const {
        int n = 0;
        for (const auto& call : fake->calls()) n += call.operation == "metadata";
        return n;
    }
    std::string row(const FileURL& url, const std::string& columns) {
        SQLiteDatabase raw(store->databaseURL());
        return valueOf(raw, "SELECT " + columns + " FROM fingerprints WHERE path = '" + url.path() + "';");
    }
    static std::vector<std::string> names(const std::vector<VideoAsset>& assets) {
        std::vector<std::string> out;
        for (const auto& a : assets) out.push_back(a.url.lastPathComponent());
        return out;
    }
};

} // namespace

TEST_F(MetadataLoading, ReadsNewFilesAndReportsEveryFileTwicePlusOnce) {
    const auto urls = files(3);
    Reports reports;
    const auto assets = scanner.loadMetadata(urls, true, reports.callbacks());

    ASSERT_EQ(names(assets), (std::vector<std::string>{"clip100.mp4", "clip101.mp4", "clip102.mp4"}));
    const VideoAsset& a = assets[0];
    EXPECT_EQ(a.id, VisualFingerprintExtractor::assetID(a.url, a.metadata));
    EXPECT_EQ(a.metadata.width, 640);
    EXPECT_EQ(a.fastFingerprint, VisualFingerprint::empty(10));
    EXPECT_EQ(a.libraryStatus, LibraryFileStatus::metadataOK);
    EXPECT_EQ(a.fingerprintVersion, 6);
    EXPECT_TRUE(a.fileIdentitySnapshot.has_value()); // enriched before it is returned
    EXPECT_FALSE(a.bundleContext.has_value());

    ASSERT_EQ(reports.progress.size(), 7u); // 2N + 1
    EXPECT_EQ(reports.progress.front().discoveredVideos, 3);
    EXPECT_EQ(reports.progress.front().currentFile, "clip100.mp4");
    EXPECT_EQ(reports.progress.back().analyzedVideos, 3);
    EXPECT_EQ(reports.progress.back().currentFile, "");
    EXPECT_EQ(reports.only("checked "), names(assets));
    EXPECT_EQ(metadataCalls(), 3);
    // The new assets are in the cache now, with their metadata.
    EXPECT_EQ(row(urls[1], "status || '|' || id"), "metadataOK|" + assets[1].id);

    const auto counters = ScanPerformanceMonitor::shared().currentSnapshot();
    EXPECT_EQ(counters.metadataWorkerCount, 2);
    EXPECT_EQ(counters.metadataExtracted, 3);
}

TEST_F(MetadataLoading, AnEmptyListReportsOnceAndRecordsNoWorkers) {
    ScanPerformanceMonitor::shared().setMetadataWorkerCount(5);
    Reports reports;
    EXPECT_TRUE(scanner.loadMetadata({}, true, reports.callbacks()).empty());
    ASSERT_EQ(reports.progress.size(), 1u);
    EXPECT_EQ(reports.progress[0], ScanProgress{});
    EXPECT_EQ(ScanPerformanceMonitor::shared().currentSnapshot().metadataWorkerCount, 0);
}

TEST_F(MetadataLoading, UnreadableFilesBecomeFailureRowsAndTheScanGoesOn) {
    const std::vector<FileURL> urls{file("a.mp4"), file("garbage.bad.mp4"), file("song.audio.mp4"), file("z.mp4")};
    Reports reports;
    const auto assets = scanner.loadMetadata(urls, true, reports.callbacks());

    EXPECT_EQ(names(assets), (std::vector<std::string>{"a.mp4", "z.mp4"}));
    EXPECT_EQ(reports.progress.back().analyzedVideos, 4);
    EXPECT_TRUE(reports.only("skipped ").empty()); // a failure is neither checked nor skipped
    EXPECT_EQ(row(urls[1], "status || '|' || error_message || '|' || id"),
              "corrupt|garbage data|failed:" + urls[1].path());
    EXPECT_EQ(row(urls[2], "status || '|' || error_message"), "noVideo|No video track found in song.audio.mp4.");
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "VideoScanner: Skipping video " + urls[1].path() + ": garbage data"),
              lines.end())
        << testing::PrintToString(lines);
    EXPECT_EQ(ScanPerformanceMonitor::shared().currentSnapshot().metadataFailures, 2);
}

// Only what the file itself says is recorded: decode and format failures as corrupt, a missing
// picture as noVideo. Passing failures record nothing, so the next scan reads the file again; of
// those, a read that ran out of time is named to the caller, to tell the user the file was not checked.
TEST_F(MetadataLoading, OnlyFailuresOfTheFileItselfAreRecorded) {
    using Kind = MediaError::Kind;
    struct Case {
        const char* name;
        std::function<void(const FileURL&)> raise;
        std::optional<std::string> status; // none: no failure row
        bool outOfTime = false;
    };
    const auto media = [](Kind kind) { return [kind](const FileURL&) { throw MediaError(kind, "media", {}); }; };
    const std::vector<Case> cases{
        {"not-a-video", media(Kind::notAVideo), "corrupt"},
        {"open-failed", media(Kind::openFailed), "corrupt"},
        {"decode-failed", media(Kind::decodeFailed), "corrupt"},
        {"no-decoder", media(Kind::noDecoder), "corrupt"},
        {"no-stream", media(Kind::noVideoStream), "noVideo"},
        {"no-track", [](const FileURL& url) { throw VisualFingerprintError::noVideoTrack(url); }, "noVideo"},
        {"probe-refused", [](const FileURL& url) { throw ProcessRunnerError::failed(url, {}, 1, "invalid data"); }, "corrupt"},
        {"probe-garbage", [](const FileURL&) { throw json::JsonError("not json"); }, "corrupt"},
        {"timed-out", media(Kind::timedOut), std::nullopt, true},
        {"unavailable", media(Kind::unavailable), std::nullopt},
        {"cancelled", media(Kind::cancelled), std::nullopt},
        {"probe-killed", [](const FileURL& url) { throw ProcessRunnerError::timedOut(url, {}, 30); }, std::nullopt, true},
        {"permission", [](const FileURL&) { throw std::system_error(EACCES, std::generic_category(), "open"); }, std::nullopt},
        {"file-handles", [](const FileURL&) { throw std::system_error(EMFILE, std::generic_category(), "open"); }, std::nullopt},
        {"spawn", [](const FileURL&) { throw std::system_error(ENOENT, std::generic_category(), "posix_spawn"); }, std::nullopt},
        {"memory", [](const FileURL&) { throw std::bad_alloc(); }, std::nullopt},
    };
    std::map<std::string, std::function<void(const FileURL&)>> raiseFor;
    std::vector<FileURL> urls;
    for (const auto& c : cases) {
        urls.push_back(file(std::string(c.name) + ".mp4"));
        raiseFor[urls.back().lastPathComponent()] = c.raise;
    }
    fake->onMetadata = [&](const FileURL& url) -> VideoMetadata {
        raiseFor.at(url.lastPathComponent())(url);
        return {};
    };
    std::set<std::string> outOfTime;
    VideoScanner::MetadataCallbacks callbacks;
    callbacks.metadataOutOfTime = [&](const FileURL& url, const std::string&) { outOfTime.insert(url.lastPathComponent()); };
    EXPECT_TRUE(scanner.loadMetadata(urls, true, callbacks).empty());
    std::set<std::string> expectedOutOfTime;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(row(urls[i], "status"), cases[i].status.value_or("<no row>")) << cases[i].name;
        if (cases[i].outOfTime) expectedOutOfTime.insert(urls[i].lastPathComponent());
    }
    EXPECT_EQ(outOfTime, expectedOutOfTime);
}

TEST_F(MetadataLoading, FollowsTheCacheDecisionTable) {
    enum class Row { none, asset, ignoredFlag, corrupt, noVideo, ignoredStatus, tooDark, changedSinceSaved };
    enum class Outcome { read, hit, skip };
    struct Case {
        const char* name;
        Row row;
        Outcome cacheOn;
        Outcome cacheOff;
    };
    const std::vector<Case> cases{
        {"no row", Row::none, Outcome::read, Outcome::read},
        {"cached asset", Row::asset, Outcome::hit, Outcome::read},
        {"ignored flag", Row::ignoredFlag, Outcome::skip, Outcome::skip},
        {"corrupt", Row::corrupt, Outcome::skip, Outcome::read},
        {"no video", Row::noVideo, Outcome::skip, Outcome::read},
        {"ignored status", Row::ignoredStatus, Outcome::skip, Outcome::read},
        {"too dark asset", Row::tooDark, Outcome::hit, Outcome::read},
        {"changed file", Row::changedSinceSaved, Outcome::read, Outcome::read},
    };
    for (const bool useCache : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " cache=" << useCache);
            const FileURL url = file(std::string(c.name) + (useCache ? "-on" : "-off") + ".mp4");
            VideoAsset saved = veradon::test::assetFor(url.fsPath(), "saved-id");
            switch (c.row) {
            case Row::none: break;
            case Row::asset:
            case Row::changedSinceSaved: store->save(saved, std::nullopt); break;
            case Row::ignoredFlag: saved.isIgnored = true; store->save(saved, std::nullopt); break;
            case Row::corrupt: store->recordFailure(url, LibraryFileStatus::corrupt, "bad"); break;
            case Row::noVideo: store->recordFailure(url, LibraryFileStatus::noVideo, "none"); break;
            case Row::ignoredStatus: saved.libraryStatus = LibraryFileStatus::ignored; store->save(saved, std::nullopt); break;
            case Row::tooDark: saved.libraryStatus = LibraryFileStatus::tooDark; store->save(saved, std::nullopt); break;
            }
            if (c.row == Row::changedSinceSaved) dir.write("videos/" + url.lastPathComponent(), "longer data");

            fake->clearCalls();
            Reports reports;
            const auto assets = scanner.loadMetadata({url}, useCache, reports.callbacks());
            const Outcome expected = useCache ? c.cacheOn : c.cacheOff;
            EXPECT_EQ(metadataCalls(), expected == Outcome::read ? 1 : 0);
            EXPECT_EQ(reports.only("skipped ").size(), expected == Outcome::skip ? 1u : 0u);
            EXPECT_EQ(assets.size(), expected == Outcome::skip ? 0u : 1u);
            EXPECT_EQ(reports.progress.back().analyzedVideos, 1);
            if (expected == Outcome::hit) {
                ASSERT_EQ(assets.size(), 1u);
                EXPECT_EQ(assets[0].id, "saved-id"); // the cached asset, not a new read
                EXPECT_EQ(assets[0].libraryStatus, saved.libraryStatus);
                EXPECT_TRUE(assets[0].fileIdentitySnapshot.has_value());
            }
        }
    }
}

TEST_F(MetadataLoading, ASecondLoadOfUnchangedFilesOpensNothing) {
    const auto urls = files(40);
    ASSERT_EQ(scanner.loadMetadata(urls, true).size(), 40u);
    ASSERT_EQ(metadataCalls(), 40);

    fake->clearCalls();
    ScanPerformanceMonitor::shared().reset();
    Reports reports;
    const auto again = scanner.loadMetadata(urls, true, reports.callbacks());
    EXPECT_EQ(again.size(), 40u);
    EXPECT_EQ(metadataCalls(), 0);
    EXPECT_EQ(reports.only("checked ").size(), 40u);
    const auto counters = ScanPerformanceMonitor::shared().currentSnapshot();
    EXPECT_EQ(counters.metadataCacheHits, 40);
    EXPECT_EQ(counters.databaseWriteOperations, 0); // hits are not written again
}

// A file rewritten in place with its size kept and its time put back passes the cache's test (size,
// time, identifiers), but not its sampled signature: it is read again, and the identity the scan
// records is the file's as it is now: the one recorded by the earlier scan no longer matches the
// file, and the new one does.
TEST_F(MetadataLoading, AFileRewrittenInPlaceWithItsTimeRestoredGetsTheIdentityItHasNow) {
    const auto url = file("clip.mp4");
    veradon::test::setModifiedAt(url.fsPath(), 1700000000, 5);
    const auto first = scanner.loadMetadata({url}, true);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(first[0].fileIdentitySnapshot.has_value());

    {
        std::fstream rewrite(url.fsPath(), std::ios::in | std::ios::out | std::ios::binary);
        rewrite.write("DATA", 4);
    }
    veradon::test::setModifiedAt(url.fsPath(), 1700000000, 5);
    ScanPerformanceMonitor::shared().reset();
    fake->clearCalls();
    const auto again = scanner.loadMetadata({url}, true);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(ScanPerformanceMonitor::shared().currentSnapshot().metadataCacheHits, 0);
    EXPECT_EQ(metadataCalls(), 1);
    ASSERT_TRUE(again[0].fileIdentitySnapshot.has_value());

    const auto now = FileIdentitySnapshot::capture(url);
    EXPECT_EQ(now.fileResourceIdentifier, first[0].fileIdentitySnapshot->fileResourceIdentifier); // the same file
    EXPECT_FALSE(first[0].fileIdentitySnapshot->matches(now));
    EXPECT_TRUE(again[0].fileIdentitySnapshot->matches(now));
}

// What a row took from the file's content (hash, quick signature, too dark) is forgotten once the
// file's sampled signature is no longer the one stored with the row: the file is read again, no
// signature of the row is reported, and the row then holds the file's signature as it is now. A row
// written before rows kept a signature takes the file's at its first hit, and is held to it after.
TEST_F(MetadataLoading, ARowIsForgottenOnceTheFilesSampledSignatureIsNotTheOneStoredWithIt) {
    for (const bool olderRow : {false, true}) {
        SCOPED_TRACE(olderRow ? "row without a signature" : "row with the signature of its scan");
        const auto url = file(olderRow ? "older.mp4" : "scanned.mp4");
        veradon::test::setModifiedAt(url.fsPath(), 1700000000, 5);
        ASSERT_EQ(scanner.loadMetadata({url}, true).size(), 1u);
        const std::string scannedSignature = FileIdentitySnapshot::capture(url).sampleSignature;
        ASSERT_NE(row(url, "identity_snapshot"), "");
        if (olderRow) {
            SQLiteDatabase raw(store->databaseURL());
            raw.execute("UPDATE fingerprints SET identity_snapshot=NULL;");
            fake->clearCalls();
            ASSERT_EQ(scanner.loadMetadata({url}, true).size(), 1u);
            EXPECT_EQ(metadataCalls(), 0);
            EXPECT_NE(row(url, "identity_snapshot").find(scannedSignature), std::string::npos);
        }
        {
            SQLiteDatabase raw(store->databaseURL());
            raw.execute("UPDATE fingerprints SET exact_hash='old-hash', status='tooDark';");
        }
        store->saveQuickSignature("old-signature", url, IncomingFileIdentity::capture(url));

        {
            std::fstream rewrite(url.fsPath(), std::ios::in | std::ios::out | std::ios::binary);
            rewrite.write("DATA", 4);
        }
        veradon::test::setModifiedAt(url.fsPath(), 1700000000, 5);
        const std::string signatureNow = FileIdentitySnapshot::capture(url).sampleSignature;
        ASSERT_NE(signatureNow, scannedSignature);
        fake->clearCalls();
        Reports reports;
        const auto again = scanner.loadMetadata({url}, true, reports.callbacks());
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(metadataCalls(), 1);
        EXPECT_TRUE(reports.quickSignatures.empty());
        EXPECT_EQ(again[0].exactHash, "");
        EXPECT_EQ(again[0].libraryStatus, LibraryFileStatus::metadataOK);
        EXPECT_EQ(row(url, "exact_hash"), "");
        EXPECT_EQ(row(url, "quick_signature IS NULL AND probe_ready=0"), "1");
        EXPECT_EQ(row(url, "status"), "metadataOK");
        EXPECT_NE(row(url, "identity_snapshot").find(signatureNow), std::string::npos);
        EXPECT_EQ(store->cachedQuickSignature(url), std::nullopt);

        fake->clearCalls();
        ASSERT_EQ(scanner.loadMetadata({url}, true).size(), 1u);
        EXPECT_EQ(metadataCalls(), 0) << "the row is the file's again";
        SQLiteDatabase raw(store->databaseURL());
        raw.execute("DELETE FROM fingerprints;");
    }
}

// A cache hit's snapshot is made of the attributes its lookup read and the content read after:
// every field is the one a fresh capture gives.
TEST_F(MetadataLoading, ACacheHitRecordsTheWholeIdentityAFreshCaptureGives) {
    const auto url = file("clip.mp4");
    ASSERT_EQ(scanner.loadMetadata({url}, true).size(), 1u);
    ScanPerformanceMonitor::shared().reset();
    const auto again = scanner.loadMetadata({url}, true);
    ASSERT_EQ(again.size(), 1u);
    ASSERT_EQ(ScanPerformanceMonitor::shared().currentSnapshot().metadataCacheHits, 1);
    ASSERT_TRUE(again[0].fileIdentitySnapshot.has_value());
    EXPECT_EQ(*again[0].fileIdentitySnapshot, FileIdentitySnapshot::capture(url));
}

// Over several chunks the files' attributes, tags and signatures are read ahead on workers: every
// hit still carries its own file's identity, files changed or gone since are read again after their
// chunk's hits, and the reports follow the files in order.
TEST_F(MetadataLoading, ManyChunksOfHitsKeepTheirOrderAndEachFilesOwnIdentity) {
    workers = 2; // chunks of 32
    const auto urls = files(100);
    ASSERT_EQ(scanner.loadMetadata(urls, true).size(), 100u);
    for (const int changed : {40, 99}) dir.write("videos/clip" + std::to_string(100 + changed) + ".mp4", "other");
    // Gone since: its attributes cannot be read ahead, so the cache has no answer (the fake back end
    // still reads it, without an identity).
    std::filesystem::remove(urls[10].fsPath());

    fake->clearCalls();
    Reports reports;
    const auto again = scanner.loadMetadata(urls, true, reports.callbacks());

    EXPECT_EQ(metadataCalls(), 3);
    std::vector<std::string> expected;
    for (const auto& url : urls) expected.push_back(url.lastPathComponent());
    // Within its chunk (files 0 to 31, 32 to 63) a file read again follows the hits.
    std::rotate(expected.begin() + 10, expected.begin() + 11, expected.begin() + 32);
    std::rotate(expected.begin() + 40, expected.begin() + 41, expected.begin() + 64);
    EXPECT_EQ(names(again), expected);
    EXPECT_EQ(reports.only("checked "), expected);
    for (const auto& asset : again) {
        if (asset.url == urls[10]) {
            EXPECT_FALSE(asset.fileIdentitySnapshot.has_value());
            continue;
        }
        ASSERT_TRUE(asset.fileIdentitySnapshot.has_value()) << asset.url.path();
        EXPECT_EQ(*asset.fileIdentitySnapshot, FileIdentitySnapshot::capture(asset.url)) << asset.url.path();
    }
    // Each hit: its name, then the file checked, then the count with it.
    const auto hit = std::find(reports.events.begin(), reports.events.end(), "checked clip170.mp4");
    ASSERT_NE(hit, reports.events.end());
    EXPECT_EQ(*(hit - 1), "progress 70");
    EXPECT_EQ(*(hit + 1), "progress 71");
    EXPECT_EQ(reports.progress[reports.progress.size() - 2].currentFile, "clip199.mp4");
    EXPECT_EQ(reports.progress.back().analyzedVideos, 100);
}

// Only a hit reports the quick signature its row holds, checked with the row: a file changed since
// is read again and reports none, and without the cache nothing is reported.
TEST_F(MetadataLoading, CacheHitsReportTheQuickSignatureTheirRowHolds) {
    workers = 2; // chunks of 32, read ahead on workers
    const auto urls = files(70);
    ASSERT_EQ(scanner.loadMetadata(urls, true).size(), 70u);
    for (const int i : {5, 40, 69}) {
        store->saveQuickSignature("sig" + std::to_string(i), urls[i], IncomingFileIdentity::capture(urls[i]));
    }
    dir.write("videos/clip140.mp4", "changed"); // file 40, its row now stale

    Reports reports;
    ASSERT_EQ(scanner.loadMetadata(urls, true, reports.callbacks()).size(), 70u);
    EXPECT_EQ(reports.quickSignatures,
              (std::map<std::string, std::string>{{"clip105.mp4", "sig5"}, {"clip169.mp4", "sig69"}}));

    Reports uncached;
    ASSERT_EQ(scanner.loadMetadata(urls, false, uncached.callbacks()).size(), 70u);
    EXPECT_TRUE(uncached.quickSignatures.empty());
}

TEST_F(MetadataLoading, DropsRepeatedPathsAndCollectionFoldersBeforeCounting) {
    const FileURL a = file("a.mp4");
    const FileURL collected = FileURL(dir.write("videos/Collected/c.mp4", "data").string());
    CleanupScanExclusions::registerFolder(collected.deletingLastPathComponent(), SharedAppContainer::userDefaults());
    const FileURL sameAsA(dir.path().string() + "/videos/./a.mp4");

    Reports reports;
    const auto assets = scanner.loadMetadata({a, sameAsA, collected, file("b.mp4")}, true, reports.callbacks());
    EXPECT_EQ(names(assets), (std::vector<std::string>{"a.mp4", "b.mp4"}));
    EXPECT_EQ(reports.progress.front().discoveredVideos, 2);
    EXPECT_EQ(metadataCalls(), 2);
}

TEST_F(MetadataLoading, ReturnsHitsThenNewReadsPerChunkInInputOrderWhateverFinishesFirst) {
    workers = 4;
    const auto urls = files(8);
    // Files 101 and 105 come from the cache; the reads mostly finish in reverse order of their start
    // (the order of the result must not depend on it either way).
    scanner.loadMetadata({urls[1], urls[5]}, true);
    fake->onMetadata = [inner = fake->onMetadata](const FileURL& url) {
        const int index = std::stoi(url.lastPathComponent().substr(4, 3)) - 100;
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * (8 - index)));
        return inner(url);
    };
    Reports reports;
    const auto assets = scanner.loadMetadata(urls, true, reports.callbacks());
    EXPECT_EQ(names(assets), (std::vector<std::string>{"clip101.mp4", "clip105.mp4", "clip100.mp4", "clip102.mp4",
                                                       "clip103.mp4", "clip104.mp4", "clip106.mp4", "clip107.mp4"}));
    EXPECT_EQ(reports.only("checked "), names(assets));
}

TEST_F(MetadataLoading, EachBatchOfReadsEndsBeforeTheNextStartsAndPausesComeBetween) {
    workers = 3;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> trace;
    int started = 0;
    int running = 0;
    int mostRunning = 0;
    fake->onMetadata = [&, inner = fake->onMetadata](const FileURL& url) {
        {
            std::unique_lock lock(mutex);
            trace.push_back("start");
            ++started;
            mostRunning = std::max(mostRunning, ++running);
            changed.notify_all();
            // Wait (bounded) until the whole batch of 3 (the last one holds 1) has started, which it
            // can only do when the batch runs at once.
            changed.wait_for(lock, test::kPatience, [&] { return started % 3 == 0 || started == 7; });
            --running;
            trace.push_back("end");
        }
        return inner(url);
    };
    Reports reports;
    auto callbacks = reports.callbacks();
    callbacks.waitIfPaused = [&] {
        std::lock_guard lock(mutex);
        trace.push_back("pause");
    };
    const auto urls = files(7);
    EXPECT_EQ(scanner.loadMetadata(urls, true, callbacks).size(), 7u);

    EXPECT_EQ(mostRunning, 3);
    // One chunk (at least 32 files), then batches of 3, 3 and 1, each complete before the next
    // starts, with a pause check before the chunk and before every batch.
    const std::vector<std::string> expected{"pause",                                                   // chunk
                                            "pause", "start", "start", "start", "end", "end", "end",  // batch 1
                                            "pause", "start", "start", "start", "end", "end", "end",  // batch 2
                                            "pause", "start", "end"};                                 // batch 3
    EXPECT_EQ(trace, expected);
}

TEST_F(MetadataLoading, CancellationReturnsTheAssetsReportedSoFar) {
    workers = 2; // chunks of 32 files
    const auto urls = files(40);
    std::stop_source source;
    fake->onMetadata = [&, inner = fake->onMetadata](const FileURL& url) {
        if (url.lastPathComponent() == "clip135.mp4") source.request_stop();
        return inner(url);
    };
    Reports reports;
    std::vector<VideoAsset> assets;
    {
        cancellation::Scope scope(source.get_token());
        assets = scanner.loadMetadata(urls, true, reports.callbacks());
    }
    // The first chunk was reported whole; of the second, reads stopped after the batch that saw the
    // cancellation, and nothing of it was reported.
    ASSERT_EQ(assets.size(), 32u);
    EXPECT_EQ(assets.back().url.lastPathComponent(), "clip131.mp4");
    EXPECT_EQ(metadataCalls(), 36);
    EXPECT_EQ(reports.progress.back().currentFile, "");
    EXPECT_EQ(reports.progress.back().analyzedVideos, 32);
    EXPECT_EQ(row(urls[34], "status"), "metadataOK"); // saved before the reports were dropped
    EXPECT_EQ(row(urls[37], "status"), "<no row>");
}

TEST_F(MetadataLoading, APauseTakesEffectBetweenBatchesAndCancellationEndsIt) {
    workers = 2;
    const auto urls = files(6);
    PauseGate gate;
    std::atomic<int> reads{0};
    std::atomic<int> waits{0};
    fake->onMetadata = [&, inner = fake->onMetadata](const FileURL& url) {
        if (++reads == 1) gate.pause(); // paused while the first batch runs
        return inner(url);
    };
    Reports reports;
    auto callbacks = reports.callbacks();
    callbacks.waitIfPaused = [&] {
        ++waits;
        gate.wait(cancellation::currentToken());
    };

    std::stop_source source;
    std::vector<VideoAsset> assets;
    std::thread loader([&] {
        cancellation::Scope scope(source.get_token());
        assets = scanner.loadMetadata(urls, true, callbacks);
    });
    // The third pause check is the one before the second batch; the loader waits there for good.
    EXPECT_TRUE(test::pollUntil([&] { return waits >= 3; }));
    EXPECT_EQ(reads, 2); // the first batch ran to its end, the second has not started
    EXPECT_TRUE(gate.isPaused());
    source.request_stop();
    loader.join();

    // Nothing of the paused chunk was reported (the reads finished, the task was cancelled before
    // their report); the final progress still came.
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(assets.empty());
    EXPECT_EQ(reports.progress.back().currentFile, "");
    EXPECT_EQ(row(urls[1], "status"), "metadataOK"); // the finished batch was saved
}

// A cache write refused for a full disk ends the load with DiskFullError, whether it was a new
// video's metadata or an unreadable file's failure row: the scan must not go on as though the file
// were stored. With room again, the same files load and land in the cache.
TEST_F(MetadataLoading, AFullDiskEndsTheLoadInsteadOfLosingTheCacheWrite) {
    test::FullDiskVfs disk;
    auto fullStore = std::make_shared<FingerprintStore>(FingerprintStore::databasePath(dir / "full-disk"));
    const VideoScanner fullScanner(fullStore, fake, [this] { return machineWith(workers); });
    for (const std::string name : {"new.mp4", "garbage.bad.mp4"}) {
        SCOPED_TRACE(name);
        const std::vector<FileURL> urls{file(name)};
        disk.fill();
        EXPECT_THROW(fullScanner.loadMetadata(urls, true), DiskFullError);
        disk.clear();
        EXPECT_EQ(fullScanner.loadMetadata(urls, true).size(), name == "new.mp4" ? 1u : 0u);
        SQLiteDatabase raw(fullStore->databaseURL());
        EXPECT_EQ(valueOf(raw, "SELECT COUNT(*) FROM fingerprints WHERE path = '" + urls[0].path() + "';"), "1");
    }
}
