/*
 * Checks how scan archives are written to and read from disk: what ends up in the file, who may
 * read it, what a failed write leaves behind, which inputs are refused and how much memory a
 * reading takes. Each test works in its own temporary folder, and most start from one small
 * archive that is written, read back and compared as a whole. The memory test runs its reading in
 * a forked child, which sends its growth and error text back through a pipe. File permissions are
 * tested under a changed umask, which belongs to the whole process and is therefore put back after
 * the write.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

#include "core/archive/ScanArchiveFile.hpp"
#include "platform/files/handles/FileError.hpp"
#include "support/CraftedArchive.hpp"
#include "support/SpecialFiles.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

namespace {

// Holds one root and one entry and no result. The export date is a whole second and the entry's
// modification time ends in .5, which a double holds exactly, so the archive compares equal after
// a trip through the file.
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

// Sorted because a directory iterator gives its items in no fixed order. Comparing the full list
// of names is what shows a leftover temporary file.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `warmUp`, then `read`, in a child process and answers how far `read` raised the child's peak
// resident size, in KiB, and the message of what it threw. The warm-up brings in the code and the
// buffers any reading needs, so that what remains is what `read` holds of its file.
struct ChildReading {
    // Stays -1 when no pipe could be made or the child sent no report, so a test that expects at
    // least 0 also notices a child that died.
    long growthKiB = -1;
    std::string error;
};
// The peak resident size is a high-water mark that does not fall again, so a reading measured in
// the test process could hide below the peak of earlier tests. A child also keeps one case's peak
// out of the next.
ChildReading readInChild(const std::function<void()>& warmUp, const std::function<void()>& read) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // A warm-up file may be refused just as the measured one is. The exception is dropped,
        // since the code has been brought in by then and nothing may unwind out of the child into
        // the test runner's stack.
        try {
            warmUp();
        } catch (const std::exception&) {
        }
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        std::string error;
        try {
            read();
        } catch (const std::exception& thrown) {
            error = thrown.what();
        }
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        // The first line is the growth and everything after it is the message, which may hold
        // newlines of its own. Cutting the message at 4096 bytes keeps the report small, yet
        // leaves an overlong one well above the 1024 bytes the test allows.
        const std::string report = std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + error.substr(0, 4096);
        // The child then leaves through _exit, which runs no exit handlers and flushes none of the
        // output buffers it inherited, so the test output is not printed twice.
        [[maybe_unused]] const auto written = ::write(pipe[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string report;
    char buffer[4096];
    // Reading ends once no write end is open: the parent has closed its own copy above and the
    // child's goes when it exits. Draining the pipe before waiting also means the child cannot
    // hang on a full one.
    for (ssize_t count; (count = ::read(pipe[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(count));
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    ChildReading reading;
    const auto newline = report.find('\n');
    // No newline means that no complete report came; the growth of -1 tells the caller.
    if (newline == std::string::npos) return reading;
    reading.growthKiB = std::stol(report.substr(0, newline));
    reading.error = report.substr(newline + 1);
    return reading;
}

// A file that cannot be opened gives an empty text, so a comparison with expected contents fails
// instead of throwing.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ScanArchiveFile, WritesThePrettyDocumentAndReadsItBack) {
    test::TempDir dir;
    const auto path = dir / ("archive" + std::string(ScanArchiveFile::kFileSuffix));
    const ScanArchive archive = smallArchive();
    // A mask of 022 would leave an ordinary new file at 0644. The 0600 expected below can then
    // come only from the writer, not from the environment the tests run in.
    const mode_t previous = ::umask(022);
    ScanArchiveFile::write(archive, path);
    ::umask(previous);

    // The file must match the two-space dump byte for byte, not merely decode to the same archive.
    EXPECT_EQ(contentsOf(path), json::dump(toJson(archive), 2));
    EXPECT_EQ(ScanArchiveFile::read(path), archive);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"archive.veradon-scan.json"}); // no temporary left
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the list of every scanned path is the owner's alone";
}

TEST(ScanArchiveFile, ReplacingAFileOthersCouldReadLeavesOneOnlyItsOwnerReads) {
    test::TempDir dir;
    const auto path = dir.write("shared.veradon-scan.json", "an older export");
    // The old file is readable by everyone and a mask of 0 takes no bits away, so neither the
    // replaced file's mode nor the umask can account for the 0600 that is expected.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const mode_t previous = ::umask(0);
    ScanArchiveFile::write(smallArchive(), path);
    ::umask(previous);

    EXPECT_EQ(ScanArchiveFile::read(path), smallArchive());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"shared.veradon-scan.json"});
}

TEST(ScanArchiveFile, AFailedWriteLeavesTheOldFile) {
    test::TempDir dir;
    const auto path = dir.write("old.veradon-scan.json", "previous export");
    ScanArchive archive = smallArchive();
    // JSON has no way to write NaN, so the encoding fails after the write has been asked for. The
    // old contents must survive and the folder must hold no second file.
    archive.entries[0].modifiedAt = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(ScanArchiveFile::write(archive, path), json::JsonError);
    EXPECT_EQ(contentsOf(path), "previous export");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"old.veradon-scan.json"});

    // The writer does not create missing parent folders; that failure comes as a system error and
    // not as a JSON one.
    EXPECT_THROW(ScanArchiveFile::write(smallArchive(), dir / "missing-folder" / "a.json"), std::system_error);
}

TEST(ScanArchiveFile, ReadingRefusesWhatIsNoArchive) {
    test::TempDir dir;
    // Three stages fail in turn: opening the file, parsing its text, and decoding a valid object
    // that lacks required keys. The first gives a FileError, the others a JsonError.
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
    // Opening a FIFO for reading normally waits until something opens it for writing, so a reader
    // that did not refuse it could hang the test; the helper watches for that. /dev/zero is the
    // opposite case, an input with no end.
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
    // The result lists assets a and b and leaves its completion date unset.
    archive.currentResult = ScanArchiveResult{{archive.entries[0].asset, archive.entries[1].asset}, {}, std::nullopt};
    MatchDecision decision;
    decision.id = "a::b";
    decision.leftAssetID = "a";
    decision.rightAssetID = "b";
    decision.kind = MatchKind::exact;
    archive.currentResult->decisions = {decision};
    const auto path = dir / "archive.json";
    ScanArchiveFile::write(archive, path);
    // The control case: a decision between two files the result holds must read back unchanged, so
    // the refusals below are due to the ids alone.
    EXPECT_EQ(ScanArchiveFile::read(path), archive);

    // One side is unknown at a time, so a check of just the left or just the right id would let
    // one of the pairs through. Writing accepts both archives; it is the reading that refuses
    // them.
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
            // These three lists stay in memory even when only the head is read, so the limit has
            // to hold here too.
            ScanArchiveFile::readHead(path);
            ADD_FAILURE() << test::craftedListName(list) << ": accepted";
        } catch (const json::JsonError& error) {
            // The message is checked because a malformed crafted file would also throw a
            // JsonError, and the test would then pass without reaching the memory limit.
            EXPECT_NE(std::string(error.what()).find("more memory"), std::string::npos) << error.what();
        }
    }
}

// Whitespace and the structure between values cost no memory however long they run: 16 MB of them
// raise the reader's peak by far less than the file's size, and a refusal's message does not quote
// them.
TEST(ScanArchiveFile, WhitespaceAndEmptyValuesTakeNoMemoryOfTheirOwn) {
    // 16,000,000 bytes are 15,625 KiB, so the limit of 4096 KiB is about a quarter of the file. A
    // reader that kept the whole text would go far beyond it.
    constexpr std::uint64_t kBytes = 16'000'000;
    constexpr long kGrowthLimitKiB = 4 * 1024;
    const struct {
        test::CraftedList list;
        // The expected count includes entries that do not decode. In the last case there is one
        // for about every three bytes: 16,000,000 / 3 is 5,333,333.3.
        std::int64_t entries; // -1: refused
    } cases[] = {
        {test::CraftedList::spaces, -1},
        {test::CraftedList::padded, 2},
        {test::CraftedList::emptyEntries, 5'333'334},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(test::craftedListName(c.list));
        // The small file has the same shape as the large one, so the warm-up goes through the same
        // code before the first measurement.
        const auto small = dir / "small.json";
        test::writeCraftedArchive(small, c.list, 1000);
        const auto path = dir / (std::string(test::craftedListName(c.list)) + ".json");
        test::writeCraftedArchive(path, c.list, kBytes);
        // A wrong count is thrown rather than checked with an expectation, because a failure
        // recorded in the child would be lost when it exits. Thrown, it reaches the parent as the
        // error text.
        const ChildReading reading = readInChild([&] { ScanArchiveFile::readHead(small); }, [&] {
            const std::int64_t entries = ScanArchiveFile::readHead(path).entryCount;
            if (entries != c.entries) throw std::runtime_error("read " + std::to_string(entries) + " entries");
        });
        if (c.entries < 0) {
            EXPECT_NE(reading.error, "");
            EXPECT_LT(reading.error.size(), 1024u) << reading.error.substr(0, 200);
        } else {
            EXPECT_EQ(reading.error, "");
        }
        // Also fails for the -1 of a child that sent no report, which the upper limit alone would
        // accept.
        EXPECT_GE(reading.growthKiB, 0);
        EXPECT_LT(reading.growthKiB, kGrowthLimitKiB);
        std::filesystem::remove(path);
    }
}
