#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>

#include "app/presenters/mainwindow/ContentViewController.hpp"
#include "app/presenters/results/ResultsCleanupController.hpp"
#include "app/session/scan/ScanSettingsError.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "core/archive/ScanArchiveFile.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "support/ChildProcess.hpp"
#include "support/FfmpegClips.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Archive export and import through real models on real files in the sandbox. A model is made
// outside test mode, so that it mirrors the folder list and keeps its library roots, as the
// application's do.
class ScanViewModelArchiveTest : public test::SessionTest {
protected:
    void TearDown() override {
        models.clear();
        SessionTest::TearDown();
    }

    // `realScan`: over the scan pipeline instead of the scripted scan.
    ScanViewModel& newModel(const fs::path& database, bool realScan = false) {
        auto env = environment(false);
        if (realScan) env.scanRunner = nullptr;
        models.push_back(std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, database, env));
        return *models.back();
    }
    // A file of the library holding `content` (else a text of its own) with a cache row in the
    // model's store that has the file's hash; its size is its text's. Files shown as an exact pair
    // hold the same content.
    VideoAsset cachedFile(ScanViewModel& model, const std::string& id, const fs::path& path,
                          std::optional<std::string> content = std::nullopt) {
        fs::create_directories(path.parent_path());
        const std::string text = content.value_or("the video " + id);
        std::ofstream(path) << text;
        VideoAsset asset = test::AssetBuilder(id, path.string()).size(static_cast<std::int64_t>(text.size()));
        asset.exactHash = Sha256::hexDigest(text);
        model.libraryStore().save(asset, std::nullopt);
        return asset;
    }
    // Shows a result of pairs (1-2, 3-4, ...) of one kind through a scripted scan.
    void show(ScanViewModel& model, const std::vector<VideoAsset>& assets, MatchKind kind = MatchKind::exact) {
        scan.result = {};
        scan.result.assets = assets;
        for (std::size_t i = 0; i + 1 < assets.size(); i += 2) {
            scan.result.decisions.push_back(test::decision(assets[i].id, assets[i + 1].id, kind, 1.0));
        }
        scan.result.groups =
            GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(scan.result.assets, scan.result.decisions);
        model.startScan();
        ASSERT_TRUE(test::waitUntil([&] { return model.hasCompletedScan() && !model.isScanning(); }));
    }

    // What an archive operation answered.
    template <typename Value>
    struct Outcome {
        bool finished = false;
        std::optional<Value> value;
        std::exception_ptr failure;
    };
    using Exported = Outcome<FileURL>;
    using Imported = Outcome<ScanArchiveImportSummary>;

    // Runs an operation to its end with the file panel answering `path` (nothing: cancelled).
    template <typename Value, typename Start>
    Outcome<Value> run(ScanViewModel& model, const std::optional<fs::path>& path, Start start) {
        dialogs->fileAnswers.push_back(path ? std::optional(FileURL(path->string())) : std::nullopt);
        Outcome<Value> outcome;
        start([&](std::optional<Value> value, std::exception_ptr failure) { outcome = {true, std::move(value), failure}; });
        EXPECT_TRUE(test::waitUntil([&] { return outcome.finished; }));
        EXPECT_FALSE(model.isExportingScanArchive());
        EXPECT_FALSE(model.isImportingScanArchive());
        return outcome;
    }
    Exported exportTo(ScanViewModel& model, const std::optional<fs::path>& path) {
        return run<FileURL>(model, path, [&](auto done) { model.exportScanArchive(done); });
    }
    Imported importFrom(ScanViewModel& model, const std::optional<fs::path>& path) {
        return run<ScanArchiveImportSummary>(model, path, [&](auto done) { model.importScanArchive(done); });
    }
    // Exports the cache and result of `source` into `folder` and loads the archive into a new model
    // there: that model and what its import answered.
    std::pair<ScanViewModel*, Imported> exportAndLoad(ScanViewModel& source, const fs::path& folder) {
        const fs::path archivePath = folder / "pair.veradon-scan.json";
        EXPECT_FALSE(exportTo(source, archivePath).failure);
        ScanViewModel& target = newModel(folder / "target" / "fingerprints.sqlite");
        Imported imported = importFrom(target, archivePath);
        EXPECT_FALSE(imported.failure) << describe(imported.failure);
        return {&target, std::move(imported)};
    }
    // Two different videos of `library` (first.mp4, second.mp4), the only chosen folder, shown under
    // a visual decision of `kind` in a source model, exported and loaded into a new model.
    std::pair<ScanViewModel*, Imported> loadVisualPair(const fs::path& library, MatchKind kind) {
        folders->list.clear();
        folders->add(library);
        ScanViewModel& source = newModel(library.parent_path() / "source" / "fingerprints.sqlite");
        std::vector<VideoAsset> two = {cachedFile(source, "first", library / "first.mp4", "a holiday video"),
                                       cachedFile(source, "second", library / "second.mp4", "a wedding video")};
        for (auto& asset : two) asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(asset.url);
        show(source, two, kind);
        return exportAndLoad(source, library.parent_path());
    }
    static std::string describe(const std::exception_ptr& failure) {
        if (!failure) return "no failure";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            return error.what();
        }
    }
    // The no-results page's tiles, each as its title and value.
    static std::vector<std::string> tilesOf(const ContentViewController& content) {
        std::vector<std::string> list;
        for (const auto& tile : content.noResultsMetrics()) {
            const QVariantMap map = tile.toMap();
            list.push_back(map["title"].toString().toStdString() + " " + map["value"].toString().toStdString());
        }
        return list;
    }
    static std::vector<std::string> paths(const ScanViewModel& model) {
        std::vector<std::string> list;
        for (const auto& asset : *model.allAssets()) list.push_back(asset.url.path());
        return list;
    }

    std::vector<std::unique_ptr<ScanViewModel>> models;
};

// Cancel on the import card: the import, held at its third entry after its progress moved past the
// first two, stops there. The cache keeps the two entries it stored, whole, and nothing after them;
// the shown result stays; the import answers as for a cancelled panel (nothing to report).
TEST_F(ScanViewModelArchiveTest, ACancelledImportStopsWhereItIsKeepsWholeEntriesAndTheShownResult) {
    const fs::path library = dir.path() / "library";
    folders->add(library);
    ScanViewModel& source = newModel(dir.path() / "source" / "fingerprints.sqlite");
    std::vector<VideoAsset> files;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        files.push_back(cachedFile(source, name, library / (std::string(name) + ".mov")));
    }
    const fs::path archivePath = dir.path() / "out.veradon-scan.json";
    ASSERT_FALSE(exportTo(source, archivePath).failure);

    struct Hold {
        std::mutex mutex;
        std::condition_variable_any changed;
        std::int64_t reached = 0;
    };
    auto hold = std::make_shared<Hold>();
    ScanViewModelEnvironment env = environment(false);
    env.archiveImportEntryGate = [hold](std::int64_t entry) {
        std::unique_lock lock(hold->mutex);
        hold->reached = entry;
        if (entry < 3) return;
        hold->changed.wait(lock, cancellation::currentToken(), [] { return false; }); // until stopped
    };
    models.push_back(std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false,
                                                     dir.path() / "target" / "fingerprints.sqlite", env));
    ScanViewModel& target = *models.back();
    const fs::path shownFile = dir.path() / "shown" / "x.mov";
    show(target, {cachedFile(target, "x1", shownFile, "x"), cachedFile(target, "x2", dir.path() / "shown" / "y.mov", "x")});
    const auto shown = paths(target);

    dialogs->fileAnswers.push_back(FileURL(archivePath.string()));
    Imported outcome;
    target.importScanArchive([&](std::optional<ScanArchiveImportSummary> summary, std::exception_ptr failure) {
        outcome = {true, std::move(summary), failure};
    });
    ASSERT_TRUE(test::waitUntil([&] {
        std::lock_guard lock(hold->mutex);
        return hold->reached == 3;
    }));
    // The card shows the import moving through its entries (the store import starts at 0.4).
    ASSERT_TRUE(test::waitUntil([&] { return target.scanArchiveImportProgress() > 0.4; }));
    EXPECT_TRUE(target.isImportingScanArchive());
    EXPECT_FALSE(outcome.finished);

    target.cancelScanArchiveImport();
    ASSERT_TRUE(test::waitUntil([&] { return outcome.finished; }));
    EXPECT_FALSE(outcome.value.has_value());
    EXPECT_FALSE(outcome.failure) << describe(outcome.failure);
    EXPECT_FALSE(target.isImportingScanArchive());
    EXPECT_FALSE(target.errorMessage().has_value());
    EXPECT_EQ(paths(target), shown);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto cached = target.libraryStore().cachedAsset(files[i].url);
        EXPECT_EQ(cached.has_value(), i < 2) << files[i].url.path();
        if (cached) {
            EXPECT_EQ(cached->exactHash, files[i].exactHash);
        }
    }
    // The next import runs whole.
    const Imported again = importFrom(newModel(dir.path() / "target" / "fingerprints.sqlite"), archivePath);
    ASSERT_TRUE(again.value.has_value()) << describe(again.failure);
    EXPECT_EQ(again.value->importedEntries, 5);
}

