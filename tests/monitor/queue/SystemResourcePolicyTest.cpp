// The resource policy on fake sysfs trees, and the settings the agent reads.

#include <gtest/gtest.h>

#include "core/store/FingerprintStore.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "monitor/runtime/MonitorRuntime.hpp"
#include "monitor/queue/SystemResourcePolicy.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

namespace {

// Builds a small sysfs-like tree in a temporary folder and runs the resource policy against it, so
// each gate can be tripped without touching the real machine. The helpers write the supply and
// thermal files, and machine() hands the policy the folder's path together with callbacks for load
// and processor count. A fresh fake has no supplies and a load of 0.5 on eight processors, so a
// test adds just the conditions it needs. The last test leaves the fake aside and checks how a
// stored monitor configuration overlays the user defaults.
struct FakeMachine {
    test::TempDir sys;
    double load = 0.5;
    int processors = 8;

    // Both callbacks capture this, so they read the fields when called and the fake must outlive
    // the Machine it returns.
    SystemResourcePolicy::Machine machine() const {
        return SystemResourcePolicy::Machine{ProcessInfo(sys.path()), [this] { return std::optional(load); },
                                             [this] { return processors; }};
    }
    // The scope file is written just for a peripheral's battery; without it the battery counts as
    // the computer's own.
    void battery(const std::string& name, int capacity, const char* status, bool deviceScope = false) const {
        const std::string dir = "class/power_supply/" + name + "/";
        sys.write(dir + "type", "Battery\n");
        sys.write(dir + "capacity", std::to_string(capacity) + "\n");
        sys.write(dir + "status", std::string(status) + "\n");
        if (deviceScope) sys.write(dir + "scope", "Device\n");
    }
    void mains(bool online) const {
        sys.write("class/power_supply/AC/type", "Mains\n");
        sys.write("class/power_supply/AC/online", online ? "1\n" : "0\n");
    }
    // Temperatures are in thousandths of a degree: 90000 is 90 °C, above the passive trip at 85 °C
    // but below the critical one at 105 °C, while 80000 is below both.
    void hot(int milliCelsius) const {
        sys.write("class/thermal/thermal_zone0/temp", std::to_string(milliCelsius) + "\n");
        sys.write("class/thermal/thermal_zone0/trip_point_0_type", "passive\n");
        sys.write("class/thermal/thermal_zone0/trip_point_0_temp", "85000\n");
        sys.write("class/thermal/thermal_zone0/trip_point_1_type", "critical\n");
        sys.write("class/thermal/thermal_zone0/trip_point_1_temp", "105000\n");
    }
};

// The second flag demands external power and the fifth pauses the monitor; kOnlyCharging differs
// from kOn in the second alone.
const IncomingMonitorSettings kOn{true, false, true, true, false};
const IncomingMonitorSettings kOnlyCharging{true, true, true, true, false};

// The first flag stays true because these gates hold back full verification only; a paused monitor
// gets false for both.
IncomingProcessingPermission heavyRefused(const char* reason) { return {true, false, std::string(reason)}; }
const IncomingProcessingPermission kAllowed{true, true, std::nullopt};

} // namespace

TEST(SystemResourcePolicy, BatteryLevels) {
    struct Case {
        int capacity;
        bool onMains;
        IncomingProcessingPermission expected;
    };
    // The limit is inclusive: 20 % on battery is refused and 21 % is allowed.
    const Case cases[] = {
        {20, false, heavyRefused("Full verification is waiting for more battery.")},
        {21, false, kAllowed},
        {5, true, kAllowed}, // a low battery on external power is not low
    };
    for (const auto& c : cases) {
        FakeMachine fake;
        fake.mains(c.onMains);
        // The status follows the mains value so that the two files never contradict each other.
        fake.battery("BAT0", c.capacity, c.onMains ? "Charging" : "Discharging");
        EXPECT_EQ(SystemResourcePolicy::permission(kOn, fake.machine()), c.expected) << c.capacity;
    }
}

TEST(SystemResourcePolicy, DeviceBatteriesAndMissingSuppliesCountAsConnected) {
    FakeMachine desktop; // nothing reported at all
    EXPECT_TRUE(SystemResourcePolicy::isConnectedToPower(desktop.machine()));
    EXPECT_EQ(SystemResourcePolicy::permission(kOnlyCharging, desktop.machine()), kAllowed);

    FakeMachine mouse; // a wireless mouse's battery at 10 %
    // At 10 % this would be low if it were the computer's own battery; its Device scope keeps it
    // out of both checks.
    mouse.battery("hidpp_battery_0", 10, "Discharging", true);
    EXPECT_TRUE(SystemResourcePolicy::isConnectedToPower(mouse.machine()));
    EXPECT_FALSE(SystemResourcePolicy::isBatteryLow(mouse.machine()));
    EXPECT_EQ(SystemResourcePolicy::permission(kOnlyCharging, mouse.machine()), kAllowed);

    FakeMachine laptop;
    laptop.mains(false);
    // 80 % is well above the low limit, so the refusal below can come only from the charging
    // requirement.
    laptop.battery("BAT0", 80, "Discharging");
    EXPECT_EQ(SystemResourcePolicy::permission(kOn, laptop.machine()), kAllowed);
    EXPECT_EQ(SystemResourcePolicy::permission(kOnlyCharging, laptop.machine()),
              heavyRefused("Full verification is waiting until this computer is connected to power."));
}

