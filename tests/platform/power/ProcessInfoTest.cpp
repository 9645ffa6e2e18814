/*
 * Checks how ProcessInfo turns a sysfs tree into a thermal state, a low-power flag and power
 * source data. Tests that need files build them under a temporary directory and pass its path as
 * the root, so the machine's own sensors and batteries don't affect the results. A new ProcessInfo
 * is made for each reading, after the files are in place, so nothing here shows whether an
 * existing instance notices later changes. The last test instead calls static functions that take
 * no root.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/power/ProcessInfo.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

namespace {

struct Trip {
    const char* type;
    int milliCelsius;
};

// Temperatures are in thousandths of a degree, so 85000 is 85 °C. The position in trips becomes
// the number shared by a trip point's _type and _temp files, which is what pairs them.
void addZone(const test::TempDir& sys, int index, int milliCelsius, std::initializer_list<Trip> trips) {
    const std::string zone = "class/thermal/thermal_zone" + std::to_string(index) + "/";
    sys.write(zone + "temp", std::to_string(milliCelsius) + "\n");
    int i = 0;
    for (const auto& trip : trips) {
        sys.write(zone + "trip_point_" + std::to_string(i) + "_type", std::string(trip.type) + "\n");
        sys.write(zone + "trip_point_" + std::to_string(i) + "_temp", std::to_string(trip.milliCelsius) + "\n");
        ++i;
    }
}

} // namespace

TEST(ProcessInfo, ThermalStateFromTripPoints) {
    struct Case {
        int temperature;
        ThermalState expected;
    };
    // With trips at 85000 and 105000, reaching a trip exactly already counts: 85000 is serious and
    // 105000 critical. 75000 is fair although it is below both trips, and 96000 stays serious
    // because only the critical trip raises the state further.
    const Case cases[] = {
        {50000, ThermalState::nominal},  {75000, ThermalState::fair},     {85000, ThermalState::serious},
        {95000, ThermalState::serious},  {105000, ThermalState::critical}, {96000, ThermalState::serious},
    };
    for (const auto& c : cases) {
        test::TempDir sys;
        addZone(sys, 0, c.temperature, {{"passive", 85000}, {"critical", 105000}});
        EXPECT_EQ(ProcessInfo(sys.path()).thermalState(), c.expected) << c.temperature;
    }
    // A tree with no thermal zones reads as nominal, not as an error.
    test::TempDir empty;
    EXPECT_EQ(ProcessInfo(empty.path()).thermalState(), ThermalState::nominal);
}

TEST(ProcessInfo, WorstZoneWins) {
    test::TempDir sys;
    addZone(sys, 0, 40000, {{"critical", 100000}});
    // Zone 1 is past its hot trip, 96000 against 95000, while zone 0 is far below its own, so the
    // result must come from the second zone.
    addZone(sys, 1, 96000, {{"hot", 95000}});
    EXPECT_EQ(ProcessInfo(sys.path()).thermalState(), ThermalState::serious);
}

TEST(ProcessInfo, LowPowerFromPlatformProfile) {
    test::TempDir sys;
    // The profile file doesn't exist yet, and its absence means low power is off.
    EXPECT_FALSE(ProcessInfo(sys.path()).isLowPowerModeEnabled());
    sys.write("firmware/acpi/platform_profile", "low-power\n");
    EXPECT_TRUE(ProcessInfo(sys.path()).isLowPowerModeEnabled());
    sys.write("firmware/acpi/platform_profile", "balanced\n");
    EXPECT_FALSE(ProcessInfo(sys.path()).isLowPowerModeEnabled());
}

TEST(ProcessInfo, PowerSourcesIgnoreDeviceBatteries) {
    test::TempDir desktop;
    desktop.write("class/power_supply/hidpp_battery_0/type", "Battery\n");
    desktop.write("class/power_supply/hidpp_battery_0/scope", "Device\n");
    desktop.write("class/power_supply/hidpp_battery_0/status", "Discharging\n");
    desktop.write("class/power_supply/hidpp_battery_0/capacity", "20\n");
    const auto sources = ProcessInfo(desktop.path()).powerSources();
    // The only battery has Device scope, so neither its discharging status nor its 20 percent may
    // count for the computer.
    EXPECT_TRUE(sources.onExternalPower);
    EXPECT_FALSE(sources.batteryLevel);

    test::TempDir laptop;
    laptop.write("class/power_supply/AC/type", "Mains\n");
    laptop.write("class/power_supply/AC/online", "0\n");
    laptop.write("class/power_supply/BAT0/type", "Battery\n");
    laptop.write("class/power_supply/BAT0/status", "Discharging\n");
    // There is no capacity file, so the level has to come from 30000000 / 60000000 = 0.5.
    laptop.write("class/power_supply/BAT0/energy_now", "30000000\n");
    laptop.write("class/power_supply/BAT0/energy_full", "60000000\n");
    auto onBattery = ProcessInfo(laptop.path()).powerSources();
    EXPECT_FALSE(onBattery.onExternalPower);
    ASSERT_TRUE(onBattery.batteryLevel);
    EXPECT_DOUBLE_EQ(*onBattery.batteryLevel, 0.5);
    // BAT0 still says Discharging, so the online mains supply alone decides the answer.
    laptop.write("class/power_supply/AC/online", "1\n");
    EXPECT_TRUE(ProcessInfo(laptop.path()).powerSources().onExternalPower);
}

TEST(ProcessInfo, EachSystemBatteryReportsItsOwnLevel) {
    test::TempDir laptop;
    laptop.write("class/power_supply/USBC/type", "USB_C\n");
    laptop.write("class/power_supply/USBC/online", "0\n");
    laptop.write("class/power_supply/BAT0/type", "Battery\n");
    laptop.write("class/power_supply/BAT0/status", "Discharging\n");
    laptop.write("class/power_supply/BAT0/capacity", "5\n");
    laptop.write("class/power_supply/BAT1/type", "Battery\n");
    laptop.write("class/power_supply/BAT1/charge_now", "3000\n");
    laptop.write("class/power_supply/BAT1/charge_full", "4000\n");
    laptop.write("class/power_supply/BAT2/type", "Battery\n"); // an empty bay
    laptop.write("class/power_supply/BAT2/present", "0\n");
    laptop.write("class/power_supply/BAT2/capacity", "0\n");
    const auto sources = ProcessInfo(laptop.path()).powerSources();
    EXPECT_FALSE(sources.onExternalPower);
    auto levels = sources.batteryLevels;
    // Sorting keeps the comparison independent of the order in which batteries are found. BAT0
    // gives 5 / 100 = 0.05 and BAT1 3000 / 4000 = 0.75, while BAT2, not present, must not add a 0.
    std::sort(levels.begin(), levels.end());
    EXPECT_EQ(levels, (std::vector<double>{0.05, 0.75}));
    laptop.write("class/power_supply/USBC/online", "1\n");
    EXPECT_TRUE(ProcessInfo(laptop.path()).powerSources().onExternalPower);
}

TEST(ProcessInfo, ProcessorCountsArePositive) {
    EXPECT_GE(ProcessInfo::activeProcessorCount(), 1);
    EXPECT_GE(ProcessInfo::processorCount(), ProcessInfo::activeProcessorCount());
    EXPECT_GT(ProcessInfo::uptime(), 0.0);
}
