// The real application, offscreen, on a D-Bus daemon of the test's own that is killed under it and
// started again. It runs outside test mode (which leaves the agent's notifications unobserved), in a
// home and XDG folders of the test's own.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>

#include <QProcess>
#include <QProcessEnvironment>

#include "core/monitor/MonitorIPC.hpp"
#include "platform/ipc/BusSignalListener.hpp"
#include "platform/ipc/DistributedNotificationCenter.hpp"
#include "shell/QmlHarness.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/PrivateBusDaemon.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

TEST(ApplicationBusLossTest, TheApplicationOutlivesItsSessionBus) {
    test::guiApplication(); // this program's one application object, whichever test runs first
    test::TempDir dir;
    test::PrivateBusDaemon daemon(dir / "bus");
    QProcessEnvironment environment;
    for (const char* name : {"home", "config", "data", "cache", "state", "runtime"}) fs::create_directories(dir / name);
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    for (const auto& [name, folder] : std::initializer_list<std::pair<const char*, const char*>>{
             {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
             {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"}, {"XDG_RUNTIME_DIR", "runtime"}}) {
        environment.insert(QString::fromUtf8(name), QString::fromStdString((dir / folder).string()));
    }
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(daemon.address()));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/veradon-no-bus"));

    std::atomic<bool> woken = false;
    std::unique_ptr<BusSignalListener> wakes;
    {
        test::ScopedEnvironmentVariable bus("DBUS_SESSION_BUS_ADDRESS", daemon.address().c_str());
        const std::string rule = std::string("type='signal',interface='") + DistributedNotificationCenter::kInterface +
                                 "',member='" + DistributedNotificationCenter::kMember + "',arg0='" + MonitorIPC::wake + "'";
        wakes = BusSignalListener::start(BusSignalListener::Bus::session, {{rule, [&](sdbus::Message&) { woken = true; }}},
                                         "Test", "the application's wake");
    }
    ASSERT_TRUE(wakes);

    QProcess application;
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::MergedChannels);
    application.start(QStringLiteral(VERADON_BINARY_DIR "/bin/veradon"), {});
    ASSERT_TRUE(application.waitForStarted());
    QString output;
    const auto said = [&](const char* text) {
        output += QString::fromUtf8(application.readAll());
        return output.contains(QString::fromUtf8(text));
    };
    const auto running = [&] { return application.state() == QProcess::Running; };
    const auto pid = static_cast<pid_t>(application.processId());

    // The application asks the agent to look at its queue once it listens for the agent's
    // notifications: that wake on the bus says its listener is connected.
    ASSERT_TRUE(test::waitUntil([&] { return woken || !running(); }, std::chrono::seconds(120)));
    ASSERT_TRUE(running()) << output.toStdString();
    wakes.reset();
    EXPECT_GT(daemon.connectionsOf(pid), 0);

    daemon.kill();
    ASSERT_TRUE(test::waitUntil([&] { return said("Lost the session bus for notifications") || !running(); }))
        << output.toStdString();
    ASSERT_TRUE(running()) << "the application ended with its bus:\n" << output.toStdString();

    daemon.restart();
    ASSERT_TRUE(test::waitUntil([&] { return said("Connected to the session bus again for notifications") || !running(); },
                                std::chrono::seconds(30)))
        << output.toStdString();
    ASSERT_TRUE(running()) << output.toStdString();
    EXPECT_GT(daemon.connectionsOf(pid), 0);
    EXPECT_EQ(output.count(QStringLiteral("Lost the session bus")), 1) << output.toStdString();

    ::kill(pid, SIGTERM);
    ASSERT_TRUE(application.waitForFinished(30000));
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(application.exitCode(), 0);
}

} // namespace
} // namespace veradon
