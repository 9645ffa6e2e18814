/*
 * Claims due rows from the store and carries each through a chain of checks to a recorded outcome
 * or a later retry. `processPending` asks for permission, claims a row and passes it to `handle`,
 * which resolves the path, compares the file's identity with the row, runs the pipeline and
 * compares the identity again before `apply` writes the result. A step that finds the volume gone
 * or the file changed defers the row instead of failing it. Store errors are caught close to each
 * call, so one bad write does not end the pass, and the counters in `result` tell the caller what
 * happened.
 */
#include "monitor/queue/IncomingQueueProcessor.hpp"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/store/FingerprintStore.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "core/base/Localization.hpp"
#include "monitor/indexing/DuplicateTagWriter.hpp"
#include "monitor/queue/IncomingQueuePolicy.hpp"
#include "monitor/watching/RootPaths.hpp"
#include "monitor/queue/SystemResourcePolicy.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/log/Log.hpp"
#include "platform/power/ProcessInfo.hpp"

namespace veradon {

namespace {

constexpr std::string_view kPerformance = "IncomingPerformance";

// Keeps the sooner of two retry times: with none yet the candidate is taken, and with 12:05 noted
// a candidate of 12:03 replaces it while 12:10 does not.
std::optional<Date> earlier(const std::optional<Date>& current, Date candidate) {
    if (!current) return candidate;
    return std::min(*current, candidate);
}

// Renews the claim's lease at a fixed interval until it is stopped or a renewal fails.
class LeaseRenewal {
public:
    LeaseRenewal(FingerprintStore& store, IncomingQueueItem item, std::chrono::milliseconds interval)
        : thread_([&store, item = std::move(item), interval, this](std::stop_token stop) {
              std::unique_lock lock(mutex_);
              while (!stop.stop_requested()) {
                  // The predicate is constantly false, so `wait_for` returns false on a timeout
                  // and on a stop alike; the second test tells them apart. The stop token wakes
                  // the wait at once, so stopping does not have to sit out the interval.
                  if (wake_.wait_for(lock, stop, interval, [] { return false; }) || stop.stop_requested()) return;
                  try {
                      // A refused renewal means the claim can no longer be extended, so the thread
                      // ends. The check itself goes on, and the guarded write in `apply` decides
                      // whether its result still counts.
                      if (!store.renewQueueLease(item)) return;
                  } catch (const std::exception&) {
                      return;
                  }
              }
          }) {}
    ~LeaseRenewal() { stop(); }
    LeaseRenewal(const LeaseRenewal&) = delete;
    LeaseRenewal& operator=(const LeaseRenewal&) = delete;

