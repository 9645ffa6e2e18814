// What veradon-scan writes on standard error about files whose names hold line breaks or terminal
// escapes: the real program over a folder of such files, its lines read back.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A file named with a line feed and the text of the scan's own summary line, and one named with
// escapes that set the terminal's title and clear its screen: neither is a video, so each is named
// in a progress line and in a "Skipping video" line. Each of those stays one line, with the name's
// line feed and escapes shown as "%XX", and the summary line is the program's own.
TEST(VeradonScanOutputLines, ANameCanNeitherStartALineNorDriveTheTerminal) {
    test::TempDir dir;
    const fs::path folder = fs::canonical(dir.path()) / "Videos";
    const std::string forging = "a\nsummary videos=99 seconds=0.001\n.mp4";
    const std::string escaping = "\x1B]0;owned\x07\x1B[2Jb.mp4";
    dir.write("Videos/" + forging, "not a video");
    dir.write("Videos/" + escaping, "not a video either");

    const auto run = test::runProgram(VERADON_SCAN_PROGRAM, {"--container", (dir / "container").string(), folder.string()});
    ASSERT_EQ(test::exitStatus(run.termination), 0) << run.standardError;
    const std::string& log = run.standardError;
    EXPECT_EQ(log.find('\x1B'), std::string::npos) << log;
    EXPECT_EQ(log.find('\x07'), std::string::npos) << log;
    EXPECT_EQ(log.find('\r'), std::string::npos) << log;

    int summaries = 0;
    int progress = 0;
    int skipped = 0;
    for (const auto& line : linesOf(log)) {
        summaries += line.starts_with("summary ");
        const bool namesOne = line.find("a%0Asummary videos=99 seconds=0.001%0A.mp4") != std::string::npos ||
                              line.find("%1B]0;owned%07%1B[2Jb.mp4") != std::string::npos;
        progress += namesOne && line.starts_with("  ");
        skipped += namesOne && line.find("Skipping video " + folder.string() + "/") != std::string::npos;
    }
    EXPECT_EQ(summaries, 1) << log;
    EXPECT_GE(progress, 2) << log;
    EXPECT_EQ(skipped, 2) << log;
    EXPECT_NE(log.find("summary videos=0 "), std::string::npos) << log;
}

} // namespace
} // namespace veradon
