// Scan archive export and import of ScanViewModel. The export streams the cache rows into the file
// on a worker; the import reads the file twice on workers (once to check it and collect its roots,
// once to store its entries), relinks the roots on the main thread in between and publishes the
// rebuilt result at the end. Progress is counted in 1000 units shared with the workers and mirrored
// into the published fraction every 100 ms.

#include <algorithm>
#include <unordered_set>

#include "app/cleanup/ProtectedFolderSet.hpp"
#include "app/qt/QtMainExecutor.hpp"
#include "app/session/archive/DecodedScanArchive.hpp"
#include "app/session/archive/ImportedScanResult.hpp"
#include "app/session/scan/OperationProgress.hpp"
#include "app/session/archive/ScanArchiveEntryIndex.hpp"
#include "app/session/archive/ScanArchiveRootMatcher.hpp"
#include "app/session/scan/ScanSettingsError.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/ScanViewModelServices.hpp"
#include "core/archive/ScanArchiveFile.hpp"
#include "core/base/Localization.hpp"
#include "core/base/Version.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/concurrency/Cancellation.hpp"

namespace veradon {

namespace {

constexpr std::int64_t kProgressUnits = 1000;
constexpr const char* kArchiveContentType = "application/json";

// Walks the roots of an archive in order: a root found among the authorized folders is mapped at
// once, any other one is asked for, one question at a time; the mappings go to `done` at the end.
struct RootRelinking : std::enable_shared_from_this<RootRelinking> {
    using Ask = std::function<void(const ScanArchiveRoot&, const std::optional<FileURL>& suggestion,
                                   std::function<void(std::optional<FileURL>)>)>;

    std::vector<ScanArchiveRootMatcher::Match> matches;
    std::size_t next = 0;
    std::map<std::string, FileURL> mappings;
    Ask ask;
    std::function<void(std::map<std::string, FileURL>)> done;

    void run() {
        while (next < matches.size()) {
            const auto& match = matches[next++];
            if (match.location) {
                mappings[match.root.id] = *match.location;
                continue;
            }
            ask(match.root, match.suggestion, [self = shared_from_this(), id = match.root.id](std::optional<FileURL> url) {
                if (url) self->mappings[id] = std::move(*url); // nothing: the root stays unmapped
                self->run();
            });
            return;
        }
        done(std::move(mappings));
    }
};

// An entry is stored as protected when a protected folder of this machine holds its file's new
// place: its own flag came from the folders of the machine that exported it.
void takeCurrentProtection(ScanArchiveEntry& entry, const std::map<std::string, FileURL>& mappings,
                           ProtectedFolderSet& protectedFolders) {
    entry.isProtected = false;
    if (protectedFolders.isEmpty()) return;
    if (const auto url = ScanArchive::mappedURL(entry, mappings)) entry.isProtected = protectedFolders.holds(*url);
}

// A failure to report: nothing for an import stopped by its Cancel or by the quit.
std::exception_ptr reportable(std::exception_ptr failure) {
    if (!failure) return nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        return nullptr;
    } catch (...) {
        return failure;
    }
}

// The answer of an archive operation's file panel: nothing when the user cancelled, the refusal when
// another operation started while the panel was open, else the operation goes on with the file.
template <typename Done>
FileDialogService::FileChosen onFileChosen(std::weak_ptr<const void> alive, std::function<void()> guard, Done done,
                                           std::function<void(const FileURL&, Done)> next) {
    return [alive = std::move(alive), guard = std::move(guard), done = std::move(done),
            next = std::move(next)](std::optional<FileURL> url) {
        if (alive.expired()) return;
        if (!url) return done(std::nullopt, nullptr);
        try {
            guard();
        } catch (...) {
            return done(std::nullopt, std::current_exception());
        }
        next(*url, done);
    };
}

} // namespace

// ---- names and guards ----------------------------------------------------------------------------

std::string ScanViewModel::archiveTimestamp() {
    std::string text = Date::now().iso8601();
    std::replace(text.begin(), text.end(), ':', '-');
    return text;
}

std::string ScanViewModel::defaultScanArchiveFileName() {
    return "Veradon Scan " + archiveTimestamp() + std::string(ScanArchiveFile::kFileSuffix);
}

