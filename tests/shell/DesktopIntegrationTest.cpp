/*
 * Checks the desktop side of the built program from outside, mostly by running real processes: the
 * desktop entries pass through a validator, the agent lookup is compared with the build's own
 * paths, and an installed copy is started, handed a link and terminated. Paths come from VERADON_
 * macros that the build has to define. Programs expected to end go through run(), which blocks
 * until they do; the first instance has its own QProcess because it must stay up while run()
 * starts the second.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QProcess>
#include <QProcessEnvironment>

#include "app/session/monitor/LoginItemController.hpp"
#include "shell/ViewTest.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Runs a program to its end; its exit code, or -1 when it did not finish in time.
int run(const QString& program, const QStringList& arguments, QString* output = nullptr,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program could not be started, so a missing tool gives -1 too, with
    // `output` left untouched.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output) *output = QString::fromUtf8(process.readAll());
    // The exit code means nothing after a crash, so a crash is mapped to -1 and cannot pass for 0.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A file that cannot be opened gives an empty string, so the searches in it fail instead of
// throwing.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DesktopIntegrationTest, EveryShippedDesktopEntryValidates) {
    for (const char* entry : {VERADON_DESKTOP_ENTRY, VERADON_AUTOSTART_ENTRY}) {
        SCOPED_TRACE(entry);
        QString output;
        EXPECT_EQ(run(QStringLiteral("desktop-file-validate"), {QString::fromUtf8(entry)}, &output), 0)
            << output.toStdString();
        // The validator can print hints and still exit with 0; run() merges both channels, so a
        // hint on either one fails here.
        EXPECT_TRUE(output.trimmed().isEmpty()) << "no hints either: " << output.toStdString();
    }
    const std::string text = readText(VERADON_DESKTOP_ENTRY);
    EXPECT_NE(text.find("MimeType=x-scheme-handler/veradon;\n"), std::string::npos);
    // The leading slash requires a path before the program name: "Exec=/usr/bin/veradon %U"
    // matches, "Exec=veradon %U" does not.
    EXPECT_NE(text.find("/veradon %U\n"), std::string::npos);
}

// Started from the build tree, as `scripts/run` does, the application finds the agent where it looks
// for it when the monitor is turned on: both programs land in build/bin.
TEST(DesktopIntegrationTest, TheBuiltApplicationFindsTheAgentBesideIt) {
    const fs::path application = VERADON_APPLICATION_PROGRAM;
    EXPECT_EQ(application.parent_path(), fs::path(VERADON_BINARY_DIR) / "bin");
    EXPECT_EQ(LoginItemController::agentProgramFor(application), fs::path(VERADON_MONITOR_PROGRAM));
    EXPECT_TRUE(fs::exists(VERADON_MONITOR_PROGRAM));
}

// The installed tree on its own: the programs, translations, desktop entries and icon land under
// the prefix, the application starts from there as the one instance, a second start hands its link
// over and ends, and a termination signal ends the first normally.
TEST(DesktopIntegrationTest, AnInstalledTreeRunsAsOneInstance) {
    test::TempDir dir;
    const fs::path prefix = dir.path() / "prefix";
    QString output;
    ASSERT_EQ(run(QStringLiteral(VERADON_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(VERADON_BINARY_DIR), QStringLiteral("--prefix"),
                   QString::fromStdString(prefix.string())},
                  &output),
              0)
        << output.toStdString();
    for (const char* relative : {"bin/veradon", "bin/veradon-monitor", "share/applications/veradon.desktop",
                                 "share/icons/hicolor/scalable/apps/veradon.svg", "share/veradon/l10n/it.json",
                                 "etc/xdg/autostart/veradon-monitor.desktop"}) {
        EXPECT_TRUE(fs::exists(prefix / relative)) << relative;
    }

    const fs::path runtime = dir.path() / "runtime";
    fs::create_directories(runtime);
    // Folders are created with the umask applied, often 0755, while a runtime folder has to be
    // 0700.
    fs::permissions(runtime, fs::perms::owner_all);
    // Starts empty instead of from the system environment, so the display, home and session of
    // whoever runs the tests do not reach the program.
    QProcessEnvironment environment;
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, fs::path>>{
             {"HOME", dir.path() / "home"},
             {"XDG_CONFIG_HOME", dir.path() / "config"},
             {"XDG_DATA_HOME", dir.path() / "data"},
             {"XDG_CACHE_HOME", dir.path() / "cache"},
             {"XDG_STATE_HOME", dir.path() / "state"},
             // the test-mode program keeps its database below its temporary folder
             {"TMPDIR", dir.path() / "tmp"},
             {"XDG_RUNTIME_DIR", runtime}}) {
        // The runtime folder exists already, so this leaves its 0700 as set above.
        fs::create_directories(value);
        environment.insert(QString::fromUtf8(name), QString::fromStdString(value.string()));
    }
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("VERADON_TEST_MODE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // An address that leads nowhere, because with the variable unset a D-Bus library may look for
    // a session bus by itself.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/veradon-no-bus"));

    const QString program = QString::fromStdString((prefix / "bin" / "veradon").string());
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());
    const fs::path socket = runtime / "veradon" / "instance.socket";
    // An early exit ends the wait as well, so a failed start is reported at once with its output,
    // not after 60 seconds.
    ASSERT_TRUE(test::waitUntil([&] { return fs::exists(socket) || first.state() == QProcess::NotRunning; },
                                std::chrono::seconds(60)));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAll().toStdString();
    EXPECT_EQ((fs::status(runtime / "veradon").permissions() & fs::perms::all), fs::perms::owner_all);

    // The same environment leads to the same runtime folder and socket. A second start that stayed
    // up as its own instance would run into run()'s two-minute limit and give -1.
    EXPECT_EQ(run(program, {QStringLiteral("veradon://incoming-review/E621E1F8-C36C-495A-93FC-0C247A3E6E5F")}, &output,
                  environment),
              0)
        << output.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running) << "the first instance keeps running";

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    // SIGTERM's default action would count as CrashExit, so NormalExit shows that the program
    // handled the signal and exited by itself.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << first.readAll().toStdString();
    EXPECT_EQ(first.exitCode(), 0);
}

} // namespace
} // namespace veradon
