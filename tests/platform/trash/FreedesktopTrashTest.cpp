/*
 * Moves real files into trash folders and then inspects the folders, the records and the source. A
 * trashed item is a pair: the item under "files" and a record of the same name plus ".trashinfo"
 * under "info", which holds the percent-encoded original path. Because a long name is shortened in
 * the trash, the tests find items through their record's path. The failure tests check that the
 * item is still in place and that neither half of a pair was left behind. Several tests count
 * entries in the home trash and so need it empty when they start.
 */
#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>

#include "platform/files/handles/FolderChangedError.hpp"
#include "platform/files/handles/HeldItem.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/files/paths/FileURL.hpp"
#include "platform/files/paths/PathText.hpp"
#include "platform/trash/FreedesktopTrash.hpp"
#include "platform/trash/TrashOperationError.hpp"
#include "support/FileSizeLimit.hpp"
#include "support/PrivateMounts.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;


TEST(FreedesktopTrash, MovesIntoTheHomeTrashOfTheTestSandbox) {
    const fs::path trash = containerPaths::homeTrash();
    // The test main points XDG_DATA_HOME into the sandbox: the real home is never reached.
    ASSERT_EQ(trash, test::sandboxRoot() / "data" / "Trash");

    test::TempDir dir;
    const auto file = dir.write("Clips/holiday clip.mov", "movie");
    const auto folder = dir.write("Whole/inside.mov", "inside").parent_path();
    EXPECT_TRUE(FreedesktopTrash::canTrash(file));
    // Moving gives no result: a failure is reported by an exception, which would fail the test.
    FreedesktopTrash::moveToTrash(file);
    FreedesktopTrash::moveToTrash(folder);

    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(test::readFile(trash / "files/holiday clip.mov"), "movie");
    EXPECT_EQ(test::readFile(trash / "files/Whole/inside.mov"), "inside");
    const std::string info = test::readFile(trash / "info/holiday clip.mov.trashinfo");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos);
    // Compares only up to the folder, since the value is percent-encoded and the file's own name
    // holds a blank.
    EXPECT_NE(info.find("Path=" + (dir / "Clips").string()), std::string::npos) << info;
    EXPECT_TRUE(fs::exists(trash / "info/Whole.trashinfo"));
}

// The value of each record's "Path=" line in the trash, with the record's name (without ".trashinfo").
std::map<std::string, std::string> trashedByPath(const fs::path& trash) {
    // Keys stay percent-encoded as they stand in the record, so a lookup must encode its path too.
    // Two records with the same path would leave only one entry here.
    std::map<std::string, std::string> byPath;
    for (const auto& record : fs::directory_iterator(trash / "info")) {
        const std::string text = test::readFile(record.path());
        // The leading line break ties the match to the start of a line, so a "Path=" inside
        // another value is not taken.
        const auto line = text.find("\nPath=");
        if (line == std::string::npos) {
            ADD_FAILURE() << "a record without its path: " << record.path();
            continue;
        }
        // Six is the length of the line break and "Path=" together.
        const auto start = line + 6;
        // The value ends at the next line break, or at the end of the text if there is none. stem
        // takes off the last extension only: "clip.mov.trashinfo" gives "clip.mov".
        byPath[text.substr(start, text.find('\n', start) - start)] = record.path().stem().string();
    }
    return byPath;
}

