#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/incoming/IncomingMonitorSettings.hpp"
#include "core/incoming/IncomingQueueItem.hpp"
#include "monitor/indexing/IncomingFileChecking.hpp"
#include "monitor/queue/IncomingProcessingPassResult.hpp"
#include "monitor/queue/IncomingProcessingPermission.hpp"

namespace veradon {

class FingerprintStore;

// Turns queued arrivals into results. One pass drops rows under trash folders, then claims due rows
// one after another: finds the file at its root's current place, makes sure it stopped changing,
// runs the one-file check while a background thread keeps the claim's lease alive, and writes the
// outcome guarded by the row's revision. A confirmed duplicate is committed with its notification
// entry and, when the user wants it, tagged.
//
// Threading: one pass at a time; the pass runs on the caller's thread and honours its current stop
// token (cancellation::currentToken()).
class IncomingQueueProcessor {
public:
    // The user's current monitor switches, read afresh on every call.
    using SettingsProvider = std::function<IncomingMonitorSettings()>;
    // The resource policy's answer for the switches (SystemResourcePolicy::permission by default).
    using PermissionProvider = std::function<IncomingProcessingPermission(const IncomingMonitorSettings&)>;

    IncomingQueueProcessor(std::shared_ptr<FingerprintStore> fingerprintStore,
                           std::shared_ptr<const IncomingFileChecking> pipeline, SettingsProvider settingsProvider,
                           PermissionProvider permissionProvider = {},
                           std::chrono::milliseconds leaseRenewalInterval = std::chrono::seconds(30));

    // One pass; `maximumItems` limits the files sent to the check (none: no limit). Never throws.
    IncomingProcessingPassResult processPending(std::optional<int> maximumItems);

private:
    // `superseded`: the row changed meanwhile (its revision moved on); `unrecorded`: writing the
    // outcome failed (a full disk, a lock). Neither recorded anything.
    enum class Outcome { verifiedDuplicate, verifiedUnique, pendingFullVerification, failed, superseded, unrecorded };

    // Handles one claimed item; true when its file was sent to the check.
    bool handle(const IncomingQueueItem& item, const IncomingProcessingPermission& permission,
                IncomingProcessingPassResult& result);
    void deferUnavailable(const IncomingQueueItem& item, IncomingProcessingPassResult& result);
    void deferChanged(const IncomingQueueItem& item, const FileURL& url);
    Outcome apply(const IncrementalScanResult& scanResult, const IncomingQueueItem& item,
                  IncomingProcessingPassResult& result);
    std::optional<Date> nextEligibility();

    std::shared_ptr<FingerprintStore> fingerprintStore_;
    std::shared_ptr<const IncomingFileChecking> pipeline_;
    SettingsProvider settingsProvider_;
    PermissionProvider permissionProvider_;
    std::chrono::milliseconds leaseRenewalInterval_;
};

} // namespace veradon
