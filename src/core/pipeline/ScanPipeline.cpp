#include "core/pipeline/ScanPipeline.hpp"

#include <filesystem>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/pipeline/ScanPipelineReporter.hpp"
#include "core/scanner/VideoScannerError.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "core/store/DiskFullError.hpp"
#include "core/base/Localization.hpp"
#include "core/model/video/ProtectedFolders.hpp"
#include "platform/concurrency/Cancellation.hpp"

namespace veradon {

namespace scan_pipeline_detail {

std::string describe(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return L10n::tr("An unknown error occurred.");
}

std::optional<std::string> failureWarning(std::string_view format, const std::string& name,
                                          const std::exception_ptr& error) {
    DiskFullError::throwIfMatches(error);
    try {
        if (error) std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return std::nullopt;
    } catch (const VisualFingerprintError& e) {
        if (e.errorCase() == VisualFingerprintError::Case::damaged) return std::string(e.what());
    } catch (...) {
    }
    return L10n::format(format, {name, describe(error)});
}

} // namespace scan_pipeline_detail

ScanPipeline::ScanPipeline(const VideoScanning& scanner, MatchEngine matchEngine, MainExecutor& mainExecutor)
    : scanner_(scanner), matchEngine_(std::move(matchEngine)), mainExecutor_(mainExecutor) {}

ScanResult ScanPipeline::run(const ScanSession& session, const EventHandler& eventHandler,
                             const PauseGateWait& waitIfPaused) {
    // Folder access on this platform is plain file permission: there is no access right to take for
    // the roots before the phases or to give back after the summary.
    // What the media back end kept from fast fingerprints for verification serves this run only,
    // however it ends.
    const VideoScanning::UpcomingSamplesRelease release(scanner_);
    ScanIndexResult index = indexLibrary(session, eventHandler, waitIfPaused);
    const std::int64_t invalidNameItems = index.invalidNameItems;
    const ScanCandidateResult candidates = findDuplicates(std::move(index), session, eventHandler, waitIfPaused);
    ScanResult result = verifyMatches(candidates, session, eventHandler, waitIfPaused);
    result.invalidNameItems = invalidNameItems;
    ScanPerformanceMonitor::shared().logSummary("scan finished");
    return result;
}

ScanIndexResult ScanPipeline::indexLibrary(const ScanSession& session, const EventHandler& eventHandler,
                                           const PauseGateWait& waitIfPaused) {
    Reporter reporter(mainExecutor_, eventHandler);
    ScanProgress progress;
    progress.phase = ScanPhase::indexLibrary;
    progress.currentFile = L10n::tr("Finding videos");
    reporter.send(ScanEvent::PhaseStarted{ScanPhase::indexLibrary, progress});

    // The walk runs on a thread of its own whose stop token follows the scan's, so a cancelled scan
    // stops it between folders and files; the scan's thread only waits for its list.
    std::vector<FileURL> urls;
    std::int64_t invalidNameItems = 0;
    LinkedStopSource walkStop(cancellation::currentToken());
    std::exception_ptr walkError;
    std::thread walk([&] {
        cancellation::Scope scope(walkStop.token());
        try {
            auto discovery = scanner_.discoverVideos(session.roots, session.includeHiddenFiles, session.scanInsideMediaBundles);
            urls = std::move(discovery.urls);
            invalidNameItems = discovery.invalidNameItems;
        } catch (...) {
            walkError = std::current_exception();
        }
    });
    walk.join();
    if (walkError) std::rethrow_exception(walkError);
    if (cancellation::isCancelled()) return reporter.finished(ScanIndexResult{{}, progress});
    // A resumed scan walks the folders again, so that files added while it was interrupted are
    // scanned too, and adds the files of its earlier list that the walk did not find but that are
    // still there. The cache spares the unchanged ones a second read.
    if (session.resumeDiscoveredURLs && !session.resumeDiscoveredURLs->empty()) {
        urls = CleanupScanExclusions::eligibleURLs(withListedFiles(std::move(urls), *session.resumeDiscoveredURLs));
    }

    progress.discoveredVideos = static_cast<std::int64_t>(urls.size());
    progress.currentFile = urls.empty() ? L10n::tr("No videos found") : L10n::tr("Checking metadata");
    reporter.send(ScanEvent::Discovered{urls, progress});
    reporter.progress(progress);
    if (invalidNameItems > 0) reporter.warning(invalidNamesWarning(invalidNameItems));

    VideoScanning::MetadataCallbacks callbacks;
    callbacks.progress = [&](const ScanProgress& reported) {
        progress = reported;
        reporter.progress(progress);
    };
    callbacks.assetChecked = [&](const VideoAsset& asset, const ScanProgress& reported) {
        reporter.send(ScanEvent::MetadataChecked{asset, reported});
    };
    callbacks.metadataSkipped = [&](const FileURL& url, const LibraryFileState& state, const ScanProgress& reported) {
        reporter.send(ScanEvent::MetadataSkipped{url, state, reported});
    };
    // A file whose metadata could not be read in time is in no group: the warning names it.
    callbacks.metadataOutOfTime = [&](const FileURL& url, const std::string& description) {
        reporter.warning(L10n::format("Could not check %@ in time: %@", {url.lastPathComponent(), description}));
    };
    std::unordered_map<std::string, std::string> quickSignatures;
    callbacks.quickSignatureKnown = [&](const VideoAsset& asset, const std::string& signature) {
        quickSignatures.insert_or_assign(asset.id, signature);
    };
    // Metadata loading sends a few events per file: they reach the main executor a chunk of files
    // at a time. It waits for a pause or for reads only in waitIfPaused, so what was held is handed
    // over there first.
    reporter.holdEvents();
    callbacks.waitIfPaused = [&] {
        reporter.handOver();
        if (waitIfPaused) waitIfPaused();
    };
    std::vector<VideoAsset> assets = scanner_.loadMetadata(urls, session.useFingerprintCache, callbacks);
    if (cancellation::isCancelled()) return reporter.finished(ScanIndexResult{{}, progress});

    progress.currentFile = L10n::tr("Preparing match candidates");
    reporter.progress(progress);

    AssetTable assetsByID;
    for (auto& asset : assets) {
        std::string id = asset.id;
        assetsByID.insert_or_assign(std::move(id), applySessionFlags(std::move(asset), session));
    }
    reporter.send(ScanEvent::PhaseFinished{ScanPhase::indexLibrary, progress});
    return reporter.finished(ScanIndexResult{std::move(assetsByID), progress, invalidNameItems, std::move(quickSignatures)});
}

std::string ScanPipeline::invalidNamesWarning(std::int64_t count) {
    return L10n::plural("%d file or folder was not scanned because its name is not valid UTF-8. Rename it to scan "
                        "it and everything in it.",
                        "%d files or folders were not scanned because their names are not valid UTF-8. Rename "
                        "them to scan them and everything in them.",
                        count);
}

std::vector<FileURL> ScanPipeline::withListedFiles(std::vector<FileURL> walked, const std::vector<FileURL>& listed) const {
    std::unordered_set<std::string> walkedPaths;
    for (const auto& url : walked) walkedPaths.insert(url.path());
    walked.insert(walked.end(), listed.begin(), listed.end());
    std::vector<FileURL> merged = scanner_.deduplicatedURLs(walked); // the first URL of each file: the walk's
    std::erase_if(merged, [&](const FileURL& url) {
        if (walkedPaths.contains(url.path())) return false;
        std::error_code error;
        return !std::filesystem::is_regular_file(url.fsPath(), error);
    });
    return merged;
}

VideoAsset ScanPipeline::applySessionFlags(VideoAsset asset, const ScanSession& session) {
    asset.isProtected = ProtectedFolders::protects(session.protectedFolderPaths, asset);
    return asset;
}

bool ScanPipeline::isSkippedVisualError(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const VideoScannerError& e) {
        return e.errorCase() == VideoScannerError::Case::skipped;
    } catch (...) {
    }
    return false;
}

bool ScanPipeline::isExactHashMatch(const VideoAsset& left, const VideoAsset& right) {
    return left.hasExactHash() && right.hasExactHash() && left.exactHash == right.exactHash;
}

} // namespace veradon
