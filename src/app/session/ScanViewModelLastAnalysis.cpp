// The last completed analysis: saving the shown result after a scan, a keeper choice, a cleanup or
// an import, restoring it when the first window of a launch opens, and deleting it on a reset.

#include <QCoreApplication>

#include "app/qt/QtMainExecutor.hpp"
#include "app/session/lastanalysis/LastAnalysisRestore.hpp"
#include "app/session/lastanalysis/LastAnalysisWriter.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/update/UpdateInstallationGate.hpp"
#include "core/base/Localization.hpp"
#include "core/base/Version.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

namespace {

// Ends update-gate operations on the main thread even after the window that opened them closed.
MainExecutor& applicationExecutor() {
    // Built once, on the first call, and kept for the rest of the process. That outlives the
    // application object, so the destroyed signal detaches the executor from it; the lambda holds
    // its own copy of the handle for that moment.
    static const auto executor = [] {
        auto made = QtMainExecutor::make(QCoreApplication::instance());
        if (auto* application = QCoreApplication::instance()) {
            QObject::connect(application, &QObject::destroyed, [made] { made->detach(); });
        }
        return made;
    }();
    return *executor;
}

} // namespace

std::filesystem::path ScanViewModel::lastCompletedAnalysisURL() { return LastAnalysisWriter::processFile(); }

void ScanViewModel::waitForLastAnalysisWrites() { LastAnalysisWriter::shared()->waitUntilIdle(); }

// ---- saving ------------------------------------------------------------------------------------

void ScanViewModel::saveLastCompletedAnalysisSoon(std::optional<ScanProgress> progress) {
    // Leaving here comes before the update gate is entered, so there is no operation to end and
    // the file on disk stays as it is.
    if (incomingReviewRequest_ || !hasCompletedScan_ || allAssets_->empty()) return;
    PersistedAnalysisSnapshot snapshot;
    snapshot.assets = allAssets_;
    snapshot.decisions = allDecisions_;
    // A progress handed in by the caller wins over the model's own progress_, which is used when
    // the argument is empty.
    snapshot.progress = progress ? std::move(*progress) : progress_;
    snapshot.completedAt = Date::now();
    snapshot.appVersion = appVersionString();
    snapshot.manualKeeperAssetIDs = manualKeeperAssetIDs_;
    snapshot.unconfirmedArchiveMatches = unconfirmedArchiveMatches_;
    // No update is installed while the file is being written.
    const Uuid operation = UpdateInstallationGate::shared().beginOperation();
    // The callback ignores its error argument, so a failed save ends the gate operation just as a
    // successful one does. It captures the operation id and not this, because the model may be
    // gone by the time the write finishes.
    lastAnalysisSaveGeneration_ = LastAnalysisWriter::shared()->save(std::move(snapshot), [operation](const std::optional<std::string>&) {
        applicationExecutor().post([operation] { UpdateInstallationGate::shared().endOperation(operation); });
    });
}

void ScanViewModel::removeLastCompletedAnalysis() { LastAnalysisWriter::shared()->remove(); }

// ---- restoring ---------------------------------------------------------------------------------

