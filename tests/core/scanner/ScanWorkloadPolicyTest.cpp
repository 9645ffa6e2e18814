/*
 * Pins how many parallel workers a scan gets from its item count, the cores held back, an upper
 * limit and the state of the machine. A table drives the general calculation first, then the
 * per-stage functions are checked on made-up machines, so those results do not depend on the host.
 * The last test reads the real machine and can therefore check only a range.
 */
#include <gtest/gtest.h>

#include "core/scanner/ScanWorkloadPolicy.hpp"

using namespace veradon;
using ScanWorkloadPolicy::MachineState;

TEST(ScanWorkloadPolicy, AdaptsWorkersToTheMachine) {
    struct Case {
        std::int64_t items, reserved, maximum;
        MachineState machine;
        std::int64_t expected;
    };
    // At nominal heat the reserve is subtracted: 10 - 2 = 8. Fair heat halves the cores without
    // subtracting it: 10 / 2 = 5. Serious or critical heat leaves one worker. Low power then
    // lowers 5 - 2 = 3 to 2, and the maximum and the item count limit the result, so 16 cores with
    // 3 items give 3.
    const std::vector<Case> cases{
        {10, 2, 8, {10, ThermalState::nominal, false}, 8},
        {10, 2, 8, {10, ThermalState::fair, false}, 5},
        {10, 2, 8, {10, ThermalState::serious, false}, 1},
        {10, 2, 8, {10, ThermalState::critical, false}, 1},
        {10, 2, 8, {10, ThermalState::nominal, true}, 2},
        {10, 2, 8, {1, ThermalState::nominal, false}, 1},   // cores taken as 2, minus 2, raised to 1
        {10, 2, 8, {0, ThermalState::fair, false}, 1},      // 2 cores / 2
        {10, 2, 8, {4, ThermalState::fair, true}, 2},       // low power caps only 3 and more
        {10, 2, 8, {5, ThermalState::nominal, true}, 2},
        {10, 2, 8, {4, ThermalState::nominal, true}, 2},
        {10, 2, 8, {3, ThermalState::nominal, true}, 1},
        {3, 2, 8, {16, ThermalState::nominal, false}, 3},
        {10, 3, 3, {16, ThermalState::nominal, false}, 3},
        {1, 2, 8, {16, ThermalState::serious, false}, 1},   // fewer than 2 items: the item count
        {0, 2, 8, {16, ThermalState::nominal, false}, 0},
        {2, 2, 8, {16, ThermalState::serious, false}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, " << c.machine.activeProcessorCount << " cores, thermal "
                                        << static_cast<int>(c.machine.thermalState) << ", low power "
                                        << c.machine.isLowPowerModeEnabled);
        EXPECT_EQ(ScanWorkloadPolicy::adaptiveWorkerCount(c.items, c.reserved, c.maximum, c.machine), c.expected);
    }
}

TEST(ScanWorkloadPolicy, EachStageHasItsReserveAndMaximum) {
    // With 16 cores and 100 items neither cores nor items limit the count, so each result is the
    // stage's maximum.
    const MachineState big{16, ThermalState::nominal, false};
    EXPECT_EQ(ScanWorkloadPolicy::metadataWorkerCount(100, big), 8);
    EXPECT_EQ(ScanWorkloadPolicy::hashWorkerCount(100, big), 3);
    EXPECT_EQ(ScanWorkloadPolicy::visualWorkerCount(100, big), 4);
    EXPECT_EQ(ScanWorkloadPolicy::decisionWorkerCount(100, big), 8);
    // Six cores bring out the reserves: 6 - 2 = 4 for metadata, 6 - 3 = 3 for visual and 6 - 1 = 5
    // for decisions. Hashing still stops at its maximum of 3.
    const MachineState six{6, ThermalState::nominal, false};
    EXPECT_EQ(ScanWorkloadPolicy::metadataWorkerCount(100, six), 4);
    EXPECT_EQ(ScanWorkloadPolicy::hashWorkerCount(100, six), 3);
    EXPECT_EQ(ScanWorkloadPolicy::visualWorkerCount(100, six), 3);
    EXPECT_EQ(ScanWorkloadPolicy::decisionWorkerCount(100, six), 5);
}

TEST(ScanWorkloadPolicy, ReadsTheRunningMachine) {
    const MachineState now = MachineState::current();
    EXPECT_GE(now.activeProcessorCount, 1);
    // The exact count varies with the host's cores, heat and power mode; 8 is this stage's
    // maximum.
    const std::int64_t workers = ScanWorkloadPolicy::metadataWorkerCount(100);
    EXPECT_GE(workers, 1);
    EXPECT_LE(workers, 8);
}
