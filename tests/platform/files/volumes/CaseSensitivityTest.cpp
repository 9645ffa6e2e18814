/*
 * Checks case handling at two levels: the verdict drawn from a file system's type name, and the
 * answer for a real folder, both an ordinary one and one on a tmpfs mounted with casefold.
 */
#include <gtest/gtest.h>

#include <system_error>

#include "platform/files/handles/FileError.hpp"
#include "platform/files/volumes/CaseSensitivity.hpp"
#include "support/PrivateMounts.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

TEST(CaseSensitivity, FoldingFileSystemTypes) {
    for (const char* folding : {"vfat", "msdos", "exfat", "cifs", "smb3"})
        EXPECT_TRUE(isCaseFoldingFileSystemType(folding)) << folding;
    // ext4, f2fs and tmpfs can fold case only in folders marked for it, so the type name alone
    // must not count as folding.
    for (const char* sensitive : {"ext4", "btrfs", "xfs", "tmpfs", "nfs4", "f2fs", "ntfs3", ""}) {
        EXPECT_FALSE(isCaseFoldingFileSystemType(sensitive)) << sensitive;
    }
}

TEST(CaseSensitivity, OrdinaryFoldersTellCaseApartAndMissingOnesFail) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    EXPECT_TRUE(isCaseSensitiveFolder(dir / "folder"));
    EXPECT_THROW(isCaseSensitiveFolder(dir / "missing"), FileError);
}

TEST(CaseSensitivity, CasefoldedVolumeFoldsCase) {
    test::TempDir dir;
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    std::optional<test::ScratchVolume> volume;
    // The optional lets the mount be tried inside the block and still exist when the folder is
    // examined after it.
    try {
        volume.emplace(dir / "folded", "casefold,size=16m");
    } catch (const std::system_error& error) {
        GTEST_SKIP() << "this kernel mounts no case-folding tmpfs: " << error.what();
    }
    EXPECT_FALSE(isCaseSensitiveFolder(volume->path()));
}

} // namespace
} // namespace veradon
