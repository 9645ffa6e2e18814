#include <gtest/gtest.h>

#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/scanner/VideoScanner.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "platform/base/Chunked.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/log/Log.hpp"
#include "platform/text/Text.hpp"
#include "support/CapturedLog.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using veradon::test::TempDir;

namespace {

// A library folder with every kind of item discovery must tell apart. Paths are relative to the
// folder; the expectations list them the same way.
class Discovery : public ::testing::Test {
protected:
    veradon::test::CapturedLog log;
    TempDir dir;
    std::filesystem::path library = dir / "Library";
    // Discovery reads the shared defaults only; it never needs the store or the back end.
    VideoScanner scanner{nullptr, nullptr};

    void SetUp() override {
        for (const char* name : {
                 "A/z.mp4", "a/a.mp4", "Trip.MOV", "trip.mov", "clip.mp4.part", "notes.txt", "b/clip2.mkv",
                 "b/clip10.webm", ".clip.mp4", ".cache/hidden.mp4", "Marked/keep.mp4", "Marked/sub/deep.mp4",
                 ".Trash-1000/files/trashed.mp4", ".Trash/old.mp4", "#recycle/x.avi",
                 "$RECYCLE.BIN/S-1-5-21-1-1001/$RZ3K9QW.mp4", "@Recycle/Movies/party.mp4", "RECYCLER/S-1/Dc1.avi", "Lib.photoslibrary/originals/p.mov",
                 "Other.bundle/inner.mp4", "Clip.mov/inside.mp4", "real.m2ts", "Collected/c.mp4"}) {
            dir.write("Library/" + std::string(name), "x");
        }
        dir.write("Library/Marked/" + std::string(CleanupScanExclusions::kMarkerFileName), "{}");
        std::filesystem::create_symlink(library / "real.m2ts", library / "link.mp4");
        std::filesystem::create_directory_symlink(library / "b", library / "linked-folder");
        library = std::filesystem::canonical(library); // roots are walked under their resolved paths
    }
    void TearDown() override {
        SharedAppContainer::userDefaults().remove(CleanupScanExclusions::kCollectionPathsKey);
    }

    std::vector<std::string> discovered(const std::vector<FileURL>& roots, bool hidden, bool bundles) const {
        std::vector<std::string> relative;
        const std::string prefix = FileURL(library.string()).path() + "/";
        for (const auto& url : scanner.discoverVideos(roots, hidden, bundles).urls) {
            EXPECT_FALSE(url.isDirectory());
            const std::string& path = url.path();
            relative.push_back(path.starts_with(prefix) ? path.substr(prefix.size()) : path);
        }
        return relative;
    }
    FileURL libraryURL() const { return FileURL(library.string(), true); }
};

} // namespace

