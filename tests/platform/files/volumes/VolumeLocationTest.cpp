/*
 * Tests how a path is assigned to a volume, first on a fixed mount table and then on the real one.
 * The table tests cover the choice of the mount, the root of the volume inside it and the name of
 * a removable volume that is no longer mounted. The last two tests ask the running system, one of
 * them with a second tmpfs mounted for the purpose.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files/handles/FileError.hpp"
#include "platform/files/volumes/MountInfo.hpp"
#include "platform/files/volumes/VolumeLocation.hpp"
#include "support/PrivateMounts.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Parsed on the first call and then shared by reference. The order of the lines matters: /mnt/nas
// appears twice, and the ext4 line must stay after the nfs4 one.
const std::vector<MountEntry>& sampleMounts() {
    static const auto mounts = MountInfo::parse(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 8:2 / /media/alice/My\\040Disk rw - exfat /dev/sdb1 rw\n"
        "3 1 0:60 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
        "4 1 0:61 / /mnt/nas rw - nfs4 server:/export rw\n"
        "5 1 8:3 / /mnt/nas rw - ext4 /dev/sdc1 rw\n"
        "6 1 0:62 / /home rw - btrfs /dev/sdd1 rw\n");
    return mounts;
}

TEST(MountInfo, FindsTheLongestMountPointPrefixAndTheVolumeRoot) {
    const auto& mounts = sampleMounts();
    struct Case {
        const char* path;
        const char* mountPoint;
        const char* volumeRoot;
    };
    // A prefix counts only when it ends at a path separator: "/homework" starts with "/home" and
    // "My Disk 2" with "My Disk", yet both belong to the root mount.
    const Case cases[] = {
        {"/", "/", "/"},
        {"/usr/bin", "/", "/"},
        {"/homework", "/", "/"},
        {"/home", "/home", "/home"},
        {"/home/alice/Movies", "/home", "/home"},
        {"/media/alice/My Disk/clip.mov", "/media/alice/My Disk", "/media/alice/My Disk"},
        {"/media/alice/My Disk 2", "/", "/"},
        // Every desktop share is a volume of its own below the one gvfs mount.
        {"/run/user/1000/gvfs/smb-share:server=nas,share=media/Clips/a.mov", "/run/user/1000/gvfs",
         "/run/user/1000/gvfs/smb-share:server=nas,share=media"},
        {"/run/user/1000/gvfs", "/run/user/1000/gvfs", "/run/user/1000/gvfs"},
    };
    for (const auto& c : cases) {
        // Dereferencing is fine here because the table mounts "/", which contains every path in
        // the cases.
        EXPECT_EQ(MountInfo::containing(mounts, c.path)->mountPoint, c.mountPoint) << c.path;
        EXPECT_EQ(*MountInfo::volumeRoot(mounts, c.path), c.volumeRoot) << c.path;
    }
    // The later of two mounts on one point is the one seen.
    EXPECT_EQ(MountInfo::containing(mounts, "/mnt/nas/x")->fsType, "ext4");
    EXPECT_TRUE(MountInfo::isMountPoint(mounts, "/media/alice/My Disk"));
    EXPECT_FALSE(MountInfo::isMountPoint(mounts, "/media/alice"));
    // Without a single mount there is nothing to contain the path, and the result is empty.
    EXPECT_FALSE(MountInfo::containing({}, "/x"));
}

TEST(VolumeLocation, NamesDisconnectedRemovableVolumes) {
    const auto& mounts = sampleMounts();
    struct Case {
        const char* path;
        std::optional<std::string> name;
    };
    // The name is the folder directly below /media/alice, /run/media/alice or /mnt. It is given
    // only when no volume is mounted there, and a path that stops at the media folder itself names
    // nothing.
    const Case cases[] = {
        {"/media/alice/Backup/Movies/a.mov", "Backup"},
        {"/media/alice/Backup", "Backup"},
        {"/run/media/alice/Travel/x", "Travel"},
        {"/mnt/usb/clips", "usb"},
        {"/media/alice/My Disk/a.mov", std::nullopt}, // mounted
        {"/mnt/nas/a.mov", std::nullopt},             // mounted
        {"/media/bob/Backup/a.mov", std::nullopt},    // another user's folder
        {"/media/alice", std::nullopt},
        {"/home/alice/Movies", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(disconnectedVolumeName(c.path, "alice", mounts), c.name) << c.path;
}

TEST(VolumeLocation, ReadsTheVolumeOfAnItem) {
    test::TempDir dir;
    const auto file = dir.write("clip.mov", "x");
    const auto location = VolumeLocation::of(file);
    const auto mounts = MountInfo::current();
    // The mount table lists resolved paths, so links in the temporary folder's path have to be
    // resolved before looking it up.
    EXPECT_EQ(location.root, *MountInfo::volumeRoot(mounts, fs::canonical(file).string()));
    EXPECT_TRUE(location.isLocal);
    EXPECT_TRUE(isOnSameVolume(file, dir.path()));
    EXPECT_THROW(VolumeLocation::of(dir / "missing"), FileError);
}

TEST(VolumeLocation, TellsASecondVolumeApart) {
    // Must come before the ScratchVolume, so that the tmpfs is mounted inside the private
    // namespace.
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::TempDir dir;
    const auto file = dir.write("clip.mov", "x");
    test::ScratchVolume volume(dir / "volume");
    fs::create_directories(volume.path() / "sub");
    // Asking about a folder inside the volume shows that the root is really searched for and not
    // just the given path handed back.
    const auto location = VolumeLocation::of(volume.path() / "sub");
    EXPECT_EQ(location.root, volume.path());
    EXPECT_EQ(location.fileSystemType, "tmpfs");
    EXPECT_TRUE(location.isLocal);
    // The volume is mounted inside the temporary folder that also holds the file, so only the
    // mount boundary tells the two apart.
    EXPECT_FALSE(isOnSameVolume(file, volume.path() / "sub"));
    EXPECT_TRUE(isOnSameVolume(volume.path(), volume.path() / "sub"));
}

} // namespace
} // namespace veradon
