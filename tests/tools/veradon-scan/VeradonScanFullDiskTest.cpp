// veradon-scan with its container on a small file system that is full: the attack of a full disk
// against the real program, store and media back end.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ChildProcess.hpp"
#include "support/FfmpegClips.hpp"
#include "support/PrivateMounts.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Writes zeros to `file` until the file system refuses more, then gives `room` bytes back.
void fillLeaving(const fs::path& file, std::uintmax_t room) {
    {
        std::ofstream out(file, std::ios::binary);
        const std::string chunk(64 * 1024, '\0');
        while (out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
        }
    }
    const std::uintmax_t size = fs::file_size(file);
    fs::resize_file(file, size > room ? size - room : 0);
}

// Today's failure: with the disk full while the scan stores what it learns, the program printed no
// group and ended with status 0. It must end with the disk's error on standard error, a status that
// is not 0 and no result at all; with room again the same scan finds the copies.
TEST(VeradonScanProgram, AFullContainerDiskEndsTheScanWithItsErrorAndNoResult) {
    VERADON_REQUIRE_FFMPEG();
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::TempDir dir;
    const fs::path library = dir / "library";
    fs::create_directories(library);
    ASSERT_TRUE(test::makeClip(library / "a.mp4", "testsrc=size=160x120:rate=10:duration=3",
                               {"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    fs::copy_file(library / "a.mp4", library / "b.mp4");
    fs::create_directories(dir / "empty");

    test::ScratchVolume volume(dir / "volume", "size=4m");
    const std::string container = (volume.path() / "container").string();
    // The store is made while there is room.
    const auto first = test::runProgram(VERADON_SCAN_PROGRAM, {"--container", container, (dir / "empty").string()});
    ASSERT_EQ(test::exitStatus(first.termination), 0) << first.standardError;

    // Room for opening the store, not for what the scan learns. Without any room the store cannot
    // even be opened: the same error.
    for (const std::uintmax_t room : {std::uintmax_t{64 * 1024}, std::uintmax_t{0}}) {
        SCOPED_TRACE(room);
        fillLeaving(volume.path() / "filler", room);
        const auto scan = test::runProgram(VERADON_SCAN_PROGRAM, {"--container", container, library.string()});
        EXPECT_NE(test::exitStatus(scan.termination), 0);
        EXPECT_NE(scan.standardError.find("The disk holding Veradon's data is full. Free some space and scan again.\n"),
                  std::string::npos)
            << scan.standardError;
        EXPECT_EQ(scan.standardOutput, "");
        fs::remove(volume.path() / "filler");
    }

    const auto again = test::runProgram(VERADON_SCAN_PROGRAM, {"--container", container, library.string()});
    ASSERT_EQ(test::exitStatus(again.termination), 0) << again.standardError;
    EXPECT_NE(again.standardOutput.find("\"kind\": \"exact\""), std::string::npos) << again.standardOutput;
}

} // namespace
} // namespace veradon
