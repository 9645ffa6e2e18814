// A library scanned, exported, copied elsewhere and imported with its root relinked to the copy:
// scanning both folders then finds every file, and every copy grouped with its original.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "core/archive/ScanArchiveFile.hpp"
#include "core/pipeline/ScanPipeline.hpp"
#include "core/media/VideoContentExtractorFactory.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/MainExecutor.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// `cp -a` for a folder of plain files: the copies keep the modification times, to the nanosecond.
void copyKeepingTimes(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& item : fs::directory_iterator(from)) {
        const fs::path target = to / item.path().filename();
        fs::copy_file(item.path(), target);
        struct stat status {};
        ASSERT_EQ(::stat(item.path().c_str(), &status), 0);
        const timespec times[2] = {status.st_atim, status.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
    }
}

ScanResult scan(const std::shared_ptr<FingerprintStore>& store, const std::vector<fs::path>& roots) {
    const VideoScanner scanner(store, VideoContentExtractorFactory::makeDefault());
    ThreadExecutor mainExecutor;
    ScanPipeline pipeline(scanner, MatchEngine{}, mainExecutor);
    ScanSession session;
    for (const auto& root : roots) session.roots.push_back(FileURL::fromPath(root, true));
    session.resultPrecision = ResultPrecision::confident;
    return pipeline.run(session, [](const ScanEvent&) {}, [] {});
}

std::set<std::set<std::string>> groupMembers(const ScanResult& result) {
    std::set<std::set<std::string>> groups;
    for (const auto& group : result.groups) {
        std::set<std::string> members;
        for (const auto& asset : group.assets) members.insert(asset.url.path());
        groups.insert(members);
    }
    return groups;
}

} // namespace

TEST(ScanArchiveRelink, CopiesImportedUnderARelinkedRootAreGroupedWithTheirOriginals) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    const fs::path old = dir.path() / "old";
    const fs::path moved = dir.path() / "new";
    fs::create_directories(old);
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    ASSERT_TRUE(test::makeClip(old / "bars.mp4", "testsrc2=size=160x120:rate=25:duration=3", h264));
    ASSERT_TRUE(test::makeClip(old / "fractal.mp4", "mandelbrot=size=160x120:rate=25", {"-t", "3", "-c:v", "libx264",
                                                                                         "-pix_fmt", "yuv420p"}));

    auto store = std::make_shared<FingerprintStore>(FingerprintStore::databasePath(dir.path() / "store"));
    const ScanResult first = scan(store, {old});
    ASSERT_EQ(first.assets.size(), 2u);
    EXPECT_TRUE(first.groups.empty());

    const fs::path archivePath = dir.path() / ("library" + std::string(ScanArchiveFile::kFileSuffix));
    store->exportScanArchive(first.assets, first.decisions, {old.string()}, "test",
                             [&](const ScanArchive& archive, const ScanArchiveEntrySource& entries) {
                                 ScanArchiveFile::write(archive, entries, archivePath);
                             });
    copyKeepingTimes(old, moved);

    const ScanArchiveFile::Head head = ScanArchiveFile::readHead(archivePath);
    const auto root = std::find_if(head.archive.roots.begin(), head.archive.roots.end(),
                                   [&](const ScanArchiveRoot& r) { return r.originalPath == old.string(); });
    ASSERT_NE(root, head.archive.roots.end());
    const auto summary = store->importScanArchive(head.archive, head.entryCount, ScanArchiveFile::entries(archivePath),
                                                  {{root->id, FileURL::fromPath(moved, true)}});
    // Files of different sizes are never hashed by a scan: their entries carry no hash the copies'
    // content could be checked against, so the copies are left to the next scan.
    EXPECT_EQ(summary.importedEntries, 0);
    EXPECT_EQ(summary.skippedUnconfirmedEntries, 2);

    const ScanResult both = scan(store, {old, moved});
    // Four files, four identifiers: no imported row took the identifier of its original.
    ASSERT_EQ(both.assets.size(), 4u);
    std::set<std::string> ids;
    for (const auto& asset : both.assets) ids.insert(asset.id);
    EXPECT_EQ(ids.size(), 4u);
    const auto path = [](const fs::path& folder, const char* name) { return (folder / name).string(); };
    EXPECT_EQ(groupMembers(both), (std::set<std::set<std::string>>{{path(old, "bars.mp4"), path(moved, "bars.mp4")},
                                                                   {path(old, "fractal.mp4"), path(moved, "fractal.mp4")}}));
    for (const auto& decision : both.decisions) EXPECT_EQ(decision.kind, MatchKind::exact) << decision.id;
}

} // namespace veradon
