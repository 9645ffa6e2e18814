/*
 * Tests of moving, copying and replacing items on disk, and of telling whether two paths lead to
 * the same directory entry. The operations report failure by throwing filesystem_error, which
 * errorOf turns into a code to compare. The copy tests share makeTree, which builds a source with
 * known modes, times and attributes, and expectFaithfulCopy, which checks for those very values,
 * so the two have to change together.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files/DirectoryEntry.hpp"
#include "platform/files/DurableFile.hpp"
#include "platform/files/ItemCopy.hpp"
#include "platform/files/ItemMove.hpp"
#include "support/PrivateMounts.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;


std::string attribute(const fs::path& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(n));
}

// Uses lstat, so a symbolic link is described itself and not what it points to. On failure the
// test is marked failed and a zeroed struct comes back.
struct stat statOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Returns an empty code when nothing is thrown, so comparing the result with an expected error
// also fails if the operation succeeded. Exceptions of other types pass through to the test.
template <typename Operation>
std::error_code errorOf(Operation operation) {
    try {
        operation();
    } catch (const fs::filesystem_error& error) {
        return error.code();
    }
    return {};
}

TEST(MoveItemNoReplace, MovesFilesLinksAndFoldersButNeverReplaces) {
    test::TempDir dir;
    dir.write("a.mov", "a");
    dir.write("folder/inside.mov", "i");
    fs::create_symlink("a.mov", dir / "link");

    moveItemNoReplace(dir / "a.mov", dir / "b.mov");
    EXPECT_EQ(test::readFile(dir / "b.mov"), "a");
    EXPECT_FALSE(fs::exists(dir / "a.mov"));
    moveItemNoReplace(dir / "folder", dir / "moved");
    EXPECT_EQ(test::readFile(dir / "moved/inside.mov"), "i");
    // a.mov has been moved away by now, so the link dangles. The move must act on the link itself
    // and must not need its target.
    moveItemNoReplace(dir / "link", dir / "link2");
    EXPECT_EQ(fs::read_symlink(dir / "link2"), "a.mov");

    dir.write("other.mov", "o");
    fs::create_directories(dir / "empty");
    struct Case {
        const char* from;
        const char* to;
    };
    // A plain rename would replace other.mov with b.mov, and the empty folder with moved, and
    // would fail with other codes for the two mixed pairs. Here the four pairs must all give
    // file_exists and change nothing, which is why b.mov and moved can be used twice.
    for (const Case& c : {Case{"b.mov", "other.mov"}, Case{"b.mov", "empty"}, Case{"moved", "empty"},
                          Case{"moved", "other.mov"}}) {
        EXPECT_EQ(errorOf([&] { moveItemNoReplace(dir / c.from, dir / c.to); }), std::errc::file_exists)
            << c.from << " -> " << c.to;
    }
    EXPECT_EQ(test::readFile(dir / "b.mov"), "a");
    EXPECT_EQ(test::readFile(dir / "other.mov"), "o");
    EXPECT_TRUE(fs::is_empty(dir / "empty"));
    EXPECT_EQ(errorOf([&] { moveItemNoReplace(dir / "missing", dir / "x"); }), std::errc::no_such_file_or_directory);
}

TEST(MoveItemNoReplace, ReportsAMoveAcrossFileSystemsAsItsOwnError) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::TempDir dir;
    dir.write("a.mov", "a");
    test::ScratchVolume volume(dir / "volume");
    // The move is not turned into a copy behind the caller's back: it fails with its own code, and
    // the source stays.
    EXPECT_EQ(errorOf([&] { moveItemNoReplace(dir / "a.mov", volume.path() / "a.mov"); }), std::errc::cross_device_link);
    EXPECT_EQ(test::readFile(dir / "a.mov"), "a");
    EXPECT_FALSE(fs::exists(volume.path() / "a.mov"));
}

// Copies a small tree and checks what a person restoring it by hand relies on.
void expectFaithfulCopy(const fs::path& source, const fs::path& target) {
    copyItem(source, target);
    EXPECT_EQ(test::readFile(target / "clip.mov"), test::readFile(source / "clip.mov"));
    const auto from = statOf(source / "clip.mov");
    const auto to = statOf(target / "clip.mov");
    EXPECT_EQ(to.st_mode & 07777, 0640u);
    EXPECT_EQ(to.st_mtim.tv_sec, from.st_mtim.tv_sec);
    EXPECT_EQ(to.st_mtim.tv_nsec, from.st_mtim.tv_nsec);
    EXPECT_EQ(attribute(target / "clip.mov", "user.com.apple.metadata:_kMDItemUserTags"), "tags-plist");
    EXPECT_EQ(attribute(target / "clip.mov", "user.other"), "kept");
    EXPECT_EQ(fs::read_symlink(target / "link"), "clip.mov");
    EXPECT_EQ(test::readFile(target / "sub/deep.mov"), "deep");
    EXPECT_EQ(statOf(target / "sub").st_mode & 07777, 0750u);
    EXPECT_EQ(statOf(target / "sub").st_mtim.tv_sec, statOf(source / "sub").st_mtim.tv_sec);
}

fs::path makeTree(const test::TempDir& dir) {
    const auto source = dir / "source";
    dir.write("source/clip.mov", std::string(3 << 20, 'v') + "end");
    dir.write("source/sub/deep.mov", "deep");
    fs::create_symlink("clip.mov", source / "link");
    fs::permissions(source / "clip.mov", fs::perms(0640));
    fs::permissions(source / "sub", fs::perms(0750));
    // The first entry is the access time, the second the modification time. The folder's time is
    // set after its content is in place, because adding a file to a folder renews it; a copy has
    // to keep the same order.
    const struct timespec times[2] = {{1600000000, 5}, {1600000100, 123456789}};
    EXPECT_EQ(::utimensat(AT_FDCWD, (source / "clip.mov").c_str(), times, 0), 0);
    EXPECT_EQ(::utimensat(AT_FDCWD, (source / "sub").c_str(), times, 0), 0);
    for (auto [name, value] : {std::pair{"user.com.apple.metadata:_kMDItemUserTags", "tags-plist"},
                               std::pair{"user.other", "kept"}}) {
        EXPECT_EQ(::setxattr((source / "clip.mov").c_str(), name, value, std::strlen(value), 0), 0) << name;
    }
    return source;
}

TEST(CopyItem, KeepsContentModeTimesTagsAndLinks) {
    test::TempDir dir;
    const auto source = makeTree(dir);
    expectFaithfulCopy(source, dir / "copy");
    // A single file, and never over an existing item.
    copyItem(source / "clip.mov", dir / "single.mov");
    EXPECT_EQ(test::readFile(dir / "single.mov"), test::readFile(source / "clip.mov"));
    dir.write("taken.mov", "mine");
    EXPECT_EQ(errorOf([&] { copyItem(source / "clip.mov", dir / "taken.mov"); }), std::errc::file_exists);
    EXPECT_EQ(test::readFile(dir / "taken.mov"), "mine");
    EXPECT_EQ(errorOf([&] { copyItem(source / "missing.mov", dir / "x.mov"); }), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(dir / "x.mov"));
}

TEST(CopyItem, KeepsEverythingOnAnotherVolume) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::TempDir dir;
    const auto source = makeTree(dir);
    test::ScratchVolume volume(dir / "volume");
    expectFaithfulCopy(source, volume.path() / "copy");
}

TEST(ReplaceFileDurably, ReplacesWholeAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    replaceFileDurably(dir / "receipt.json", "first");
    replaceFileDurably(dir / "receipt.json", "second");
    EXPECT_EQ(test::readFile(dir / "receipt.json"), "second");
    // Counts what the folder holds, hidden files included, so a temporary file left by either
    // replacement would make it 2.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++count;
    EXPECT_EQ(count, 1u);
    EXPECT_THROW(replaceFileDurably(dir / "missing/receipt.json", "x"), fs::filesystem_error);
}

// An entry is a name in a folder, not the file behind it. The hard links share one inode with
// clip.mov and still do not match, while the path through alias leads to the same name in the same
// folder. For a folder's entry, a path inside that folder matches too.
TEST(DirectoryEntry, HardLinksAreOtherEntriesOfTheSameFile) {
    test::TempDir dir;
    const auto file = dir.write("a/clip.mov", "x");
    fs::create_directories(dir / "b");
    fs::create_hard_link(file, dir / "b/clip.mov");
    fs::create_hard_link(file, dir / "a/other.mov");
    fs::create_directory_symlink(dir / "a", dir / "alias");
    const auto entry = DirectoryEntry::at(file);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(reachesEntry(file, *entry));
    EXPECT_TRUE(reachesEntry(dir / "alias/clip.mov", *entry)) << "the same entry through a linked folder";
    EXPECT_FALSE(reachesEntry(dir / "b/clip.mov", *entry));
    EXPECT_FALSE(reachesEntry(dir / "a/other.mov", *entry));
    EXPECT_FALSE(reachesEntry(dir / "missing.mov", *entry));
    const auto folder = DirectoryEntry::at(dir / "a");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(reachesEntry(dir / "alias/clip.mov", *folder)) << "inside the folder";
    EXPECT_FALSE(reachesEntry(dir / "b/clip.mov", *folder));
}

TEST(DirectoryEntry, ABindMountShowsTheSameEntry) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::TempDir dir;
    const auto file = dir.write("a/clip.mov", "x");
    test::BindMount bind(dir / "a", dir / "bound");
    const auto entry = DirectoryEntry::at(file);
    const auto folder = DirectoryEntry::at(dir / "a");
    ASSERT_TRUE(entry && folder);
    EXPECT_TRUE(reachesEntry(dir / "bound/clip.mov", *entry));
    EXPECT_TRUE(reachesEntry(dir / "bound/clip.mov", *folder));
}

} // namespace
} // namespace veradon
