#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/launch/StartupProblem.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/TempDir.hpp"
#include "support/UnprivilegedRun.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Each home the program keeps a folder in, pointed at a file: the application must not start on it
// (it used to abort with an uncaught error), and the alert names the folder it cannot use. The file
// stays as it was. With usable homes the three folders are made and nothing stands in the way.
TEST(StartupProblemTest, AFolderThatCannotBeMadeIsNamedAndUsableFoldersAreMade) {
    test::TempDir dir;
    test::ScopedEnvironmentVariable data("XDG_DATA_HOME", (dir / "data").c_str());
    test::ScopedEnvironmentVariable cache("XDG_CACHE_HOME", (dir / "cache").c_str());
    test::ScopedEnvironmentVariable config("XDG_CONFIG_HOME", (dir / "config").c_str());
    EXPECT_EQ(StartupProblem::find(), std::nullopt);
    for (const char* home : {"data", "cache", "config"}) EXPECT_TRUE(fs::is_directory(dir / home / "veradon")) << home;

    for (const char* variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        SCOPED_TRACE(variable);
        const fs::path file = dir / (std::string(variable) + ".file");
        std::ofstream(file) << "not a folder";
        test::ScopedEnvironmentVariable blocked(variable, file.c_str());
        const auto problem = StartupProblem::find();
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->title, "Veradon Cannot Start");
        EXPECT_TRUE(problem->message.starts_with("Veradon cannot use the folder " + (file / "veradon").string() + ": "))
            << problem->message;
        EXPECT_TRUE(fs::is_regular_file(file));
    }
}

// A data home the user cannot write to, and a container that is there but read-only: the folder is
// named with the reason (permissions only stop an ordinary user, so the check runs as one).
TEST(StartupProblemTest, AFolderThatCannotBeWrittenToIsNamed) {
    const struct {
        const char* name;
        const char* readOnly; // below the data home
        const char* named;    // the folder the alert names, below the data home
    } cases[] = {
        {"read-only data home", "", "veradon"},
        {"read-only container", "veradon", "veradon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path data = dir / "data";
        fs::create_directories(data / c.readOnly);
        for (const char* home : {"cache", "config"}) fs::create_directories(dir / home);
        test::ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", data.c_str());
        test::ScopedEnvironmentVariable cache("XDG_CACHE_HOME", (dir / "cache").c_str());
        test::ScopedEnvironmentVariable config("XDG_CONFIG_HOME", (dir / "config").c_str());
        const fs::path readOnly = data / c.readOnly;
        VERADON_OUTPUT_AS_ORDINARY_USER(output, dir.path(), [&] {
            fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
            const auto problem = StartupProblem::find();
            return problem ? problem->message : std::string("no problem");
        });
        EXPECT_TRUE(output.starts_with("Veradon cannot use the folder " + (data / c.named).string() +
                                       ": Permission denied."))
            << output;
    }
}

} // namespace
} // namespace veradon