TEST_F(ScanViewModelArchiveTest, ARoundTripRelinksAMovedFolderByNameAndARenamedOneByThePrompt) {
    const fs::path old = dir.path() / "old";
    folders->add(old / "Movies");
    folders->add(old / "Shows");
    fs::create_directories(old / "Movies");
    fs::create_directories(old / "Shows");
    ScanViewModel& source = newModel(dir.path() / "source" / "fingerprints.sqlite");
    const std::vector<VideoAsset> shown = {
        cachedFile(source, "m1", old / "Movies" / "a.mov", "a"), cachedFile(source, "m2", old / "Movies" / "copy of a.mov", "a"),
        cachedFile(source, "s1", old / "Shows" / "ep 1" / "b.mov", "b"), cachedFile(source, "s2", old / "Shows" / "b.mov", "b")};
    cachedFile(source, "m3", old / "Movies" / "only cached.mov");
    show(source, shown);
    ASSERT_EQ(source.groups()->size(), 2U);

    const fs::path archivePath = dir.path() / "out" / "library.veradon-scan.json";
    fs::create_directories(archivePath.parent_path());
    std::vector<double> exportFractions;
    QObject::connect(&source, &ScanViewModel::operationProgressChanged,
                     [&] { exportFractions.push_back(source.scanArchiveExportProgress()); });
    const Exported exported = exportTo(source, archivePath);
    ASSERT_FALSE(exported.failure) << describe(exported.failure);
    EXPECT_EQ(exported.value, FileURL(archivePath.string()));
    ASSERT_EQ(dialogs->saveRequests.size(), 1U);
    const auto& save = dialogs->saveRequests.front();
    EXPECT_EQ(save.prompt, "Export");
    EXPECT_EQ(save.message, "Export cached metadata, hashes, visual fingerprints, and the current result list.");
    EXPECT_TRUE(save.defaultFileName.starts_with("Veradon Scan "));
    EXPECT_TRUE(save.defaultFileName.ends_with(".veradon-scan.json"));
    EXPECT_EQ(save.defaultFileName.find(':'), std::string::npos) << save.defaultFileName;
    EXPECT_EQ(save.allowedContentTypes, (std::vector<std::string>{"application/json"}));
    EXPECT_TRUE(save.canCreateFolders);
    ASSERT_FALSE(exportFractions.empty());
    EXPECT_DOUBLE_EQ(exportFractions.front(), 0.02);
    EXPECT_DOUBLE_EQ(exportFractions.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(exportFractions.begin(), exportFractions.end()));
    EXPECT_EQ(std::distance(fs::directory_iterator(archivePath.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file left beside the archive";
    const auto head = ScanArchiveFile::readHead(archivePath);
    EXPECT_EQ(head.entryCount, 5);
    EXPECT_EQ(head.archive.roots.size(), 2U);
    ASSERT_TRUE(head.archive.currentResult.has_value());
    EXPECT_EQ(head.archive.currentResult->assets.size(), 4U);

    // Another machine: Movies moved under a new parent, Shows renamed to Series.
    const fs::path moved = dir.path() / "new" / "Movies";
    const fs::path renamed = dir.path() / "Series";
    fs::create_directories(moved.parent_path());
    fs::rename(old / "Movies", moved);
    fs::rename(old / "Shows", renamed);
    folders->list.clear();
    folders->add(moved);
    dialogs->answers.push_back(std::vector<FileURL>{FileURL(renamed.string(), true)});

    ScanViewModel& target = newModel(dir.path() / "target" / "fingerprints.sqlite");
    std::vector<double> importFractions;
    QObject::connect(&target, &ScanViewModel::operationProgressChanged,
                     [&] { importFractions.push_back(target.scanArchiveImportProgress()); });
    const Imported imported = importFrom(target, archivePath);
    ASSERT_FALSE(imported.failure) << describe(imported.failure);
    ASSERT_TRUE(imported.value.has_value());
    EXPECT_EQ(imported.value->importedEntries, 5);
    EXPECT_EQ(imported.value->skippedUnmappedEntries, 0);
    EXPECT_EQ(imported.value->restoredResultAssets, 4);

    ASSERT_EQ(dialogs->openRequests.size(), 1U);
    EXPECT_EQ(dialogs->openRequests.front().prompt, "Import");
    EXPECT_EQ(dialogs->openRequests.front().message, "Choose a Veradon scan archive to import or relink.");
    ASSERT_EQ(dialogs->requests.size(), 1U) << "only the renamed folder is asked for";
    EXPECT_EQ(dialogs->requests.front().prompt, "Relink");
    EXPECT_EQ(dialogs->requests.front().message,
              "Choose the current location for Shows. Original scan path: " + (old / "Shows").string());
    EXPECT_FALSE(dialogs->requests.front().allowsMultipleSelection);
    EXPECT_FALSE(dialogs->requests.front().canCreateFolders);

    // The chosen folder is authorized now and a library root.
    std::vector<std::string> authorized;
    for (const auto& folder : target.authorizedFolders()) authorized.push_back(folder.path);
    std::sort(authorized.begin(), authorized.end());
    EXPECT_EQ(authorized, (std::vector<std::string>{renamed.string(), moved.string()}));
    std::vector<std::string> roots;
    for (const auto& root : target.libraryRoots()) roots.push_back(root.path);
    EXPECT_NE(std::find(roots.begin(), roots.end(), renamed.string()), roots.end());

    // The result is shown at the files' new places, the first group selected.
    EXPECT_EQ(paths(target), (std::vector<std::string>{(moved / "a.mov").string(), (moved / "copy of a.mov").string(),
                                                        (renamed / "ep 1" / "b.mov").string(), (renamed / "b.mov").string()}));
    EXPECT_EQ(target.groups()->size(), 2U);
    EXPECT_TRUE(target.hasCompletedScan());
    ASSERT_TRUE(target.selectedGroupID().has_value());
    EXPECT_EQ(*target.selectedGroupID(), target.groups()->front().id);
    EXPECT_EQ(target.progress().discoveredVideos, 4);
    EXPECT_EQ(target.progress().candidatePairs, 2);
    EXPECT_DOUBLE_EQ(target.scanArchiveImportProgress(), 1.0);
    ASSERT_FALSE(importFractions.empty());
    EXPECT_DOUBLE_EQ(importFractions.front(), 0.01);
    EXPECT_TRUE(std::is_sorted(importFractions.begin(), importFractions.end()));

    // The imported result is the last analysis now: a new window restores it.
    ScanViewModel::waitForLastAnalysisWrites();
    ScanViewModel& relaunched = newModel(dir.path() / "target" / "fingerprints.sqlite");
    bool restored = false;
    relaunched.restoreLastCompletedAnalysisOnLaunch([&] { restored = true; });
    ASSERT_TRUE(test::waitUntil([&] { return restored; }));
    EXPECT_EQ(paths(relaunched), paths(target));

    // Later scans take every file from the imported cache, also the one outside the result.
    for (const fs::path& file : {moved / "only cached.mov", renamed / "ep 1" / "b.mov"}) {
        const auto cached = target.libraryStore().cachedAsset(FileURL(file.string()));
        ASSERT_TRUE(cached.has_value()) << file;
        EXPECT_FALSE(cached->exactHash.empty());
    }
}

TEST_F(ScanViewModelArchiveTest, OnlyThisFormatUpToSchemaVersionOneIsImported) {
    fs::create_directories(dir.path() / "lib");
    folders->add(dir.path() / "lib");
    ScanViewModel& model = newModel(databasePath());
    const VideoAsset file = cachedFile(model, "a", dir.path() / "lib" / "a.mov");
    struct Case {
        const char* name;
        std::string format;
        std::int64_t schemaVersion;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"version 1", "com.orvanta.tessalin.scan-archive", 1, true},
        {"version 0", "com.orvanta.tessalin.scan-archive", 0, true},
        {"a negative version", "com.orvanta.tessalin.scan-archive", -3, true},
        {"version 2", "com.orvanta.tessalin.scan-archive", 2, false},
        {"the format in other letter case", "com.orvanta.Tessalin.scan-archive", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanArchive archive;
        archive.format = c.format;
        archive.schemaVersion = c.schemaVersion;
        archive.roots = {{"R", (dir.path() / "lib").string(), "lib", 1}};
        ScanArchiveEntry entry;
        entry.originalPath = file.url.path();
        entry.rootID = "R";
        entry.relativePath = "a.mov";
        entry.asset = file;
        entry.fileSize = file.metadata.fileSize;
        entry.modifiedAt = FileStatus::read(file.url.fsPath()).modifiedAt;
        archive.entries = {entry};
        const fs::path path = dir.path() / (std::string(c.name) + ".json");
        ScanArchiveFile::write(archive, path);

        const Imported imported = importFrom(model, path);
        if (c.accepted) {
            ASSERT_FALSE(imported.failure) << describe(imported.failure);
            ASSERT_TRUE(imported.value.has_value());
            EXPECT_EQ(imported.value->importedEntries, 1);
        } else {
            ASSERT_TRUE(imported.failure);
            EXPECT_EQ(describe(imported.failure), "This scan archive was created by an incompatible version of Veradon.");
            try {
                std::rethrow_exception(imported.failure);
            } catch (const ScanArchiveError& error) {
                EXPECT_EQ(error.kind(), ScanArchiveError::Kind::incompatibleArchive);
            } catch (...) {
                ADD_FAILURE() << "not a ScanArchiveError";
            }
            EXPECT_FALSE(imported.value.has_value());
        }
    }
    EXPECT_TRUE(dialogs->requests.empty()) << "the root is the same folder: nothing is asked";
}

TEST_F(ScanViewModelArchiveTest, ArchiveOperationsAreRefusedWhileOtherWorkRuns) {
    using Kind = ScanSettingsError::Kind;
    fs::create_directories(dir.path() / "lib");
    folders->add(dir.path() / "lib");
    ScanViewModel& model = newModel(databasePath());
    const std::function<void(bool)> scanning = [&](bool on) {
        scan.holdAtEnd = on;
        if (!on) return model.stopScan();
        model.startScan();
        ASSERT_TRUE(test::waitUntil([&] { return model.isScanning(); }));
    };
    struct Case {
        const char* name;
        std::function<void(bool)> set;
        Kind exportRefusal;
        Kind importRefusal;
    };
    const std::vector<Case> cases = {
        {"a cleanup being prepared", [&](bool on) { model.setIsPreparingTrashSelection(on); }, Kind::cleanupInProgress,
         Kind::cleanupInProgress},
        {"a cleanup moving files", [&](bool on) { model.setIsMovingToTrash(on); }, Kind::cleanupInProgress,
         Kind::cleanupInProgress},
        {"an export", [&](bool on) { model.setIsExportingScanArchive(on); }, Kind::exportInProgress,
         Kind::exportInProgress},
        {"an import", [&](bool on) { model.setIsImportingScanArchive(on); }, Kind::importInProgress,
         Kind::importInProgress},
        // Both running (never in practice): each operation names its own kind first.
        {"an export and an import",
         [&](bool on) {
             model.setIsExportingScanArchive(on);
             model.setIsImportingScanArchive(on);
         },
         Kind::exportInProgress, Kind::importInProgress},
        // A cleanup is named before a scan.
        {"a cleanup during a scan",
         [&](bool on) {
             scanning(on);
             model.setIsMovingToTrash(on);
         },
         Kind::cleanupInProgress, Kind::cleanupInProgress},
        {"a scan", scanning, Kind::scanInProgress, Kind::scanInProgress},
    };
    const auto refusal = [](const std::function<void()>& start) -> std::optional<Kind> {
        try {
            start();
        } catch (const ScanSettingsError& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(true);
        EXPECT_EQ(refusal([&] { model.exportScanArchive([](auto, auto) { ADD_FAILURE() << "answered"; }); }),
                  c.exportRefusal);
        EXPECT_EQ(refusal([&] { model.importScanArchive([](auto, auto) { ADD_FAILURE() << "answered"; }); }),
                  c.importRefusal);
        c.set(false);
        ASSERT_TRUE(test::waitUntil([&] { return !model.isScanning(); }));
    }
    EXPECT_TRUE(dialogs->saveRequests.empty());
    EXPECT_TRUE(dialogs->openRequests.empty());

    // A restore of the last analysis is no reason to refuse an export.
    cachedFile(model, "a", dir.path() / "lib" / "a.mov");
    model.setIsRestoringLastAnalysis(true);
    const Exported exported = exportTo(model, dir.path() / "while restoring.json");
    EXPECT_FALSE(exported.failure) << describe(exported.failure);
    EXPECT_TRUE(fs::exists(dir.path() / "while restoring.json"));
    model.setIsRestoringLastAnalysis(false);
}

TEST_F(ScanViewModelArchiveTest, CancelledPanelsAndAnEmptyCacheChangeNothing) {
    fs::create_directories(dir.path() / "lib");
    folders->add(dir.path() / "lib");
    ScanViewModel& model = newModel(databasePath());

    const Exported cancelledExport = exportTo(model, std::nullopt);
    EXPECT_FALSE(cancelledExport.value.has_value());
    EXPECT_FALSE(cancelledExport.failure);
    const Imported cancelledImport = importFrom(model, std::nullopt);
    EXPECT_FALSE(cancelledImport.value.has_value());
    EXPECT_FALSE(cancelledImport.failure);
    EXPECT_DOUBLE_EQ(model.scanArchiveExportProgress(), 0.0);
    EXPECT_DOUBLE_EQ(model.scanArchiveImportProgress(), 0.0);

    // Nothing cached: the store's error, and no file (nor a temporary one) is left.
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    const Exported empty = exportTo(model, out / "empty.veradon-scan.json");
    EXPECT_EQ(describe(empty.failure), "There is no cached scan data to export yet.");
    EXPECT_TRUE(fs::is_empty(out));

    // A file that is not an archive.
    std::ofstream(out / "notes.json") << "{\"hello\": ";
    const Imported broken = importFrom(model, out / "notes.json");
    EXPECT_TRUE(broken.failure);
    EXPECT_FALSE(broken.value.has_value());
    const Imported missing = importFrom(model, out / "missing.json");
    EXPECT_TRUE(missing.failure);
}

TEST_F(ScanViewModelArchiveTest, ACancelledRelinkLeavesItsRootUnmappedAndTheImportGoesOn) {
    const fs::path old = dir.path() / "old";
    folders->add(old / "Keep");
    folders->add(old / "Lost");
    ScanViewModel& source = newModel(dir.path() / "source" / "fingerprints.sqlite");
    const std::vector<VideoAsset> shown = {
        cachedFile(source, "k1", old / "Keep" / "a.mov", "k"), cachedFile(source, "k2", old / "Keep" / "b.mov", "k"),
        cachedFile(source, "l1", old / "Lost" / "c.mov", "l"), cachedFile(source, "l2", old / "Lost" / "d.mov", "l")};
    show(source, shown);
    const fs::path archivePath = dir.path() / "archive.json";
    ASSERT_FALSE(exportTo(source, archivePath).failure);

    // Both folders renamed; the first is relinked, the second panel is cancelled.
    fs::rename(old / "Keep", dir.path() / "Kept");
    fs::rename(old / "Lost", dir.path() / "Elsewhere");
    folders->list.clear();
    dialogs->answers.push_back(std::vector<FileURL>{FileURL((dir.path() / "Kept").string(), true)});
    dialogs->answers.push_back(std::nullopt);
    ScanViewModel& target = newModel(dir.path() / "target" / "fingerprints.sqlite");
    const Imported imported = importFrom(target, archivePath);
    ASSERT_FALSE(imported.failure) << describe(imported.failure);
    EXPECT_EQ(dialogs->requests.size(), 2U);
    EXPECT_EQ(imported.value->importedEntries, 2);
    EXPECT_EQ(imported.value->skippedUnmappedEntries, 2);
    EXPECT_EQ(imported.value->restoredResultAssets, 2);
    EXPECT_EQ(target.groups()->size(), 1U);
    ASSERT_EQ(target.authorizedFolders().size(), 1U);
    EXPECT_EQ(target.authorizedFolders().front().path, (dir.path() / "Kept").string());
}

TEST_F(ScanViewModelArchiveTest, AnArchiveWithoutARestorableResultLeavesTheShownResult) {
    fs::create_directories(dir.path() / "lib");
    folders->add(dir.path() / "lib");
    ScanViewModel& source = newModel(dir.path() / "source" / "fingerprints.sqlite");
    cachedFile(source, "a", dir.path() / "lib" / "a.mov");
    const fs::path cacheOnly = dir.path() / "cache only.json";
    ASSERT_FALSE(exportTo(source, cacheOnly).failure); // nothing shown: no result in the file
    EXPECT_FALSE(ScanArchiveFile::readHead(cacheOnly).archive.currentResult.has_value());
    // A result whose files are all gone by the time it is imported.
    show(source, {cachedFile(source, "g1", dir.path() / "lib" / "gone 1.mov"),
                  cachedFile(source, "g2", dir.path() / "lib" / "gone 2.mov")});
    const fs::path goneResult = dir.path() / "gone result.json";
    ASSERT_FALSE(exportTo(source, goneResult).failure);
    fs::remove(dir.path() / "lib" / "gone 1.mov");
    fs::remove(dir.path() / "lib" / "gone 2.mov");

    ScanViewModel& target = newModel(dir.path() / "target" / "fingerprints.sqlite");
    show(target, {cachedFile(target, "x1", dir.path() / "lib" / "x1.mov", "x"),
                  cachedFile(target, "x2", dir.path() / "lib" / "x2.mov", "x")});
    target.setSelectedAssetIDs({"x2"});
    const auto groupsBefore = target.groups();
    for (const auto& archive : {cacheOnly, goneResult}) {
        SCOPED_TRACE(archive.filename().string());
        const Imported imported = importFrom(target, archive);
        ASSERT_FALSE(imported.failure) << describe(imported.failure);
        EXPECT_EQ(imported.value->importedEntries, 1);
        EXPECT_EQ(imported.value->restoredResultAssets, 0);
        EXPECT_EQ(target.groups(), groupsBefore);
        EXPECT_EQ(target.selectedAssetIDs(), (std::set<std::string>{"x2"}));
        EXPECT_TRUE(target.hasCompletedScan());
    }

    // A restorable result then replaces the shown one: the manual keepers go, the first group is
    // focused with its default selection.
    target.makeKeeper(target.groups()->front().assets.back());
    ASSERT_FALSE(target.manualKeeperAssetIDs().empty());
    show(source, {cachedFile(source, "r1", dir.path() / "lib" / "r1.mov", "r"),
                  cachedFile(source, "r2", dir.path() / "lib" / "r2.mov", "r")});
    const fs::path restorable = dir.path() / "restorable.json";
    ASSERT_FALSE(exportTo(source, restorable).failure);
    const Imported imported = importFrom(target, restorable);
    ASSERT_FALSE(imported.failure) << describe(imported.failure);
    EXPECT_EQ(imported.value->restoredResultAssets, 2);
    EXPECT_TRUE(target.manualKeeperAssetIDs().empty());
    EXPECT_EQ(paths(target), (std::vector<std::string>{(dir.path() / "lib" / "r1.mov").string(),
                                                        (dir.path() / "lib" / "r2.mov").string()}));
    ASSERT_EQ(target.groups()->size(), 1U);
    EXPECT_EQ(target.selectedGroupID(), target.groups()->front().id);
    EXPECT_EQ(target.selectedAssetIDs().size(), 1U) << "the copy that is not the keeper";
    EXPECT_FALSE(target.selectedAssetIDs().contains(*target.groups()->front().suggestedKeepAssetID));
}

TEST_F(ScanViewModelArchiveTest, AnImportTakesProtectionFromTheProtectedFoldersAsTheyAreNow) {
    const fs::path library = dir.path() / "library";
    folders->add(library);
    ScanViewModel& source = newModel(dir.path() / "source" / "fingerprints.sqlite");
    show(source, {cachedFile(source, "k", library / "Keep" / "clip.mp4"),
                  cachedFile(source, "o", library / "Old" / "deeper" / "clip.mp4")});
    // Keep/ protected when the archive is made: its file is exported as protected.
    source.protectFolderPath((library / "Keep").string());
    const fs::path archivePath = dir.path() / "library.veradon-scan.json";
    ASSERT_FALSE(exportTo(source, archivePath).failure);
    // Since then Keep/ is no longer protected, and Old/ is.
    source.unprotectFolder((library / "Keep").string());
    source.protectFolderPath((library / "Old").string());

    ScanViewModel& target = newModel(dir.path() / "target" / "fingerprints.sqlite");
    const Imported imported = importFrom(target, archivePath);
    ASSERT_FALSE(imported.failure) << describe(imported.failure);
    ASSERT_EQ(imported.value->restoredResultAssets, 2);
    std::map<std::string, bool> shown;
    for (const auto& asset : *target.allAssets()) shown[asset.url.path()] = asset.isProtected;
    const std::string keep = (library / "Keep" / "clip.mp4").string();
    const std::string old = (library / "Old" / "deeper" / "clip.mp4").string();
    EXPECT_EQ(shown, (std::map<std::string, bool>{{keep, false}, {old, true}}));
    // The cache rows the import wrote say the same, for the scans that read them later.
    for (const auto& [path, isProtected] : shown) {
        const auto state = target.libraryStore().cachedState(FileURL(path));
        ASSERT_TRUE(state.has_value()) << path;
        EXPECT_EQ(state->isProtected, isProtected) << path;
    }
}

TEST_F(ScanViewModelArchiveTest, ALibraryCopiedWithItsTimesIsCleanedAfterARelinkedImport) {
    const fs::path library = dir.path() / "library";
    folders->add(library);
    ScanViewModel& source = newModel(dir.path() / "source" / "fingerprints.sqlite");
    std::vector<VideoAsset> scanned = {cachedFile(source, "k", library / "Keep" / "clip.mp4", "clip"),
                                       cachedFile(source, "o", library / "Old" / "clip.mp4", "clip")};
    for (auto& asset : scanned) asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(asset.url);
    show(source, scanned);
    const fs::path archivePath = dir.path() / "library.veradon-scan.json";
    ASSERT_FALSE(exportTo(source, archivePath).failure);

    // The library copied with its times to a new folder on the same disk, and relinked there.
    const fs::path copy = dir.path() / "copied library";
    ASSERT_EQ(test::exitStatus(test::runProgram("/bin/cp", {"-a", library.string(), copy.string()}).termination), 0);
    folders->list.clear();
    dialogs->answers.push_back(std::vector<FileURL>{FileURL(copy.string(), true)});
    ScanViewModel& target = newModel(dir.path() / "target" / "fingerprints.sqlite");
    const Imported imported = importFrom(target, archivePath);
    ASSERT_FALSE(imported.failure) << describe(imported.failure);
    ASSERT_EQ(imported.value->restoredResultAssets, 2);

    target.smartSelect();
    ASSERT_TRUE(test::waitUntil([&] { return !target.isPreparingResultViews() && target.selectedAssetIDs().size() == 1; }));
    bool prepared = false;
    std::optional<TrashConfirmation> confirmation;
    target.prepareSelectedTrash(false, [&](std::optional<TrashConfirmation> ready) {
        confirmation = std::move(ready);
        prepared = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return prepared; }));
    ASSERT_TRUE(confirmation.has_value()) << target.errorMessage().value_or("");
    target.moveSelectedToTrash(*confirmation, CleanupDestination::macOSTrash());
    ASSERT_TRUE(test::waitUntil([&] { return target.cleanupReport().has_value() && !target.isMovingToTrash(); }));
    EXPECT_EQ(target.cleanupReport()->movedCount, 1);
    EXPECT_NE(fs::exists(copy / "Keep" / "clip.mp4"), fs::exists(copy / "Old" / "clip.mp4")) << "one copy stays";
    EXPECT_TRUE(fs::exists(library / "Keep" / "clip.mp4"));
    EXPECT_TRUE(fs::exists(library / "Old" / "clip.mp4"));
}

TEST_F(ScanViewModelArchiveTest, ARootIsMappedByNameOnlyToAFolderHoldingItsFilesElseOfferedFirst) {
    // An archive of usb/Movies; the drive now mounts at usb2/Movies, and home/Movies, an unrelated
    // folder of the same name, is authorized.
    const fs::path usb = dir.path() / "usb" / "Movies";
    folders->add(usb);
    ScanViewModel& source = newModel(dir.path() / "source" / "fingerprints.sqlite");
    show(source, {cachedFile(source, "a", usb / "a.mov"), cachedFile(source, "b", usb / "b.mov")});
    cachedFile(source, "c", usb / "c.mov");
    const fs::path archivePath = dir.path() / "usb.veradon-scan.json";
    ASSERT_FALSE(exportTo(source, archivePath).failure);
    const fs::path usb2 = dir.path() / "usb2" / "Movies";
    fs::create_directories(usb2.parent_path());
    fs::rename(usb, usb2);
    const fs::path home = dir.path() / "home" / "Movies";
    fs::create_directories(home);
    std::ofstream(home / "holiday.mov") << "another video";
    folders->list.clear();
    folders->add(home);
    dialogs->answers.push_back(std::vector<FileURL>{FileURL(usb2.string(), true)});

    ScanViewModel& target = newModel(dir.path() / "target" / "fingerprints.sqlite");
    const Imported imported = importFrom(target, archivePath);
    ASSERT_FALSE(imported.failure) << describe(imported.failure);
    ASSERT_EQ(dialogs->requests.size(), 1U) << "the unrelated namesake is not taken without a question";
    EXPECT_EQ(dialogs->requests.front().startFolder, std::optional(FileURL(home.string(), true)));
    EXPECT_EQ(imported.value->importedEntries, 3);
    EXPECT_EQ(imported.value->skippedMissingFiles, 0);
    EXPECT_EQ(imported.value->restoredResultAssets, 2);
    EXPECT_EQ(paths(target), (std::vector<std::string>{(usb2 / "a.mov").string(), (usb2 / "b.mov").string()}));
}

// Smart selection over the shown result, then the real Trash for what it selected; the number
// moved (0 when nothing was selected).
std::int64_t cleanSmartSelection(ScanViewModel& model) {
    model.smartSelect();
    EXPECT_TRUE(test::waitUntil([&] { return !model.isPreparingResultViews(); }));
    if (model.selectedAssetIDs().empty()) return 0;
    bool prepared = false;
    std::optional<TrashConfirmation> confirmation;
    model.prepareSelectedTrash(false, [&](std::optional<TrashConfirmation> ready) {
        confirmation = std::move(ready);
        prepared = true;
    });
    EXPECT_TRUE(test::waitUntil([&] { return prepared; }));
    if (!confirmation) return 0;
    model.moveSelectedToTrash(*confirmation, CleanupDestination::macOSTrash());
    EXPECT_TRUE(test::waitUntil([&] { return model.cleanupReport().has_value() && !model.isMovingToTrash(); }));
    return model.cleanupReport() ? model.cleanupReport()->movedCount : 0;
}

TEST_F(ScanViewModelArchiveTest, ALoadedResultListsAndCleansOnlyFilesInsideTheChosenFolders) {
    // Outside/ was never a chosen folder: its cache row belongs to no library root, so the archive
    // names its file by the absolute path alone.
    const fs::path videos = dir.path() / "Videos";
    const fs::path outside = dir.path() / "Outside";
    folders->add(videos);
    ScanViewModel& source = newModel(dir.path() / "source" / "fingerprints.sqlite");
    std::vector<VideoAsset> shown = {cachedFile(source, "v", videos / "holiday.mp4", "holiday"),
                                     cachedFile(source, "o", outside / "holiday.mp4", "holiday")};
    for (auto& asset : shown) asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(asset.url);
    show(source, shown);
    const fs::path archivePath = dir.path() / "holiday.veradon-scan.json";
    ASSERT_FALSE(exportTo(source, archivePath).failure);

    ScanViewModel& target = newModel(dir.path() / "target" / "fingerprints.sqlite");
    const Imported imported = importFrom(target, archivePath);
    ASSERT_FALSE(imported.failure) << describe(imported.failure);
    EXPECT_TRUE(dialogs->requests.empty());
    EXPECT_EQ(imported.value->restoredResultAssets, 1);
    EXPECT_EQ(imported.value->resultFilesOutsideFolders, 1);
    EXPECT_EQ(imported.value->skippedOutsideFolders, 1);
    EXPECT_NE(imported.value->message().find("1 result video left out because it lies outside the chosen folders."),
              std::string::npos)
        << imported.value->message();
    EXPECT_EQ(paths(target), (std::vector<std::string>{(videos / "holiday.mp4").string()}));
    EXPECT_TRUE(target.groups()->empty());
    EXPECT_FALSE(target.libraryStore().cachedAsset(FileURL((outside / "holiday.mp4").string())).has_value());

    EXPECT_EQ(cleanSmartSelection(target), 0);
    EXPECT_TRUE(fs::exists(outside / "holiday.mp4"));
    EXPECT_TRUE(fs::exists(videos / "holiday.mp4"));
}

TEST_F(ScanViewModelArchiveTest, AnExactPairFromAnArchiveStandsOnlyForFilesOfOneSizeAndContentHere) {
    struct Case {
        const char* name;
        std::string second;       // the second file's content; the first holds "a holiday video"
        bool claimsFirstsHash;    // the archive gives the second file the first one's hash
        std::int64_t mismatched;  // entries whose file does not hash to their hash
        std::int64_t dropped;     // exact claims dropped
    };
    const std::vector<Case> cases = {
        {"the same video twice", "a holiday video", false, 0, 0},
        {"two videos of other sizes, each with its own hash", "another, longer video", false, 0, 1},
        {"another video of the same size given the first one's hash", "a holiday clip!", true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path library = dir.path() / ("case " + std::to_string(&c - cases.data())) / "library";
        folders->list.clear();
        folders->add(library);
        ScanViewModel& source = newModel(library.parent_path() / "source" / "fingerprints.sqlite");
        VideoAsset first = cachedFile(source, "first", library / "first.mp4", "a holiday video");
        VideoAsset second = cachedFile(source, "second", library / "second.mp4", c.second);
        if (c.claimsFirstsHash) {
            second.exactHash = first.exactHash;
            source.libraryStore().save(second, std::nullopt);
        }
        for (VideoAsset* asset : {&first, &second}) asset->fileIdentitySnapshot = FileIdentitySnapshot::capture(asset->url);
        show(source, {first, second});
        const auto [loaded, imported] = exportAndLoad(source, library.parent_path());
        ASSERT_TRUE(imported.value.has_value());
        ScanViewModel& target = *loaded;
        EXPECT_EQ(imported.value->restoredResultAssets, 2);
        EXPECT_EQ(imported.value->skippedMismatchedContent, c.mismatched);
        EXPECT_EQ(imported.value->droppedExactClaims, c.dropped);
        EXPECT_EQ(target.groups()->size(), c.dropped ? 0U : 1U);
        if (c.dropped) {
            EXPECT_NE(imported.value->message().find(
                          "1 exact duplicate claim dropped because the files' sizes or content hashes differ here."),
                      std::string::npos)
                << imported.value->message();
        }

        EXPECT_EQ(cleanSmartSelection(target), c.dropped ? 0 : 1);
        EXPECT_EQ(fs::exists(library / "first.mp4") + fs::exists(library / "second.mp4"), c.dropped ? 2 : 1);
    }
}

// Two different videos, each the only copy of itself, under a visual decision of the archive (a
// same-video decision copied onto them, or a probable one): loading it showed a group of two with
// one of them selected for the Trash. A visual decision is made by a scan here, never loaded.
TEST_F(ScanViewModelArchiveTest, AVisualPairFromAnArchiveOffersNoFileForTheTrash) {
    for (const MatchKind kind : {MatchKind::same, MatchKind::probable}) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        const fs::path library = dir.path() / std::string(rawValue(kind)) / "library";
        const auto [loaded, imported] = loadVisualPair(library, kind);
        ASSERT_TRUE(imported.value.has_value());
        ScanViewModel& target = *loaded;
        EXPECT_EQ(imported.value->restoredResultAssets, 2);
        EXPECT_EQ(imported.value->droppedVisualClaims, 1);
        EXPECT_NE(imported.value->message().find(
                      "1 visual match claim left out; only a scan on this computer decides it."),
                  std::string::npos)
            << imported.value->message();
        EXPECT_TRUE(target.groups()->empty());
        EXPECT_TRUE(target.allDecisions()->empty());

        EXPECT_EQ(cleanSmartSelection(target), 0);
        EXPECT_TRUE(fs::exists(library / "first.mp4"));
        EXPECT_TRUE(fs::exists(library / "second.mp4"));
    }
}

// A loaded archive whose result held only a visual pair: its claim is left out, so no group shows,
// and the window once said the scan had finished without duplicates ("Duplicate groups found 0"),
// though no scan ran here and the pair may well be real. It says the archive's matches are not
// confirmed yet and that Start Scan checks them, offers the scan, and once a scan here finishes
// says what that scan found.
TEST_F(ScanViewModelArchiveTest, ALoadedArchiveWithOnlyVisualMatchesSaysTheyAreNotConfirmedNotThatNoneWereFound) {
    for (const MatchKind kind : {MatchKind::same, MatchKind::probable}) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        const auto [loaded, imported] = loadVisualPair(dir.path() / std::string(rawValue(kind)) / "library", kind);
        ASSERT_TRUE(imported.value.has_value());
        ScanViewModel& target = *loaded;
        ASSERT_EQ(imported.value->restoredResultAssets, 2);
        ASSERT_TRUE(target.groups()->empty());
        EXPECT_EQ(target.unconfirmedArchiveMatches(), 1);

        ContentViewController content;
        content.setModel(&target);
        const auto tiles = [&] { return tilesOf(content); };
        EXPECT_EQ(content.detailScreen().toStdString(), "noResults");
        QVariantMap texts = content.noResultsTexts();
        EXPECT_EQ(texts["title"].toString().toStdString(), "Matches not confirmed yet");
        EXPECT_EQ(texts["message"].toString().toStdString(),
                  "1 match from the archive is not confirmed yet: Start Scan to check it.");
        EXPECT_EQ(texts["symbol"].toString().toStdString(), "questionmark.circle");
        EXPECT_EQ(content.resultsLine().toStdString(), "Matches not confirmed yet");
        EXPECT_EQ(tiles(), (std::vector<std::string>{"VIDEOS LOADED 2", "NOT CONFIRMED YET 1"}));
        EXPECT_TRUE(content.canToggleScan());
        EXPECT_EQ(content.scanButtonTitle().toStdString(), "Start Scan");
        EXPECT_EQ(cleanSmartSelection(target), 0);

        // A scan here that finds nothing says so.
        scan.result = {};
        target.startScan();
        ASSERT_TRUE(test::waitUntil([&] { return target.hasCompletedScan() && !target.isScanning(); }));
        EXPECT_EQ(target.unconfirmedArchiveMatches(), 0);
        texts = content.noResultsTexts();
        EXPECT_EQ(texts["title"].toString().toStdString(), "No duplicate videos found");
        EXPECT_EQ(texts["symbol"].toString().toStdString(), "checkmark.seal.fill");
        EXPECT_EQ(tiles(), (std::vector<std::string>{"VIDEOS CHECKED 0", "DUPLICATE GROUPS FOUND 0"}));
    }
}

// The loaded archive with only a visual pair is the last analysis: after a restart the restored
// result still says its matches are not confirmed (no scan ran), not that a scan found nothing.
// Once a scan here has run, the next restart shows that scan's result as finished.
TEST_F(ScanViewModelArchiveTest, ARestartKeepsALoadedArchivesMatchesUnconfirmedUntilAScanHereRuns) {
    const auto [loaded, imported] = loadVisualPair(dir.path() / "library", MatchKind::same);
    ASSERT_TRUE(imported.value.has_value());
    ASSERT_EQ(loaded->unconfirmedArchiveMatches(), 1);
    const fs::path database = dir.path() / "target" / "fingerprints.sqlite";
    const auto relaunch = [&]() -> ScanViewModel& {
        ScanViewModel::waitForLastAnalysisWrites();
        ScanViewModel& model = newModel(database);
        bool restored = false;
        model.restoreLastCompletedAnalysisOnLaunch([&] { restored = true; });
        EXPECT_TRUE(test::waitUntil([&] { return restored; }));
        return model;
    };

    ScanViewModel& relaunched = relaunch();
    ASSERT_TRUE(relaunched.hasCompletedScan());
    EXPECT_EQ(relaunched.allAssets()->size(), 2U);
    EXPECT_TRUE(relaunched.groups()->empty());
    EXPECT_EQ(relaunched.unconfirmedArchiveMatches(), 1);
    ContentViewController content;
    content.setModel(&relaunched);
    EXPECT_EQ(content.detailScreen().toStdString(), "noResults");
    EXPECT_EQ(content.noResultsTexts()["title"].toString().toStdString(), "Matches not confirmed yet");
    EXPECT_EQ(content.noResultsTexts()["message"].toString().toStdString(),
              "1 match from the archive is not confirmed yet: Start Scan to check it.");
    EXPECT_EQ(cleanSmartSelection(relaunched), 0);

    // A scan here (finding the pair exact this time) is saved without the archive's count.
    std::vector<VideoAsset> pair = *relaunched.allAssets();
    scan.result = {};
    scan.result.assets = pair;
    scan.result.decisions = {test::decision(pair[0].id, pair[1].id, MatchKind::exact, 1.0)};
    scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(pair, scan.result.decisions);
    relaunched.startScan();
    ASSERT_TRUE(test::waitUntil([&] { return relaunched.hasCompletedScan() && !relaunched.isScanning(); }));
    ScanViewModel& again = relaunch();
    EXPECT_EQ(again.unconfirmedArchiveMatches(), 0);
    EXPECT_EQ(again.groups()->size(), 1U);
}

// A loaded archive with an exact pair and a visual pair shows the exact group; the results header
// says the visual match is not confirmed yet, until a scan here runs.
TEST_F(ScanViewModelArchiveTest, TheResultsOfALoadedArchiveWithGroupsAlsoCountItsUnconfirmedMatches) {
    const fs::path library = dir.path() / "library";
    folders->list.clear();
    folders->add(library);
    ScanViewModel& source = newModel(dir.path() / "source" / "fingerprints.sqlite");
    std::vector<VideoAsset> four = {cachedFile(source, "a", library / "a.mp4", "the same video"),
                                    cachedFile(source, "b", library / "b.mp4", "the same video"),
                                    cachedFile(source, "c", library / "c.mp4", "a holiday video"),
                                    cachedFile(source, "d", library / "d.mp4", "a wedding video")};
    for (auto& asset : four) asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(asset.url);
    scan.result = {};
    scan.result.assets = four;
    scan.result.decisions = {test::decision("a", "b", MatchKind::exact, 1.0), test::decision("c", "d", MatchKind::same, 0.95)};
    scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(four, scan.result.decisions);
    source.startScan();
    ASSERT_TRUE(test::waitUntil([&] { return source.hasCompletedScan() && !source.isScanning(); }));
    ASSERT_EQ(source.groups()->size(), 2U);

    const auto [loaded, imported] = exportAndLoad(source, dir.path());
    ASSERT_TRUE(imported.value.has_value());
    ScanViewModel& target = *loaded;
    ASSERT_EQ(target.groups()->size(), 1U);
    EXPECT_EQ(target.unconfirmedArchiveMatches(), 1);

    ResultsCleanupController results;
    results.setModel(&target);
    EXPECT_EQ(results.unconfirmedMatchesText().toStdString(),
              "1 match from the archive is not confirmed yet: Start Scan to check it.");

    // A scan here decides: the line goes.
    scan.result = {};
    target.startScan();
    ASSERT_TRUE(test::waitUntil([&] { return target.hasCompletedScan() && !target.isScanning(); }));
    EXPECT_TRUE(results.unconfirmedMatchesText().isEmpty());
}

TEST_F(ScanViewModelArchiveTest, TheDefaultFileNameHoldsTheTimeWithoutColons) {
    const std::string name = ScanViewModel::defaultScanArchiveFileName();
    EXPECT_EQ(name.find(':'), std::string::npos) << name;
    const std::string stamp = ScanViewModel::archiveTimestamp();
    ASSERT_EQ(stamp.size(), std::string("2026-12-12T15-04-05Z").size()) << stamp;
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_EQ(stamp[13], '-');
    EXPECT_EQ(stamp[16], '-');
    EXPECT_EQ(stamp.back(), 'Z');
    // The stamp reads back as a date once its time separators are colons again.
    std::string iso = stamp;
    iso[13] = ':';
    iso[16] = ':';
    EXPECT_TRUE(Date::fromIso8601(iso).has_value()) << iso;
}

// An archive exported after a real scan of generated clips, edited the way someone could edit it
// (fields the import cannot check against the files), loaded into another database, then the real
// scan, Smart Select and the sandbox's real Trash. Whatever the archive says, every video keeps a
// copy outside the Trash, and a later scan finds what a scan here finds.
class ScanViewModelArchiveClipsTest : public ScanViewModelArchiveTest {
protected:
    using Names = std::set<std::string>;

    void SetUp() override {
        ScanViewModelArchiveTest::SetUp();
        VERADON_REQUIRE_FFMPEG();
        library = dir.path() / "Videos";
        fs::create_directories(library);
        folders->add(library);
    }

    // A clip of four seconds from a lavfi source, H.264.
    void clip(const std::string& name, const std::string& source) {
        ASSERT_TRUE(test::makeClip(library / name, source + ":rate=25", {"-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    }
    // A smaller re-encode of a clip: the same video, other bytes.
    void reencode(const std::string& from, const std::string& to) {
        ASSERT_TRUE(test::runFfmpeg({"-i", (library / from).string(), "-vf", "scale=160:120", "-c:v", "libx264", "-crf",
                                     "35", (library / to).string()}));
    }
    ScanViewModel& scannedModel(const std::string& name) {
        ScanViewModel& model = newModel(dir.path() / name / "fingerprints.sqlite", true);
        model.startScan();
        EXPECT_TRUE(test::waitUntil([&] { return model.hasCompletedScan() && !model.isScanning() &&
                                                 !model.isPreparingResultViews(); },
                                    std::chrono::seconds(180)));
        return model;
    }
    // The groups shown, each by its files' names.
    static std::set<Names> groupsOf(const ScanViewModel& model) {
        std::set<Names> groups;
        for (const auto& group : *model.groups()) {
            Names names;
            for (const auto& asset : group.assets) names.insert(asset.url.lastPathComponent());
            groups.insert(names);
        }
        return groups;
    }
    // Exports the cache of `model` and writes the archive back as `edit` changed it.
    fs::path exportEdited(ScanViewModel& model, const std::function<void(ScanArchive&)>& edit) {
        const fs::path path = dir.path() / ("edited" + std::string(ScanArchiveFile::kFileSuffix));
        EXPECT_FALSE(exportTo(model, path).failure);
        ScanArchive archive = ScanArchiveFile::read(path);
        edit(archive);
        ScanArchiveFile::write(archive, path);
        return path;
    }
    static ScanArchiveEntry& entryOf(ScanArchive& archive, const std::string& name) {
        for (auto& entry : archive.entries) {
            if (FileURL(entry.originalPath).lastPathComponent() == name) return entry;
        }
        throw std::runtime_error("no entry for " + name);
    }
    // A new model that loads the archive and then scans.
    ScanViewModel& loadThenScan(const std::string& name, const fs::path& archive, std::int64_t imported) {
        ScanViewModel& model = newModel(dir.path() / name / "fingerprints.sqlite", true);
        const Imported outcome = importFrom(model, archive);
        EXPECT_FALSE(outcome.failure) << describe(outcome.failure);
        if (outcome.value) {
            EXPECT_EQ(outcome.value->importedEntries, imported) << outcome.value->message();
        }
        model.startScan();
        EXPECT_TRUE(test::waitUntil([&] { return model.hasCompletedScan() && !model.isScanning() &&
                                                 !model.isPreparingResultViews(); },
                                    std::chrono::seconds(180)));
        return model;
    }
    Names filesLeft() const {
        Names names;
        for (const auto& item : fs::directory_iterator(library)) names.insert(item.path().filename().string());
        return names;
    }

    fs::path library;
};

// d.mp4 and its byte copy are given the fingerprints of a.mp4 (their size, time, path and hash
// stay true, so the import's content check passes): a scan answered from such a cache put a, its
// re-encode, d and d's copy in one group, and Smart Select sent both copies of video a to the Trash.
TEST_F(ScanViewModelArchiveClipsTest, ImportedFingerprintsNeverGroupTwoVideosForTheTrash) {
    clip("a.mp4", "testsrc2=size=320x240");
    reencode("a.mp4", "a_small.mp4");
    clip("d.mp4", "mandelbrot=size=640x480");
    fs::copy_file(library / "d.mp4", library / "d copy.mp4");
    reencode("d.mp4", "d_small.mp4");
    if (HasFatalFailure()) return;

    ScanViewModel& source = scannedModel("source");
    const std::set<Names> scannedHere = groupsOf(source);
    ASSERT_EQ(scannedHere, (std::set<Names>{{"a.mp4", "a_small.mp4"}, {"d.mp4", "d copy.mp4", "d_small.mp4"}}));
    const fs::path archive = exportEdited(source, [](ScanArchive& edited) {
        const ScanArchiveEntry a = entryOf(edited, "a.mp4");
        ASSERT_TRUE(a.asset.verificationFingerprint.has_value()) << "a was compared with its re-encode";
        for (const char* name : {"d.mp4", "d copy.mp4"}) {
            ScanArchiveEntry& d = entryOf(edited, name);
            d.asset.fastFingerprint = a.asset.fastFingerprint;
            d.asset.verificationFingerprint = a.asset.verificationFingerprint;
        }
        edited.currentResult.reset();
    });

    // The scan hashed only the files of a shared size: the byte copies, d.mp4 and "d copy.mp4".
    ScanViewModel& target = loadThenScan("target", archive, 2);
    EXPECT_EQ(groupsOf(target), scannedHere) << "the scan after the import finds what a scan here finds";

    EXPECT_EQ(cleanSmartSelection(target), 3);
    const Names left = filesLeft();
    EXPECT_TRUE(left.contains("a.mp4") || left.contains("a_small.mp4")) << "video a keeps a copy";
    EXPECT_TRUE(left.contains("d.mp4") || left.contains("d copy.mp4") || left.contains("d_small.mp4"));
    EXPECT_EQ(left.size(), 2U) << "one copy of each video stays, the others moved";
}

// A status of the archive (damaged, no video, ignored) hid a file from every later scan, so its
// byte copy was never found; a file the archive calls damaged is read and judged here.
TEST_F(ScanViewModelArchiveClipsTest, AnArchivedStatusHidesNoFileFromALaterScan) {
    clip("a.mp4", "testsrc2=size=320x240");
    fs::copy_file(library / "a.mp4", library / "a copy.mp4");
    if (HasFatalFailure()) return;
    ScanViewModel& source = scannedModel("source");
    ASSERT_EQ(groupsOf(source), (std::set<Names>{{"a.mp4", "a copy.mp4"}}));

    struct Case {
        const char* name;
        std::function<void(ScanArchiveEntry&)> edit;
    };
    const std::vector<Case> cases = {
        {"corrupt", [](ScanArchiveEntry& e) { e.status = LibraryFileStatus::corrupt; }},
        {"noVideo", [](ScanArchiveEntry& e) { e.status = LibraryFileStatus::noVideo; }},
        {"ignored", [](ScanArchiveEntry& e) { e.status = LibraryFileStatus::ignored; }},
        {"isIgnored", [](ScanArchiveEntry& e) { e.isIgnored = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = exportEdited(source, [&](ScanArchive& edited) {
            ScanArchiveEntry& copy = entryOf(edited, "a copy.mp4");
            c.edit(copy); // the entry's fields are the ones an import reads
            copy.errorMessage = "The file is damaged.";
            edited.currentResult.reset();
        });
        const ScanViewModel& target = loadThenScan(std::string("target-") + c.name, archive, 2);
        EXPECT_EQ(groupsOf(target), (std::set<Names>{{"a.mp4", "a copy.mp4"}}));
    }
}

// An archive of a scan that found a.mp4 and its byte copy; afterwards the copy was touched, or
// replaced by a re-encode of a.mp4. Loading it restored a.mp4 alone, dropped the pair's claim
// without a word and showed the page of a scan that found nothing ("Videos checked 1", "Duplicate
// groups found 0"), though no scan ran here. The claim is counted as not confirmed yet, Start Scan
// is offered, and the scan it starts finds the pair again.
TEST_F(ScanViewModelArchiveClipsTest, ALoadedExactPairWhoseCopyChangedIsNotConfirmedYetNotFoundFree) {
    clip("a.mp4", "testsrc2=size=320x240");
    fs::copy_file(library / "a.mp4", library / "a copy.mp4");
    if (HasFatalFailure()) return;
    ScanViewModel& source = scannedModel("source");
    ASSERT_EQ(groupsOf(source), (std::set<Names>{{"a.mp4", "a copy.mp4"}}));
    const fs::path archive = dir.path() / "pair.veradon-scan.json";
    ASSERT_FALSE(exportTo(source, archive).failure);

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"touched",
         [&] { fs::last_write_time(library / "a copy.mp4", fs::last_write_time(library / "a copy.mp4") + std::chrono::hours(1)); }},
        {"replaced by a re-encode",
         [&] {
             fs::remove(library / "a copy.mp4");
             ASSERT_TRUE(test::runFfmpeg({"-i", (library / "a.mp4").string(), "-c:v", "libx264", "-crf", "30",
                                          (library / "a copy.mp4").string()}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        if (HasFatalFailure()) return;
        ScanViewModel& target = newModel(dir.path() / (std::string("target ") + c.name) / "fingerprints.sqlite", true);
        const Imported imported = importFrom(target, archive);
        ASSERT_FALSE(imported.failure) << describe(imported.failure);
        ASSERT_TRUE(imported.value.has_value());
        EXPECT_EQ(imported.value->restoredResultAssets, 1);
        EXPECT_TRUE(target.groups()->empty());
        EXPECT_EQ(target.unconfirmedArchiveMatches(), 1);

        ContentViewController content;
        content.setModel(&target);
        EXPECT_EQ(content.detailScreen().toStdString(), "noResults");
        const QVariantMap texts = content.noResultsTexts();
        EXPECT_EQ(texts["title"].toString().toStdString(), "Matches not confirmed yet");
        EXPECT_EQ(texts["message"].toString().toStdString(),
                  "1 match from the archive is not confirmed yet: Start Scan to check it.");
        EXPECT_EQ(texts["symbol"].toString().toStdString(), "questionmark.circle");
        EXPECT_EQ(tilesOf(content), (std::vector<std::string>{"VIDEOS LOADED 1", "NOT CONFIRMED YET 1"}));
        EXPECT_TRUE(content.canToggleScan());
        EXPECT_EQ(content.scanButtonTitle().toStdString(), "Start Scan");

        target.startScan();
        ASSERT_TRUE(test::waitUntil([&] { return target.hasCompletedScan() && !target.isScanning() &&
                                                 !target.isPreparingResultViews(); },
                                    std::chrono::seconds(180)));
        EXPECT_EQ(target.unconfirmedArchiveMatches(), 0);
        EXPECT_EQ(groupsOf(target), (std::set<Names>{{"a.mp4", "a copy.mp4"}}));
    }
}

} // namespace
} // namespace veradon
