// veradon-scan --import-archive with --relink: the real program, store and media back end over a
// generated clip, with an archive made by the program and then edited the way a crafted one would be.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/archive/ScanArchiveFile.hpp"
#include "platform/base/Json.hpp"
#include "platform/crypto/Sha256.hpp"
#include "support/ChildProcess.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A copy of `from` at `to` with one byte changed: the same size, and `from`'s modification time.
void copyWithOneByteChanged(const fs::path& from, const fs::path& to) {
    std::string bytes = contents(from);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
    fs::create_directories(to.parent_path());
    std::ofstream(to, std::ios::binary) << bytes;
    fs::last_write_time(to, fs::last_write_time(from));
}

struct ScanRun {
    int status = -1;
    std::string standardError;
    std::size_t groups = 0;
    std::set<std::set<std::string>> members; // each group's files by name
};

ScanRun scan(const std::vector<std::string>& arguments) {
    const auto run = test::runProgram(VERADON_SCAN_PROGRAM, arguments);
    ScanRun result{test::exitStatus(run.termination), run.standardError, 0, {}};
    if (result.status != 0) return result;
    const Json groups = json::parse(run.standardOutput).at("groups");
    result.groups = groups.size();
    for (const auto& group : groups) {
        std::set<std::string> names;
        for (const auto& member : group.at("members")) names.insert(fs::path(member.get<std::string>()).filename());
        result.members.insert(names);
    }
    return result;
}

