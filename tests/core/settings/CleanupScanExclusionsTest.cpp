/*
 * Checks which paths are kept out of a scan: bins known by name or place, registered folders, and
 * folders holding a .veradon-cleanup.json marker. The static contains() judges a path by the bins
 * and the folder list it is given, while a Matcher also looks for markers and remembers its
 * answers per folder for as long as it lives. containsIncludingCollectionMarkers() and
 * eligibleURLs() take the registered folders from the shared defaults, and registerFolder() adds
 * to such a list in the suite it is given.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/settings/CleanupScanExclusions.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

// Passes no folder flag, even when the path is a folder; the marker test relies on that.
FileURL fileAt(const std::filesystem::path& path) { return FileURL::fromPath(path); }

TEST(CleanupScanExclusions, RecycleFoldersAndTheFreedesktopTrashesAreExcluded) {
    // The trash in the data home is known by its place, not its name: a folder called Trash
    // elsewhere is scanned. The path depends on the user running the test, so its cases are built
    // at run time.
    const std::string dataHome = containerPaths::dataHome().string();
    struct Case {
        std::string path;
        bool excluded;
    };
    // A numbered trash needs at least one digit after ".Trash-" and nothing else: "-0" and "-1000"
    // match, while "-", "-10a" and "-1000.bak" do not. Apart from $RECYCLE.BIN, letter case
    // counts, so .trash and #Recycle are ordinary folders.
    const Case cases[] = {
        {"/Volumes/NAS/#recycle/Movies/a.mov", true},
        {"/home/me/.Trash/a.mov", true},
        {"/Volumes/USB/.Trashes/501/a.mov", true},
        {"/home/me/.trash/a.mov", false},
        {"/home/me/#Recycle/a.mov", false},
        {"/home/me/Trash/a.mov", false},
        {"/media/me/disk/.Trash-1000/files/a.mkv", true},
        {"/media/me/disk/.Trash-0/files/a.mkv", true},
        {"/media/me/disk/.Trash-/a.mkv", false},
        {"/media/me/disk/.Trash-10a/a.mkv", false},
        {"/media/me/disk/.Trash-1000.bak/a.mkv", false},
        // The bins of the other desktop on its drives (its names ignore letter case there) and of
        // NAS shares.
        {"/media/me/usb/$RECYCLE.BIN/S-1-5-21-1004336348-1177238915-682003330-1001/$RZ3K9QW.mp4", true},
        {"/media/me/windows/$Recycle.Bin/S-1-5-18/$R1.mp4", true},
        {"/media/me/usb/$recycle.bin/a.mp4", true},
        {"/media/me/xp/RECYCLER/S-1-5-21-1-1001/Dc1.mp4", true},
        {"/mnt/qnap/Movies/@Recycle/Movies/party.mp4", true},
        {"/media/me/usb/$RECYCLE.BIN.old/a.mp4", false},
        {"/home/me/Recycler/a.mov", false},
        {"/mnt/qnap/@recycle-notes/a.mp4", false},
        {dataHome + "/Trash/files/a.mp4", true},
        {dataHome + "/Trash", true},
        {dataHome + "/Trashcan/a.mp4", false},
        {dataHome + "/Videos/a.mp4", false},
    };
    for (const auto& c : cases) {
        // The static test and the matcher are separate ways to the same answer, so each case goes
        // through both.
        EXPECT_EQ(CleanupScanExclusions::contains(FileURL(c.path), {}), c.excluded) << c.path;
        CleanupScanExclusions::Matcher matcher(std::vector<std::string>{});
        EXPECT_EQ(matcher.contains(FileURL(c.path)), c.excluded) << c.path;
    }
}

TEST(CleanupScanExclusions, RegisteredFoldersMatchWholeComponents) {
    const std::vector<std::string> kept{"/Users/me/Kept"};
    // The same folder with a trailing slash and in second place must give the same answers as the
    // plain entry.
    const std::vector<std::string> keptWithSlash{"/Users/me/Other", "/Users/me/Kept/"};
    struct Case {
        const char* path;
        bool excluded;
    };
    // "/Users/me/KeptOld" starts with the text "/Users/me/Kept" but is another folder, so a bare
    // prefix comparison would wrongly exclude it. The parent of a registered folder is not
    // excluded either.
    const Case cases[] = {
        {"/Users/me/Kept", true},
        {"/Users/me/Kept/sub/a.mov", true},
        {"/Users/me/KeptOld/a.mov", false},
        {"/Users/me/Kep", false},
        {"/Users/me", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanupScanExclusions::contains(FileURL(c.path), kept), c.excluded) << c.path;
        EXPECT_EQ(CleanupScanExclusions::contains(FileURL(c.path), keptWithSlash), c.excluded) << c.path;
    }
}

TEST(CleanupScanExclusions, PathsAreComparedAfterResolvingLinks) {
    test::TempDir dir;
    // Resolved first, because the temporary directory may itself lie behind a link and the
    // expected folder must be in resolved form.
    const auto kept = std::filesystem::canonical(dir.path()) / "Kept";
    const auto file = dir.write("Kept/a.mov", "x");
    std::filesystem::create_directory_symlink(kept, dir / "link");
    const std::vector<std::string> paths{kept.string()};
    EXPECT_TRUE(CleanupScanExclusions::contains(fileAt(dir / "link" / "a.mov"), paths));
    // Neither Other nor b.mov exists, yet the ".." still has to be worked out before comparing.
    EXPECT_TRUE(CleanupScanExclusions::contains(fileAt(dir / "Other" / ".." / "Kept" / "b.mov"), paths));

    // The matcher resolves folders once and links to single files in full.
    std::filesystem::create_symlink(file, dir / "alias.mov");
    dir.write("plain.mov", "x");
    CleanupScanExclusions::Matcher matcher(paths);
    EXPECT_TRUE(matcher.contains(fileAt(dir / "link" / "a.mov")));
    // A missing file is still judged by its folder, here reached through a link.
    EXPECT_TRUE(matcher.contains(fileAt(dir / "link" / "missing.mov")));
    // alias.mov and plain.mov lie in the same folder but get different answers. An answer
    // remembered for that folder must not decide for a link, whose target is inside Kept.
    EXPECT_TRUE(matcher.contains(fileAt(dir / "alias.mov")));
    EXPECT_FALSE(matcher.contains(fileAt(dir / "plain.mov")));

    // A link whose target is a recycle folder.
    dir.write(".Trash-1000/files/b.mov", "x");
    std::filesystem::create_directory_symlink(dir / ".Trash-1000" / "files", dir / "innocent");
    // Nothing in the given path names a bin; only the resolved one contains .Trash-1000.
    EXPECT_TRUE(CleanupScanExclusions::contains(fileAt(dir / "innocent" / "b.mov"), {}));
    EXPECT_FALSE(CleanupScanExclusions::contains(fileAt(file), {"/elsewhere"}));
}

TEST(CleanupScanExclusions, MarkedFoldersAreExcludedAndRememberedPerFolder) {
    test::TempDir dir;
    // The marker lies two folders above the videos, so the matcher has to search upwards and not
    // just beside the file.
    const auto marker = dir.write("Collection/.veradon-cleanup.json", "{}");
    const auto first = dir.write("Collection/sub/deeper/a.mov", "x");
    const auto second = dir.write("Collection/sub/deeper/b.mov", "x");
    const auto outside = dir.write("Elsewhere/c.mov", "x");

    CleanupScanExclusions::Matcher matcher(std::vector<std::string>{});
    // Also fills the cache for Collection/sub/deeper, which the check after the marker's removal
    // depends on.
    EXPECT_TRUE(matcher.contains(fileAt(first)));
    EXPECT_FALSE(matcher.contains(fileAt(outside)));
    EXPECT_TRUE(matcher.contains(FileURL::fromPath(dir / "Collection", true)));
    // The receipt is looked for under any item that is not a regular file, whatever the URL says:
    // a folder given without the folder flag, and a link to a marked folder.
    std::filesystem::create_directory_symlink(dir / "Collection", dir / "to-collection");
    // A new matcher, since the first one already holds an answer for Collection and might not look
    // at the disk.
    CleanupScanExclusions::Matcher unflagged(std::vector<std::string>{});
    EXPECT_TRUE(unflagged.contains(fileAt(dir / "Collection")));
    EXPECT_TRUE(unflagged.contains(fileAt(dir / "to-collection")));

    // The second file's folders are answered from the cache: the marker is no longer read.
    std::filesystem::remove(marker);
    EXPECT_TRUE(matcher.contains(fileAt(second)));
    // A new matcher starts with an empty cache and sees that the marker is gone. A matcher in use
    // can therefore miss changes to markers in folders it has already judged.
    CleanupScanExclusions::Matcher fresh(std::vector<std::string>{});
    EXPECT_FALSE(fresh.contains(fileAt(second)));

    // The plain test does not look for markers.
    dir.write("Collection/.veradon-cleanup.json", "{}");
    // The marker is back on disk, so this false does not come from its absence.
    EXPECT_FALSE(CleanupScanExclusions::contains(fileAt(first), {}));
}

TEST(CleanupScanExclusions, RootsAndURLListsUseTheRegisteredFolders) {
    test::TempDir dir;
    // This suite is shared by the whole process, unlike the temporary ones in the other tests, so
    // the key set here has to be removed at the end or later tests would see it.
    auto& defaults = SharedAppContainer::userDefaults();
    const auto kept = std::filesystem::canonical(dir.path()) / "Kept";
    std::filesystem::create_directories(kept);
    dir.write("Marked/.veradon-cleanup.json", "{}");
    ASSERT_TRUE(defaults.set(CleanupScanExclusions::kCollectionPathsKey, Json::array({kept.string()})));

    EXPECT_TRUE(CleanupScanExclusions::containsIncludingCollectionMarkers(FileURL::fromPath(kept / "sub", true)));
    EXPECT_TRUE(CleanupScanExclusions::containsIncludingCollectionMarkers(FileURL::fromPath(dir / "Marked", true)));
    EXPECT_FALSE(CleanupScanExclusions::containsIncludingCollectionMarkers(FileURL::fromPath(dir / "Library", true)));

    const std::vector<FileURL> urls{fileAt(dir / "b.mov"), fileAt(kept / "a.mov"), fileAt(dir / "Marked" / "c.mov"),
                                    fileAt(dir / "#recycle" / "d.mov"), fileAt(dir / "a.mov")};
    // Of the five, a.mov under Kept falls to the registration, c.mov to the marker and d.mov to
    // the bin name. The two left keep their input order, with b.mov before a.mov, so the list is
    // filtered but not sorted.
    EXPECT_EQ(CleanupScanExclusions::eligibleURLs(urls), (std::vector<FileURL>{urls[0], urls[4]}));

    ASSERT_TRUE(defaults.remove(CleanupScanExclusions::kCollectionPathsKey));
    EXPECT_TRUE(CleanupScanExclusions::registeredPaths().empty());
}

TEST(CleanupScanExclusions, RegisteringKeepsOneSortedEntryPerFolder) {
    test::TempDir dir;
    DefaultsSuite defaults(dir / "suite.json");
    const auto base = std::filesystem::canonical(dir.path());
    std::filesystem::create_directories(base / "b");
    std::filesystem::create_directory_symlink(base / "b", base / "link-to-b");
    CleanupScanExclusions::registerFolder(FileURL::fromPath(base / "b", true), defaults);
    CleanupScanExclusions::registerFolder(FileURL::fromPath(base / "a", true), defaults);
    // The link resolves to b, which is already listed, so no third entry appears. Folder a was
    // never created and is registered all the same.
    CleanupScanExclusions::registerFolder(FileURL::fromPath(base / "link-to-b", true), defaults);
    EXPECT_EQ(defaults.stringList(CleanupScanExclusions::kCollectionPathsKey),
              (std::vector<std::string>{(base / "a").string(), (base / "b").string()}));
}

// Registering reads the list, adds to it and writes it back. If two writers could interleave
// between the read and the write, one would overwrite the other's folder and fewer than 40 would
// remain.
TEST(CleanupScanExclusions, ConcurrentRegistrationsLoseNoFolder) {
    test::TempDir dir;
    DefaultsSuite defaults(dir / "suite.json");
    DefaultsSuite other(dir / "suite.json"); // a second writer of the same file, as another process would be
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const auto folder = "/collections/" + std::to_string(t) + "-" + std::to_string(i);
                // Odd threads use one suite object and even threads the other, so there are two
                // threads on each object as well as two objects on one file.
                CleanupScanExclusions::registerFolder(FileURL(folder, true), t % 2 ? defaults : other);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Opened only after all threads have finished, so it shows what reached the file and not what
    // a writer holds in memory.
    DefaultsSuite reader(dir / "suite.json");
    const auto paths = reader.stringList(CleanupScanExclusions::kCollectionPathsKey);
    ASSERT_TRUE(paths.has_value());
    // Four threads with ten folders each, and every name is different because it holds both t and
    // i.
    EXPECT_EQ(paths->size(), 40u);
    EXPECT_TRUE(std::is_sorted(paths->begin(), paths->end()));
}

} // namespace
} // namespace veradon