void ScanViewModel::guardScanArchiveOperation(bool exporting) const {
    using Kind = ScanSettingsError::Kind;
    if (isCleanupOperationInProgress()) throw ScanSettingsError(Kind::cleanupInProgress);
    if (isScanning_) throw ScanSettingsError(Kind::scanInProgress);
    const Kind first = exporting ? Kind::exportInProgress : Kind::importInProgress;
    const Kind second = exporting ? Kind::importInProgress : Kind::exportInProgress;
    const auto running = [&](Kind kind) {
        return kind == Kind::exportInProgress ? isExportingScanArchive_ : isImportingScanArchive_;
    };
    if (running(first)) throw ScanSettingsError(first);
    if (running(second)) throw ScanSettingsError(second);
}

void ScanViewModel::startScanArchiveProgress(std::int64_t completedUnits, void (ScanViewModel::*publish)(double)) {
    archiveProgress_ = std::make_shared<OperationProgress>(kProgressUnits, completedUnits);
    (this->*publish)(archiveProgress_->fraction());
    archiveProgressMirror_.start(archiveProgress_, [this, publish](double fraction) { (this->*publish)(fraction); });
}

void ScanViewModel::endScanArchiveOperation() {
    archiveProgressMirror_.stop();
    archiveImportStop_.reset();
    setIsExportingScanArchive(false);
    setIsImportingScanArchive(false);
}

// ---- export --------------------------------------------------------------------------------------

void ScanViewModel::exportScanArchive(ScanArchiveExported done) {
    guardScanArchiveOperation(true);
    const auto dialogs = environment_.fileDialogs;
    if (!dialogs) return done(std::nullopt, nullptr);
    const FileDialogService::SaveFileRequest request{
        L10n::tr("Export"), L10n::tr("Export cached metadata, hashes, visual fingerprints, and the current result list."),
        defaultScanArchiveFileName(), {kArchiveContentType}, true};
    dialogs->chooseSaveFile(request, onFileChosen<ScanArchiveExported>(
                                         lifetime(), [this] { guardScanArchiveOperation(true); }, std::move(done),
                                         [this](const FileURL& url, ScanArchiveExported next) {
                                             writeScanArchive(url, std::move(next));
                                         }));
}

void ScanViewModel::writeScanArchive(const FileURL& url, ScanArchiveExported done) {
    setIsExportingScanArchive(true);
    startScanArchiveProgress(20, &ScanViewModel::setScanArchiveExportProgress);
    BackgroundActivity::startLong([this, url, assets = allAssets_, decisions = allDecisions_, roots = rootPaths(),
            database = services_->store->databaseURL(), progress = archiveProgress_, main = main_,
            done = std::move(done)] {
        std::exception_ptr failure;
        try {
            // A connection of its own: the store's lock is held for the whole export, and the main
            // thread's store calls must not wait for it.
            FingerprintStore store(database);
            const auto writeFile = [&](const ScanArchive& archive, const ScanArchiveEntrySource& entries) {
                const ScanArchiveEntrySource counted = [&](const ScanArchiveEntrySink& sink) {
                    entries(sink);
                    // Built and encoded: what follows the entries is a few lines of text.
                    progress->setCompletedUnits(800);
                    progress->setCompletedUnits(930);
                };
                ScanArchiveFile::write(archive, counted, url.fsPath());
            };
            store.exportScanArchive(*assets, *decisions, roots, appVersionString(), writeFile,
                                    [&](std::int64_t processed, std::int64_t total) {
                                        progress->setPortion(50, 700, processed, total, 50);
                                    });
            progress->complete();
        } catch (...) {
            failure = std::current_exception();
        }
        main->post([this, url, failure, done] {
            if (failure) {
                endScanArchiveOperation();
                return done(std::nullopt, failure);
            }
            setScanArchiveExportProgress(1.0);
            endScanArchiveOperation();
            done(url, nullptr);
        });
    });
}

// ---- import --------------------------------------------------------------------------------------

void ScanViewModel::importScanArchive(ScanArchiveImported done) {
    guardScanArchiveOperation(false);
    const auto dialogs = environment_.fileDialogs;
    if (!dialogs) return done(std::nullopt, nullptr);
    const FileDialogService::OpenFileRequest request{
        L10n::tr("Import"), L10n::tr("Choose a Veradon scan archive to import or relink."), {kArchiveContentType}};
    dialogs->chooseOpenFile(request, onFileChosen<ScanArchiveImported>(
                                         lifetime(), [this] { guardScanArchiveOperation(false); }, std::move(done),
                                         [this](const FileURL& url, ScanArchiveImported next) {
                                             readScanArchive(url, std::move(next));
                                         }));
}

