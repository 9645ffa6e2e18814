/*
 * Drives the power, mount and sleep watchers with staged sources: a made-up sysfs tree, a mount in
 * a private namespace and a private D-Bus daemon. The power and mount watchers are asked through
 * changed, which answers for the time since the previous call, so the order of calls in those
 * tests matters. The sleep watcher calls back instead, so its test counts wakes and polls the
 * count with eventually.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/sysevents/MountTableWatcher.hpp"
#include "platform/sysevents/PowerStateWatcher.hpp"
#include "platform/sysevents/SleepWakeWatcher.hpp"
#include "support/PrivateBusDaemon.hpp"
#include "support/PrivateMounts.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(PowerStateWatcher, WakesOnlyWhenPowerLowPowerModeOrHeatChange) {
    test::TempDir sys;
    write(sys / "class/power_supply/AC/type", "Mains\n");
    write(sys / "class/power_supply/AC/online", "1\n");
    PowerStateWatcher watcher{ProcessInfo(sys.path())};
    EXPECT_FALSE(watcher.changed()) << "the first sample only records";
    EXPECT_FALSE(watcher.changed());
    write(sys / "class/power_supply/AC/online", "0\n");
    write(sys / "class/power_supply/BAT0/type", "Battery\n");
    write(sys / "class/power_supply/BAT0/status", "Discharging\n");
    write(sys / "class/power_supply/BAT0/capacity", "80\n");
    // The four writes above read as one change, since the watcher compares whole samples and not
    // single files.
    EXPECT_TRUE(watcher.changed());
    EXPECT_FALSE(watcher.sample().onExternalPower);
    EXPECT_FALSE(watcher.changed());
    write(sys / "firmware/acpi/platform_profile", "low-power\n");
    EXPECT_TRUE(watcher.changed());
    EXPECT_TRUE(watcher.sample().lowPowerMode);
}

TEST(MountTableWatcher, AMountMarksTheTableAndReadsAsAChange) {
    test::TempDir dir;
    // Entered before the watcher is made, so that the table it opens is the one the test's mounts
    // go into.
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    MountTableWatcher watcher;
    EXPECT_FALSE(watcher.changed());
    pollfd idle{watcher.descriptor(), POLLPRI, 0};
    EXPECT_EQ(::poll(&idle, 1, 0), 0) << "nothing to report before a mount";
    test::ScratchVolume volume(dir / "volume");
    pollfd marked{watcher.descriptor(), POLLPRI, 0};
    ASSERT_EQ(::poll(&marked, 1, 2000), 1);
    // Linux sets POLLERR beside POLLPRI when the mount table changes, so the bit is tested and not
    // the whole value.
    EXPECT_TRUE(marked.revents & POLLPRI);
    EXPECT_TRUE(watcher.changed());
    EXPECT_FALSE(watcher.changed());
    volume.unmount();
    EXPECT_TRUE(watcher.changed());
}

// logind on a system bus of the test's own: it says the machine slept and woke.
class FakeLogin {
public:
    FakeLogin() : connection_(sdbus::createSystemBusConnection("org.freedesktop.login1")) {
        object_ = sdbus::createObject(*connection_, "/org/freedesktop/login1");
        object_->registerSignal("PrepareForSleep").onInterface(kInterface).withParameters<bool>();
        object_->finishRegistration();
    }
    void sleepAndWake() {
        object_->emitSignal("PrepareForSleep").onInterface(kInterface).withArguments(true);
        object_->emitSignal("PrepareForSleep").onInterface(kInterface).withArguments(false);
    }

private:
    static constexpr const char* kInterface = "org.freedesktop.login1.Manager";
    std::unique_ptr<sdbus::IConnection> connection_;
    // Declared after the connection it was created on, so it is destroyed first.
    std::unique_ptr<sdbus::IObject> object_;
};

// Runs the predicate at least once and then about every 20 ms for up to 20 seconds. It may run
// many times, so a predicate with side effects must bear repeating.
template <typename Predicate>
bool eventually(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The system bus restarts under the watcher: it keeps running and hears the next wake.
TEST(SleepWakeWatcher, AWakeAfterTheSystemBusRestartedIsHeard) {
    test::TempDir dir;
    test::PrivateBusDaemon daemon(dir / "bus");
    test::ScopedEnvironmentVariable system("DBUS_SYSTEM_BUS_ADDRESS", daemon.address().c_str());
    std::atomic<int> wakes{0};
    SleepWakeWatcher watcher([&] { ++wakes; });
    ASSERT_TRUE(watcher.isListening());
    {
        // Scoped so that its connection to the old bus is gone before the restart; the second
        // FakeLogin then claims the name on the new bus.
        FakeLogin login;
        login.sleepAndWake();
        ASSERT_TRUE(eventually([&] { return wakes == 1; }));
    }

    daemon.restart();
    // The watcher connects again on its own schedule: wake until it hears one.
    FakeLogin login;
    ASSERT_TRUE(eventually([&] {
        login.sleepAndWake();
        // A signal sent before the watcher is connected again is lost, so each round sends
        // another. More than one may be heard before the check, hence at least 2 and not exactly
        // 2.
        return wakes >= 2;
    }));
}

TEST(SleepWakeWatcher, WithoutASystemBusItStaysSilent) {
    test::ScopedEnvironmentVariable system("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/veradon-system-bus");
    SleepWakeWatcher watcher([] {});
    EXPECT_FALSE(watcher.isListening());
}

} // namespace
} // namespace veradon
