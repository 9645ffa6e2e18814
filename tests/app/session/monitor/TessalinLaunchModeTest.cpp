/*
 * Checks how a launch is recognised as a background one and how its first main window is kept
 * hidden. A launch counts through a command line argument or a recently stored request;
 * configuring it then arms a suppression that one window may consume. That window is hidden again
 * on a schedule until it is revealed. The launch state is static, so the fixture resets it around
 * each test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/session/QtTestApplication.hpp"
#include "app/session/monitor/TessalinLaunchMode.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

// Stands in for the real window and only counts the calls, so a test can tell a repeated hide from
// a single one.
class CountingWindow final : public SuppressibleWindow {
public:
    int hides = 0;
    int reveals = 0;
    void hide() override { ++hides; }
    void reveal() override { ++reveals; }
};

class TessalinLaunchModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The later hides are timed, so a Qt application has to exist before a test waits for
        // them.
        test::qtApplication();
        TessalinLaunchMode::resetForTesting();
    }
    void TearDown() override { TessalinLaunchMode::resetForTesting(); }
    test::TempDir dir;
    // Declared after `dir` because its path is built from it; members are initialised in this
    // order and destroyed in reverse.
    DefaultsSuite defaults{dir.path() / "defaults.json"};
};

TEST_F(TessalinLaunchModeTest, StoredRequestsCountWhenFreshAndAreRemovedEitherWay) {
    const double now = 1'800'000'000.0;
    struct Case {
        double storedAgo;
        // The age limit lies between 30 and 90 seconds. A negative age stores a time after `now`,
        // here now + 100, which still counts as fresh.
        bool expected;
    } cases[] = {{30, true}, {90, false}, {-100, true} /* in the future */};
    for (const auto& c : cases) {
        ASSERT_TRUE(defaults.set(TessalinLaunchMode::kBackgroundRequestKey, now - c.storedAgo));
        EXPECT_EQ(TessalinLaunchMode::isIncomingBackgroundLaunch({}, defaults, now), c.expected) << c.storedAgo;
        // The request is used up by the check even when it was too old, so it cannot affect a
        // later launch.
        EXPECT_FALSE(defaults.storedObject(TessalinLaunchMode::kBackgroundRequestKey).has_value());
    }
    // With the stored request gone, an empty argument list gives false; the argument alone then
    // gives true.
    EXPECT_FALSE(TessalinLaunchMode::isIncomingBackgroundLaunch({}, defaults, now));
    EXPECT_TRUE(TessalinLaunchMode::isIncomingBackgroundLaunch({"veradon", "--tessalin-incoming-background"}, defaults, now));
}

TEST_F(TessalinLaunchModeTest, OnlyTheFirstWindowOfABackgroundLaunchIsHiddenAndReHiddenUntilRevealed) {
    TessalinLaunchMode::configureApplicationForLaunch({"veradon", "--tessalin-monitor-background"}, defaults);
    // Consuming is a step that succeeds once per configured launch, and it comes before a window
    // is handed over for hiding.
    ASSERT_TRUE(TessalinLaunchMode::consumeInitialMainWindowSuppression());
    EXPECT_FALSE(TessalinLaunchMode::consumeInitialMainWindowSuppression()); // a second window shows normally

    auto window = std::make_shared<CountingWindow>();
    TessalinLaunchMode::suppressInitialMainWindow(window);
    EXPECT_EQ(window->hides, 1);
    // At once and after about 50, 300 and 1300 ms; then a window in which a fifth would show.
    ASSERT_TRUE(test::waitUntil([&] { return window->hides >= 4; }));
    test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(window->hides, 4);
    TessalinLaunchMode::revealSuppressedMainWindow();
    EXPECT_EQ(window->reveals, 1);
}

TEST_F(TessalinLaunchModeTest, ARevealStopsTheRemainingReHides) {
    TessalinLaunchMode::configureApplicationForLaunch({"veradon", "--tessalin-monitor-background"}, defaults);
    ASSERT_TRUE(TessalinLaunchMode::consumeInitialMainWindowSuppression());
    auto window = std::make_shared<CountingWindow>();
    TessalinLaunchMode::suppressInitialMainWindow(window);
    // Long enough for the hide at about 50 ms but normally short of the one at 300 ms, so some are
    // still to come at the reveal.
    test::spin(std::chrono::milliseconds(100));
    TessalinLaunchMode::revealSuppressedMainWindow();
    // The count is read here instead of being fixed at 2, since a slow machine may have run more
    // hides by now.
    const int hidesAtReveal = window->hides;
    test::spin(std::chrono::milliseconds(1400)); // past the last re-hide: a window in which one would show
    EXPECT_EQ(window->hides, hidesAtReveal);
    EXPECT_EQ(window->reveals, 1);
}

TEST_F(TessalinLaunchModeTest, ANormalLaunchSuppressesNothing) {
    TessalinLaunchMode::configureApplicationForLaunch({"veradon"}, defaults);
    EXPECT_FALSE(TessalinLaunchMode::consumeInitialMainWindowSuppression());
}

} // namespace
} // namespace veradon
