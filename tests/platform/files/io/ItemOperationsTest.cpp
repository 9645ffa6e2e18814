/*
 * Tests of moving, copying and replacing items, of recognising directory entries, and of
 * HeldFolder, which keeps hold of a folder even when its name changes hands. Copies are checked
 * when they complete and when a stop or a throwing progress callback ends them midway; the stop
 * reaches copyItem through a cancellation::Scope and not as an argument. The HeldFolder tests
 * rename, link and chown behind the object's back and check that it neither follows links nor
 * touches what is not its own. They give folders to another user, so they need the privilege to do
 * that.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/handles/DirectoryEntry.hpp"
#include "platform/files/handles/HeldFolder.hpp"
#include "platform/files/io/DurableFile.hpp"
#include "platform/files/io/ItemCopy.hpp"
#include "platform/files/io/ItemMove.hpp"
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

// Does not follow a final symbolic link. If the call fails, the test is marked failed and the
// caller goes on with a zeroed struct.
struct stat statOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// An operation that does not throw gives an empty code, which equals none of the errors the tests
// expect. Only filesystem_error is caught, so a CancellationError, for one, would go on to the
// test.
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
    // The link's target a.mov is gone by this point, so the move has to work on a dangling link
    // and keep its text.
    moveItemNoReplace(dir / "link", dir / "link2");
    EXPECT_EQ(fs::read_symlink(dir / "link2"), "a.mov");

    dir.write("other.mov", "o");
    fs::create_directories(dir / "empty");
    struct Case {
        const char* from;
        const char* to;
    };
    // Covers file and folder against file and empty folder. A plain rename would quietly replace
    // in the first and third pair, so a check made by type alone would not be enough.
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
    // The link keeps its relative text, so inside the copy it leads to the copied clip.mov and not
    // back to the source.
    EXPECT_EQ(fs::read_symlink(target / "link"), "clip.mov");
    EXPECT_EQ(test::readFile(target / "sub/deep.mov"), "deep");
    EXPECT_EQ(statOf(target / "sub").st_mode & 07777, 0750u);
    // Creating deep.mov renews the time of the folder it goes into, so this holds only if the copy
    // sets a folder's time after filling it.
    EXPECT_EQ(statOf(target / "sub").st_mtim.tv_sec, statOf(source / "sub").st_mtim.tv_sec);
}

// Builds the tree that expectFaithfulCopy looks for. clip.mov is 3 MiB plus the 3 bytes of "end",
// 3145731 in all, so its length is not a round number and a lost tail would show.
fs::path makeTree(const test::TempDir& dir) {
    const auto source = dir / "source";
    dir.write("source/clip.mov", std::string(3 << 20, 'v') + "end");
    dir.write("source/sub/deep.mov", "deep");
    fs::create_symlink("clip.mov", source / "link");
    fs::permissions(source / "clip.mov", fs::perms(0640));
    fs::permissions(source / "sub", fs::perms(0750));
    // The second entry is the modification time. Its nanosecond part is not zero, so a copy that
    // kept whole seconds would be noticed. Setting attributes afterwards does not disturb it.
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

// A file far larger than one piece, holding no data blocks: copies of it stop long before its end.
fs::path makeSparseFile(const fs::path& path) {
    // O_EXCL makes this fail if the file already exists. ftruncate then sets the length to 64
    // pieces without writing data, so the file is large to copy but takes next to no space.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(64 * kCopyPieceSize)), 0);
    ::close(fd);
    return path;
}

// A stop or a failure inside a large file's copy ends it after the piece at hand; the partial copy
// goes, the source stays as it was.
TEST(CopyItem, AStopOrAFailureWithinALargeFileRemovesThePartialCopy) {
    struct Case {
        const char* name;
        bool stop; // else the progress callback throws
    };
    for (const Case& c : {Case{"stopped", true}, Case{"failing progress", false}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto source = makeSparseFile(dir / "big.mov");
        const auto before = statOf(source);
        std::stop_source stop;
        // Puts the token in force for the copy below, which is not handed one. The scope has to be
        // alive while copy() runs.
        const cancellation::Scope scope(stop.get_token());
        std::vector<std::uint64_t> reported;
        const auto copy = [&] {
            copyItem(source, dir / "copy.mov", [&](std::uint64_t copied) {
                reported.push_back(copied);
                if (!c.stop) throw std::runtime_error("progress failed");
                stop.request_stop();
            });
        };
        if (c.stop) {
            EXPECT_THROW(copy(), CancellationError);
        } else {
            EXPECT_THROW(copy(), std::runtime_error);
        }
        // The file is 64 pieces long and the callback acts on the first report, so a second report
        // would mean that the copy went on after the stop or the exception.
        ASSERT_EQ(reported.size(), 1u) << "no piece after the one that asked to stop";
        EXPECT_GT(reported[0], 0u);
        EXPECT_LE(reported[0], kCopyPieceSize);
        // symlink_status does not follow links, so even a dangling link left at the target would
        // count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "copy.mov")));
        const auto after = statOf(source);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
}

// A folder copy stopped midway removes the files, links and folders it made, but never what someone
// else put into its folder meanwhile (that folder then stays, holding only that); a stop asked before
// it starts creates nothing.
TEST(CopyItem, AStoppedFolderCopyRemovesOnlyWhatItCreated) {
    test::TempDir dir;
    const auto source = makeTree(dir);
    makeSparseFile(source / "sub" / "big.mov");
    std::stop_source stop;
    const cancellation::Scope scope(stop.get_token());
    const auto target = dir / "copy";
    EXPECT_THROW(copyItem(source, target,
                          [&](std::uint64_t) {
                              // The first report finds the target folder already made, so a
                              // foreign file can be put there before the stop is asked. Should
                              // another report follow, it returns at once and does not write the
                              // file again.
                              if (stop.stop_requested()) return;
                              dir.write("copy/theirs.mov", "not the copy's");
                              stop.request_stop();
                          }),
                 CancellationError);
    // Lists what is left at every depth, so a forgotten sub folder, link or partial file would
    // appear beside theirs.mov. Which file gets copied first does not matter to the result.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        left.push_back(entry.path().lexically_relative(target).string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"theirs.mov"});
    EXPECT_EQ(test::readFile(target / "theirs.mov"), "not the copy's");
    EXPECT_EQ(test::readFile(source / "sub/deep.mov"), "deep");

    // A stop_source cannot be reset, so the stop asked above still holds here and this copy must
    // end before it makes its target.
    EXPECT_THROW(copyItem(source, dir / "never"), CancellationError);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "never")));
}

TEST(ReplaceFileDurably, ReplacesWholeAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    replaceFileDurably(dir / "receipt.json", "first");
    replaceFileDurably(dir / "receipt.json", "second");
    EXPECT_EQ(test::readFile(dir / "receipt.json"), "second");
    // Temporary files would be counted too, as the iterator leaves out nothing but the dot
    // entries.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++count;
    EXPECT_EQ(count, 1u);
    // The parent folder is not made on demand; a missing one is an error.
    EXPECT_THROW(replaceFileDurably(dir / "missing/receipt.json", "x"), fs::filesystem_error);
}

// Identity is that of the name within its folder. b/clip.mov and a/other.mov are the same inode as
// clip.mov but other entries, whereas alias/clip.mov reaches the very same one. Asked about a
// folder's entry, reachesEntry also accepts paths that pass through that folder.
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
    // A bind mount shows the same folder with the same device and inode under a second path,
    // without a link that could be resolved, so comparing canonical paths would not find the
    // match.
    test::BindMount bind(dir / "a", dir / "bound");
    const auto entry = DirectoryEntry::at(file);
    const auto folder = DirectoryEntry::at(dir / "a");
    ASSERT_TRUE(entry && folder);
    EXPECT_TRUE(reachesEntry(dir / "bound/clip.mov", *entry));
    EXPECT_TRUE(reachesEntry(dir / "bound/clip.mov", *folder));
}

} // namespace
} // namespace veradon

namespace veradon {
namespace {

// Opening tells three outcomes apart: nothing at the name is absent, a real folder owned by this
// user is held, and the rest, namely a link, a file or another user's folder, is refused. The
// helpers used below come from the unnamed namespace above, which is one and the same within a
// source file.
TEST(HeldFolder, HoldsOnlyARealFolderOfThisUserAtTheName) {
    test::TempDir dir;
    dir.write("elsewhere/keep.txt", "keep");
    dir.write("file", "a file");
    fs::create_directories(dir / "folder");
    fs::create_directory_symlink(dir / "elsewhere", dir / "link");
    fs::create_directories(dir / "foreign");
    // Fails without the privilege to give files away, and ASSERT then ends the test, as the
    // foreign case would mean nothing.
    ASSERT_EQ(::chown((dir / "foreign").c_str(), 4242, 4242), 0);
    const struct {
        const char* name;
        HeldFolder::State state;
    } cases[] = {
        {"missing", HeldFolder::State::absent}, {"folder", HeldFolder::State::held},
        {"link", HeldFolder::State::refused},   {"file", HeldFolder::State::refused},
        {"foreign", HeldFolder::State::refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HeldFolder folder = HeldFolder::open(dir.path(), c.name);
        EXPECT_EQ(folder.state(), c.state);
        EXPECT_EQ(folder.isStillAtItsName(), c.state == HeldFolder::State::held);
    }
    // A missing parent counts as absent too and does not throw.
    EXPECT_EQ(HeldFolder::open(dir / "no parent", "folder").state(), HeldFolder::State::absent);
    try {
        HeldFolder::create(dir.path(), "link");
        ADD_FAILURE() << "a taken name is never replaced";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    EXPECT_EQ(fs::read_symlink(dir / "link"), dir / "elsewhere");
}

// Someone renames the held folder away and puts a link of its name in its place: what goes through
// the anchor still reaches the folder held, the name is found taken, and removing leaves the link
// and what it points at alone. A link inside the folder is removed as itself.
TEST(HeldFolder, KeepsReachingItsFolderWhenItsNameIsTakenByALink) {
    test::TempDir dir;
    dir.write("elsewhere/keep.txt", "keep");
    HeldFolder folder = HeldFolder::create(dir.path(), "work");
    EXPECT_EQ(statOf(dir / "work").st_mode & 07777, 0700u);
    fs::create_directory_symlink(dir / "elsewhere", folder.anchored() / "inner-link");
    std::ofstream(folder.anchored() / "copy.txt") << "copy";
    EXPECT_TRUE(folder.isStillAtItsName());
    EXPECT_EQ(folder.location(), dir / "work");

    fs::rename(dir / "work", dir / "renamed");
    fs::create_directory_symlink(dir / "elsewhere", dir / "work");
    EXPECT_FALSE(folder.isStillAtItsName());
    // The folder is still in its old parent, so it can be found under its new name, although the
    // old name now leads elsewhere.
    EXPECT_EQ(folder.location(), dir / "renamed") << "found beside its name";
    // anchored() goes through the folder that is held, not through its name. Had it used the name,
    // the new link would have sent this file into elsewhere.
    std::ofstream(folder.anchored() / "later.txt") << "later";
    EXPECT_TRUE(fs::exists(dir / "renamed/later.txt"));
    EXPECT_FALSE(fs::exists(dir / "elsewhere/later.txt"));

    // remove() still empties the folder it holds, but the folder itself stays, since its name now
    // belongs to the link. The result is false, renamed is empty, and both the link and keep.txt
    // are untouched.
    EXPECT_FALSE(folder.remove()) << "the name is no longer the folder's";
    EXPECT_TRUE(fs::is_empty(dir / "renamed"));
    EXPECT_EQ(fs::read_symlink(dir / "work"), dir / "elsewhere");
    EXPECT_EQ(test::readFile(dir / "elsewhere/keep.txt"), "keep");

    HeldFolder again = HeldFolder::open(dir.path(), "renamed");
    ASSERT_TRUE(again.isHeld());
    // A removal that followed this link would delete keep.txt in elsewhere, which is checked after
    // the folder has gone.
    fs::create_directory_symlink(dir / "elsewhere", again.anchored() / "inner-link");
    EXPECT_TRUE(again.remove());
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "renamed")));
    EXPECT_EQ(test::readFile(dir / "elsewhere/keep.txt"), "keep");
    EXPECT_EQ(again.location(), std::nullopt) << "gone";
}

// A folder of this user that changes hands is no longer its own, and a folder moved out of its
// parent is found nowhere.
TEST(HeldFolder, AFolderGivenAwayOrMovedElsewhereIsNoLongerAtItsName) {
    test::TempDir dir;
    fs::create_directories(dir / "away");
    HeldFolder given = HeldFolder::create(dir.path(), "given");
    ASSERT_EQ(::chown((dir / "given").c_str(), 4242, 4242), 0);
    // The name still leads to the same folder; it is the change of owner alone that makes the
    // answer false.
    EXPECT_FALSE(given.isStillAtItsName());
    HeldFolder moved = HeldFolder::create(dir.path(), "moved");
    fs::rename(dir / "moved", dir / "away/moved");
    EXPECT_FALSE(moved.isStillAtItsName());
    // Unlike a rename within the parent, which location() can follow, a move into another folder
    // leaves it with no answer.
    EXPECT_EQ(moved.location(), std::nullopt);
}

// Folders made inside the held folder go one by one below it without following links; what is in
// the way (a link, a file, another user's folder, a name that leaves the folder) is refused and left
// as it is.
TEST(HeldFolder, MakesFoldersInsideItselfAndRefusesWhatIsInTheWay) {
    test::TempDir dir;
    dir.write("elsewhere/keep.txt", "keep");
    HeldFolder folder = HeldFolder::create(dir.path(), "work");
    folder.makeFolders("files/a/b");
    // files and files/a exist from the call before, so folders already there are entered and not
    // treated as an error.
    folder.makeFolders("files/a/c");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "work/files/a/b")));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "work/files/a/c")));

    fs::create_directory_symlink(dir / "elsewhere", dir / "work/link");
    std::ofstream(dir / "work/file") << "file";
    fs::create_directories(dir / "work/foreign");
    ASSERT_EQ(::chown((dir / "work/foreign").c_str(), 4242, 4242), 0);
    // In the first three cases the first component is refused, so inner is not made. In the last,
    // the path would go from work into files, back to work, up to the parent and then to escape
    // beside work; the .. makes it an invalid argument. foreign is refused for its owner, even if
    // the process running the test could write there.
    const struct {
        const char* relative;
        std::errc error;
    } cases[] = {
        {"link/inner", std::errc::not_a_directory},
        {"file/inner", std::errc::not_a_directory},
        {"foreign/inner", std::errc::operation_not_permitted},
        {"files/../../escape", std::errc::invalid_argument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(errorOf([&] { folder.makeFolders(c.relative); }), c.error);
    }
    EXPECT_FALSE(fs::exists(dir / "elsewhere/inner"));
    EXPECT_TRUE(fs::is_empty(dir / "work/foreign"));
    EXPECT_FALSE(fs::exists(dir / "escape"));
}

} // namespace
} // namespace veradon