// An archive that gives a different file of the same size and time the hash of a.mp4, and names a
// file outside the scanned folder by its absolute path: the import caches a.mp4 alone, so neither
// the scan that follows nor any later one calls the two files copies.
TEST(VeradonScanArchiveImport, CachesOnlyEntriesWhoseFilesHashToTheirHashBelowTheScannedFolders) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    const fs::path old = fs::canonical(dir.path()) / "old";
    const fs::path moved = fs::canonical(dir.path()) / "moved";
    const fs::path outside = fs::canonical(dir.path()) / "outside" / "c.mp4";
    fs::create_directories(old);
    ASSERT_TRUE(test::makeClip(old / "a.mp4", "testsrc=size=160x120:rate=10:duration=2",
                               {"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    const fs::path archivePath = dir.path() / ("old" + std::string(ScanArchiveFile::kFileSuffix));
    const ScanRun exported = scan({"--container", (dir.path() / "source").string(), "--archive", archivePath.string(),
                               old.string()});
    ASSERT_EQ(exported.status, 0) << exported.standardError;

    ScanArchive archive = ScanArchiveFile::read(archivePath);
    ASSERT_EQ(archive.entries.size(), 1U);
    ScanArchiveEntry a = archive.entries.front();
    ASSERT_TRUE(a.rootID.has_value());
    a.asset.exactHash = Sha256::hexDigest(contents(old / "a.mp4")); // the truth about a.mp4
    ScanArchiveEntry b = a;
    b.originalPath = (old / "b.mp4").string();
    b.relativePath = "b.mp4";
    ScanArchiveEntry c = a;
    c.originalPath = outside.string();
    c.rootID.reset();
    c.relativePath.reset();
    archive.entries = {a, b, c};
    archive.currentResult.reset();
    ScanArchiveFile::write(archive, archivePath);

    copyWithOneByteChanged(old / "a.mp4", old / "b.mp4");
    fs::create_directories(outside.parent_path());
    fs::copy_file(old / "a.mp4", outside);
    fs::last_write_time(outside, fs::last_write_time(old / "a.mp4"));
    fs::rename(old, moved);

    const std::string container = (dir.path() / "target").string();
    const ScanRun imported = scan({"--container", container, "--precision", "exactOnly", "--import-archive",
                               archivePath.string(), "--relink", old.string() + "=" + moved.string(), moved.string()});
    ASSERT_EQ(imported.status, 0) << imported.standardError;
    EXPECT_NE(imported.standardError.find("import: 1 cached video imported."), std::string::npos) << imported.standardError;
    EXPECT_NE(imported.standardError.find("1 entry skipped because the file's content does not match the archive."),
              std::string::npos)
        << imported.standardError;
    EXPECT_NE(imported.standardError.find("1 entry skipped because its file lies outside the chosen folders."),
              std::string::npos)
        << imported.standardError;
    EXPECT_EQ(imported.groups, 0U) << imported.standardError;

    const ScanRun later = scan({"--container", container, "--precision", "exactOnly", moved.string()});
    ASSERT_EQ(later.status, 0) << later.standardError;
    EXPECT_EQ(later.groups, 0U) << later.standardError;
}

// An archive that gives d.mp4 and its byte copy the fingerprints of a.mp4, their size, time and
// hash true: the scan after the import, and every later one, grouped a, its re-encode, d and d's
// copy as one video. The cache takes the hashes alone, so the scans find what a scan here finds.
TEST(VeradonScanArchiveImport, ImportedFingerprintsGroupNoTwoVideos) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    const fs::path videos = fs::canonical(dir.path()) / "Videos";
    fs::create_directories(videos);
    const std::vector<std::string> h264 = {"-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p"};
    ASSERT_TRUE(test::makeClip(videos / "a.mp4", "testsrc2=size=320x240:rate=25", h264));
    ASSERT_TRUE(test::makeClip(videos / "d.mp4", "mandelbrot=size=640x480:rate=25", h264));
    for (const char* name : {"a", "d"}) {
        ASSERT_TRUE(test::runFfmpeg({"-i", (videos / (std::string(name) + ".mp4")).string(), "-vf", "scale=160:120",
                                     "-c:v", "libx264", "-crf", "35", (videos / (std::string(name) + "_small.mp4")).string()}));
    }
    fs::copy_file(videos / "d.mp4", videos / "d copy.mp4");
    const fs::path archivePath = dir.path() / ("videos" + std::string(ScanArchiveFile::kFileSuffix));
    const ScanRun here = scan({"--container", (dir.path() / "source").string(), "--archive", archivePath.string(),
                               videos.string()});
    ASSERT_EQ(here.status, 0) << here.standardError;
    ASSERT_EQ(here.members, (std::set<std::set<std::string>>{{"a.mp4", "a_small.mp4"},
                                                             {"d.mp4", "d copy.mp4", "d_small.mp4"}}));

    ScanArchive archive = ScanArchiveFile::read(archivePath);
    const auto named = [&](const std::string& name) -> ScanArchiveEntry& {
        for (auto& entry : archive.entries) {
            if (fs::path(entry.originalPath).filename() == name) return entry;
        }
        throw std::runtime_error("no entry for " + name);
    };
    const ScanArchiveEntry a = named("a.mp4");
    ASSERT_TRUE(a.asset.verificationFingerprint.has_value());
    for (const char* name : {"d.mp4", "d copy.mp4"}) {
        named(name).asset.fastFingerprint = a.asset.fastFingerprint;
        named(name).asset.verificationFingerprint = a.asset.verificationFingerprint;
    }
    ScanArchiveFile::write(archive, archivePath);

    const std::string container = (dir.path() / "target").string();
    const ScanRun imported = scan({"--container", container, "--import-archive", archivePath.string(), "--relink",
                                   videos.string() + "=" + videos.string(), videos.string()});
    ASSERT_EQ(imported.status, 0) << imported.standardError;
    // The scan hashed only the files of a shared size: the byte copies.
    EXPECT_NE(imported.standardError.find("import: 2 cached videos imported."), std::string::npos) << imported.standardError;
    EXPECT_EQ(imported.members, here.members) << imported.standardError;
    const ScanRun later = scan({"--container", container, videos.string()});
    ASSERT_EQ(later.status, 0) << later.standardError;
    EXPECT_EQ(later.members, here.members) << later.standardError;
}

} // namespace
} // namespace veradon
