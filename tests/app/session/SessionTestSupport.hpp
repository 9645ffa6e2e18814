#pragma once

// Fakes and a fixture for tests of the scan session model: a plain list of authorized folders,
// scripted folder panels and login item, a scripted scan, and a model on a temporary database.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/session/incoming/IncomingStateSnapshot.hpp"
#include "app/session/QtTestApplication.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/update/UpdateInstallationGate.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "support/TempDir.hpp"

namespace veradon::test {

// Authorized folders held in a list; every folder resolves to its path, or to where `movedTo` says
// it went since it was authorized.
class FakeFolderSource final : public AuthorizedFolderSource {
public:
    std::vector<Folder> list;
    std::function<void()> changed;
    std::map<std::string, std::filesystem::path> movedTo; // stored path -> current location

    void add(const std::filesystem::path& path) {
        list.push_back({Uuid::random().text(), {'b', 'm'}, path.filename().string(), path.string()});
    }
    std::vector<Folder> folders() const override { return list; }
    void setFoldersChanged(std::function<void()> observer) override { changed = std::move(observer); }
    std::vector<FileURL> resolvedFolderURLs() const override {
        std::vector<FileURL> urls;
        for (const auto& folder : list) urls.push_back(FileURL(folder.path, true));
        return urls;
    }
    std::optional<FileURL> resolvedURL(const Folder& folder) const override {
        const auto moved = movedTo.find(folder.path);
        return FileURL(moved == movedTo.end() ? folder.path : moved->second.string(), true);
    }
    bool replaceFolders(const std::vector<FileURL>& urls) override {
        if (urls.empty()) return false;
        list.clear();
        for (const auto& url : urls) add(url.fsPath());
        if (changed) changed();
        return true;
    }
    // As the folder store: refused inside another folder; a folder already listed is made anew and
    // the folders inside the new one leave the list.
    bool addFolder(const FileURL& url) override {
        const auto inside = [](const std::string& path, const std::string& folder) {
            return path == folder || path.starts_with(folder + "/");
        };
        for (const auto& folder : list) {
            if (folder.path != url.path() && inside(url.path(), folder.path)) return false;
        }
        std::erase_if(list, [&](const Folder& folder) { return inside(folder.path, url.path()); });
        add(url.fsPath());
        if (changed) changed();
        return true;
    }
    void chooseFolder(const FolderChooser&) override {}
    void removeAll() override {
        list.clear();
        if (changed) changed();
    }
    void remove(const Folder& folder) override {
        std::erase(list, folder);
        if (changed) changed();
    }
};

// Answers folder and file panels from queues of scripted answers (nothing, or none left: cancelled).
class ScriptedFileDialogs final : public FileDialogService {
public:
    std::deque<std::optional<std::vector<FileURL>>> answers;
    std::vector<FolderRequest> requests;
    std::deque<std::optional<FileURL>> fileAnswers; // for save and open panels, in turn
    std::vector<SaveFileRequest> saveRequests;
    std::vector<OpenFileRequest> openRequests;
    void chooseFolders(const FolderRequest& request, FoldersChosen done) override {
        requests.push_back(request);
        done(next(answers));
    }
    void chooseSaveFile(const SaveFileRequest& request, FileChosen done) override {
        saveRequests.push_back(request);
        done(next(fileAnswers));
    }
    void chooseOpenFile(const OpenFileRequest& request, FileChosen done) override {
        openRequests.push_back(request);
        done(next(fileAnswers));
    }

private:
    template <typename Answer>
    static std::optional<Answer> next(std::deque<std::optional<Answer>>& queue) {
        auto answer = queue.empty() ? std::nullopt : queue.front();
        if (!queue.empty()) queue.pop_front();
        return answer;
    }
};

// Answers alerts from a queue of scripted button indexes (none left: the last button).
class ScriptedPrompts final : public UserPrompts {
public:
    std::deque<int> answers;
    std::vector<Alert> alerts;
    void ask(const Alert& alert, Answered done) override {
        alerts.push_back(alert);
        int answer = static_cast<int>(alert.buttons.size()) - 1;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        done(answer);
    }
};

class ScriptedLoginItems final : public LoginItemControlling {
public:
    std::vector<bool> registrations;
    int resumes = 0;
    std::optional<std::string> failure;
    bool registered = false;
    void setMonitorEnabled(bool enabled) override {
        registrations.push_back(enabled);
        if (failure) throw std::runtime_error(*failure);
        registered = enabled;
    }
    void resumeRegisteredMonitor() override { ++resumes; }
    std::string statusDescription() const override { return registered ? "Enabled" : "Not registered"; }
};

// Records what the model asks the file manager to show (on the model's workers).
class RecordingFileManager final : public DesktopFileManager {
public:
    bool showItem(const std::filesystem::path& item) override {
        record("item " + item.string());
        return true;
    }
    bool showFolder(const std::filesystem::path& folder) override {
        record("folder " + folder.string());
        return true;
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// A scan that reports what the test gives it and then waits until the test lets it finish (or it
// is cancelled). Runs on the model's scan thread.
class ScriptedScan {
public:
    std::vector<ScanEvent> events;
    ScanResult result;
    std::atomic<bool> holdAtEnd{false};
    std::atomic<bool> callPauseGateBetweenEvents{true};
    std::atomic<int> runs{0};
    std::atomic<int> gateArrivals{0}; // counted before the pause gate, `gatePasses` after it
    std::atomic<int> gatePasses{0};
    std::atomic<bool> finished{false};
    std::optional<ScanSession> lastSession;

    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }

    ScanViewModelEnvironment::ScanRunner runner() {
        return [this](const ScanSession& session, const ScanPipeline::EventHandler& handler,
                      const ScanPipeline::PauseGateWait& pause) {
            {
                std::lock_guard lock(mutex_);
                lastSession = session;
            }
            ++runs;
            for (const auto& event : events) {
                if (callPauseGateBetweenEvents) pause();
                handler(event);
            }
            // Held: passes the pause gate every few milliseconds until released or cancelled.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (holdAtEnd && std::chrono::steady_clock::now() < deadline) {
                ++gateArrivals;
                pause();
                ++gatePasses;
                std::unique_lock lock(mutex_);
                if (wake_.wait_for(lock, std::chrono::milliseconds(2), [&] { return released_; })) break;
                if (cancellation::isCancelled()) break;
            }
            finished = true;
            return result;
        };
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
};

// Counts a model's reads of the agent's state and fails the test when one runs on the main thread
// (the read groups the events by folder too). `holdNext` keeps the next read waiting, once it has
// read, until `release`.
class IncomingStateReads {
public:
    ScanViewModelEnvironment::IncomingStateReader reader() const {
        return [state = state_](FingerprintStore& store) {
            if (QThread::currentThread() == qtApplication().thread()) {
                ADD_FAILURE() << "the agent's state was read on the main thread";
            }
            IncomingStateSnapshot snapshot = IncomingStateSnapshot::read(store);
            std::unique_lock lock(state->mutex);
            ++state->reads;
            state->lastGroups = snapshot.directoryGroups.get();
            if (state->holdNext) {
                state->holdNext = false;
                state->holding = true;
                state->changed.wait_for(lock, std::chrono::seconds(60), [&] { return !state->holding; });
            }
            return snapshot;
        };
    }
    int count() const {
        std::lock_guard lock(state_->mutex);
        return state_->reads;
    }
    // The folder groups the latest read made (for identity checks only).
    const void* lastGroups() const {
        std::lock_guard lock(state_->mutex);
        return state_->lastGroups;
    }
    void holdNext() {
        std::lock_guard lock(state_->mutex);
        state_->holdNext = true;
    }
    bool isHolding() const {
        std::lock_guard lock(state_->mutex);
        return state_->holding;
    }
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->holding = false;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int reads = 0;
        const void* lastGroups = nullptr;
        bool holdNext = false;
        bool holding = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A temporary database folder, fakes, and model construction; the shared settings the tests
// change are put back afterwards. Every model made here reads the agent's state through
// `incomingReads`, off the main thread.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApplication();
        // The update gate is one per process: an earlier test's last-analysis save ends it on the
        // main thread, after that test may have returned. This test starts once that end is in.
        ScanViewModel::waitForLastAnalysisWrites();
        ASSERT_TRUE(waitUntil([] { return !UpdateInstallationGate::shared().isBusy(); }))
            << "work of an earlier test still holds the update gate";
        resetSettings();
    }
    void TearDown() override { resetSettings(); }