TEST(FreedesktopTrash, ALongNameIsTrashedUnderAShorterOneAndRestoresAsItWas) {
    const fs::path trash = containerPaths::homeTrash();
    test::TempDir dir;
    // 250 bytes each: two that differ only past the shortened part, one of two-byte characters, and
    // a folder; and 240 bytes, which fits as it is.
    const std::string longA(246, 'a');
    std::string accents;
    // 123 characters of two bytes are 246 bytes, and ".mov" makes 250. A cut at a fixed byte count
    // could split one of them.
    for (int i = 0; i < 123; ++i) accents += "\xC3\xA9";
    const std::vector<std::pair<std::string, std::string>> items = {{longA + ".mov", "first"},
                                                                    {longA.substr(0, 245) + "b.mov", "second"},
                                                                    {accents + ".mov", "accents"},
                                                                    {std::string(236, 'g') + ".mov", "240 bytes"}};
    for (const auto& [name, contents] : items) dir.write(name, contents);
    const std::string folderName(250, 'f');
    dir.write(folderName + "/inside.mov", "inside");

    for (const auto& [name, contents] : items) FreedesktopTrash::moveToTrash(dir / name);
    FreedesktopTrash::moveToTrash(dir / folderName);

    // Also catches an item that was renamed to its shortened name in its own folder and then not
    // moved on.
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing left behind, under any name";
    const auto byPath = trashedByPath(trash);
    const auto trashedAs = [&](const std::string& name) {
        // Looks up the full original path, so the record must carry the long name even though the
        // item in the trash has a shorter one. An empty result means that no record names the
        // item.
        const auto found = byPath.find(url::percentEncodePath((dir / name).string()));
        return found == byPath.end() ? std::string() : found->second;
    };
    for (const auto& [name, contents] : items) {
        SCOPED_TRACE(contents);
        const std::string inTrash = trashedAs(name);
        ASSERT_FALSE(inTrash.empty()) << "its record names it by its own name";
        // The record's name is the longer of the pair by the ten bytes of ".trashinfo", and it
        // must fit the usual limit of 255 bytes for a file name. 250 + 10 is 260 and too long, so
        // such names are shortened; 240 + 10 is 250 and fits.
        EXPECT_LE((inTrash + ".trashinfo").size(), 255u);
        EXPECT_TRUE(inTrash.ends_with(".mov")) << inTrash;
        // A cut inside a two-byte character would leave invalid UTF-8, which would not be
        // displayed as it is.
        EXPECT_EQ(pathText::displayed(inTrash), inTrash) << "cut between characters";
        EXPECT_EQ(test::readFile(trash / "files" / inTrash), contents);
    }
    // These two names share their first 245 bytes, so cutting alone would give both the same name
    // in the trash.
    EXPECT_NE(trashedAs(items[0].first), trashedAs(items[1].first));
    ASSERT_FALSE(trashedAs(folderName).empty());
    EXPECT_EQ(test::readFile(trash / "files" / trashedAs(folderName) / "inside.mov"), "inside");
}

