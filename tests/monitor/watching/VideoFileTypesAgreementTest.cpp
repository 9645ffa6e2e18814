// The library scan and the agent agree on every video type: a real clip of each type is found and
// read by the scan, seen again by the agent's whole-root reconciliation (kept, not queued), and a
// copy of it arriving is queued.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "core/media/VisualFingerprintExtractor.hpp"
#include "core/scanner/VideoFileTypes.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "monitor/MonitorTestSupport.hpp"
#include "monitor/watching/IncomingFileEventIndexer.hpp"
#include "monitor/watching/VideoFileClassifier.hpp"
#include "support/FfmpegClips.hpp"

using namespace veradon;
namespace fs = std::filesystem;

namespace {

// How ffmpeg makes a small clip of each type (the container follows the name).
const std::map<std::string, std::vector<std::string>>& recipes() {
    static const std::map<std::string, std::vector<std::string>> recipes{
        {"3g2", {"-c:v", "mpeg4"}},        {"3gp", {"-c:v", "mpeg4"}},         {"asf", {"-c:v", "wmv2"}},
        {"avi", {"-c:v", "mpeg4"}},        {"m4v", {"-c:v", "mpeg4"}},         {"mkv", {"-c:v", "mpeg4"}},
        {"mov", {"-c:v", "mpeg4"}},        {"mp4", {"-c:v", "mpeg4"}},         {"mpeg", {"-c:v", "mpeg1video"}},
        {"mpg", {"-c:v", "mpeg1video"}},   {"mts", {"-c:v", "mpeg2video"}},    {"m2ts", {"-c:v", "mpeg2video"}},
        {"webm", {"-c:v", "libvpx", "-b:v", "200k"}}, {"wmv", {"-c:v", "wmv2"}},
    };
    return recipes;
}

std::set<std::string> names(const std::vector<FileURL>& urls) {
    std::set<std::string> result;
    for (const auto& url : urls) result.insert(url.lastPathComponent());
    return result;
}

} // namespace

TEST(VideoFileTypesAgreement, TheScanAndTheAgentSeeTheSameVideosOfEveryType) {
    VERADON_REQUIRE_FFMPEG();
    test::MonitorLibrary library;
    const LibraryRoot root = library.addRoot("Lib");
    const fs::path folder = library.folder() / "Lib";
    std::set<std::string> clips;
    for (const auto& extension : VideoFileTypes::extensions()) {
        const auto recipe = recipes().find(extension);
        ASSERT_NE(recipe, recipes().end()) << "no clip recipe for ." << extension;
        const std::string name = "clip." + extension;
        ASSERT_TRUE(test::makeClip(folder / name, "testsrc2=size=176x144:rate=25:duration=1", recipe->second)) << name;
        clips.insert(name);
    }

    // The scan finds every clip and reads it through the media layer's input rules.
    VideoScanner scanner(library.store(), std::make_shared<VisualFingerprintExtractor>());
    const auto found = scanner.discoverVideos({FileURL(folder.string(), true)}, false, false).urls;
    EXPECT_EQ(names(found), clips);
    const auto assets = scanner.loadMetadata(found, true);
    std::vector<FileURL> read;
    for (const auto& asset : assets) read.push_back(asset.url);
    EXPECT_EQ(names(read), clips);
    ASSERT_EQ(library.value("SELECT COUNT(*) FROM fingerprints WHERE is_missing=0 AND root_id='" + root.id + "';"),
              std::to_string(clips.size()));

    // The whole-root reconciliation of every agent start keeps them all and queues none.
    AppSettingsSnapshot settings;
    settings.incomingMonitorEnabled = true;
    const auto reconcile = [&](const LibraryMonitorChange& change) {
        return IncomingFileEventIndexer::enqueueChangedVideos(
            change, library.db().databaseURL(), [settings] { return settings; }, "VeradonMonitor", std::nullopt);
    };
    const LibraryMonitorChange whole{root, {}, LibraryMonitorChange::ReconciliationScope::fullRoot, false};
    EXPECT_EQ(reconcile(whole), IncomingFileEventIndexer::Result::success(0));
    EXPECT_EQ(library.rows("SELECT path FROM fingerprints WHERE is_missing=1;"), std::vector<std::string>{});

    // A copy of each arriving is queued.
    fs::create_directories(folder / "New");
    LibraryMonitorChange arrivals{root, {}, LibraryMonitorChange::ReconciliationScope::changedPaths, false};
    std::uint64_t eventID = 10;
    for (const auto& name : clips) {
        fs::copy_file(folder / name, folder / "New" / name);
        arrivals.events.push_back(
            {(folder / "New" / name).string(), eventID++, FileEventFlag::itemCreated | FileEventFlag::itemIsFile});
    }
    EXPECT_EQ(reconcile(arrivals), IncomingFileEventIndexer::Result::success(static_cast<std::int32_t>(clips.size())));
    std::vector<FileURL> queued;
    for (const auto& path : library.rows("SELECT path FROM incoming_queue;")) queued.push_back(FileURL(path));
    EXPECT_EQ(names(queued), clips);
}

// Under each combination of the two settings, a file that arrives by itself is taken by the agent
// exactly when the scan's walk from the root finds it: hidden names and media bundles anywhere on
// the way count, the root's own name does not.
TEST(VideoFileTypesAgreement, TheAgentTakesATouchedFileExactlyWhenTheScanFindsIt) {
    test::MonitorLibrary library;
    const LibraryRoot root = library.addRoot(".Lib"); // a hidden root is still scanned
    const fs::path folder = library.folder() / ".Lib";
    const std::vector<std::string> files{"a.mp4",
                                         ".a-hidden-file.mp4",
                                         ".private/b.mp4",
                                         "Movies/.hidden/deeper/c.mp4",
                                         "Family.photoslibrary/originals/A/d.mp4",
                                         "Cut.fcpbundle/e.mov",
                                         "Movies/Project.PHOTOSLIBRARY/f.mp4",
                                         "Movies/not-a-bundle.photoslibrary.d/g.mp4"};
    for (const auto& file : files) library.writeFile(".Lib/" + file, 3);

    VideoScanner scanner(library.store(), std::make_shared<VisualFingerprintExtractor>());
    for (const bool hidden : {false, true}) {
        for (const bool bundles : {false, true}) {
            SCOPED_TRACE(std::string("hidden ") + (hidden ? "on" : "off") + ", bundles " + (bundles ? "on" : "off"));
            std::set<std::string> scanned;
            for (const auto& url : scanner.discoverVideos({FileURL(folder.string(), true)}, hidden, bundles).urls) {
                scanned.insert(url.path());
            }
            std::set<std::string> taken;
            for (const auto& file : files) {
                const auto found = VideoFileClassifier::reconciledVideos(FileURL((folder / file).string()),
                                                                         folder.string(), hidden, bundles);
                for (const auto& url : found.videos) taken.insert(url.path());
                // A file left out is not looked at: rows below it keep their state.
                if (found.videos.empty()) {
                    EXPECT_EQ(found.unreadPaths.size(), 1U) << file;
                }
            }
            EXPECT_EQ(taken, scanned);
            EXPECT_EQ(scanned.contains((folder / ".private/b.mp4").string()), hidden);
            EXPECT_EQ(scanned.contains((folder / "Family.photoslibrary/originals/A/d.mp4").string()), bundles);
        }
    }
}
