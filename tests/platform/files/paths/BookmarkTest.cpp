/*
 * Checks bookmark data: JSON that records a folder's resolved path together with its inode,
 * device, volume and mount point, and is later resolved back to a folder. Resolving tries the
 * recorded path first and marks the result stale when another folder is there. When the path is
 * gone, a folder renamed within the same parent is still found. Unreadable data, or a volume that
 * is no longer mounted, gives no result, while making data for something that is not a folder
 * throws.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/Json.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/paths/Bookmark.hpp"
#include "support/PrivateMounts.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

Json decoded(const std::vector<std::uint8_t>& data) { return json::parse(std::string(data.begin(), data.end())); }

TEST(BookmarkData, RecordsTheResolvedFolderAndResolvesToIt) {
    test::TempDir dir;
    fs::create_directories(dir / "Movies");
    fs::create_directory_symlink(dir / "Movies", dir / "link");

    // Made through the link on purpose: the recorded path must be the target's canonical one, not
    // the name that was passed in.
    const auto data = makeBookmarkData(dir / "link");
    const Json json = decoded(data);
    EXPECT_EQ(json.at("version"), 1);
    EXPECT_EQ(json.at("path"), fs::canonical(dir / "Movies").string());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Movies").c_str(), &st), 0);
    // Inode and device identify the folder apart from its name, which is how a replacement at the
    // same path can be told from the original.
    EXPECT_EQ(json.at("ino").get<std::uint64_t>(), st.st_ino);
    EXPECT_EQ(json.at("dev").get<std::uint64_t>(), st.st_dev);
    EXPECT_FALSE(json.at("volume").get<std::string>().empty());
    EXPECT_EQ(json.at("mountPoint").get<std::string>().front(), '/');

    const auto resolution = resolveBookmarkData(data);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path, fs::canonical(dir / "Movies"));
    EXPECT_FALSE(resolution->isStale);
}

TEST(BookmarkData, AFolderReplacedAtItsPathIsStaleAndAMissingOneDoesNotResolve) {
    test::TempDir dir;
    fs::create_directories(dir / "Movies");
    const auto data = makeBookmarkData(dir / "Movies");

    // A new folder at the same path gets another inode (the old one is held by a rename).
    fs::rename(dir / "Movies", dir / "Moved");
    fs::create_directories(dir / "Movies");
    const auto replaced = resolveBookmarkData(data);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->path, fs::canonical(dir / "Movies")) << "the path wins over the renamed folder";
    EXPECT_TRUE(replaced->isStale);

    fs::remove(dir / "Movies");
    fs::create_symlink(dir / "Moved", dir / "Movies");
    // The original folder, now called Moved, is behind the link, so inode and device still match
    // and the result is not stale although the folder was renamed.
    const auto throughLink = resolveBookmarkData(data);
    ASSERT_TRUE(throughLink) << "a link at the path leads to the folder";
    EXPECT_FALSE(throughLink->isStale);

    fs::remove(dir / "Movies");
    dir.write("Movies", "now a file");
    // The renamed folder still lies beside the file as Moved, yet it is not returned: whatever
    // occupies the recorded path decides the outcome, and a plain file there means no result.
    EXPECT_FALSE(resolveBookmarkData(data));
}

TEST(BookmarkData, AFolderRenamedBesideItsOldNameIsFoundAgainAndNoOtherIs) {
    const struct {
        const char* name;
        // Moves "Parent/Movies" away; returns where the folder is now found, or "" for nowhere.
        std::string (*move)(const fs::path& root);
    } cases[] = {
        {"renamed in its folder",
         [](const fs::path& root) {
             // Same parent, same inode, new name: the one case in this table that resolves, and it
             // is stale because the recorded path is out of date.
             fs::rename(root / "Parent/Movies", root / "Parent/Films 2024");
             return (root / "Parent/Films 2024").string();
         }},
        {"moved to another folder",
         [](const fs::path& root) {
             fs::rename(root / "Parent/Movies", root / "Other/Movies");
             return std::string();
         }},
        {"moved away with a link left beside its old name",
         [](const fs::path& root) {
             fs::rename(root / "Parent/Movies", root / "Other/Movies");
             // A link beside the old name does not count as the folder, even though it leads to
             // the right inode. Only a link at the recorded path itself is followed, as the test
             // above shows.
             fs::create_directory_symlink(root / "Other/Movies", root / "Parent/Films");
             return std::string();
         }},
        {"deleted, another folder beside it",
         [](const fs::path& root) {
             // Made first, so that it cannot take the deleted folder's inode.
             fs::create_directories(root / "Parent/Films");
             fs::remove(root / "Parent/Movies");
             return std::string();
         }},
        {"moved with its parent",
         [](const fs::path& root) {
             // The recorded parent path no longer exists, so there is no folder left in which to
             // look for a renamed entry.
             fs::rename(root / "Parent", root / "Other/Parent");
             return std::string();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // Canonical, because resolved paths are canonical too; a temporary folder reached through
        // a link would otherwise make the comparison with expected fail.
        const fs::path root = fs::canonical(dir.path());
        fs::create_directories(root / "Parent/Movies");
        fs::create_directories(root / "Other");
        const auto data = makeBookmarkData(root / "Parent/Movies");
        const std::string expected = c.move(root);
        const auto resolution = resolveBookmarkData(data);
        if (expected.empty()) {
            // The message is evaluated only when the check fails, that is, when resolution holds a
            // value, so the dereference is never reached on an empty one.
            EXPECT_FALSE(resolution) << resolution->path;
            continue;
        }
        ASSERT_TRUE(resolution);
        EXPECT_EQ(resolution->path, fs::path(expected));
        EXPECT_TRUE(resolution->isStale);
    }
}

TEST(BookmarkData, DataThatIsNotBookmarkDataDoesNotResolve) {
    test::TempDir dir;
    fs::create_directories(dir / "Movies");
    Json good = decoded(makeBookmarkData(dir / "Movies"));
    // Shows that the unchanged data resolves after a decode and dump, so each refusal below comes
    // from the one field that was altered.
    ASSERT_TRUE(resolveBookmarkData(bytes(json::dump(good))));

    // Copies the good data and changes one key; a null value removes the key instead of storing
    // null.
    const auto with = [&](const char* key, Json value) {
        Json changed = good;
        if (value.is_null()) {
            changed.erase(key);
        } else {
            changed[key] = std::move(value);
        }
        return bytes(json::dump(changed));
    };
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
        {"empty", {}},
        {"not JSON", bytes("book\x01mark")},
        {"an array", bytes("[1,2]")},
        {"another version", with("version", 2)},
        {"no version", with("version", nullptr)},
        {"no path", with("path", nullptr)},
        {"a relative path", with("path", "Movies")},
        {"no inode", with("ino", nullptr)},
        {"a text device", with("dev", "8:1")},
        {"no volume", with("volume", nullptr)},
    };
    // A wrong type or a missing key must give an empty result, not an exception, which would end
    // the test here.
    for (const auto& [name, data] : cases) EXPECT_FALSE(resolveBookmarkData(data)) << name;
}

TEST(BookmarkData, MakingDataNeedsAnExistingFolder) {
    test::TempDir dir;
    const auto file = dir.write("clip.mov", "x");
    EXPECT_THROW(makeBookmarkData(dir / "missing"), FileError);
    EXPECT_THROW(makeBookmarkData(file), FileError);
}

TEST(BookmarkData, AnUnmountedVolumeNeverResolvesThroughItsEmptyMountPoint) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::TempDir dir;
    // Declared after dir, so it is destroyed first and the mount point is released before the
    // folder around it goes.
    test::ScratchVolume volume(dir / "Drive");
    fs::create_directories(volume.path() / "Movies");
    // Two bookmarks are needed because they fail differently: after unmounting, the root's path
    // still exists as an empty folder, while the inner folder's path is gone.
    const auto rootData = makeBookmarkData(volume.path());
    const auto folderData = makeBookmarkData(volume.path() / "Movies");
    EXPECT_EQ(decoded(rootData).at("mountPoint"), volume.path().string());
    ASSERT_TRUE(resolveBookmarkData(rootData));
    ASSERT_TRUE(resolveBookmarkData(folderData));

    volume.unmount();
    ASSERT_TRUE(fs::is_directory(volume.path())) << "the empty mount point stays behind";
    EXPECT_FALSE(resolveBookmarkData(rootData));
    EXPECT_FALSE(resolveBookmarkData(folderData));
    // Not even when a folder of the same name appears in the empty mount point.
    fs::create_directories(volume.path() / "Movies");
    // Elsewhere a new folder at the recorded path resolves as stale. Here it must not, since
    // nothing is mounted at the recorded mount point and the real folder is only out of reach, not
    // replaced.
    EXPECT_FALSE(resolveBookmarkData(folderData));
    fs::remove(volume.path() / "Movies");

    // Another file system mounted there is the folder replaced: it resolves, as stale.
    fs::create_directories(dir / "elsewhere");
    test::BindMount other(dir / "elsewhere", volume.path());
    const auto replaced = resolveBookmarkData(rootData);
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(replaced->isStale);
}

} // namespace
} // namespace veradon
