/*
 * Checks how a scan archive on disk is decoded ahead of an import. The tests write an archive into
 * a temporary folder, alter or damage its text, and decode it together with an OperationProgress
 * whose unit count shows how far the decoding came. The decoded value carries the roots, the entry
 * count and the ids of the roots in use, while the entries are replayed from the file through
 * callbacks. The last test checks the arithmetic of the progress budget on its own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <istream>

#include "app/session/archive/DecodedScanArchive.hpp"
#include "app/session/scan/OperationProgress.hpp"
#include "core/archive/ScanArchiveFile.hpp"
#include "platform/files/handles/FileError.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Only an entry with a root id gets a relative path, and that is the bare file name: "/a/1.mov"
// under "A" becomes "1.mov".
ScanArchiveEntry entry(const std::string& path, std::optional<std::string> rootID) {
    ScanArchiveEntry e;
    e.originalPath = path;
    e.rootID = std::move(rootID);
    if (e.rootID) e.relativePath = fs::path(path).filename().string();
    e.asset.id = "id" + path;
    e.asset.url = FileURL(path);
    return e;
}

class DecodedScanArchiveTest : public ::testing::Test {
protected:
    fs::path write(const ScanArchive& archive, const std::string& name = "a.json") {
        const fs::path path = dir.path() / name;
        ScanArchiveFile::write(archive, path);
        return path;
    }
    test::TempDir dir;
};

TEST_F(DecodedScanArchiveTest, CollectsTheRootsOfTheEntriesAndReadsThemAgain) {
    ScanArchive archive;
    archive.roots = {{"A", "/a", "a", 1}, {"B", "/b", "b", 1}, {"C", "/c", "c", 0}};
    // No entry uses root "C" and one has no root id, so only A and B are required although three
    // roots are archived.
    archive.entries = {entry("/a/1.mov", "A"), entry("/loose.mov", std::nullopt), entry("/b/2.mov", "B"),
                       entry("/a/3.mov", "A")};
    const fs::path path = write(archive);
    // One entry that does not decode: counted, left to the import.
    std::string text;
    {
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The 12 characters replaced are the opening of the entries array, put back with a broken
    // object after it. Its trailing comma is valid because real entries follow, and the count
    // becomes 4 + 1 = 5.
    text.replace(text.find("\"entries\": ["), 12, "\"entries\": [\n    {\"broken\": true},");
    std::ofstream(path) << text;

    OperationProgress progress(1000, 10);
    const DecodedScanArchive decoded = DecodedScanArchive::decode(path, progress);
    EXPECT_EQ(decoded.entryCount, 5);
    EXPECT_EQ(decoded.requiredRootIDs, (std::set<std::string>{"A", "B"}));
    EXPECT_TRUE(decoded.archive.entries.empty());
    EXPECT_EQ(decoded.archive.roots, archive.roots);
    EXPECT_EQ(progress.completedUnits(), 350);

    // Each run of the source reads the same open file from its start, even after the path changed.
    fs::rename(path, dir.path() / "moved.json");
    for (int run = 0; run < 2; ++run) {
        std::vector<std::string> paths;
        int invalid = 0;
        // The first callback receives the decoded entries in file order, the second hears of one
        // that does not decode, so a broken entry does not end the run.
        decoded.entries()({[&](ScanArchiveEntry&& e) { paths.push_back(e.originalPath); },
                           [&](std::int64_t, const std::string&) { ++invalid; }});
        EXPECT_EQ(paths, (std::vector<std::string>{"/a/1.mov", "/loose.mov", "/b/2.mov", "/a/3.mov"}));
        EXPECT_EQ(invalid, 1);
    }
}

TEST_F(DecodedScanArchiveTest, RefusesWhatItCannotImport) {
    ScanArchive newer;
    newer.schemaVersion = 2;
    OperationProgress progress(1000, 10);
    // Caught by hand because the kind and the message are checked too, which EXPECT_THROW alone
    // would not do.
    try {
        DecodedScanArchive::decode(write(newer), progress);
        ADD_FAILURE() << "accepted";
    } catch (const ScanArchiveError& error) {
        EXPECT_EQ(error.kind(), ScanArchiveError::Kind::incompatibleArchive);
        EXPECT_STREQ(error.what(), "This scan archive was created by an incompatible version of Veradon.");
    }
    EXPECT_EQ(progress.completedUnits(), 220) << "read, not accepted";

    // Well-formed JSON of the wrong shape fails with the same error type as text cut off inside a
    // string.
    std::ofstream(dir.path() / "text.json") << "[1, 2, 3]";
    EXPECT_THROW(DecodedScanArchive::decode(dir.path() / "text.json", progress), json::JsonError);
    std::ofstream(dir.path() / "cut.json") << "{\"format\": \"com.orvanta";
    EXPECT_THROW(DecodedScanArchive::decode(dir.path() / "cut.json", progress), json::JsonError);
    EXPECT_THROW(DecodedScanArchive::decode(dir.path() / "missing.json", progress), FileError);
}

TEST(OperationProgressTest, PortionsOfTheBudget) {
    struct Case {
        std::int64_t base, span, done, total, whenEmpty, expected;
    };
    // The expected value is base + span * done / total, so 5 of 10 gives 50 + 350 = 400. A done
    // count above the total counts as the total (9 of 4 gives 10 + 200 = 210), a total of 0 gives
    // whenEmpty, and the budget caps the rest (5000 becomes 1000).
    const std::vector<Case> cases = {
        {50, 700, 0, 10, 50, 50},    {50, 700, 5, 10, 50, 400},  {50, 700, 10, 10, 50, 750},
        {50, 700, 3, 0, 50, 50},     {400, 420, 1, 3, 820, 540}, {400, 420, 0, 0, 820, 820},
        {10, 200, 9, 4, 10, 210},    {820, 150, 2, 3, 970, 920}, {0, 5000, 1, 1, 0, 1000},
    };
    for (const auto& c : cases) {
        OperationProgress progress(1000);
        progress.setPortion(c.base, c.span, c.done, c.total, c.whenEmpty);
        EXPECT_EQ(progress.completedUnits(), c.expected) << c.base << "+" << c.done << "/" << c.total;
    }
    OperationProgress progress(1000, 20);
    EXPECT_DOUBLE_EQ(progress.fraction(), 0.02);
    progress.complete();
    EXPECT_DOUBLE_EQ(progress.fraction(), 1.0);
}

} // namespace
} // namespace veradon
