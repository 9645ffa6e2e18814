#include <gtest/gtest.h>

#include <poll.h>

#include <filesystem>
#include <fstream>

#include "platform/sysevents/MountTableWatcher.hpp"
#include "platform/sysevents/PowerStateWatcher.hpp"
#include "support/PrivateMounts.hpp"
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
    EXPECT_TRUE(watcher.changed());
    EXPECT_FALSE(watcher.sample().onExternalPower);
    EXPECT_FALSE(watcher.changed());
    write(sys / "firmware/acpi/platform_profile", "low-power\n");
    EXPECT_TRUE(watcher.changed());
    EXPECT_TRUE(watcher.sample().lowPowerMode);
}

TEST(MountTableWatcher, AMountMarksTheTableAndReadsAsAChange) {
    test::TempDir dir;
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    MountTableWatcher watcher;
    EXPECT_FALSE(watcher.changed());
    pollfd idle{watcher.descriptor(), POLLPRI, 0};
    EXPECT_EQ(::poll(&idle, 1, 0), 0) << "nothing to report before a mount";
    test::ScratchVolume volume(dir / "volume");
    pollfd marked{watcher.descriptor(), POLLPRI, 0};
    ASSERT_EQ(::poll(&marked, 1, 2000), 1);
    EXPECT_TRUE(marked.revents & POLLPRI);
    EXPECT_TRUE(watcher.changed());
    EXPECT_FALSE(watcher.changed());
    volume.unmount();
    EXPECT_TRUE(watcher.changed());
}

} // namespace
} // namespace veradon