TEST(SystemResourcePolicy, LoadThreshold) {
    // The load is judged per processor and must exceed 1.5: 12.0 / 8 is exactly 1.5 and passes,
    // 12.01 / 8 does not.
    EXPECT_FALSE(SystemResourcePolicy::isSystemUnderLoad(12.0, 8));
    EXPECT_TRUE(SystemResourcePolicy::isSystemUnderLoad(12.01, 8));
    EXPECT_TRUE(SystemResourcePolicy::isSystemUnderLoad(1.6, 0)); // no processors count as one
    // An unknown load does not hold work back.
    EXPECT_FALSE(SystemResourcePolicy::isSystemUnderLoad(std::nullopt, 8));
    FakeMachine busy;
    busy.load = 12.01;
    EXPECT_EQ(SystemResourcePolicy::permission(kOn, busy.machine()),
              heavyRefused("Full verification is waiting for lower system load."));
    busy.load = 12.0;
    EXPECT_EQ(SystemResourcePolicy::permission(kOn, busy.machine()), kAllowed);
}

TEST(SystemResourcePolicy, GateOrder) {
    FakeMachine everything; // hot, low power, low battery and loaded at once
    everything.hot(90000);
    everything.sys.write("firmware/acpi/platform_profile", "low-power\n");
    everything.mains(false);
    everything.battery("BAT0", 3, "Discharging");
    // 100 / 8 is 12.5 per processor, far over the limit, yet the reason reported is still heat.
    everything.load = 100;
    EXPECT_EQ(SystemResourcePolicy::permission(kOn, everything.machine()),
              heavyRefused("Full verification is waiting for this computer to cool down."));
    // Pausing is decided before the hardware gates, so it replaces the heat reason and clears the
    // first flag too.
    EXPECT_EQ(SystemResourcePolicy::permission({true, false, true, true, true}, everything.machine()),
              (IncomingProcessingPermission{false, false, std::string("Incoming monitor is paused.")}));
    // A monitor that is switched off gives the same reason as a paused one.
    EXPECT_EQ(SystemResourcePolicy::permission({false, false, true, true, false}, everything.machine()).reason,
              "Incoming monitor is paused.");

    FakeMachine fair; // near a trip but below it
    // 80 °C is under the 85 °C passive trip, so the thermal gate passes and the power profile
    // becomes the reason.
    fair.hot(80000);
    fair.sys.write("firmware/acpi/platform_profile", "low-power\n");
    EXPECT_EQ(SystemResourcePolicy::permission(kOn, fair.machine()),
              heavyRefused("Full verification is waiting because power saver is on."));
}

TEST(MonitorRuntime, StoredConfigurationOverridesTheMonitorSwitches) {
    test::TempDir dir;
    FingerprintStore store(dir.path() / "fingerprints.sqlite");
    auto& defaults = SharedAppContainer::userDefaults();
    const auto fromDefaults = MonitorRuntime::currentConfiguration(store);
    // Compared with a snapshot of the shared defaults rather than a fixed value, since this test
    // does not set them.
    EXPECT_EQ(fromDefaults.incomingMonitorTagDuplicates, AppSettingsSnapshot::current(defaults).incomingMonitorTagDuplicates);

    // The values mix true and false, so an overlay that set every switch alike would fail.
    store.saveMonitorConfiguration(MonitorConfiguration({false, true, false, false, true}, true, false));
    const auto overlaid = MonitorRuntime::currentConfiguration(store);
    EXPECT_FALSE(overlaid.incomingMonitorEnabled);
    EXPECT_TRUE(overlaid.incomingMonitorOnlyWhenCharging);
    EXPECT_FALSE(overlaid.incomingMonitorTagDuplicates);
    EXPECT_TRUE(overlaid.incomingMonitorPaused);
    EXPECT_TRUE(overlaid.scanHiddenFiles);
    EXPECT_FALSE(overlaid.scanInsideMediaBundles);
    // The language is not among the values saved above, so it must still come from the defaults.
    EXPECT_EQ(overlaid.language, fromDefaults.language);
}