// The record is written before the item moves: a record that just fits is written whole, and when
// it cannot be written the item stays where it was, under its own name even when a shortened one was
// meant for the trash, and no record is left. A file size limit fails the write the way a full disk
// does.
TEST(FreedesktopTrash, AnItemMovesOnlyWithAWholeRecordAndStaysWhenItCannotBeWritten) {
    const fs::path trash = containerPaths::homeTrash();
    test::TempDir dir;
    const fs::path rewritten = dir.write("clip ((((((((((((((((((((.mov", "rewritten");
    // Built only for its length. A date in this form has the same number of characters whatever
    // the day, so the real record is just as long.
    const std::string wholeRecord =
        "[Trash Info]\nPath=" + url::percentEncodePath(rewritten.string()) + "\nDeletionDate=2024-01-01T00:00:00\n";
    {
        // The limit equals the record's size: one byte more in the record would fail the write. It
        // covers the move alone, as the files written later must not meet it.
        const test::FileSizeLimit limit(wholeRecord.size());
        FreedesktopTrash::moveToTrash(rewritten);
    }
    EXPECT_FALSE(fs::exists(rewritten));
    const auto byPath = trashedByPath(trash);
    const auto found = byPath.find(url::percentEncodePath(rewritten.string()));
    ASSERT_NE(found, byPath.end()) << "its record names it";
    EXPECT_EQ(test::readFile(trash / "files" / found->second), "rewritten");
    const std::string record = test::readFile(trash / "info" / (found->second + ".trashinfo"));
    EXPECT_TRUE(record.starts_with("[Trash Info]\n")) << record;
    // The date is the time of the test run, so only the start of the year can be compared.
    EXPECT_NE(record.find("\nDeletionDate=20"), std::string::npos) << record;

    // Nothing can be written: the item goes back, under its own name even when it was shortened.
    for (const std::string& name : {std::string("back.mov"), std::string(246, 'b') + ".mov"}) {
        SCOPED_TRACE(name.size());
        const fs::path back = dir.write(name, "back");
        try {
            // Declared inside the try block, so the limit is already lifted when the handler runs.
            const test::FileSizeLimit limit(0);
            FreedesktopTrash::moveToTrash(back);
            ADD_FAILURE() << "trashed without a record";
        } catch (const TrashOperationError& error) {
            EXPECT_FALSE(error.isInTrash()) << error.what();
            EXPECT_FALSE(error.isDiskFull()) << "a file too large, not a full disk";
        }
        EXPECT_EQ(test::readFile(back), "back");
        // The one record is that of the item trashed above, which also accounts for the single
        // entry under "files".
        EXPECT_EQ(trashedByPath(trash).size(), 1u) << "no record left for it";
        EXPECT_EQ(std::distance(fs::directory_iterator(trash / "files"), fs::directory_iterator()), 1);
        // Cleared away so that the last check can show that no other name, such as a shortened
        // one, was left in the folder.
        fs::remove(back);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(FreedesktopTrash, AMissingItemFailsWithoutSayingTheTrashIsUnavailable) {
    test::TempDir dir;
    // The second name has 250 bytes and would need shortening in the trash, so the failure is
    // tried with and without that step.
    for (const std::string& name : {std::string("missing.mov"), std::string(246, 'm') + ".mov"}) {
        SCOPED_TRACE(name.size());
        EXPECT_FALSE(FreedesktopTrash::canTrash(dir / name));
        try {
            FreedesktopTrash::moveToTrash(dir / name);
            FAIL() << "moved a missing file";
        } catch (const TrashOperationError& error) {
            // Callers can tell a missing item from a place that has no trash, although canTrash is
            // false for both.
            EXPECT_FALSE(error.isUnavailable());
        }
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(FreedesktopTrash, AVolumeWithoutTrashIsReportedAsUnavailableByProbeAndMove) {
    // Keeps the mount below in a namespace of the test's own, out of the system's mount table.
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::TempDir dir;
    // A tmpfs keeps nothing once unmounted: the case of a volume without a trash.
    test::ScratchVolume volume(dir / "volume");
    for (const std::string& name : {std::string("clip.mov"), std::string(246, 'l') + ".mov"}) {
        SCOPED_TRACE(name.size());
        std::ofstream(volume.path() / name) << "x";
        // The probe and the move must agree: a place that canTrash turns down is one where
        // moveToTrash reports the trash as unavailable.
        EXPECT_FALSE(FreedesktopTrash::canTrash(volume.path() / name));
        try {
            FreedesktopTrash::moveToTrash(volume.path() / name);
            FAIL() << "trashed on a volume without a trash";
        } catch (const TrashOperationError& error) {
            EXPECT_TRUE(error.isUnavailable()) << error.what();
        }
        EXPECT_TRUE(fs::exists(volume.path() / name)) << "under its own name";
        // Removed before the emptiness check, which then finds anything left under another name,
        // including a trash folder made on the volume.
        fs::remove(volume.path() / name);
        EXPECT_TRUE(fs::is_empty(volume.path()));
    }
}

// The number of entries in a folder (0 when it is missing).
std::ptrdiff_t entryCount(const fs::path& folder) {
    std::error_code error;
    // With an error code the iterator does not throw: on failure it equals the end iterator and
    // the distance is 0. A folder that cannot be opened therefore counts as empty too.
    return std::distance(fs::directory_iterator(folder, error), fs::directory_iterator());
}

TEST(FreedesktopTrash, AnItemWhosePathPassesALinkIsNeitherTrashableNorTrashed) {
    test::TempDir dir;
    const auto file = dir.write("Real/clip.mov", "kept");
    fs::create_directory_symlink(dir / "Real", dir / "Link");
    EXPECT_FALSE(FreedesktopTrash::canTrash(dir / "Link/clip.mov"));
    try {
        FreedesktopTrash::moveToTrash(dir / "Link/clip.mov");
        FAIL() << "trashed through a link";
    } catch (const FolderChangedError& error) {
        // The error names the link itself and not the folder it leads to.
        EXPECT_EQ(error.folder(), dir / "Link");
    }
    EXPECT_EQ(test::readFile(file), "kept");
    EXPECT_EQ(entryCount(containerPaths::homeTrash() / "files"), 0);
}

// Between holding an item and moving it, its folder's name or its own entry is taken by something
// else: nothing moves, and the error names the folder.
TEST(FreedesktopTrash, AHeldItemMovesOnlyWhileItsPathAndEntryAreAsHeld) {
    // The changes are made under the case's folder, and changedFolder is the folder the error must
    // name, relative to it.
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> change;
        const char* changedFolder;
    };
    const std::vector<Case> cases = {
        {"the folder's name a link to another folder",
         [](const fs::path& dir) {
             // The item is now in Away, and its old path leads through the link to the keeper, a
             // file of the same name. Following the path again would trash the wrong file.
             fs::rename(dir / "Shared", dir / "Away");
             fs::create_directory_symlink(dir / "Keep", dir / "Shared");
         },
         "Shared"},
        {"the folder's name another folder",
         [](const fs::path& dir) {
             // The path now leads to a real folder with a file of the right name, so only
             // comparing identities with what was held reveals the change.
             fs::rename(dir / "Shared", dir / "Away");
             fs::create_directory(dir / "Shared");
             std::ofstream(dir / "Shared/clip.mov") << "other";
         },
         "Shared"},
        {"a folder above a link",
         [](const fs::path& dir) {
             // The path still reaches the very same file, but now through a link, and that alone
             // must stop the move.
             fs::rename(dir, dir.string() + ".away");
             fs::create_directory_symlink(dir.string() + ".away", dir);
         },
         ""},
        {"the item's entry another file",
         [](const fs::path& dir) {
             // The folder is unchanged here and only the entry is new, so checking the folder is
             // not enough: the entry must still be the held file.
             fs::rename(dir / "Shared/clip.mov", dir / "clip.mov");
             std::ofstream(dir / "Shared/clip.mov") << "other";
         },
         "Shared"},
        {"the item's entry a link to the keeper",
         [](const fs::path& dir) {
             // Moving by name would take the link into the trash, while the held file now lies in
             // the folder above.
             fs::rename(dir / "Shared/clip.mov", dir / "clip.mov");
             fs::create_symlink(dir / "Keep/clip.mov", dir / "Shared/clip.mov");
         },
         "Shared"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir room;
        // One level below the temporary folder, so that the case that renames this folder stays
        // inside the room and is removed with it.
        const fs::path dir = room / "dir";
        const auto keeper = room.write("dir/Keep/clip.mov", "keeper");
        room.write("dir/Shared/clip.mov", "copy");
        // Held before the change: everything that happens to the path afterwards has to be noticed
        // by the move.
        const HeldItem held = HeldItem::open(dir / "Shared/clip.mov");
        c.change(dir);
        try {
            FreedesktopTrash::moveHeldToTrash(held);
            ADD_FAILURE() << "moved after the change";
        } catch (const FolderChangedError& error) {
            // With no folder named, dir itself is expected. Joining it with an empty path would
            // add a trailing separator, and the two paths would not compare equal.
            EXPECT_EQ(error.folder(), *c.changedFolder ? dir / c.changedFolder : dir);
        }
        // Several cases lead the item's old path to this file, so its content shows whether the
        // path was followed.
        EXPECT_EQ(test::readFile(keeper), "keeper");
        EXPECT_EQ(entryCount(containerPaths::homeTrash() / "files"), 0);
        EXPECT_EQ(entryCount(containerPaths::homeTrash() / "info"), 0) << "no record left";
    }
}

// A home trash whose "files" is a link leads nowhere: nothing goes through the link, and no trash is
// made elsewhere on the mount instead.
TEST(FreedesktopTrash, AHomeTrashThatCannotBeUsedMakesTheTrashUnavailable) {
    test::TempDir dir;
    const auto file = dir.write("clip.mov", "clip");
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(containerPaths::homeTrash() / "info");
    // "info" is a real folder and "files" is not, so a record could be written although the item
    // has nowhere to go.
    fs::create_directory_symlink(dir / "elsewhere", containerPaths::homeTrash() / "files");
    EXPECT_FALSE(FreedesktopTrash::canTrash(file));
    try {
        FreedesktopTrash::moveToTrash(file);
        FAIL() << "trashed through a link";
    } catch (const TrashOperationError& error) {
        EXPECT_TRUE(error.isUnavailable()) << error.what();
    }
    EXPECT_EQ(test::readFile(file), "clip");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    // The "info" folder was made above and must still be empty: no record without its item.
    EXPECT_EQ(entryCount(containerPaths::homeTrash() / "info"), 0);
}

// On a mount other than the home trash's the item goes to that mount's own trash: "$topdir/.Trash/$uid"
// when ".Trash" is a real folder with the sticky bit, else "$topdir/.Trash-$uid", made 0700.
TEST(FreedesktopTrash, OnAnotherMountTheItemGoesToThatMountsOwnTrash) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    struct statfs sandbox {};
    // Skipped on a tmpfs, because the mounts made below show the sandbox's own file system and
    // would count as volumes without a trash.
    if (::statfs(test::sandboxRoot().c_str(), &sandbox) == 0 && sandbox.f_type == TMPFS_MAGIC) {
        GTEST_SKIP() << "the sandbox lies on a tmpfs, which has no trash of its own";
    }
    const std::string uid = std::to_string(::geteuid());
    struct Case {
        const char* name;
        std::function<void(const fs::path& top, const fs::path& elsewhere)> prepare;
        std::string trash; // relative to the top
    };
    // The paths are relative to the mount's top. Only a real ".Trash" with the sticky bit is used,
    // with a folder per user inside; in the other cases the user's own ".Trash-" folder serves,
    // even when a ".Trash" is there.
    const std::vector<Case> cases = {
        {"nothing there yet", [](const fs::path&, const fs::path&) {}, ".Trash-" + uid},
        {"a shared .Trash with the sticky bit",
         [](const fs::path& top, const fs::path&) {
             // The mode is set separately, since a newly created folder has no sticky bit here and
             // its other bits depend on the umask.
             fs::create_directory(top / ".Trash");
             ::chmod((top / ".Trash").c_str(), 01777);
         },
         ".Trash/" + uid},
        {"a shared .Trash without the sticky bit",
         [](const fs::path& top, const fs::path&) {
             // The same as the case before but for the sticky bit, so the different result rests
             // on that bit alone.
             fs::create_directory(top / ".Trash");
             ::chmod((top / ".Trash").c_str(), 0777);
         },
         ".Trash-" + uid},
        {"a .Trash that is a link to a folder with the sticky bit",
         [](const fs::path& top, const fs::path& elsewhere) {
             ::chmod(elsewhere.c_str(), 01777);
             // The link's target would pass the check for the sticky bit, so the link itself has
             // to be noticed.
             fs::create_directory_symlink(elsewhere, top / ".Trash");
         },
         ".Trash-" + uid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        fs::create_directories(dir / "source");
        fs::create_directories(dir / "elsewhere");
        // A bind mount shows the same file system at a second place. A rename between two mounts
        // fails even then, so the item cannot simply be renamed into the home trash.
        test::BindMount volume(dir / "source", dir / "volume");
        // Prepared through the mount and before the first probe, so the trash folders found are
        // the ones each case sets up.
        c.prepare(volume.path(), dir / "elsewhere");
        const fs::path clip = volume.path() / "Clips/clip.mov";
        fs::create_directories(clip.parent_path());
        std::ofstream(clip) << "clip";

        EXPECT_TRUE(FreedesktopTrash::canTrash(clip));
        FreedesktopTrash::moveToTrash(clip);
        EXPECT_FALSE(fs::exists(clip));
        const fs::path trash = volume.path() / c.trash;
        EXPECT_EQ(test::readFile(trash / "files/clip.mov"), "clip");
        const std::string record = test::readFile(trash / "info/clip.mov.trashinfo");
        // The record holds the absolute path, not one relative to the mount's top. The line breaks
        // on both sides make the whole value count.
        EXPECT_NE(record.find("\nPath=" + url::percentEncodePath(clip.string()) + "\n"), std::string::npos) << record;
        // Compares all the mode bits, so any access for the group or others fails the test.
        EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);
        // Shows in the link case that nothing was made behind the link.
        EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
        EXPECT_EQ(entryCount(containerPaths::homeTrash() / "files"), 0);
    }
}

} // namespace
} // namespace veradon