void ScanViewModel::readScanArchive(const FileURL& url, ScanArchiveImported done) {
    setIsImportingScanArchive(true);
    setCleanupReport(std::nullopt); // it was about the result the import replaces
    startScanArchiveProgress(10, &ScanViewModel::setScanArchiveImportProgress);
    archiveImportStop_ = std::make_shared<LinkedStopSource>(BackgroundActivity::quitToken());
    BackgroundActivity::startLong([this, url, progress = archiveProgress_, stop = archiveImportStop_, main = main_,
            done = std::move(done)] {
        const cancellation::Scope scope(stop->token());
        std::shared_ptr<DecodedScanArchive> decoded;
        std::exception_ptr failure;
        try {
            decoded = std::make_shared<DecodedScanArchive>(DecodedScanArchive::decode(url.fsPath(), *progress));
        } catch (...) {
            failure = std::current_exception();
        }
        main->post([this, decoded, failure, done] {
            if (failure) {
                endScanArchiveOperation();
                return done(std::nullopt, reportable(failure));
            }
            relinkScanArchive(decoded, done);
        });
    });
}

void ScanViewModel::relinkScanArchive(std::shared_ptr<DecodedScanArchive> decoded, ScanArchiveImported done) {
    if (archiveImportStop_->token().stop_requested()) { // cancelled as the reading ended: no panel opens
        endScanArchiveOperation();
        return done(std::nullopt, nullptr);
    }
    archiveProgress_->setCompletedUnits(350);
    rootMappings(*decoded, [this, decoded, done](RootMappings mappings) {
        try {
            std::set<FileURL> folders;
            for (const auto& [id, url] : mappings) folders.insert(url);
            for (const auto& url : folders) services_->folders->addFolder(url);
            // The folder list's mirror would follow in a later turn; the library roots are synced
            // with the list as it is now, before the entries are stored under them.
            authorizedFolders_ = services_->folders->folders();
            emit foldersChanged();
            syncLibraryRoots(std::nullopt);
            archiveProgress_->setCompletedUnits(400);
        } catch (...) {
            endScanArchiveOperation();
            return done(std::nullopt, std::current_exception());
        }
        importScanArchiveEntries(decoded, std::move(mappings), done);
    });
}