TEST_F(Discovery, FindsRegularVideoFilesUnderTheSettingsForHiddenItemsAndBundles) {
    struct Case {
        bool hidden;
        bool bundles;
        std::vector<std::string> expected;
    };
    // Sorted by code point: upper case before lower case; no symbolic link, no trash, no marked folder.
    const std::vector<std::string> always{"A/z.mp4", "Clip.mov/inside.mp4", "Collected/c.mp4", "Other.bundle/inner.mp4",
                                          "Trip.MOV", "a/a.mp4", "b/clip10.webm", "b/clip2.mkv", "real.m2ts", "trip.mov"};
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> all = always;
        all.insert(all.end(), extra.begin(), extra.end());
        std::sort(all.begin(), all.end());
        return all;
    };
    const std::vector<Case> cases{
        {false, false, always},
        {true, false, with({".cache/hidden.mp4", ".clip.mp4"})},
        {false, true, with({"Lib.photoslibrary/originals/p.mov"})},
        {true, true, with({".cache/hidden.mp4", ".clip.mp4", "Lib.photoslibrary/originals/p.mov"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hidden=" << c.hidden << " bundles=" << c.bundles);
        EXPECT_EQ(discovered({libraryURL()}, c.hidden, c.bundles), c.expected);
    }
}

TEST_F(Discovery, LeavesOutRegisteredCollectionFoldersAndExcludedRoots) {
    CleanupScanExclusions::registerFolder(FileURL((library / "Collected").string(), true),
                                          SharedAppContainer::userDefaults());
    const auto found = discovered({libraryURL()}, false, false);
    EXPECT_EQ(std::count(found.begin(), found.end(), "Collected/c.mp4"), 0);
    EXPECT_EQ(found.size(), 9u);

    // Roots that are excluded themselves contribute nothing.
    EXPECT_TRUE(discovered({FileURL((library / "Collected").string(), true), FileURL((library / "Marked").string(), true),
                            FileURL((library / ".Trash-1000").string(), true)},
                           true, true)
                    .empty());
    EXPECT_TRUE(discovered({}, true, true).empty());
}

TEST_F(Discovery, WalksNestedDuplicateAndLinkedRootsOnce) {
    std::filesystem::create_directory_symlink(library, dir / "library-link");
    const std::vector<FileURL> roots{FileURL((library / "b").string(), true), libraryURL(),
                                     FileURL((dir / "library-link").string(), true),
                                     FileURL(library.string() + "/./A/..", true)};
    EXPECT_EQ(VideoScanner::collapsedRootURLs(roots), std::vector<FileURL>{FileURL(library.string(), true)});
    EXPECT_EQ(discovered(roots, false, false), discovered({libraryURL()}, false, false));

    // Siblings whose names share a prefix both stay; equal depth is ordered as a file browser does.
    std::filesystem::create_directories(dir / "Movies10");
    std::filesystem::create_directories(dir / "Movies2");
    std::filesystem::create_directories(dir / "Movies");
    const auto collapsed = VideoScanner::collapsedRootURLs({FileURL((dir / "Movies10").string(), true),
                                                            FileURL((dir / "Movies2").string(), true),
                                                            FileURL((dir / "Movies").string(), true)});
    const std::vector<FileURL> expected{FileURL((dir / "Movies").string(), true), FileURL((dir / "Movies2").string(), true),
                                        FileURL((dir / "Movies10").string(), true)};
    EXPECT_EQ(collapsed, expected);

    // "/" makes every other root redundant; a missing root stays under its standardized path.
    EXPECT_EQ(VideoScanner::collapsedRootURLs({libraryURL(), FileURL("/", true)}), std::vector<FileURL>{FileURL("/", true)});
    EXPECT_EQ(VideoScanner::collapsedRootURLs({FileURL(library.string() + "/missing/../gone", true)}),
              std::vector<FileURL>{FileURL(library.string() + "/gone", true)});
}

TEST_F(Discovery, SkipsNamesThatAreNotValidUtf8WithALogLine) {
    const std::string badName = std::string("bad\xff") + ".mp4";
    dir.write("Library/" + badName, "x");
    dir.write("Library/folder\xfe/inside.mp4", "x");
    dir.write("Library/caf\xc3\xa9.mp4", "x"); // valid UTF-8 is kept

    const auto found = discovered({libraryURL()}, false, false);
    EXPECT_EQ(std::count(found.begin(), found.end(), "caf\xc3\xa9.mp4"), 1);
    for (const auto& path : found) EXPECT_TRUE(text::isValidUtf8(path)) << path;
    EXPECT_EQ(found.size(), 11u);

    EXPECT_EQ(log.count("bad%FF.mp4"), 1) << testing::PrintToString(log.lines());
    EXPECT_EQ(log.count("folder%FE"), 1) << testing::PrintToString(log.lines());

    // Counted for the scan's warning: the folder once, with what it holds, and the video file; not
    // a file of another type, nor what hidden items or a root of such a name hold unless walked.
    dir.write("Library/folder\xfe/sub/more.mp4", "x");
    dir.write("Library/notes\xff.txt", "x");
    dir.write("Library/.hidden\xff/c.mp4", "x");
    dir.write("Root\xff/d.mp4", "x");
    const FileURL badRoot((std::filesystem::canonical(dir.path()) / "Root\xff").string(), true);
    struct Case {
        std::vector<FileURL> roots;
        bool hidden;
        std::int64_t leftOut;
    };
    const std::vector<Case> cases{
        {{libraryURL()}, false, 2},
        {{libraryURL()}, true, 3},
        {{libraryURL(), badRoot}, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.roots.size() << " roots, hidden=" << c.hidden);
        EXPECT_EQ(scanner.discoverVideos(c.roots, c.hidden, false).invalidNameItems, c.leftOut);
    }
}

TEST_F(Discovery, SortsByNormalizedCodePointsWhateverTheNameForm) {
    // "é" written decomposed (e + U+0301) sorts where the composed U+00E9 does, after "f"; plain
    // bytes would put it between "ez" and "f".
    dir.write("Library/sort/e\xcc\x81-d.mp4", "x");
    dir.write("Library/sort/f.mp4", "x");
    dir.write("Library/sort/ez.mp4", "x");
    const auto found = discovered({FileURL((library / "sort").string(), true)}, false, false);
    EXPECT_EQ(found, (std::vector<std::string>{"sort/ez.mp4", "sort/f.mp4", "sort/e\xcc\x81-d.mp4"}));
}

namespace {

std::stop_source* stopOnLog = nullptr;

void stopWhenLogged(Log::Level, std::string_view, std::string_view) {
    if (stopOnLog) stopOnLog->request_stop();
}

} // namespace

TEST_F(Discovery, ReturnsWhatItFoundWhenCancelled) {
    // Roots of equal depth are walked in name order; the log line of the second root's bad name
    // cancels the walk there, so the third root is never walked.
    dir.write("Library/p1/first.mp4", "x");
    dir.write("Library/p2/bad\xff.mp4", "x");
    dir.write("Library/p3/third.mp4", "x");
    std::stop_source source;
    stopOnLog = &source;
    Log::setSink(&stopWhenLogged);
    cancellation::Scope scope(source.get_token());
    const auto found = discovered({FileURL((library / "p3").string(), true), FileURL((library / "p1").string(), true),
                                   FileURL((library / "p2").string(), true)},
                                  false, false);
    stopOnLog = nullptr;
    EXPECT_TRUE(source.stop_requested());
    EXPECT_EQ(found, std::vector<std::string>{"p1/first.mp4"});

    // Cancelled before the call: nothing is walked.
    EXPECT_TRUE(discovered({libraryURL()}, true, true).empty());
}

TEST(Chunked, CutsIntoConsecutiveSlices) {
    const std::vector<int> five{1, 2, 3, 4, 5};
    EXPECT_EQ(chunked(five, 2), (std::vector<std::vector<int>>{{1, 2}, {3, 4}, {5}}));
    EXPECT_EQ(chunked(five, 5), (std::vector<std::vector<int>>{{1, 2, 3, 4, 5}}));
    EXPECT_EQ(chunked(five, 9), (std::vector<std::vector<int>>{{1, 2, 3, 4, 5}}));
    EXPECT_TRUE(chunked(five, 0).empty());
    EXPECT_TRUE(chunked(five, -1).empty());
    EXPECT_TRUE(chunked(std::vector<int>{}, 3).empty());
}

TEST(URLDeduplication, KeepsTheFirstURLOfEachCanonicalOrStandardizedPath) {
    TempDir dir;
    dir.write("v/a.mp4", "x");
    std::filesystem::create_directory_symlink(dir / "v", dir / "w");
    const FileURL a((dir / "v/a.mp4").string());
    const FileURL viaLink((dir / "w/a.mp4").string());
    const FileURL dotted(dir.path().string() + "/v/./a.mp4");
    EXPECT_EQ(VideoScanner::deduplicatedURLsByCanonicalPath({dotted, viaLink, a}), std::vector<FileURL>{dotted});
    // Without file-system access the link is another path.
    EXPECT_EQ(VideoScanner::deduplicatedURLsByPath({dotted, viaLink, a}), (std::vector<FileURL>{dotted, viaLink}));
    EXPECT_TRUE(VideoScanner::deduplicatedURLsByCanonicalPath({}).empty());
}
