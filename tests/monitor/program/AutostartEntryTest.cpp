// The agent's XDG autostart entry as the build configures it for installation.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "monitor/runtime/MonitorAgent.hpp"
#include "support/ChildProcess.hpp"

using namespace veradon;

// Checks the configured entry as plain text first, then with the desktop-file validator where it
// is installed; the second test covers the arguments a click passes on and where the application
// is looked for.
TEST(AutostartEntry, IsAValidDesktopEntryThatStartsTheInstalledAgent) {
    std::ifstream file(VERADON_AUTOSTART_ENTRY);
    ASSERT_TRUE(file) << VERADON_AUTOSTART_ENTRY;
    std::stringstream text;
    text << file.rdbuf();
    // The leading newline pins the key to the start of a line, so "TryExec=/" would not match.
    EXPECT_NE(text.str().find("\nExec=/"), std::string::npos) << "an absolute program path, never a $PATH search";
    EXPECT_NE(text.str().find("/veradon-monitor\n"), std::string::npos);
    EXPECT_NE(text.str().find("\nType=Application\n"), std::string::npos);

    const std::filesystem::path validator = "/usr/bin/desktop-file-validate";
    // The skip comes after the text checks, so those still count on a machine without the
    // validator.
    if (!std::filesystem::exists(validator)) GTEST_SKIP() << "desktop-file-validate is not installed";
    const auto output = test::runProgram(validator, {VERADON_AUTOSTART_ENTRY});
    EXPECT_EQ(test::exitStatus(output.termination), 0) << output.standardOutput << output.standardError;
    // Output must be empty too, since the validator can print warnings and still exit 0.
    EXPECT_EQ(output.standardOutput, "");
}

TEST(AutostartEntry, AClickOpensTheApplicationOnTheReview) {
    EXPECT_EQ(MonitorAgent::reviewArguments("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
              (std::vector<std::string>{"--tessalin-incoming-review=E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                                        "veradon://incoming-review/E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}));
    EXPECT_EQ(MonitorAgent::installedApplication().filename(), "veradon");
    // /proc/self/exe is this test's own binary, so the application is expected beside whichever
    // program asks.
    EXPECT_EQ(MonitorAgent::installedApplication().parent_path(),
              std::filesystem::read_symlink("/proc/self/exe").parent_path());
}
