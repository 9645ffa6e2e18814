/*
 * Exercises the persistent list of folders the user has granted, using real folders in a temporary
 * tree and a defaults file inside it. The fixture gives two views of the same list: paths() reads
 * what a Store holds in memory, stored() decodes what was written to the defaults. Tests add,
 * replace or remove folders through a Store and then compare those views, or plant stored data
 * first and watch what constructing a Store makes of it. A recurring rule is that no listed folder
 * lies inside another one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/fileops/CleanupFixtures.hpp"
#include "app/fileops/access/FolderAccessStore.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/Bookmark.hpp"
#include "support/CapturedLog.hpp"
#include "support/PrivateMounts.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Store = FolderAccessStore;

// The member order matters: defaults and base are both initialised from tree, so tree must be
// declared before them.
struct FolderAccessStoring : testing::Test {
    test::CleanupTree tree;
    DefaultsSuite defaults{tree / "defaults.json"};
    // Canonical because the store keeps resolved paths. If the temporary folder were reached
    // through a link, the unresolved text could differ in length and paths() would cut in the
    // wrong place.
    std::string base = fs::canonical(tree.path()).string();

    // Cuts base off by length, without comparing it. This works for folders inside the tree; the
    // root path "/" is shorter than base and substr would throw, so the root test reads the path
    // directly.
    std::vector<std::string> paths(const Store& store) {
        std::vector<std::string> out;
        for (const auto& folder : store.folders()) out.push_back(folder.path.substr(base.size()));
        return out;
    }
    // The stored list as it is in the defaults file.
    Json stored() {
        // The value is base64 text around a JSON array. An absent key gives a null Json, which
        // tests can tell apart from an empty array; anything present must be valid base64, since
        // the decoded result is used unchecked.
        defaults.synchronize();
        const auto value = defaults.storedObject(Store::kFoldersKey);
        if (!value) return nullptr;
        const auto bytes = base64::decode(value->get<std::string>());
        return json::parse(std::string(bytes->begin(), bytes->end()));
    }
    // Writes the list in the form the store reads, bypassing the store's own rules, so nested or
    // unnormalized entries can be planted. The flag says whether the bookmarks are already
    // converted. Call it before declaring a local variable named store, which hides this method.
    void store(const std::vector<AuthorizedFolder>& folders, bool converted) {
        defaults.set(Store::kFoldersKey, base64::encode(json::dump(Json(folders))));
        defaults.set(Store::kRegularBookmarksKey, converted);
    }
    // The folder is created first so that a bookmark can be made for it. The path is built on the
    // canonical base and so is already in normalized form.
    AuthorizedFolder entry(const std::string& relative) {
        fs::create_directories(tree / relative);
        return {Uuid::random(), makeBookmarkData(tree / relative), relative, base + "/" + relative};
    }
};

TEST_F(FolderAccessStoring, AddsCollapsesPersistsAndReloads) {
    tree.folder("Movies/Trips");
    tree.folder("Movies/Clips");
    tree.folder("Music");
    Store store(defaults);
    EXPECT_TRUE(store.folders().empty());
    int changes = 0;
    store.setFoldersChanged([&] { ++changes; });

    EXPECT_TRUE(store.addFolder(tree.url("Movies/Trips", true)));
    EXPECT_TRUE(store.addFolder(tree.url("Movies/Clips/")));
    EXPECT_TRUE(store.addFolder(tree.url("Music")));
    // Ordered by path, not by time of adding: Trips went in first but is listed after Clips.
    EXPECT_EQ(paths(store), (std::vector<std::string>{"/Movies/Clips", "/Movies/Trips", "/Music"}));
    // A subfolder of a stored folder is refused and changes nothing.
    const Json before = stored();
    tree.folder("Music/Live");
    EXPECT_FALSE(store.addFolder(tree.url("Music/Live")));
    EXPECT_EQ(stored(), before);
    // A parent replaces the folders inside it.
    EXPECT_TRUE(store.addFolder(tree.url("Movies")));
    EXPECT_EQ(paths(store), (std::vector<std::string>{"/Movies", "/Music"}));
    // Four adds have succeeded by now. The bound is a minimum, so extra notifications are allowed.
    EXPECT_GE(changes, 4);

    // The same path again: replaced with a new entry.
    const auto oldID = store.folders()[0].id;
    // Adding a listed folder again succeeds, unlike adding a subfolder of one, and the fresh id
    // shows that the entry was really replaced.
    EXPECT_TRUE(store.addFolder(tree.url("Movies")));
    EXPECT_NE(store.folders()[0].id, oldID);

    const Store reloaded(defaults);
    EXPECT_EQ(reloaded.folders(), store.folders());
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(stored()[0].at("id").get<std::string>(), store.folders()[0].id.text());
    EXPECT_EQ(store.resolvedFolderURLs(),
              (std::vector<FileURL>{FileURL(base + "/Movies", true), FileURL(base + "/Music", true)}));
}

TEST_F(FolderAccessStoring, StoresALinkResolvedAndRefusesFilesAndMissingFolders) {
    tree.folder("Real Folder");
    fs::create_directory_symlink(tree / "Real Folder", tree / "Link");
    tree.file("clip.mov");
    Store store(defaults);
    EXPECT_TRUE(store.addFolder(tree.url("Link", true)));
    EXPECT_EQ(paths(store), (std::vector<std::string>{"/Real Folder"}));
    // The name comes from the folder the link leads to, not from the link.
    EXPECT_EQ(store.folders()[0].displayName, "Real Folder");

    // Captures from here on, so the two refusals can be told apart: a file leaves no message, a
    // missing folder leaves one.
    test::CapturedLog log;
    EXPECT_FALSE(store.addFolder(tree.url("clip.mov")));
    EXPECT_EQ(log.count("Could not create persistent bookmark"), 0) << "a file is refused silently";
    EXPECT_FALSE(store.addFolder(tree.url("Missing")));
    EXPECT_EQ(log.count("Could not create persistent bookmark for " + tree.url("Missing").path()), 1);
    EXPECT_EQ(store.folders().size(), 1u);
}

TEST_F(FolderAccessStoring, TheRootFolderHoldsEverything) {
    tree.folder("A");
    Store store(defaults);
    EXPECT_TRUE(store.addFolder(FileURL("/", true)));
    EXPECT_FALSE(store.addFolder(tree.url("A")));
    // The order of the arguments does not protect A: the root comes later and still swallows it.
    EXPECT_TRUE(store.replaceFolders({tree.url("A"), FileURL("/", true)}));
    ASSERT_EQ(store.folders().size(), 1u);
    EXPECT_EQ(store.folders()[0].path, "/");
    EXPECT_EQ(store.folders()[0].displayName, "/");
}

TEST_F(FolderAccessStoring, ReplacingNeedsAtLeastOneFolder) {
    tree.folder("A");
    tree.folder("B");
    tree.file("f.mov");
    Store store(defaults);
    store.addFolder(tree.url("A"));
    EXPECT_FALSE(store.replaceFolders({}));
    // A list without one usable folder counts as empty, and the earlier choice of A survives.
    EXPECT_FALSE(store.replaceFolders({tree.url("f.mov"), tree.url("Missing")}));
    EXPECT_EQ(paths(store), (std::vector<std::string>{"/A"}));
    // "B" and "B/" normalize to one path and the file is skipped, so one usable folder is enough
    // for success.
    EXPECT_TRUE(store.replaceFolders({tree.url("B"), tree.url("B/"), tree.url("f.mov")}));
    EXPECT_EQ(paths(store), (std::vector<std::string>{"/B"}));
}

TEST_F(FolderAccessStoring, RemovesOneOrAll) {
    tree.folder("A");
    tree.folder("B");
    Store store(defaults);
    store.addFolder(tree.url("A"));
    store.addFolder(tree.url("B"));
    const auto a = store.folders()[0];
    store.remove(a);
    EXPECT_EQ(paths(store), (std::vector<std::string>{"/B"}));
    // Deletes the stored value behind the store's back. The store still holds B in memory, so the
    // next remove has to write a list of one entry even though it finds nothing to remove.
    defaults.remove(Store::kFoldersKey);
    store.remove(a); // no longer listed: the list is still written
    EXPECT_EQ(stored().size(), 1u);
    store.removeAll();
    EXPECT_TRUE(store.folders().empty());
    // Null means that the key itself is gone, rather than holding an empty list.
    EXPECT_TRUE(stored().is_null());
    EXPECT_TRUE(defaults.boolean(Store::kRegularBookmarksKey));
}

TEST_F(FolderAccessStoring, NormalizesAndCollapsesStoredDataAtLoad) {
    auto outer = entry("Outer");
    auto inner = entry("Outer/Inner");
    auto other = entry("Other");
    // The trailing slash has to disappear at load for the path to match below.
    other.path += "/";
    // The inner folder is stored ahead of its parent, so collapsing cannot depend on the parent
    // being seen first.
    store({inner, other, outer}, true);
    const Store store(defaults);
    EXPECT_EQ(paths(store), (std::vector<std::string>{"/Other", "/Outer"}));
    EXPECT_EQ(stored().size(), 2u) << "written back at once";
    EXPECT_EQ(store.folders()[1].id, outer.id);
}

TEST_F(FolderAccessStoring, UndecodableDataReadsAsEmpty) {
    defaults.set(Store::kFoldersKey, "not base64 !");
    EXPECT_TRUE(Store(defaults).folders().empty());
    // Valid base64 and valid JSON this time, but the entry has a number as its id and lacks the
    // other fields.
    defaults.set(Store::kFoldersKey, base64::encode(std::string("[{\"id\":1}]")));
    EXPECT_TRUE(Store(defaults).folders().empty());
    EXPECT_TRUE(defaults.boolean(Store::kRegularBookmarksKey));
}

TEST_F(FolderAccessStoring, ConvertsStoredBookmarksOnceAndRetriesWhenAFolderIsMissing) {
    auto present = entry("Present");
    // These bytes are no usable bookmark, so one that resolves later must have been made anew from
    // the path.
    present.bookmarkData = {'o', 'l', 'd'};
    auto gone = entry("Gone");
    gone.bookmarkData = {'o', 'l', 'd'};
    fs::remove(tree / "Gone");
    store({gone, present}, false);
    {
        const Store store(defaults);
        ASSERT_EQ(store.folders().size(), 2u);
        // Gone sorts ahead of Present, which puts the converted entry at index 1.
        const auto& converted = store.folders()[1];
        EXPECT_EQ(converted.id, present.id);
        EXPECT_TRUE(resolveBookmarkData(converted.bookmarkData));
        EXPECT_EQ(store.folders()[0], gone) << "kept unchanged";
        // One failed entry keeps the flag unset, and that is what makes the next load try again.
        EXPECT_FALSE(defaults.boolean(Store::kRegularBookmarksKey));
    }
    fs::create_directories(tree / "Gone");
    const Store later(defaults);
    EXPECT_TRUE(resolveBookmarkData(later.folders()[0].bookmarkData));
    EXPECT_TRUE(defaults.boolean(Store::kRegularBookmarksKey));
}

TEST_F(FolderAccessStoring, ChoosingAddsEveryChosenFolder) {
    tree.folder("A");
    tree.folder("B");
    Store store(defaults);
    std::string prompt;
    store.chooseFolder([&](const std::string& p, const std::string& message) -> std::optional<std::vector<FileURL>> {
        prompt = p + "|" + message;
        return std::vector{tree.url("A"), tree.url("B")};
    });
    EXPECT_EQ(prompt, "Choose|Choose folders or drives to scan for duplicate videos.");
    EXPECT_EQ(paths(store), (std::vector<std::string>{"/A", "/B"}));
    // An empty optional stands for a cancelled dialog and leaves the list as it was.
    store.chooseFolder([](const std::string&, const std::string&) { return std::nullopt; });
    EXPECT_EQ(store.folders().size(), 2u);
}

TEST_F(FolderAccessStoring, ADriveThatIsNotMountedDoesNotResolve) {
    // Has to come before the volume is set up, so that mounting and unmounting stay out of the
    // system's own mount table.
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::ScratchVolume drive(tree / "Drive");
    tree.folder("Local");
    Store store(defaults);
    ASSERT_TRUE(store.addFolder(FileURL::fromPath(drive.path(), true)));
    ASSERT_TRUE(store.addFolder(tree.url("Local")));
    EXPECT_EQ(store.resolvedFolderURLs().size(), 2u);
    drive.unmount();
    // Resolving skips the absent drive without dropping its entry, so the folder can come back
    // once the drive does.
    EXPECT_EQ(store.resolvedFolderURLs(), (std::vector<FileURL>{FileURL(base + "/Local", true)}));
    EXPECT_EQ(store.folders().size(), 2u) << "the entry stays";
}

TEST(FolderAccessStorePaths, NormalizationAndContainment) {
    test::CleanupTree tree;
    tree.folder("Media");
    const std::string base = fs::canonical(tree.path()).string();
    EXPECT_EQ(Store::normalizedPath(tree.path().string() + "/Media/"), base + "/Media");
    EXPECT_EQ(Store::normalizedPath(tree.path().string() + "/Media/../Media"), base + "/Media");
    // This path does not exist, so there is nothing to resolve on disk and ".." is worked out from
    // the text alone.
    EXPECT_EQ(Store::normalizedPath("/no/such/../folder/"), "/no/folder");
    EXPECT_EQ(Store::normalizedPath("/"), "/");
    EXPECT_FALSE(Store::canonicalPOSIXPath("/no/such/folder"));
    EXPECT_TRUE(Store::isSameOrDescendant("/Volumes/Media/x", "/Volumes/Media"));
    EXPECT_TRUE(Store::isSameOrDescendant("/Volumes/Media", "/Volumes/Media/"));
    // Containment goes by whole path components: "/Volumes/Media 2" begins with the same
    // characters but is a sibling.
    EXPECT_FALSE(Store::isSameOrDescendant("/Volumes/Media 2", "/Volumes/Media"));
    EXPECT_TRUE(Store::isSameOrDescendant("/anything", "/"));
    EXPECT_FALSE(Store::isSameOrDescendant("/volumes/media", "/Volumes/Media"));
}

} // namespace
} // namespace veradon
