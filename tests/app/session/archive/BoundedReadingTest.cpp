// Crafted scan archives and last-analysis files of 200 MB, read by the real import and launch paths in
// a child process whose peak memory is its own: each is refused with a sentence naming what is wrong,
// and the reading stays far below the file's size in memory.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/model/video/VideoAsset.hpp"
#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// A lower bound: writeCrafted stops at the first block that reaches these 209,715,200 bytes.
constexpr std::size_t kFileBytes = 200u * 1024 * 1024;
// In KiB to match Reading::peakKiB: 500 * 1024 = 512,000, the limit for the whole child process.
constexpr long kPeakLimitKiB = 500L * 1024;

// Writes `head`, then `piece` repeated until the file holds about kFileBytes, then `tail`.
void writeCrafted(const fs::path& path, const std::string& head, const std::string& piece, const std::string& tail) {
    std::ofstream out(path, std::ios::binary);
    out << head;
    // Gathers whole pieces into a block of at least 1 MiB, so the file takes a few hundred large
    // writes and no piece is cut in the middle. The 8-byte ",1,2,3,4" fits 131,072 times into
    // exactly 1 MiB, which gives 200 writes. `piece` must not be empty, or this loop would never
    // end.
    std::string block;
    while (block.size() < 1024 * 1024) block += piece;
    for (std::size_t written = 0; written < kFileBytes; written += block.size()) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    out << tail;
}

struct Reading {
    std::string outcome;
    long peakKiB = 0;
};

// Expects the outcome on the helper's first line, then a label and the peak in KiB. If the helper
// prints nothing, the outcome stays empty and the peak 0, which fails the callers' checks.
Reading readWithHelper(const std::string& kind, const fs::path& file) {
    const auto result = test::runProgram(test::helperProgram("veradon-bounded-reader"), {kind, file.string()});
    Reading reading;
    std::istringstream lines(result.standardOutput);
    std::getline(lines, reading.outcome);
    std::string word;
    lines >> word >> reading.peakKiB;
    return reading;
}

TEST(BoundedReading, CraftedFilesOf200MBAreRefusedWithinAFewHundredMegabytes) {
    // Ends after a comma with the object still open: each case adds its own members and closes the
    // object in its tail, or leaves it broken on purpose.
    const std::string archiveHead =
        R"({"appVersion":"1","exportedAt":"2024-12-01T00:00:00Z","fingerprintAlgorithmVersion":6,)"
        R"("format":"com.orvanta.tessalin.scan-archive","roots":[],"schemaVersion":1,)";
    // Starts with the bracket that closes "assets", so a last-analysis case only has to open that
    // list and finish its item.
    const std::string snapshotTail =
        R"(],"decisions":[],"progress":{},"completedAt":"2024-12-01T00:00:00Z","appVersion":"1"})";
    // The file is head, many pieces, then tail. Lists open with a 0 so that every piece can begin
    // with its comma: "[0" and ",1,2,3,4" give "[0,1,2,3,4,1,2,3,4" and so on.
    const struct {
        const char* name;
        const char* kind;
        std::string head;
        std::string piece;
        std::string tail;
        // Looked for anywhere in the outcome; the first case gives only the common prefix and so
        // accepts any refusal.
        const char* reason;
    } cases[] = {
        {"archive: the result's files a long list of numbers", "archive",
         archiveHead + R"("currentResult":{"assets":[0)", ",1234567", R"(],"decisions":[]},"entries":[]})", "refused: "},
        {"archive: one long text", "archive", archiveHead + R"("entries":[],"currentResult":{"assets":[],"decisions":[],"note":")",
         "abcdefgh", R"("}})", "a text longer than 1 MiB"},
        {"archive: one entry that is a long list", "archive", archiveHead + R"("entries":[[0)", ",1,2,3,4", "]]}",
         "An item of the file holds more than"},
        {"archive: an unknown key holding a long list", "archive", archiveHead + R"("entries":[],"padding":[0)", ",1,2,3,4",
         "]}", "The file holds more than"},
        {"archive: deep nesting", "archive", archiveHead + R"("entries":[],"padding":)", "[[[[[[[[", "", "levels deep"},
        {"archive: whitespace before a bad value", "archive", archiveHead + R"("entries":[],"padding":)", "  \n\t  \r\n",
         "nope}", "parse error"},
        {"last analysis: one file's text", "last-analysis", R"({"assets":[{"id":")", "abcdefgh", R"("})" + snapshotTail,
         "a text longer than 1 MiB"},
        {"last analysis: one file that is a long list", "last-analysis", R"({"assets":[[0)", ",1,2,3,4", "]" + snapshotTail,
         "An item of the file holds more than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path file = dir / "crafted.json";
        writeCrafted(file, c.head, c.piece, c.tail);
        // A short write, as on a full disk, stops the test here: a smaller file would make the
        // memory limit prove little.
        ASSERT_GE(fs::file_size(file), kFileBytes);
        const Reading reading = readWithHelper(c.kind, file);
        EXPECT_EQ(reading.outcome.rfind("refused: ", 0), 0u) << reading.outcome;
        EXPECT_NE(reading.outcome.find(c.reason), std::string::npos) << reading.outcome;
        // Without this, a missing number would read as 0 and pass the upper limit.
        EXPECT_GT(reading.peakKiB, 0);
        EXPECT_LT(reading.peakKiB, kPeakLimitKiB);
        std::printf("%-55s peak %6.1f MiB: %s\n", c.name, static_cast<double>(reading.peakKiB) / 1024.0,
                    reading.outcome.substr(0, 90).c_str());
    }
}

// A result that lists more files than the archive has entries is refused, however well formed.
TEST(BoundedReading, AResultWithMoreFilesThanEntriesIsRefused) {
    test::TempDir dir;
    const fs::path file = dir / "archive.json";
    VideoAsset listed;
    listed.id = "a";
    listed.url = FileURL("/x.mov");
    // Serialized by the model's own code, so the asset is well formed and the mismatch of one
    // listed file against zero entries is what remains to refuse.
    const std::string asset = toJson(listed, JsonDateForm::iso8601).dump();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the helper opens it.
    std::ofstream(file) << R"({"appVersion":"1","currentResult":{"assets":[)" << asset << R"(],"decisions":[]},"entries":[],)"
                        << R"("exportedAt":"2024-12-01T00:00:00Z","fingerprintAlgorithmVersion":6,)"
                        << R"("format":"com.orvanta.tessalin.scan-archive","roots":[],"schemaVersion":1})";
    const Reading reading = readWithHelper("archive", file);
    EXPECT_NE(reading.outcome.find("more files than the archive holds"), std::string::npos) << reading.outcome;
}

} // namespace
} // namespace veradon
