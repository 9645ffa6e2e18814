#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/files/ContainerPaths.hpp"
#include "platform/files/FileURL.hpp"
#include "platform/files/PathText.hpp"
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
    FreedesktopTrash::moveToTrash(file);
    FreedesktopTrash::moveToTrash(folder);

    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(test::readFile(trash / "files/holiday clip.mov"), "movie");
    EXPECT_EQ(test::readFile(trash / "files/Whole/inside.mov"), "inside");
    const std::string info = test::readFile(trash / "info/holiday clip.mov.trashinfo");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos);
    EXPECT_NE(info.find("Path=" + (dir / "Clips").string()), std::string::npos) << info;
    EXPECT_TRUE(fs::exists(trash / "info/Whole.trashinfo"));
}

// The value of each record's "Path=" line in the trash, with the record's name (without ".trashinfo").
std::map<std::string, std::string> trashedByPath(const fs::path& trash) {
    std::map<std::string, std::string> byPath;
    for (const auto& record : fs::directory_iterator(trash / "info")) {
        const std::string text = test::readFile(record.path());
        const auto line = text.find("\nPath=");
        if (line == std::string::npos) {
            ADD_FAILURE() << "a record without its path: " << record.path();
            continue;
        }
        const auto start = line + 6;
        byPath[text.substr(start, text.find('\n', start) - start)] = record.path().stem().string();
    }
    return byPath;
}

TEST(FreedesktopTrash, ALongNameIsTrashedUnderAShorterOneAndRestoresAsItWas) {
    const fs::path trash = containerPaths::homeTrash();
    test::TempDir dir;
    // 250 bytes each: two that differ only past the shortened part, one of two-byte characters, and
    // a folder; and 240 bytes, where GIO's record alone would fit but GIO leaves it empty.
    const std::string longA(246, 'a');
    std::string accents;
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

    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing left behind, under any name";
    const auto byPath = trashedByPath(trash);
    const auto trashedAs = [&](const std::string& name) {
        const auto found = byPath.find(url::percentEncodePath((dir / name).string()));
        return found == byPath.end() ? std::string() : found->second;
    };
    for (const auto& [name, contents] : items) {
        SCOPED_TRACE(contents);
        const std::string inTrash = trashedAs(name);
        ASSERT_FALSE(inTrash.empty()) << "its record names it by its own name";
        EXPECT_LE((inTrash + ".trashinfo").size(), 255u);
        EXPECT_TRUE(inTrash.ends_with(".mov")) << inTrash;
        EXPECT_EQ(pathText::displayed(inTrash), inTrash) << "cut between characters";
        EXPECT_EQ(test::readFile(trash / "files" / inTrash), contents);
    }
    EXPECT_NE(trashedAs(items[0].first), trashedAs(items[1].first));
    ASSERT_FALSE(trashedAs(folderName).empty());
    EXPECT_EQ(test::readFile(trash / "files" / trashedAs(folderName) / "inside.mov"), "inside");
}

// GIO reports an item trashed when it could not write its record (on a full disk), and leaves the
// record empty: no file manager can restore the item. A file size limit fails GIO's write the way a
// full disk does. A record GIO leaves incomplete is written again; when that fails too, the item
// goes back where it was, with no record left for it, and the move fails.
TEST(FreedesktopTrash, ARecordGioCouldNotWriteIsWrittenAgainOrTheItemGoesBack) {
    const fs::path trash = containerPaths::homeTrash();
    test::TempDir dir;
    // GIO escapes each "(" as "%28" in the record, this code keeps it: a limit of this code's length
    // fails GIO's record only.
    const fs::path rewritten = dir.write("clip ((((((((((((((((((((.mov", "rewritten");
    const std::string thisCodesRecord =
        "[Trash Info]\nPath=" + url::percentEncodePath(rewritten.string()) + "\nDeletionDate=2024-01-01T00:00:00\n";
    {
        const test::FileSizeLimit limit(thisCodesRecord.size());
        FreedesktopTrash::moveToTrash(rewritten);
    }
    EXPECT_FALSE(fs::exists(rewritten));
    const auto byPath = trashedByPath(trash);
    const auto found = byPath.find(url::percentEncodePath(rewritten.string()));
    ASSERT_NE(found, byPath.end()) << "its record names it";
    EXPECT_EQ(test::readFile(trash / "files" / found->second), "rewritten");
    const std::string record = test::readFile(trash / "info" / (found->second + ".trashinfo"));
    EXPECT_TRUE(record.starts_with("[Trash Info]\n")) << record;
    EXPECT_NE(record.find("\nDeletionDate=20"), std::string::npos) << record;

    // Nothing can be written: the item goes back, under its own name even when it was shortened.
    for (const std::string& name : {std::string("back.mov"), std::string(246, 'b') + ".mov"}) {
        SCOPED_TRACE(name.size());
        const fs::path back = dir.write(name, "back");
        try {
            const test::FileSizeLimit limit(0);
            FreedesktopTrash::moveToTrash(back);
            ADD_FAILURE() << "trashed without a record";
        } catch (const TrashOperationError& error) {
            EXPECT_FALSE(error.isInTrash()) << error.what();
            EXPECT_FALSE(error.isDiskFull()) << "a file too large, not a full disk";
        }
        EXPECT_EQ(test::readFile(back), "back");
        EXPECT_EQ(trashedByPath(trash).size(), 1u) << "no record left for it";
        EXPECT_EQ(std::distance(fs::directory_iterator(trash / "files"), fs::directory_iterator()), 1);
        fs::remove(back);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(FreedesktopTrash, AMissingItemFailsWithoutSayingTheTrashIsUnavailable) {
    test::TempDir dir;
    for (const std::string& name : {std::string("missing.mov"), std::string(246, 'm') + ".mov"}) {
        SCOPED_TRACE(name.size());
        EXPECT_FALSE(FreedesktopTrash::canTrash(dir / name));
        try {
            FreedesktopTrash::moveToTrash(dir / name);
            FAIL() << "moved a missing file";
        } catch (const TrashOperationError& error) {
            EXPECT_FALSE(error.isUnavailable());
        }
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(FreedesktopTrash, AVolumeWithoutTrashIsReportedAsUnavailableByProbeAndMove) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::TempDir dir;
    // GIO does not trash on a tmpfs: the case of a volume without a trash.
    test::ScratchVolume volume(dir / "volume");
    for (const std::string& name : {std::string("clip.mov"), std::string(246, 'l') + ".mov"}) {
        SCOPED_TRACE(name.size());
        std::ofstream(volume.path() / name) << "x";
        EXPECT_FALSE(FreedesktopTrash::canTrash(volume.path() / name));
        try {
            FreedesktopTrash::moveToTrash(volume.path() / name);
            FAIL() << "trashed on a volume without a trash";
        } catch (const TrashOperationError& error) {
            EXPECT_TRUE(error.isUnavailable()) << error.what();
        }
        EXPECT_TRUE(fs::exists(volume.path() / name)) << "under its own name";
        fs::remove(volume.path() / name);
        EXPECT_TRUE(fs::is_empty(volume.path()));
    }
}

} // namespace
} // namespace veradon