    static void resetSettings() {
        DefaultsSuite& defaults = SharedAppContainer::userDefaults();
        for (auto key : {settingsKeys::resultPrecision, settingsKeys::keeperStrategy, settingsKeys::preferredKeeperFolders,
                         settingsKeys::allowWholeFolderCleanup, settingsKeys::incomingMonitorEnabled,
                         settingsKeys::incomingMonitorConsent, settingsKeys::incomingMonitorPaused,
                         settingsKeys::includeProbableMatches, settingsKeys::autoStartDroppedFolders,
                         settingsKeys::allowTaggedFiles, settingsKeys::allowBundleFiles}) {
            defaults.remove(key);
        }
        defaults.remove("protectedFolderPaths.v1");
    }
    static void enableMonitor() {
        DefaultsSuite& defaults = SharedAppContainer::userDefaults();
        defaults.set(settingsKeys::incomingMonitorConsent, "granted");
        defaults.set(settingsKeys::incomingMonitorEnabled, true);
    }

    ScanViewModelEnvironment environment(bool testMode = true) {
        ScanViewModelEnvironment env;
        env.folders = folders;
        env.fileDialogs = dialogs;
        env.prompts = prompts;
        env.trashItem = trashItem;
        env.loginItems = loginItems;
        env.scanRunner = scan.runner();
        env.testMode = testMode;
        env.incomingStateReader = incomingReads.reader();
        return env;
    }
    std::unique_ptr<ScanViewModel> makeModel(bool testMode = true,
                                             ScanViewModelRole role = ScanViewModelRole::windowSession,
                                             bool offersRecoverableScan = false) {
        return std::make_unique<ScanViewModel>(role, offersRecoverableScan, databasePath(), environment(testMode));
    }
    std::filesystem::path databasePath() const { return dir.path() / "db" / "fingerprints.sqlite"; }

