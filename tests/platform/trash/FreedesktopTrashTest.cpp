#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/ContainerPaths.hpp"
#include "platform/trash/FreedesktopTrash.hpp"
#include "platform/trash/TrashOperationError.hpp"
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

TEST(FreedesktopTrash, AMissingItemFailsWithoutSayingTheTrashIsUnavailable) {
    test::TempDir dir;
    EXPECT_FALSE(FreedesktopTrash::canTrash(dir / "missing.mov"));
    try {
        FreedesktopTrash::moveToTrash(dir / "missing.mov");
        FAIL() << "moved a missing file";
    } catch (const TrashOperationError& error) {
        EXPECT_FALSE(error.isUnavailable());
    }
}

TEST(FreedesktopTrash, AVolumeWithoutTrashIsReportedAsUnavailableByProbeAndMove) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::TempDir dir;
    // GIO does not trash on a tmpfs: the case of a volume without a trash.
    test::ScratchVolume volume(dir / "volume");
    std::ofstream(volume.path() / "clip.mov") << "x";
    EXPECT_FALSE(FreedesktopTrash::canTrash(volume.path() / "clip.mov"));
    try {
        FreedesktopTrash::moveToTrash(volume.path() / "clip.mov");
        FAIL() << "trashed on a volume without a trash";
    } catch (const TrashOperationError& error) {
        EXPECT_TRUE(error.isUnavailable()) << error.what();
    }
    EXPECT_TRUE(fs::exists(volume.path() / "clip.mov"));
}

} // namespace
} // namespace veradon
