#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/fileops/merge/MergeCheckpoint.hpp"
#include "app/session/folders/AuthorizedFolderSource.hpp"
#include "app/session/FileDialogService.hpp"
#include "app/session/incoming/IncomingStateSnapshot.hpp"
#include "app/session/monitor/LoginItemControlling.hpp"
#include "app/session/scan/SessionClock.hpp"
#include "app/session/UserPrompts.hpp"
#include "core/pipeline/ScanPipeline.hpp"
#include "platform/desktop/DesktopFileManager.hpp"

namespace veradon {

class VideoContentExtracting;

// The collaborators a scan session model is built with. Every member may stay empty: the model then
// takes the application's own (the folder store of the shared defaults, the scan pipeline over the
// default extractor, the process's test-mode switch, the steady clock).
struct ScanViewModelEnvironment {
    // Runs one scan on the calling (scan) thread: the scan pipeline, or a scripted scan in tests.
    // Events go to the handler and the pause gate is called between items, both on that thread.
    using ScanRunner = std::function<ScanResult(const ScanSession&, const ScanPipeline::EventHandler&,
                                                const ScanPipeline::PauseGateWait&)>;
    // Reads the monitor agent's state for the model's mirror, on a worker thread.
    using IncomingStateReader = std::function<IncomingStateSnapshot(FingerprintStore&)>;

    ScanRunner scanRunner;
    std::shared_ptr<VideoContentExtracting> extractor;
    std::shared_ptr<AuthorizedFolderSource> folders;
    std::shared_ptr<FileDialogService> fileDialogs;
    std::shared_ptr<UserPrompts> prompts;
    std::shared_ptr<LoginItemControlling> loginItems;
    // Test mode: a temporary database and no folder mirror, settings lists, database sync or monitor
    // wiring. Empty: whether VERADON_TEST_MODE is set.
    std::optional<bool> testMode;
    SessionClock clock;
    // Moves one item to the Trash (see TrashService::TrashItem); empty: the freedesktop trash.
    std::function<std::optional<FileURL>(const FileURL&)> trashItem;
    // How many scan events may wait for the main thread before the scan thread waits.
    std::size_t eventChannelCapacity = 4096;
    // How long switching the monitor off waits for the agent to stop, in seconds.
    double monitorStopTimeout = 10;
    // Shows files and folders in the desktop's file manager (called on worker threads). Empty: the
    // freedesktop file manager, or nothing at all in test mode.
    std::shared_ptr<DesktopFileManager> fileManager;
    // Activates the application and fronts its first visible main window that is no sheet and whose
    // title is none of those given (the shell walks its windows). Empty: nothing is fronted.
    std::function<void(const std::set<std::string>& excludedTitles)> frontMainWindow;
    // Empty: IncomingStateSnapshot::read. Tests wrap it to count reads or check their thread.
    IncomingStateReader incomingStateReader;
    // Called on an archive import's worker before each entry (counting from 1) is checked and
    // stored, with the import's stop token current; it returns when it lets the entry pass or the
    // import is stopped. Tests hold an import there. Empty: nothing.
    std::function<void(std::int64_t entry)> archiveImportEntryGate;
    // Called at every checkpoint of a folder merge on its worker, with the merge's stop token
    // current (tests hold a merge there; a throw fails it). Empty: nothing.
    std::function<void(const MergeCheckpoint&)> mergeCheckpointGate;
};

} // namespace veradon
