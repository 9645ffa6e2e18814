#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/syscall.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "shell/ViewTest.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The real application, started on its own folders offscreen, with the library that lets a test
// stall its main thread preloaded.
class ProgramTerminationTest : public ::testing::Test {
protected:
    // Starts the program on folders of its own below `folder`.
    void start(const std::string& folder) {
        const fs::path home = dir.path() / folder;
        runtime = home / "runtime";
        QProcessEnvironment environment;
        for (const auto& [name, value] : std::initializer_list<std::pair<const char*, fs::path>>{
                 {"HOME", home / "home"},
                 {"XDG_CONFIG_HOME", home / "config"},
                 {"XDG_DATA_HOME", home / "data"},
                 {"XDG_CACHE_HOME", home / "cache"},
                 {"XDG_STATE_HOME", home / "state"},
                 // the test-mode program keeps its database below its temporary folder
                 {"TMPDIR", home / "tmp"},
                 {"XDG_RUNTIME_DIR", runtime}}) {
            fs::create_directories(value);
            environment.insert(QString::fromUtf8(name), QString::fromStdString(value.string()));
        }
        fs::permissions(runtime, fs::perms::owner_all);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        environment.insert(QStringLiteral("VERADON_TEST_MODE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/veradon-no-bus"));
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VERADON_MAIN_THREAD_STALL));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VERADON_APPLICATION_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        // Up once it answers as the one instance: the termination signals are caught by then.
        ASSERT_TRUE(test::waitUntil([&] { return fs::exists(runtime / "veradon" / "instance.socket") || program.state() == QProcess::NotRunning; }));
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }
    pid_t pid() const { return static_cast<pid_t>(program.processId()); }

    test::TempDir dir;
    fs::path runtime;
    QProcess program;
    QByteArray output;
};

// SIGTERM ends the program whatever its main thread is doing: an idle one quits normally, and one
// whose main thread never comes back ends by the signal once it has waited for it in vain.
TEST_F(ProgramTerminationTest, SigtermEndsTheProgramEvenWhenItsMainThreadIsStuck) {
    struct Case {
        const char* name;
        bool stallMainThread;
        QProcess::ExitStatus ending;
        int code; // the exit code, or the signal of a crash exit
        const char* says;
    };
    const Case cases[] = {
        {"an idle program", false, QProcess::NormalExit, 0, "received SIGTERM, quitting"},
        {"a stuck main thread", true, QProcess::CrashExit, SIGTERM, "received SIGTERM but the main thread did not take it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.stallMainThread ? "stalled" : "idle");
        if (c.stallMainThread) {
            ASSERT_EQ(::syscall(SYS_tgkill, pid(), pid(), SIGUSR1), 0);
            ASSERT_TRUE(test::waitUntil([&] { return (output += program.readAll()).contains("main thread stalled"); }));
        }
        ASSERT_EQ(::kill(pid(), SIGTERM), 0);
        ASSERT_TRUE(test::waitUntil([&] {
            output += program.readAll();
            return program.state() == QProcess::NotRunning;
        })) << "still running after SIGTERM:\n" << output.toStdString();
        output += program.readAll();
        EXPECT_EQ(program.exitStatus(), c.ending) << output.toStdString();
        EXPECT_EQ(program.exitCode(), c.code) << output.toStdString();
        EXPECT_TRUE(output.contains(c.says)) << output.toStdString();
        output.clear();
    }
}

} // namespace
} // namespace veradon
