#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "core/archive/ScanArchiveFile.hpp"
#include "platform/files/FileError.hpp"
#include "support/CraftedArchive.hpp"
#include "support/SpecialFiles.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

namespace {

ScanArchive smallArchive() {
    ScanArchive archive;
    archive.exportedAt = Date::fromSecondsSince1970(1733011200);
    archive.appVersion = "1.0";
    archive.fingerprintAlgorithmVersion = 6;
    archive.roots = {{"root-1", "/media", "media", 1}};
    ScanArchiveEntry entry;
    entry.originalPath = "/media/a.mov";
    entry.rootID = "root-1";
    entry.relativePath = "a.mov";
    entry.asset.id = "a";
    entry.asset.url = FileURL("/media/a.mov");
    entry.asset.metadata.duration = 3;
    entry.asset.fastFingerprint = VisualFingerprint::empty(3);
    entry.fileSize = 10;
    entry.modifiedAt = 1700000000.5;
    archive.entries = {entry};
    return archive;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ScanArchiveFile, WritesThePrettyDocumentAndReadsItBack) {
    test::TempDir dir;
    const auto path = dir / ("archive" + std::string(ScanArchiveFile::kFileSuffix));
    const ScanArchive archive = smallArchive();
    const mode_t previous = ::umask(022);
    ScanArchiveFile::write(archive, path);
    ::umask(previous);

    EXPECT_EQ(contentsOf(path), json::dump(toJson(archive), 2));
    EXPECT_EQ(ScanArchiveFile::read(path), archive);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"archive.veradon-scan.json"}); // no temporary left
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(ScanArchiveFile, AFailedWriteLeavesTheOldFile) {
    test::TempDir dir;
    const auto path = dir.write("old.veradon-scan.json", "previous export");
    ScanArchive archive = smallArchive();
    archive.entries[0].modifiedAt = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(ScanArchiveFile::write(archive, path), json::JsonError);
    EXPECT_EQ(contentsOf(path), "previous export");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"old.veradon-scan.json"});

    EXPECT_THROW(ScanArchiveFile::write(smallArchive(), dir / "missing-folder" / "a.json"), std::system_error);
}

TEST(ScanArchiveFile, ReadingRefusesWhatIsNoArchive) {
    test::TempDir dir;
    EXPECT_THROW(ScanArchiveFile::read(dir / "absent.json"), FileError);
    EXPECT_THROW(ScanArchiveFile::read(dir.write("text.json", "not json")), json::JsonError);
    EXPECT_THROW(ScanArchiveFile::read(dir.write("object.json", R"({"format":"x"})")), json::JsonError);
    // An archive of another version still reads; compatibility is the caller's test.
    ScanArchive future = smallArchive();
    future.schemaVersion = 2;
    const auto path = dir / "future.json";
    ScanArchiveFile::write(future, path);
    EXPECT_FALSE(ScanArchiveFile::read(path).isCompatible());
}

TEST(ScanArchiveFile, AFifoOrADeviceIsRefusedUnread) {
    test::TempDir dir;
    const auto fifo = dir / "fifo.veradon-scan.json";
    test::makeFifo(fifo);
    EXPECT_TRUE(test::endsWithoutAWriter(fifo, [&] { EXPECT_THROW(ScanArchiveFile::readHead(fifo), FileError); }));
    EXPECT_THROW(ScanArchiveFile::read("/dev/zero"), FileError);
}

// A result's decisions are between files of that result; an archive whose decisions name others
// was made by hand, and is refused.
TEST(ScanArchiveFile, RefusesDecisionsBetweenFilesTheResultDoesNotHold) {
    test::TempDir dir;
    ScanArchive archive = smallArchive();
    archive.entries.push_back(archive.entries[0]);
    archive.entries[1].asset.id = "b";
    archive.currentResult = ScanArchiveResult{{archive.entries[0].asset, archive.entries[1].asset}, {}, std::nullopt};
    MatchDecision decision;
    decision.id = "a::b";
    decision.leftAssetID = "a";
    decision.rightAssetID = "b";
    decision.kind = MatchKind::exact;
    archive.currentResult->decisions = {decision};
    const auto path = dir / "archive.json";
    ScanArchiveFile::write(archive, path);
    EXPECT_EQ(ScanArchiveFile::read(path), archive);

    for (const auto& [left, right] : {std::pair{"a", "c"}, std::pair{"c", "b"}}) {
        archive.currentResult->decisions[0].leftAssetID = left;
        archive.currentResult->decisions[0].rightAssetID = right;
        ScanArchiveFile::write(archive, path);
        EXPECT_THROW(ScanArchiveFile::readHead(path), json::JsonError) << left << " " << right;
    }
}

// The lists an archive keeps in memory (its result's files and decisions, its roots) may take no
// more memory than the file has bytes: one made by hand of nothing but small elements is refused.
TEST(ScanArchiveFile, ListsTakeNoMoreMemoryThanTheFileHasBytes) {
    test::TempDir dir;
    for (const auto list : {test::CraftedList::decisions, test::CraftedList::assets, test::CraftedList::roots}) {
        const auto path = dir / (std::string(test::craftedListName(list)) + ".json");
        test::writeCraftedArchive(path, list, 4'000'000);
        try {
            ScanArchiveFile::readHead(path);
            ADD_FAILURE() << test::craftedListName(list) << ": accepted";
        } catch (const json::JsonError& error) {
            EXPECT_NE(std::string(error.what()).find("more memory"), std::string::npos) << error.what();
        }
    }
}
