#pragma once

// The scan session model's shared services and the control block of its running scan. Private to
// ScanViewModel*.cpp.

#include <atomic>
#include <memory>
#include <stop_token>

#include "app/session/folders/AuthorizedFolderSource.hpp"
#include "app/session/scan/ScanEventChannel.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/ScanViewModelEnvironment.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/concurrency/PauseGate.hpp"

namespace veradon {

class DefaultsSuite;
class FingerprintStore;
class ThumbnailProofService;
class VideoContentExtracting;
class VideoScanner;

// What background work of a model uses, held by `shared_ptr` so that it outlives a closed window.
struct ScanViewModel::Services {
    std::shared_ptr<AuthorizedFolderSource> folders; // main thread only
    std::shared_ptr<FingerprintStore> store;
    std::shared_ptr<VideoContentExtracting> extractor;
    std::shared_ptr<VideoScanner> scanner;
    std::shared_ptr<ThumbnailProofService> proofService;
    ScanViewModelEnvironment::ScanRunner runner;

    // The scanner, proof service and scan runner over the opened store.
    void build(const ScanViewModelEnvironment& environment);
    static std::shared_ptr<AuthorizedFolderSource> defaultFolderSource(DefaultsSuite& defaults);
};

// One running scan, shared by the main thread and the scan thread.
struct ScanViewModel::ActiveScan {
    Uuid id;
    std::stop_source stop;
    PauseGate gate;
    std::shared_ptr<ScanEventChannel> channel;

    // Ends the scan thread's work as soon as it looks: stops its token, opens its pause gate and
    // drops its undelivered events and result.
    void cancel() {
        stop.request_stop();
        gate.resume();
        if (channel) channel->close();
    }
};

} // namespace veradon