    // Joins the thread, so no renewal is running once this returns. A second call, such as the
    // destructor's after an explicit stop, finds nothing to join.
    void stop() {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable_any wake_;
    // Declared last on purpose: members are built in order of declaration, so the mutex and
    // condition variable exist before the thread starts using them, and they are destroyed after
    // it.
    std::jthread thread_;
};

} // namespace

IncomingQueueProcessor::IncomingQueueProcessor(std::shared_ptr<FingerprintStore> fingerprintStore,
                                               std::shared_ptr<const IncomingFileChecking> pipeline,
                                               SettingsProvider settingsProvider, PermissionProvider permissionProvider,
                                               std::chrono::milliseconds leaseRenewalInterval)
    : fingerprintStore_(std::move(fingerprintStore)),
      pipeline_(std::move(pipeline)),
      settingsProvider_(std::move(settingsProvider)),
      permissionProvider_(permissionProvider ? std::move(permissionProvider)
                                             : PermissionProvider([](const IncomingMonitorSettings& settings) {
                                                   return SystemResourcePolicy::permission(settings);
                                               })),
      leaseRenewalInterval_(leaseRenewalInterval) {}

// A store failure becomes an empty date, so a caller cannot tell it from an answer without a date.
std::optional<Date> IncomingQueueProcessor::nextEligibility() {
    try {
        return fingerprintStore_->nextQueueEligibilityDate();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

IncomingProcessingPassResult IncomingQueueProcessor::processPending(std::optional<int> maximumItems) {
    IncomingProcessingPassResult result;
    int checked = 0;
    try {
        fingerprintStore_->removeSystemTrashQueueItems();
    } catch (const std::exception&) {
    }
    while (!cancellation::isCancelled()) {
        // Only files sent to the check count towards the limit. With a limit of 1, a row whose
        // file has vanished is settled first and the pass still goes on to check the next one.
        if (maximumItems && checked >= *maximumItems) {
            result.nextAttemptAt = nextEligibility();
            break;
        }
        // Asked again before each claim, so a switch turned off or a change in resources during
        // the pass takes effect at the next row, and no row is claimed that may not be worked on.
        const auto permission = permissionProvider_(settingsProvider_());
        if (!permission.allowsLightWork) {
            result.stoppedReason = permission.reason;
            break;
        }
        std::optional<IncomingQueueItem> item;
        try {
            item = fingerprintStore_->nextQueueItemForProcessing();
        } catch (const std::exception&) {
        }
        // A claim that threw also leaves `item` empty and ends the pass here, instead of asking a
        // failing store again in a tight loop.
        if (!item) {
            result.nextAttemptAt = nextEligibility();
            break;
        }
        if (handle(*item, permission, result)) ++checked;
    }
    return result;
}

bool IncomingQueueProcessor::handle(const IncomingQueueItem& item, const IncomingProcessingPermission& permission,
                                    IncomingProcessingPassResult& result) {
    // Copies in the system's own collection folders are never reported as arrivals.
    CleanupScanExclusions::Matcher matcher;
    if (matcher.contains(item.url)) {
        try {
            fingerprintStore_->updateQueueItem(item, IncomingProcessingState::failed, "Cleanup destination excluded");
        } catch (const std::exception&) {
        }
        return false;
    }

    std::optional<LibraryRoot> root;
    std::optional<FileURL> rootURL;
    if (item.rootID) {
        try {
            root = fingerprintStore_->libraryRoot(*item.rootID);
        } catch (const std::exception&) {
        }
        if (root) rootURL = root->accessibleURL();
        // Both an unreadable root and one without an accessible place count as an unavailable
        // volume. Past this point, a row with a `rootID` has a loaded `root`, which the later
        // `root->accessibleURL()` calls rely on.
        if (!root || !rootURL) {
            deferUnavailable(item, result);
            return false;
        }
    }
    // Rows without a root, or whose path cannot be mapped onto it, keep the recorded location.
    const FileURL url = RootPaths::descendantURL(item.url.path(), root, rootURL).value_or(item.url);

    IncomingFileIdentity identity;
    try {
        identity = IncomingFileIdentity::capture(url);
    } catch (const std::exception&) {
        // The root is asked again because the volume may have gone since the first look. Without
        // this, a drive unplugged at that moment would have its arrivals marked as failed rather
        // than retried.
        if (item.rootID && !root->accessibleURL()) {
            deferUnavailable(item, result);
            return false;
        }
        std::error_code error;
        const bool exists = std::filesystem::exists(url.fsPath(), error);
        const std::string message =
            L10n::tr(exists ? "Could not inspect the incoming file." : "The incoming file no longer exists.");
        bool written = false;
        try {
            written = fingerprintStore_->updateQueueItem(item, IncomingProcessingState::failed, message);
        } catch (const std::exception&) {
        }
        // The failure counts only if the row took it; a refused or failed write is counted as
        // deferred.
        if (written) {
            ++result.processedCount;
            ++result.failedCount;
        } else {
            ++result.deferredCount;
        }
        return false;
    }
    // A difference from the identity stored in the row means the file changed since it was queued.
    // The row takes over the new identity and waits, so the next attempt compares against the
    // current file.
    if (!IncomingQueuePolicy::identityMatches(identity, item)) {
        const Date retryAt = Date::now().addingSeconds(IncomingQueuePolicy::identityRetryDelay(item.retryCount));
        try {
            if (fingerprintStore_->deferQueueItemForIdentityChange(item, identity, retryAt)) {
                ++result.deferredCount;
                result.nextAttemptAt = earlier(result.nextAttemptAt, retryAt);
            }
        } catch (const std::exception&) {
        }
        return false;
    }

    const double sinceDetection = (Date::now().secondsSince1970() - item.detectedAt.secondsSince1970()) * 1000.0;
    // In milliseconds: detected at 100.0 s and stable at 102.5 s gives 2500. A row without
    // `stableAt` logs 0.
    const double stabilityWait =
        item.stableAt ? (item.stableAt->secondsSince1970() - item.detectedAt.secondsSince1970()) * 1000.0 : 0.0;
    Log::info(kPerformance, "Arrival ready: since_detection_ms=" + numbers::fixedDecimal(sinceDetection, 6) +
                                " stability_wait_ms=" + numbers::fixedDecimal(stabilityWait, 6));

    const double attemptStart = ProcessInfo::uptime();
    IncrementalScanResult scanResult;
    {
        // The scope ends the renewal thread before anything below writes to the row, and does so
        // too if the check throws.
        LeaseRenewal lease(*fingerprintStore_, item, leaseRenewalInterval_);
        scanResult = pipeline_->checkIncomingFile(url, permission.allowsHeavyWork, permission.reason, false);
    }

    // A result obtained while the volume was disappearing is dropped. The answer is still true,
    // because the file was sent to the check and counts towards the limit.
    if (item.rootID && !root->accessibleURL()) {
        deferUnavailable(item, result);
        return true;
    }
    // The result holds only for the file as it was before the check, so the identity is captured
    // again and compared. A cancelled pass or a file that can no longer be inspected is handled
    // like a changed one: nothing is recorded as an outcome.
    bool stable = !cancellation::isCancelled();
    if (stable) {
        try {
            stable = IncomingFileIdentity::capture(url) == identity;
        } catch (const std::exception&) {
            stable = false;
        }
    }
    if (!stable) {
        deferChanged(item, url);
        ++result.deferredCount;
        return true;
    }

    // Passes on why full verification has to wait; unlike a refused permission, this does not end
    // the pass.
    if (const auto* waiting = scanResult.as<IncrementalScanResult::PendingFullVerification>()) {
        result.stoppedReason = waiting->reason;
    }
    const Outcome outcome = apply(scanResult, item, result);
    // The attempt is complete once its outcome is recorded.
    if (outcome != Outcome::superseded && outcome != Outcome::unrecorded) {
        IncomingFileChecking::logAttemptCompleted(attemptStart);
    }
    switch (outcome) {
    case Outcome::verifiedDuplicate:
        ++result.processedCount;
        break;
    case Outcome::verifiedUnique:
        ++result.processedCount;
        ++result.verifiedUniqueCount;
        break;
    case Outcome::pendingFullVerification:
        ++result.processedCount;
        ++result.pendingFullVerificationCount;
        break;
    case Outcome::failed:
        ++result.processedCount;
        ++result.failedCount;
        break;
    case Outcome::superseded:
    case Outcome::unrecorded:
        ++result.deferredCount;
        // The row's state is not known here, so the store is asked for the next date rather than
        // one being computed.
        result.nextAttemptAt = nextEligibility();
        break;
    }
    return true;
}

// The delay is derived from the row's retry count. Counter and retry time change only when the
// store accepts the deferral.
void IncomingQueueProcessor::deferUnavailable(const IncomingQueueItem& item, IncomingProcessingPassResult& result) {
    const Date retryAt = Date::now().addingSeconds(IncomingQueuePolicy::volumeRetryDelay(item.retryCount));
    try {
        if (fingerprintStore_->deferQueueItemForUnavailableVolume(
                item, retryAt, L10n::tr("The storage volume is unavailable. Veradon will retry automatically."))) {
            ++result.deferredCount;
            result.nextAttemptAt = earlier(result.nextAttemptAt, retryAt);
        }
    } catch (const std::exception&) {
    }
}

// Leaves `result` alone; the caller counts the deferral, even when this write fails.
void IncomingQueueProcessor::deferChanged(const IncomingQueueItem& item, const FileURL& url) {
    try {
        const auto identity = IncomingFileIdentity::capture(url);
        fingerprintStore_->deferQueueItemForIdentityChange(
            item, identity, Date::now().addingSeconds(IncomingQueuePolicy::identityRetryDelay(item.retryCount)));
    } catch (const std::exception&) {
        // The row keeps its claim and becomes due again when the lease ends.
    }
}

IncomingQueueProcessor::Outcome IncomingQueueProcessor::apply(const IncrementalScanResult& scanResult,
                                                              const IncomingQueueItem& item,
                                                              IncomingProcessingPassResult& result) {
    try {
        if (scanResult.as<IncrementalScanResult::VerifiedUnique>()) {
            return fingerprintStore_->updateQueueItem(item, IncomingProcessingState::verifiedUnique, std::nullopt)
                       ? Outcome::verifiedUnique
                       : Outcome::superseded;
        }
        if (const auto* duplicate = scanResult.as<IncrementalScanResult::VerifiedDuplicate>()) {
            // The commit comes first: a superseded row must neither tag the file nor report an
            // event, and a tag that fails afterwards does not undo the recorded duplicate.
            if (!fingerprintStore_->commitIncomingDuplicate(duplicate->event, item)) return Outcome::superseded;
            if (settingsProvider_().tagDuplicates) {
                try {
                    DuplicateTagWriter::addLocalizedDuplicateTag(duplicate->event.newAsset.url);
                } catch (const std::exception&) {
                    // The duplicate stands without its tag.
                }
            }
            result.duplicateEvents.push_back(duplicate->event);
            return Outcome::verifiedDuplicate;
        }
        if (const auto* waiting = scanResult.as<IncrementalScanResult::PendingFullVerification>()) {
            return fingerprintStore_->updateQueueItem(item, IncomingProcessingState::pendingFullVerification,
                                                      waiting->reason)
                       ? Outcome::pendingFullVerification
                       : Outcome::superseded;
        }
        // The one alternative left after the three tests above.
        const auto& failure = std::get<IncrementalScanResult::Failed>(scanResult.value);
        return fingerprintStore_->updateQueueItem(item, IncomingProcessingState::failed, failure.message)
                   ? Outcome::failed
                   : Outcome::superseded;
    } catch (const std::exception& error) {
        Log::error(kPerformance, std::string("Incremental attempt not recorded, the arrival waits: ") + error.what());
        return Outcome::unrecorded;
    }
}

} // namespace veradon