void ScanViewModel::importScanArchiveEntries(std::shared_ptr<DecodedScanArchive> decoded, RootMappings mappings,
                                             ScanArchiveImported done) {
    // Where the import may take files from: the folders chosen for the library, the relinked ones
    // among them, where they lie now.
    std::vector<FileURL> folders;
    for (const auto& folder : authorizedFolders_) {
        if (auto location = services_->folders->resolvedURL(folder)) folders.push_back(std::move(*location));
    }
    BackgroundActivity::startLong([this, decoded = std::move(decoded), mappings = std::move(mappings),
            folders = std::move(folders), protectedPaths = protectedFolderPaths_, precision = settings_.resultPrecision,
            keeperPolicy = settings_.keeperPolicy(), database = services_->store->databaseURL(),
            progress = archiveProgress_, stop = archiveImportStop_, gate = environment_.archiveImportEntryGate,
            main = main_, done = std::move(done)]() mutable {
        const cancellation::Scope scope(stop->token());
        ScanArchiveImportSummary summary;
        auto result = std::make_shared<std::optional<ImportedScanResult>>();
        std::exception_ptr failure;
        try {
            // The agent does no heavy work while the import writes the database.
            const auto lease = MonitorWorkloadLease::foreground(database);
            // A connection of its own, as for the export: the store's lock is held for the import.
            FingerprintStore store(database);
            std::unordered_set<std::string> resultIDs;
            if (decoded->archive.currentResult) {
                for (const auto& asset : decoded->archive.currentResult->assets) resultIDs.insert(asset.id);
            }
            ScanArchiveEntryIndex index(std::move(resultIDs));
            const ScanArchiveEntrySource entries = decoded->entries();
            ProtectedFolderSet protectedFolders(protectedPaths);
            std::int64_t position = 0;
            const ScanArchiveEntrySource indexed = [&](const ScanArchiveEntrySink& sink) {
                entries({[&](ScanArchiveEntry&& entry) {
                             if (gate) gate(++position);
                             index.add(entry);
                             takeCurrentProtection(entry, mappings, protectedFolders);
                             sink.entry(std::move(entry));
                         },
                         sink.invalidEntry});
            };
            summary = store.importScanArchive(decoded->archive, decoded->entryCount, indexed, mappings,
                                              [&](std::int64_t processed, std::int64_t total) {
                                                  progress->setPortion(400, 420, processed, total, 820);
                                              },
                                              folders);
            *result = ImportedScanResult::prepare(decoded->archive.currentResult, index, mappings, folders, store,
                                                  protectedPaths,
                                                  precision, keeperPolicy,
                                                  [&](std::int64_t processed, std::int64_t total) {
                                                      progress->setPortion(820, 150, processed, total, 970);
                                                  });
            if (*result) {
                summary.restoredResultAssets = static_cast<std::int64_t>((*result)->assets.size());
                summary.resultFilesOutsideFolders = (*result)->filesOutsideFolders;
                summary.droppedExactClaims = (*result)->droppedExactClaims;
                summary.droppedVisualClaims = (*result)->droppedVisualClaims;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        decoded.reset(); // closes the file
        main->post([this, summary, result, failure, done] {
            if (failure) {
                endScanArchiveOperation();
                return done(std::nullopt, reportable(failure));
            }
            finishScanArchiveImport(summary, *result, done);
        });
    });
}

void ScanViewModel::cancelScanArchiveImport() {
    if (isImportingScanArchive_ && archiveImportStop_) archiveImportStop_->requestStop();
}

void ScanViewModel::finishScanArchiveImport(const ScanArchiveImportSummary& summary,
                                            const std::optional<ImportedScanResult>& result,
                                            const ScanArchiveImported& done) {
    // A result of which no file could be restored leaves the shown one as it is.
    if (result && !result->assets.empty()) applyImportedScanResult(*result);
    archiveProgress_->complete();
    setScanArchiveImportProgress(1.0);
    // The flag goes first: a refresh of the interrupted-scan offer while an import runs clears it.
    endScanArchiveOperation();
    if (summary.restoredResultAssets < 1) {
        refreshRecoverableScanRun();
    } else {
        setRecoverableScanRun(std::nullopt);
    }
    processIncomingQueueSoon();
    refreshIncomingState();
    done(summary, nullptr);
}

// ---- relinking -----------------------------------------------------------------------------------

void ScanViewModel::rootMappings(const DecodedScanArchive& decoded, std::function<void(RootMappings)> done) {
    if (decoded.requiredRootIDs.empty()) return done({});
    std::vector<ScanArchiveRootMatcher::Candidate> candidates;
    for (const auto& folder : authorizedFolders_) {
        if (auto location = services_->folders->resolvedURL(folder)) candidates.push_back({folder.path, std::move(*location)});
    }
    auto relinking = std::make_shared<RootRelinking>();
    relinking->matches = ScanArchiveRootMatcher::match(decoded.archive.roots, decoded.requiredRootIDs, candidates,
                                                       decoded.sampleFilesByRoot);
    relinking->ask = [this](const ScanArchiveRoot& root, const std::optional<FileURL>& suggestion,
                            std::function<void(std::optional<FileURL>)> answer) {
        chooseRelinkedRoot(root, suggestion, std::move(answer));
    };
    relinking->done = std::move(done);
    relinking->run();
}

void ScanViewModel::chooseRelinkedRoot(const ScanArchiveRoot& root, const std::optional<FileURL>& suggestion,
                                       std::function<void(std::optional<FileURL>)> done) {
    const auto dialogs = environment_.fileDialogs;
    if (!dialogs) return done(std::nullopt);
    const FileDialogService::FolderRequest request{
        L10n::tr("Relink"),
        L10n::format("Choose the current location for %@. Original scan path: %@", {root.displayName, root.originalPath}),
        false, false, suggestion};
    dialogs->chooseFolders(request, [alive = lifetime(), done = std::move(done)](std::optional<std::vector<FileURL>> urls) {
        if (alive.expired()) return;
        if (!urls || urls->empty()) return done(std::nullopt);
        done(urls->front());
    });
}

// ---- publishing ----------------------------------------------------------------------------------

void ScanViewModel::applyImportedScanResult(const ImportedScanResult& result) {
    setIncomingReviewRequest(std::nullopt);
    // No refresh or selection task started for the old result publishes any more.
    cancelSelectionTask();
    discardShownResultState();

    setAllAssets(std::make_shared<const std::vector<VideoAsset>>(result.assets));
    allDecisions_ = std::make_shared<const std::vector<MatchDecision>>(result.decisions);
    manualKeeperAssetIDs_.clear();
    setSelectedAssetIDs({});
    setSelectedFolderPaths({});
    setSelectedGroupID(std::nullopt);
    setProofFrames({});
    setGroups(std::make_shared<const std::vector<MatchGroup>>(result.groups));

    showLoadedResult(result.progress, result.unconfirmedMatches);
    saveLastCompletedAnalysisSoon(result.progress);
}

} // namespace veradon