    // Every scan event applied in a main-thread turn of its own and every report published: the
    // channel holds one event, and each reading of the clock is a second after the one before.
    ScanViewModelEnvironment stepwiseEnvironment(bool testMode = true) {
        ScanViewModelEnvironment env = environment(testMode);
        env.eventChannelCapacity = 1;
        env.clock = [now = std::make_shared<std::chrono::steady_clock::time_point>()] {
            return *now += std::chrono::seconds(1);
        };
        return env;
    }
    // A scan of `root` stopped at `progress` in `phase`, as its run record keeps it; returns its id.
    Uuid storeInterruptedRun(const std::filesystem::path& root, const std::vector<FileURL>& discovered, ScanPhase phase,
                             const ScanProgress& progress) {
        const Uuid id = Uuid::random();
        FingerprintStore store(databasePath());
        store.beginScanRun(id, {FileURL(root.string(), true)});
        store.updateScanRunDiscoveredURLs(id, discovered, progress);
        store.updateScanRunProgress(id, phase, progress);
        store.markScanRunCancelled(id, progress);
        return id;
    }

    TempDir dir;
    std::shared_ptr<FakeFolderSource> folders = std::make_shared<FakeFolderSource>();
    std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
    // The Trash of the models made here (empty: the freedesktop trash of the sandbox).
    std::function<std::optional<FileURL>(const FileURL&)> trashItem;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<ScriptedLoginItems> loginItems = std::make_shared<ScriptedLoginItems>();
    ScriptedScan scan;
    IncomingStateReads incomingReads;
};

} // namespace veradon::test
