// The desktop notification server client against a stub server on the test's private session bus.

#include <gtest/gtest.h>

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/notify/DesktopNotifications.hpp"
#include "support/NotificationServerStub.hpp"
#include "support/PrivateBusDaemon.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

namespace veradon {
namespace {

using namespace std::chrono_literals;

TEST(DesktopNotifications, WithoutAServerPostsAreRefusedAndNotificationsDenied) {
    DesktopNotifications center("Veradon", "veradon", "veradon");
    EXPECT_EQ(center.availability(), DesktopNotifications::Availability::denied);
    EXPECT_THROW(center.post({"Title", "Body", {}}), DesktopNotifications::PostError);
}

TEST(DesktopNotifications, TheBodyIsEscapedOnlyForAServerThatReadsMarkup) {
    for (const bool markup : {true, false}) {
        test::NotificationServerStub server(markup ? std::vector<std::string>{"body", "body-markup"}
                                                   : std::vector<std::string>{"body"});
        DesktopNotifications center("Veradon", "veradon", "veradon");
        EXPECT_EQ(center.availability(), DesktopNotifications::Availability::authorized);
        const auto id = center.post({"Duplicate video found", "Open it. <b>a&b</b>.mp4", {{"default", "Review"}}});
        const auto posted = server.posted();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].id, id);
        EXPECT_EQ(posted[0].summary, "Duplicate video found");
        EXPECT_EQ(posted[0].body, markup ? "Open it. &lt;b&gt;a&amp;b&lt;/b&gt;.mp4" : "Open it. <b>a&b</b>.mp4");
        EXPECT_EQ(posted[0].actions, (std::vector<std::string>{"default", "Review"}));
    }
}

TEST(DesktopNotifications, ClicksAreAcceptedOnlyFromTheServerAndForOurOwnIDs) {
    test::NotificationServerStub server;
    DesktopNotifications center("Veradon", "veradon", "veradon");
    std::mutex mutex;
    std::vector<std::uint32_t> clicked;
    center.listen(
        [&](std::uint32_t id, const std::string&) {
            std::lock_guard lock(mutex);
            clicked.push_back(id);
        },
        [](std::uint32_t) {});
    const auto ours = center.post({"Title", "Body", {{"default", "Review"}}});

    server.click(ours + 7); // an id this process never posted
    // The same signal from another peer on the bus.
    auto impostor = sdbus::createSessionBusConnection();
    auto object = sdbus::createObject(*impostor, test::NotificationServerStub::kPath);
    object->registerSignal("ActionInvoked").onInterface(test::NotificationServerStub::kName).withParameters<std::uint32_t, std::string>();
    object->finishRegistration();
    object->emitSignal("ActionInvoked").onInterface(test::NotificationServerStub::kName).withArguments(ours, std::string("default"));
    // A call to the bus returns only once the bus has routed what this connection sent before it,
    // so the impostor's signal reaches the listener before the click below.
    std::string busID;
    sdbus::createProxy(*impostor, "org.freedesktop.DBus", "/org/freedesktop/DBus")
        ->callMethod("GetId").onInterface("org.freedesktop.DBus").storeResultsTo(busID);

    // The listener takes signals in the order the bus routed them: once this last click is in,
    // every earlier one has been accepted or refused.
    server.click(ours);
    ASSERT_TRUE(test::pollUntil([&] {
        std::lock_guard lock(mutex);
        return !clicked.empty();
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(clicked, std::vector<std::uint32_t>{ours});
}

// The session bus restarts under the agent's notifications: the next post reaches the new server at
// the first try, and clicks on it arrive once the listener is back.
TEST(DesktopNotifications, PostingAndClicksOutliveTheBus) {
    test::TempDir dir;
    test::PrivateBusDaemon daemon(dir / "bus");
    test::ScopedEnvironmentVariable session("DBUS_SESSION_BUS_ADDRESS", daemon.address().c_str());
    DesktopNotifications center("Veradon", "veradon", "veradon");
    std::atomic<int> clicks{0};
    center.listen([&](std::uint32_t, const std::string&) { ++clicks; }, [](std::uint32_t) {});
    {
        test::NotificationServerStub server;
        server.click(center.post({"Title", "Body", {{"default", "Review"}}}));
        ASSERT_TRUE(test::pollUntil([&] { return clicks == 1; }));
    } // the stub's own loop must not run on the bus that goes away

    daemon.kill();
    EXPECT_THROW(center.post({"Title", "Body", {}}), DesktopNotifications::PostError);
    EXPECT_EQ(center.availability(), DesktopNotifications::Availability::notDetermined);

    daemon.restart();
    test::NotificationServerStub server;
    EXPECT_EQ(center.availability(), DesktopNotifications::Availability::authorized);
    const auto id = center.post({"Title", "Body", {{"default", "Review"}}});
    ASSERT_EQ(server.posted().size(), 1u);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (clicks < 2 && std::chrono::steady_clock::now() < deadline) {
        server.click(id);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GE(clicks, 2);
}

} // namespace
} // namespace veradon
