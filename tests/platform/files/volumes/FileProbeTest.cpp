/*
 * Tests the low-level questions asked about files: their status, reading their bytes, the mount
 * they lie on and the identifier of their volume. Status and reading run against real files in a
 * temporary folder, while mount parsing and the choice of an identifier mostly use fixed text and
 * facts, so their results do not depend on the machine. The device number read by the status is
 * what the identifier lookup takes as its second argument.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/files/handles/FileError.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/files/io/FileReading.hpp"
#include "platform/files/volumes/MountInfo.hpp"
#include "platform/files/volumes/VolumeIdentifier.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

using namespace veradon;

TEST(FileStatus, ReadsWithoutFollowingTheFinalLink) {
    test::TempDir dir;
    const auto file = dir.write("a.bin", "12345");
    // UTIME_OMIT leaves the access time alone. The 250'000'000 nanoseconds are a quarter of a
    // second, which a double holds exactly next to 1'700'000'000, so the time can be compared with
    // plain equality below.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 250'000'000}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    std::filesystem::create_symlink(file, dir / "link");

    const auto status = FileStatus::read(file);
    EXPECT_TRUE(status.isRegularFile);
    EXPECT_EQ(status.size, 5);
    EXPECT_EQ(status.modifiedAt, 1'700'000'000.25);
    EXPECT_EQ(status.modificationDate(), Date::fromSecondsSince1970(1'700'000'000.25));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(status.inode, st.st_ino);
    EXPECT_EQ(status.device, st.st_dev);
    EXPECT_EQ(status.fileIdentifier(), "number:" + std::to_string(st.st_ino));

    const auto link = FileStatus::read(dir / "link");
    EXPECT_FALSE(link.isRegularFile);
    // The link has an inode of its own; an equal number would mean that the read had gone through
    // to the target.
    EXPECT_NE(link.inode, status.inode);
    EXPECT_TRUE(FileStatus::read(dir.path()).isDirectory);
    EXPECT_THROW(FileStatus::read(dir / "missing"), FileError);
}

TEST(ReadableFile, ContinuesShortReadsUntilTheCountOrTheEnd) {
    test::TempDir dir;
    const auto fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A pipe hands out whatever has been written so far: each chunk is written only once the reader
    // has taken the one before, so every read() returns a short count.
    std::thread writer([&] {
        // Opening a pipe for writing waits until it is also open for reading, so the writer needs
        // a thread of its own.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        // Counts the bytes still waiting in the pipe. A failed ioctl gives -1, which can't be
        // mistaken for an emptied pipe.
        const auto unread = [fd] {
            int bytes = 0;
            return ::ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
        };
        for (const char* chunk : {"abc", "defg", "hij"}) {
            ASSERT_EQ(::write(fd, chunk, std::strlen(chunk)), static_cast<ssize_t>(std::strlen(chunk)));
            EXPECT_TRUE(test::pollUntil([&] { return unread() == 0; }));
        }
        ::close(fd);
    });
    ReadableFile file(fifo);
    std::vector<std::uint8_t> buffer(8);
    // The first two chunks fill only 7 of the 8 bytes, so this call has to go on to the third
    // chunk, take its 'h' and leave "ij" for the next call.
    EXPECT_EQ(file.read(buffer), 8u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "abcdefgh");
    // Only the writer's close ends the data: with the pipe still open for writing, a read after
    // "ij" would wait instead of returning the short count.
    EXPECT_EQ(file.read(buffer), 2u); // the end of the data
    EXPECT_EQ(buffer[0], 'i');
    writer.join();

    const auto regular = dir.write("r.bin", "0123456789");
    ReadableFile r(regular);
    // Offset 7 of 10 bytes leaves 3 to read. An offset beyond the end is no error and gives 0.
    EXPECT_EQ(r.readAt(7, buffer), 3u);
    EXPECT_EQ(r.readAt(20, buffer), 0u);
    try {
        ReadableFile missing(dir / "missing");
        // Reached only when opening the missing file did not throw.
        ADD_FAILURE();
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), FileError::Code::fileReadNoSuchFile);
        EXPECT_EQ(e.errorNumber(), ENOENT);
        EXPECT_EQ(e.fileName(), "missing");
        EXPECT_STREQ(e.what(), "The file \u201Cmissing\u201D couldn\u2019t be opened because there is no such file.");
        EXPECT_EQ(e.messageFormat(), "The file \u201C%@\u201D couldn\u2019t be opened because there is no such file.");
    }
}

TEST(MountInfo, ParsesFieldsAndEscapes) {
    const char* text =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "36 28 8:1 / /media/My\\040Disk rw,relatime shared:1 master:2 - ext4 /dev/sda1 rw\n"
        "40 28 0:50 / /mnt/nas rw - nfs4 server:/export rw,vers=4.2\n"
        "41 28 0:51 /sub /home rw - btrfs /dev/sdb2 rw,subvol=/sub\n"
        "garbage line\n"
        "42 28 0:52 / /mnt/share rw - cifs //host/share rw\n"
        "43 28 0:50 / /mnt/nas2 rw - nfs4 server:/other rw\n";
    // Seven lines give six entries: the garbage line is dropped without ending the parse, so the
    // cifs line after it is entry 4.
    const auto mounts = MountInfo::parse(text);
    ASSERT_EQ(mounts.size(), 6u);
    // The octal escape \040 becomes a space. This line also carries two optional fields before the
    // lone hyphen where others carry none, so type and source must be located from the hyphen and
    // not by a fixed column.
    EXPECT_EQ(mounts[1], (MountEntry{makedev(8, 1), "/", "/media/My Disk", "ext4", "/dev/sda1"}));
    EXPECT_EQ(mounts[3].root, "/sub");
    EXPECT_FALSE(mounts[1].isNetwork());
    EXPECT_TRUE(mounts[2].isNetwork());
    EXPECT_TRUE(mounts[4].isNetwork());
    // A later mount of the same device hides the earlier one.
    EXPECT_EQ(MountInfo::forDevice(mounts, makedev(0, 50))->mountPoint, "/mnt/nas2");
    // A device without a mount gives an empty optional, so callers must check before
    // dereferencing.
    EXPECT_FALSE(MountInfo::forDevice(mounts, makedev(9, 9)));
    EXPECT_FALSE(MountInfo::current().empty());
}

TEST(VolumeIdentifier, TextForms) {
    // Letters of a full UUID are turned into capitals, so two spellings of one UUID give the same
    // identifier. Text of another shape is kept under the string prefix.
    EXPECT_EQ(VolumeIdentifier::fromFileSystemUuid("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"),
              "uuid:E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(VolumeIdentifier::fromFileSystemUuid("ABCD-1234"), "string:ABCD-1234");

    test::TempDir dir;
    const auto file = dir.write("a", "x");
    const auto status = FileStatus::read(file);
    const auto first = VolumeIdentifier::forFile(file, status.device);
    // A file and the folder holding it share a device and must therefore get the same identifier.
    EXPECT_EQ(VolumeIdentifier::forFile(dir.path(), status.device), first);
    // Which form comes out depends on the file system under the temporary folder, so only the
    // prefix can be checked.
    EXPECT_TRUE(first.starts_with("uuid:") || first.starts_with("string:") || first.starts_with("number:")) << first;
}

TEST(VolumeIdentifier, ChoiceOrder) {
    const MountEntry nfs{makedev(0, 50), "/", "/mnt/nas", "nfs4", "server:/export"};
    const MountEntry local{makedev(8, 1), "/", "/", "ext4", "/dev/sda1"};
    struct Case {
        VolumeIdentifier::Facts facts;
        const char* identifier;
    };
    // The cases go from the strongest fact to the weakest. A UUID wins even with a mount present,
    // a file system number comes before the device number, and a network mount is named by its
    // type and source. A local mount adds nothing, so the device number remains: makedev(8, 1) is
    // 8 · 256 + 1 = 2049.
    const Case cases[] = {
        {{makedev(8, 1), "0a1b2c3d-0000-4000-8000-00000000abcd", std::nullopt, local},
         "uuid:0A1B2C3D-0000-4000-8000-00000000ABCD"},
        {{makedev(8, 2), "1234-ABCD", std::nullopt, std::nullopt}, "string:1234-ABCD"},
        {{makedev(0, 40), std::nullopt, 0x1122334455667788ULL, std::nullopt}, "number:1234605616436508552"},
        {{makedev(0, 50), std::nullopt, std::nullopt, nfs}, "string:nfs4:server:/export"},
        {{makedev(8, 1), std::nullopt, std::nullopt, local}, "number:2049"},
        {{makedev(0, 60), std::nullopt, std::nullopt, std::nullopt}, "number:60"},
    };
    for (const auto& c : cases) EXPECT_EQ(VolumeIdentifier::fromFacts(c.facts), c.identifier);
}
