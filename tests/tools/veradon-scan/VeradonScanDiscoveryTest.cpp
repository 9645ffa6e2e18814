// What veradon-scan looks at: the real program over folders of generated clips, its result read
// from its JSON output and the video count from its summary line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Json.hpp"
#include "support/ChildProcess.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

struct ScanOutput {
    int status = -1;
    std::string standardError;
    Json result;
    int videos = -1; // from the summary line

    std::vector<std::vector<std::string>> groupMembers() const {
        std::vector<std::vector<std::string>> groups;
        for (const auto& group : result.at("groups")) groups.push_back(group.at("members").get<std::vector<std::string>>());
        return groups;
    }
    std::vector<std::string> warnings() const { return result.at("warnings").get<std::vector<std::string>>(); }
};

ScanOutput scan(const std::vector<std::string>& arguments) {
    const auto run = test::runProgram(VERADON_SCAN_PROGRAM, arguments);
    ScanOutput output;
    output.status = test::exitStatus(run.termination);
    output.standardError = run.standardError;
    if (output.status != 0) return output;
    output.result = json::parse(run.standardOutput);
    const std::string marker = "summary videos=";
    if (const auto at = run.standardError.find(marker); at != std::string::npos) {
        output.videos = std::stoi(run.standardError.substr(at + marker.size()));
    }
    return output;
}

// A short clip; `other` makes one that looks nothing like the first.
void makeClip(const fs::path& path, bool other = false) {
    fs::create_directories(path.parent_path());
    const std::string source =
        other ? "mandelbrot=size=160x120:rate=10" : "testsrc=size=160x120:rate=10:duration=3";
    ASSERT_TRUE(test::makeClip(path, source, {"-t", other ? "5" : "3", "-c:v", "libx264", "-pix_fmt", "yuv420p"}))
        << path;
}

void copyTo(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to);
}

// Copies deleted on a Windows drive or a QNAP share lie in their bins: were they scanned, the live
// file would be the copy proposed for removal. Neither bin is hidden by a leading dot.
TEST(VeradonScanDiscovery, LeavesOutTheBinsOfWindowsDrivesAndNASShares) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    const fs::path drive = fs::canonical(dir.path()) / "drive";
    makeClip(drive / "Videos/holiday.mp4");
    copyTo(drive / "Videos/holiday.mp4",
           drive / "$RECYCLE.BIN/S-1-5-21-1004336348-1177238915-682003330-1001/$RZ3K9QW.mp4");
    makeClip(drive / "Movies/party.mp4", true);
    copyTo(drive / "Movies/party.mp4", drive / "@Recycle/Movies/party.mp4");

    const ScanOutput output = scan({drive.string()});
    ASSERT_EQ(output.status, 0) << output.standardError;
    EXPECT_EQ(output.videos, 2) << output.standardError;
    EXPECT_EQ(output.groupMembers(), std::vector<std::vector<std::string>>{}) << json::dump(output.result, 2);
}

// The scan takes "scan inside media bundles" and "scan hidden files" from the settings, as the
// application does: its defaults when nothing is stored, the stored values otherwise.
TEST(VeradonScanDiscovery, TakesHiddenFilesAndMediaBundlesFromTheSettings) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    const fs::path library = fs::canonical(dir.path()) / "library";
    makeClip(library / "Movies/a.mp4");
    copyTo(library / "Movies/a.mp4", library / "Photos Library.photoslibrary/originals/A/a.mp4");
    copyTo(library / "Movies/a.mp4", library / ".archive/a.mp4");

    struct Case {
        const char* name;
        std::optional<std::string> settings; // the settings file's text; none: no file
        int videos;
    };
    const Case cases[] = {
        {"defaults: inside bundles, no hidden files", std::nullopt, 2},
        {"bundles off", R"({"settings.scanInsideMediaBundles.v1": false})", 1},
        {"hidden files on", R"({"settings.scanHiddenFiles.v1": true})", 3},
        {"both", R"({"settings.scanHiddenFiles.v1": true, "settings.scanInsideMediaBundles.v1": false})", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path container = dir / (std::string("container-") + std::to_string(&c - cases));
        if (c.settings) {
            fs::create_directories(container / "data/veradon");
            std::ofstream(container / "data/veradon/settings.json") << *c.settings;
        }
        const ScanOutput output = scan({"--container", container.string(), library.string()});
        ASSERT_EQ(output.status, 0) << output.standardError;
        EXPECT_EQ(output.videos, c.videos) << output.standardError;
        // The copies found are one group.
        const auto groups = output.groupMembers();
        ASSERT_EQ(groups.size(), c.videos > 1 ? 1u : 0u);
        if (c.videos > 1) {
            EXPECT_EQ(groups[0].size(), static_cast<std::size_t>(c.videos));
        }
    }
}

// Names that are not valid UTF-8 stay out of the scan, but the result says how many were left out
// and why, among the warnings printed and in the JSON result.
TEST(VeradonScanDiscovery, SaysHowManyItemsWithNamesThatAreNotUtf8WereLeftOut) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    const fs::path library = fs::canonical(dir.path()) / "library";
    makeClip(library / "Urlaub M\xfc" "nchen/a.mp4");
    copyTo(library / "Urlaub M\xfc" "nchen/a.mp4", library / "Urlaub M\xfc" "nchen/b.mp4");
    makeClip(library / "Cafe.mp4", true);
    copyTo(library / "Cafe.mp4", library / "Caf\xe9.mp4");

    const std::string warning =
        "2 files or folders were not scanned because their names are not valid UTF-8. Rename them to scan them "
        "and everything in them.";
    const ScanOutput output = scan({library.string()});
    ASSERT_EQ(output.status, 0) << output.standardError;
    EXPECT_EQ(output.videos, 1) << output.standardError;
    EXPECT_EQ(output.groupMembers(), std::vector<std::vector<std::string>>{});
    EXPECT_EQ(output.warnings(), std::vector<std::string>{warning});
    EXPECT_NE(output.standardError.find("warning: " + warning + "\n"), std::string::npos) << output.standardError;

    // One such item alone: the singular.
    fs::remove_all(library / "Urlaub M\xfc" "nchen");
    EXPECT_EQ(scan({library.string()}).warnings(),
              std::vector<std::string>{"1 file or folder was not scanned because its name is not valid UTF-8. Rename "
                                       "it to scan it and everything in it."});
}

// The result printed holds nothing of how long the work took or how busy the machine was: scans of
// the same files print the same bytes, and the figures of the work go to standard error.
TEST(VeradonScanDiscovery, ScansOfTheSameFilesPrintTheSameResult) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    const fs::path library = fs::canonical(dir.path()) / "library";
    makeClip(library / "a.mp4");
    copyTo(library / "a.mp4", library / "copy of a.mp4");
    makeClip(library / "other.mp4", true);

    std::vector<std::string> printed;
    for (int run = 0; run < 2; ++run) {
        const auto scanned = test::runProgram(VERADON_SCAN_PROGRAM, {library.string()});
        ASSERT_EQ(test::exitStatus(scanned.termination), 0) << scanned.standardError;
        EXPECT_NE(scanned.standardError.find("\nperformance {"), std::string::npos) << scanned.standardError;
        printed.push_back(scanned.standardOutput);
    }
    EXPECT_EQ(json::parse(printed[0]).at("groups").size(), 1u) << printed[0];
    EXPECT_EQ(printed[1], printed[0]);
}

} // namespace
} // namespace veradon