void ScanViewModel::restoreLastCompletedAnalysisOnLaunch(std::function<void()> done) {
    // Each early return goes through here, so done runs even when nothing is restored. It captures
    // by reference and is used only before done is moved into the worker.
    const auto skip = [&] {
        if (done) done();
    };
    if (didStartLastAnalysisRestore_) return skip();
    didStartLastAnalysisRestore_ = true; // also when the restore gives up below
    // The flag is already set, so a scan or cleanup running at this moment uses up this model's
    // one attempt.
    if (isScanning_ || isCleanupOperationInProgress()) return skip();
    std::filesystem::path file;
    try {
        file = lastCompletedAnalysisURL();
    } catch (const std::exception&) {
        return skip();
    }
    std::error_code error;
    // With the error_code overload a failed lookup does not throw; it yields false and counts as
    // no saved analysis.
    if (!std::filesystem::exists(file, error)) return skip();

    // Shared by the worker, which sets the completed units, and the mirror, which passes the
    // fraction on to the model.
    auto progress = std::make_shared<OperationProgress>(LastAnalysisRestore::kTotalUnits, LastAnalysisRestore::kStartUnits);
    setIsRestoringLastAnalysis(true);
    setLastAnalysisRestoreProgress(progress->fraction());
    lastAnalysisRestoreMirror_.start(progress, [this](double fraction) { setLastAnalysisRestoreProgress(fraction); });

    // Held by both the model and the worker, so the worker's copy stays valid after
    // endLastAnalysisRestore resets the member.
    auto stop = std::make_shared<std::stop_source>();
    lastAnalysisRestoreStop_ = stop;
    const auto writer = LastAnalysisWriter::shared();
    // A deletion by the restore never removes a file saved after the restore started.
    const std::uint64_t generation = writer->generation();
    // Paths, precision and keeper policy are copied in, so the worker reads no model members; this
    // is used only in the block posted back to main.
    BackgroundActivity::startLong([this, file, progress, stop, writer, generation, main = main_,
            protectedPaths = protectedFolderPaths_, precision = settings_.resultPrecision,
            keeperPolicy = settings_.keeperPolicy(), done = std::move(done)]() mutable {
        // Forwards a stop of the surrounding task to this restore's own source. If that stop was
        // already requested, the callback runs at once.
        const std::stop_callback onQuit(cancellation::currentToken(), [stop] { stop->request_stop(); });
        const cancellation::Scope scope(stop->get_token());
        const LastAnalysisRestore::ReportUnits report = [progress](std::int64_t completed) {
            progress->setCompletedUnits(completed);
        };
        // Stays null after a cancellation, a failure or a snapshot without files; the main thread
        // then only ends the restore.
        std::shared_ptr<RestoredAnalysisResult> result;
        try {
            PersistedAnalysisSnapshot snapshot =
                LastAnalysisRestore::decode(file, report, [&] { writer->removeIfUnchangedSince(generation); });
            if (auto prepared =
                    LastAnalysisRestore::prepare(std::move(snapshot), protectedPaths, precision, keeperPolicy, report)) {
                result = std::make_shared<RestoredAnalysisResult>(std::move(*prepared));
            } else {
                writer->removeIfUnchangedSince(generation); // a snapshot without files
            }
        } catch (const CancellationError&) {
            // The window went away: nothing to show, nothing to report.
        } catch (const std::exception& failure) {
            Log::error("Storage", L10n::format("Veradon could not restore the last completed analysis: %@", {failure.what()}));
        }
        main->post([this, result, progress, done = std::move(done)] {
            if (result) {
                applyRestoredAnalysis(std::move(*result));
                progress->complete();
                // Set by hand because the mirror is stopped just below and might not deliver the
                // final fraction.
                setLastAnalysisRestoreProgress(progress->fraction());
            }
            // Runs for each outcome, and before done, so done already finds the restoring flag
            // cleared.
            endLastAnalysisRestore();
            if (done) done();
        });
    });
}

void ScanViewModel::endLastAnalysisRestore() {
    // The progress keeps its last value.
    lastAnalysisRestoreMirror_.stop();
    lastAnalysisRestoreStop_.reset();
    setIsRestoringLastAnalysis(false);
}

void ScanViewModel::applyRestoredAnalysis(RestoredAnalysisResult result) {
    // The old result's state goes first; run later, it could discard what is set below.
    discardShownResultState();

    setAllAssets(std::move(result.assets));
    // A snapshot without decisions becomes an empty list, so allDecisions_ is not left null.
    allDecisions_ = result.decisions ? std::move(result.decisions) : std::make_shared<const std::vector<MatchDecision>>();
    setGroups(std::move(result.groups));
    ignoredGroupIDs_.clear();
    manualKeeperAssetIDs_ = std::move(result.manualKeeperAssetIDs);
    setSelectedAssetIDs({});
    setSelectedFolderPaths({});
    setSelectedGroupID(std::nullopt);
    setProofFrames({});
    setRecoverableScanRun(std::nullopt);
    // Comes last, once the assets, groups and cleared selections it presents are in place.
    showLoadedResult(std::move(result.progress), result.unconfirmedArchiveMatches);
}

} // namespace veradon
