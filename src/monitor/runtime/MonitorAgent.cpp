#include "monitor/runtime/MonitorAgent.hpp"

#include <chrono>
#include <exception>

#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/base/ErrorDescription.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/incoming/IncomingReviewRequest.hpp"
#include "core/monitor/MonitorIPC.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "monitor/notify/IncomingNotificationService.hpp"
#include "monitor/runtime/AgentLoop.hpp"
#include "monitor/runtime/BackgroundMonitorWorker.hpp"
#include "monitor/runtime/MonitorRuntime.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/events/FileEventHub.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/ipc/DistributedNotificationCenter.hpp"
#include "platform/log/Log.hpp"
#include "platform/notify/DesktopNotifications.hpp"
#include "platform/process/StartingPriorityLauncher.hpp"
#include "platform/process/TerminationSignalPipe.hpp"
#include "platform/sysevents/MountTableWatcher.hpp"
#include "platform/sysevents/PowerStateWatcher.hpp"
#include "platform/sysevents/SleepWakeWatcher.hpp"

namespace veradon {
namespace {

constexpr std::string_view kLogCategory = "VeradonMonitor";
constexpr auto kPowerPollInterval = std::chrono::seconds(10);

std::string authorizationText(DesktopNotifications::Availability availability) {
    switch (availability) {
    case DesktopNotifications::Availability::authorized: return "authorized";
    case DesktopNotifications::Availability::denied: return "denied";
    case DesktopNotifications::Availability::notDetermined: break;
    }
    return "notDetermined";
}

std::string weaklyCanonical(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return (error ? path : canonical).lexically_normal().string();
}

// Background work at low priority: nice 10 and the idle I/O class, for the calling thread and every
// thread and child it makes from now on (Linux keeps both per thread).
void lowerPriority() {
    ::setpriority(PRIO_PROCESS, 0, 10);
    constexpr int kIoprioClassIdle = 3;
    constexpr int kIoprioClassShift = 13;
    ::syscall(SYS_ioprio_set, 1 /* IOPRIO_WHO_PROCESS */, 0, kIoprioClassIdle << kIoprioClassShift);
}

} // namespace

struct MonitorAgent::Parts {
    Options options;
    AgentLoop loop;
    FileEventHub hub;
    DesktopNotifications desktop{"Veradon", "veradon", "veradon"};
    IncomingNotificationService notifications{desktop};
    std::unique_ptr<BackgroundMonitorWorker> worker;
    std::unique_ptr<DistributedNotificationCenter::Observation> wakeObservation;
    std::unique_ptr<MountTableWatcher> mounts;
    std::unique_ptr<SleepWakeWatcher> sleep;
    PowerStateWatcher power;
    std::unique_ptr<TerminationSignalPipe> signals;
    // Made before the agent lowers its priority: the application opened from a notification runs
    // at the user's priority, not as background work.
    std::unique_ptr<StartingPriorityLauncher> launcher;
    bool started = false; // this process is the running agent
    int exitCode = 0;

    // Only the running agent wakes its worker: a second agent, or one whose start has not run yet,
    // holds no lease, and a wake would have its worker watch and publish a status over the running
    // agent's.
    void wake(bool restartStreams) {
        if (started && worker) worker->wake(restartStreams);
    }
    void pollPower() {
        if (power.changed()) wake(false);
        loop.scheduleAfter(kPowerPollInterval, [this] { pollPower(); });
    }
    // A logout's SIGTERM, an interrupt or a closed terminal: the worker stops taking work, lets its
    // pass end (the database step in progress completes or rolls back), releases its lease and ends
    // the loop; the program exits 0.
    void stopOnSignal() {
        const int number = signals->take();
        Log::info(kLogCategory, std::string("VeradonMonitor received ") + TerminationSignalPipe::name(number) + ", stopping");
        if (started && worker) {
            worker->shutDown();
        } else {
            loop.quit();
        }
    }
    void openReview(const Uuid& review) {
        const auto program = options.applicationProgram;
        try {
            launcher->launch(program, reviewArguments(review.text()));
        } catch (const std::exception& error) {
            Log::error(kLogCategory, std::string("Could not open duplicate results: ") + error.what());
        }
    }
};

MonitorAgent::MonitorAgent(Options options) : parts_(std::make_unique<Parts>()) {
    if (options.applicationProgram.empty()) options.applicationProgram = installedApplication();
    parts_->options = std::move(options);
}

MonitorAgent::~MonitorAgent() = default;

std::filesystem::path MonitorAgent::installedApplication() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path("/nonexistent") : executable.parent_path()) / "veradon";
}

