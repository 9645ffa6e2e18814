#include <gtest/gtest.h>

#include "support/ChildProcess.hpp"

namespace veradon {
namespace {

// Wakes for the agent are posted on a thread of their own. A program that ends while some are still
// queued or being sent must wait for them on its way out: sent while the bus connection is torn
// down, they crashed the program after its work was done (most runs of this helper did).
TEST(MonitorWakePoster, AProgramThatEndsWhileWakesAreQueuedEndsCleanly) {
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        const auto result = test::runProgram(test::helperProgram("veradon-wake-at-exit"), {"200"});
        EXPECT_EQ(test::exitStatus(result.termination), 0) << result.standardError;
    }
}

} // namespace
} // namespace veradon
