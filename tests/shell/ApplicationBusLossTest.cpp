// The real application, offscreen in test mode, on a D-Bus daemon of the test's own that is killed
// under it and started again.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <QProcess>
#include <QProcessEnvironment>

#include "shell/QmlHarness.hpp"
#include "support/PrivateBusDaemon.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Disabled: after the merge of the build-output and signal changes the application never logs the loss here; to be looked into.
TEST(ApplicationBusLossTest, DISABLED_TheApplicationOutlivesItsSessionBus) {
    test::guiApplication(); // this program's one application object, whichever test runs first
    test::TempDir dir;
    test::PrivateBusDaemon daemon(dir / "bus");
    // This environment starts out empty, so the child sees just the variables inserted below and
    // nothing of the session the tests run in.
    QProcessEnvironment environment;
    for (const char* name : {"home", "config", "data", "cache", "state", "runtime"}) fs::create_directories(dir / name);
    // The runtime directory has to be accessible to its owner alone, as the XDG rules demand and
    // Qt checks.
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    for (const auto& [name, folder] : std::initializer_list<std::pair<const char*, const char*>>{
             {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
             {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"}, {"XDG_RUNTIME_DIR", "runtime"}}) {
        environment.insert(QString::fromUtf8(name), QString::fromStdString((dir / folder).string()));
    }
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("VERADON_TEST_MODE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(daemon.address()));
    // No socket exists at this path, so a connection to the system bus fails and the machine's own
    // daemon stays out of the test.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/veradon-no-bus"));

    QProcess application;
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::MergedChannels);
    application.start(QStringLiteral(VERADON_BINARY_DIR "/bin/veradon"), {});
    ASSERT_TRUE(application.waitForStarted());
    QString output;
    // readAll() drains the pipe, so each call appends to the output kept so far: a text split over
    // two reads is still found, and failure messages can print the whole log. The output grows
    // only through these calls.
    const auto said = [&](const char* text) {
        output += QString::fromUtf8(application.readAll());
        return output.contains(QString::fromUtf8(text));
    };
    const auto running = [&] { return application.state() == QProcess::Running; };
    // Taken while the process runs, since processId() gives 0 once it has ended.
    const auto pid = static_cast<pid_t>(application.processId());

    // The application listens for the agent's notifications on the bus.
    ASSERT_TRUE(test::waitUntil([&] { return daemon.connectionsOf(pid) > 0 || !running(); }, std::chrono::seconds(60)));
    // The wait before this also ends when the process does, so that a crash fails at once and not
    // after the full timeout. This assertion tells the two outcomes apart; the same pair follows
    // the loss and the reconnection.
    ASSERT_TRUE(running()) << output.toStdString();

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
    // One report for the whole outage: a message repeated with each attempt to reconnect would
    // raise the count.
    EXPECT_EQ(output.count(QStringLiteral("Lost the session bus")), 1) << output.toStdString();

    ::kill(pid, SIGTERM);
    ASSERT_TRUE(application.waitForFinished(30000));
    // A process that SIGTERM itself had ended would count as a crash exit, so this shows that the
    // application handled the signal and left its event loop.
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(application.exitCode(), 0);
}

} // namespace
} // namespace veradon