std::vector<std::string> MonitorAgent::reviewArguments(const std::string& reviewUUID) {
    std::vector<std::string> arguments{"--tessalin-incoming-review=" + reviewUUID};
    if (const auto uuid = Uuid::parse(reviewUUID)) arguments.push_back(IncomingReviewRequest(*uuid).url());
    return arguments;
}

int MonitorAgent::run() {
    // The autostart entry starts the agent for every account: one that never switched the monitor
    // on gets nothing made for it, no container, database or settings file.
    if (const auto reason = MonitorRuntime::idleReason()) {
        Log::info(kLogCategory, *reason);
        return 0;
    }
    // Settings that cannot be read are no reason to stop watching: the agent ends with a failure
    // and leaves the file as it is.
    if (const auto error = SharedAppContainer::userDefaults().readError()) {
        Log::error(kLogCategory, "VeradonMonitor did not start: its settings file " +
                                     SharedAppContainer::userDefaults().file().string() +
                                     " cannot be read: " + describeError(error));
        return 1;
    }
    Parts& parts = *parts_;
    // First of all: a signal during the start waits in the pipe until the loop runs.
    try {
        parts.signals = std::make_unique<TerminationSignalPipe>();
        parts.loop.watch(parts.signals->descriptor(), POLLIN, [&parts] { parts.stopOnSignal(); });
    } catch (const std::exception& error) {
        Log::error(kLogCategory, std::string("Termination signals keep their default action: ") + error.what());
    }
    parts.launcher = std::make_unique<StartingPriorityLauncher>();
    lowerPriority();
    SharedAppContainer::migrateLegacyDefaultsIfNeeded();
    AppSettingsSnapshot::registerDefaults(SharedAppContainer::userDefaults());

    // The agent's own files never count as arrivals, even inside a library root.
    std::vector<std::string> excluded{weaklyCanonical(containerPaths::container()), weaklyCanonical(containerPaths::cachesDirectory())};
    if (parts.options.databaseURL) excluded.push_back(weaklyCanonical(parts.options.databaseURL->parent_path()));
    parts.hub.setExcludedFolders(excluded);
    parts.loop.driveEvents(parts.hub);

    BackgroundMonitorWorker::Environment environment{
        parts.loop,
        parts.hub,
        [&parts] { return authorizationText(parts.desktop.availability()); },
        [&parts](const std::vector<IncomingDuplicateEvent>& events, std::size_t carried,
                 const IncomingReviewRequest& request) {
            parts.notifications.deliver(events, request, carried);
        },
        [&parts] { return parts.notifications.existingIdentifiers(); },
        [&parts] { parts.loop.quit(); },
    };
    try {
        parts.worker = std::make_unique<BackgroundMonitorWorker>(environment, parts.options.databaseURL);
    } catch (...) {
        Log::error(kLogCategory, "VeradonMonitor could not open its index: " +
                                     describeError(std::current_exception()));
        return 1;
    }

    parts.notifications.listen([&parts](const Uuid& review) { parts.loop.post([&parts, review] { parts.openReview(review); }); });
    parts.wakeObservation = DistributedNotificationCenter::shared().observe(
        MonitorIPC::wake, [&parts](const std::string&) { parts.loop.post([&parts] { parts.wake(false); }); });
    try {
        parts.mounts = std::make_unique<MountTableWatcher>();
        parts.loop.watch(parts.mounts->descriptor(), POLLPRI, [&parts] {
            if (parts.mounts->changed()) parts.wake(true);
        });
    } catch (const std::exception& error) {
        Log::info(kLogCategory, std::string("Mounts are not followed: ") + error.what());
    }
    parts.sleep = std::make_unique<SleepWakeWatcher>([&parts] { parts.loop.post([&parts] { parts.wake(true); }); });
    parts.power.changed();
    parts.loop.scheduleAfter(kPowerPollInterval, [&parts] { parts.pollPower(); });

    // The start task: a second agent, or one that cannot start, ends here.
    parts.loop.post([&parts] {
        try {
            if (!parts.worker->start()) {
                parts.loop.quit();
                return;
            }
            parts.started = true;
            Log::info(kLogCategory, "VeradonMonitor started");
        } catch (...) {
            Log::error(kLogCategory, "VeradonMonitor could not start: " + describeError(std::current_exception()));
            parts.exitCode = 1;
            parts.loop.quit();
        }
    });
    parts.loop.run();
    parts.wakeObservation.reset();
    parts.sleep.reset();
    parts.worker.reset();
    return parts.exitCode;
}

} // namespace veradon
