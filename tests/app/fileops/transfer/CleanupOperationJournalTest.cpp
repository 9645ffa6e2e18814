/*
 * Tests CleanupOperationJournal, which keeps a JSON receipt of file moves and copies it as a
 * marker into a collection folder. Constructing a journal writes an empty receipt, record and
 * recordAll add entries and save them, and copyReceipt brings the marker up to date. The tests
 * mostly compare the bytes on disk with a rendering of the receipt in memory, indented for the
 * receipt file and compact for the marker. Others decode the text again, or disturb the folder or
 * the file between two saves to see that no entry is lost.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "app/fileops/transfer/CleanupOperationJournal.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "app/fileops/CleanupFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Journal = CleanupOperationJournal;

TEST(CleanupOperationJournal, WritesAnEmptyReceiptBeforeAnythingMoves) {
    test::TempDir dir;
    // Read before the journal exists, so that the stored date can be held between two clock
    // readings.
    const Date before = Date::now();
    // Neither deep nor Receipts exists yet; the constructor has to create both.
    const Journal journal(FileURL::fromPath(dir / "deep/Receipts", true));
    // The name carries a random UUID in capitals: the fixed 4 is its version, and the digit from 8
    // to B its variant.
    EXPECT_TRUE(std::regex_match(journal.url().lastPathComponent(),
                                 std::regex("cleanup-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.json")))
        << journal.url().lastPathComponent();
    EXPECT_EQ(journal.url().deletingLastPathComponent().path(), (dir / "deep/Receipts").string());
    const auto stored = test::storedReceipt(journal.url());
    EXPECT_TRUE(stored.entries.empty());
    // This would also fail if writing the date as JSON rounded it down below the first clock
    // reading.
    EXPECT_GE(stored.createdAt, before);
    EXPECT_LE(stored.createdAt, Date::now());
    // Seconds since 2001: a date in this decade is near 8e8, not 1.7e9.
    EXPECT_GT(stored.createdAt.secondsSince2001(), 7.0e8);
    EXPECT_LT(stored.createdAt.secondsSince2001(), 1.0e9);
}

TEST(CleanupOperationJournal, TheDefaultFolderLiesInTheSharedContainer) {
    // Compares paths only. No journal is built, so the test leaves no receipt in the shared
    // folder.
    EXPECT_EQ(Journal::defaultDirectory().path(),
              SharedAppContainer::applicationSupportDirectory().path() + "/receipts");
}

TEST(CleanupOperationJournal, RendersEntriesPrettyWithSortedKeysAndTheMarkerCompact) {
    test::TempDir dir;
    Journal journal(FileURL::fromPath(dir / "Receipts", true));
    // The accented letters must reach the file as they are, while each slash is written with a
    // backslash before it.
    const FileURL source("/Volumes/Média/My Clips/été 1.mov");
    const FileURL destination("/Backup/Veradon-X/files/Volumes/Média/My Clips/été 1.mov");
    // Recording the same source again adds a second entry and leaves the first one pending, so the
    // receipt keeps both steps in order.
    journal.record(source, std::nullopt, Journal::kPending);
    journal.record(source, destination, Journal::kMoved);

    const std::string pretty = test::readFile(journal.url().fsPath());
    EXPECT_EQ(pretty, Journal::prettyRendering(journal.receipt()));
    EXPECT_NE(pretty.find("\n  "), std::string::npos) << "indented";
    EXPECT_NE(pretty.find("\"source\": \"\\/Volumes\\/Média\\/My Clips\\/été 1.mov\""), std::string::npos) << pretty;
    EXPECT_LT(pretty.find("\"createdAt\""), pretty.find("\"entries\""));
    // Only the moved entry has a destination, so this position lies in the second entry. The last
    // "source" and "state" are in that entry too, which makes the comparisons below a check of key
    // order within one entry.
    const auto second = pretty.find("\"destination\"");
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(second, pretty.rfind("\"source\""));
    EXPECT_LT(pretty.rfind("\"source\""), pretty.rfind("\"state\""));
    // The first and the last find agree only if the key occurs exactly once, so the pending entry
    // must leave it out instead of storing null.
    EXPECT_EQ(pretty.find("\"destination\""), pretty.rfind("\"destination\"")) << "no key without a destination";
    EXPECT_EQ(pretty.find("null"), std::string::npos);

    const auto stored = test::storedReceipt(journal.url());
    EXPECT_EQ(stored, journal.receipt());
    EXPECT_EQ(test::entryLines(stored),
              (std::vector<std::string>{"pending:" + source.path(), "moved:" + source.path() + "->" + destination.path()}));

    const fs::path collection = dir / "Veradon-1";
    fs::create_directories(collection);
    journal.copyReceipt(FileURL::fromPath(collection, true));
    const fs::path marker = collection / CleanupScanExclusions::kMarkerFileName;
    EXPECT_EQ(test::readFile(marker), Journal::compactRendering(journal.receipt()));
    EXPECT_EQ(test::readFile(marker).find('\n'), std::string::npos);
    journal.record(FileURL("/x.mov"), std::nullopt, Journal::kPending);
    journal.copyReceipt(FileURL::fromPath(collection, true));
    // Three entries, not the five that would result from adding the whole receipt after the two
    // already there.
    EXPECT_EQ(Journal::decode(test::readFile(marker)).entries.size(), 3u) << "the receipt once, brought up to date";
    EXPECT_EQ(fs::file_size(marker), Journal::compactRendering(journal.receipt()).size());
}

TEST(CleanupOperationJournal, TheReferenceDateIsZero) {
    const Journal::Receipt receipt{Date(0), {}};
    // Looking the key up with at() also fails if a zero date were taken as unset and left out.
    EXPECT_EQ(json::parse(Journal::compactRendering(receipt)).at("createdAt"), 0);
    EXPECT_EQ(Journal::decode(Journal::compactRendering(receipt)), receipt);
}

TEST(CleanupOperationJournal, AFailedSaveKeepsTheEntryForTheNextSave) {
    test::TempDir dir;
    Journal journal(FileURL::fromPath(dir / "Receipts", true));
    // The journal still holds the old path, so the next save finds no folder there and throws.
    fs::rename(dir / "Receipts", dir / "Away");
    EXPECT_THROW(journal.record(FileURL("/a.mov"), std::nullopt, Journal::kPending), fs::filesystem_error);
    // The new folder is empty, so there is no file to extend: the next save must write the receipt
    // whole, including the entry whose own save failed.
    fs::create_directories(dir / "Receipts");
    journal.record(FileURL("/b.mov"), std::nullopt, Journal::kPending);
    EXPECT_EQ(test::entryLines(test::storedReceipt(journal.url())),
              (std::vector<std::string>{"pending:/a.mov", "pending:/b.mov"}));
}

TEST(CleanupOperationJournal, RenderingsAreTheJsonWritersOwnForms) {
    // The renderings are built entry by entry so a file can grow; they must stay the writer's forms.
    const auto escaped = [](std::string text) {
        // The inserted backslash moves the slash to at + 1, so the search goes on at at + 2 and
        // does not find the same slash again. In "a/b" the slash is at 1, the text becomes "a\/b"
        // and the search resumes at 3.
        for (std::size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 2)) text.insert(at, "\\");
        return text;
    };
    // A quarter of a second has an exact binary value, so the decoded receipt can be compared for
    // equality.
    Journal::Receipt receipt{Date(7.3e8 + 0.25), {}};
    // No entry gives an empty list, one gives a list without a comma, and three give commas
    // between entries. The receipt is carried over and grows from one count to the next.
    for (std::size_t count : {0, 1, 3}) {
        SCOPED_TRACE(count);
        while (receipt.entries.size() < count) {
            const auto n = std::to_string(receipt.entries.size());
            receipt.entries.push_back({"/Clips/" + n + ".mov",
                                       receipt.entries.size() == 1 ? std::optional<std::string>("/Backup/" + n + ".mov")
                                                                   : std::nullopt,
                                       "moved"});
        }
        // The reference is built from the plain fields with the general writer and none of the
        // journal's rendering code, so a mistake there cannot appear on both sides.
        Json whole = Json::object();
        whole["createdAt"] = json::date(receipt.createdAt);
        whole["entries"] = Json::array();
        for (const auto& entry : receipt.entries) {
            Json item = {{"source", entry.source}, {"state", entry.state}};
            if (entry.destination) item["destination"] = *entry.destination;
            whole["entries"].push_back(item);
        }
        EXPECT_EQ(Journal::prettyRendering(receipt), escaped(json::dump(whole, 2)));
        EXPECT_EQ(Journal::compactRendering(receipt), escaped(json::dump(whole)));
        EXPECT_EQ(Journal::decode(Journal::prettyRendering(receipt)), receipt);
    }
}

TEST(CleanupOperationJournal, ReceiptAndMarkerGrowByTheNewEntriesOnly) {
    test::TempDir dir;
    Journal journal(FileURL::fromPath(dir / "Receipts", true));
    const FileURL collection = FileURL::fromPath(dir / "Veradon-1", true);
    fs::create_directories(collection.fsPath());
    const fs::path marker = collection.fsPath() / CleanupScanExclusions::kMarkerFileName;
    // Creates the marker before the first batch, so the loop measures only how both files grow.
    journal.copyReceipt(collection);

    std::vector<std::uint64_t> batchBytes;
    for (int batch = 0; batch < 40; ++batch) {
        std::vector<Journal::Item> items;
        for (int i = 0; i < 64; ++i) {
            // The numbers run from 10000 to 12559, so every name has five digits and each batch
            // adds the same number of bytes.
            items.push_back({FileURL("/clips/" + std::to_string(10000 + batch * 64 + i) + ".mov"), std::nullopt});
        }
        const auto before = journal.bytesWritten();
        journal.recordAll(items, Journal::kPending);
        journal.copyReceipt(collection);
        // The comparison after the loop uses batch 1, because batch 0 goes into empty lists and
        // its first entry needs no comma before it.
        batchBytes.push_back(journal.bytesWritten() - before);
        // Each step leaves both files whole and valid.
        ASSERT_EQ(test::readFile(journal.url().fsPath()), Journal::prettyRendering(journal.receipt())) << batch;
        ASSERT_EQ(test::readFile(marker), Journal::compactRendering(journal.receipt())) << batch;
    }
    // A batch costs the same at the end of a long run as at its start: linear, not quadratic.
    EXPECT_EQ(batchBytes.back(), batchBytes[1]);
    // The final size of both files is the least that has to be written. The extra tenth leaves
    // room for the closing brackets, which must be written again after each addition. Writing
    // everything anew for each batch would cost 1 + 2 + ... + 40 = 820 batches instead of 40,
    // about twenty times as much.
    const auto whole = Journal::prettyRendering(journal.receipt()).size() + Journal::compactRendering(journal.receipt()).size();
    EXPECT_LT(journal.bytesWritten(), whole + whole / 10);
}

TEST(CleanupOperationJournal, AReceiptChangedBehindItsBackIsWrittenWholeAgain) {
    test::TempDir dir;
    Journal journal(FileURL::fromPath(dir / "Receipts", true));
    journal.record(FileURL("/a.mov"), std::nullopt, Journal::kPending);
    // The stream is a temporary and closes at the end of this statement, so the extra byte is on
    // disk before the next record. Adding after it, or at the old end, would not give the expected
    // text.
    std::ofstream(journal.url().fsPath(), std::ios::app) << "\n";
    journal.record(FileURL("/b.mov"), std::nullopt, Journal::kPending);
    EXPECT_EQ(test::readFile(journal.url().fsPath()), Journal::prettyRendering(journal.receipt()));
}

TEST(CleanupOperationJournal, NamesThatAreNotUtf8AreKeptExactlyAndShownReplaced) {
    test::TempDir dir;
    Journal journal(FileURL::fromPath(dir / "Receipts", true));
    // The byte E9 followed by a space is not valid UTF-8. The space also ends the hex escape,
    // which would otherwise take in any hex digits after it. The percent sign has to come back
    // unchanged as well.
    const FileURL source("/Clips/caf\xE9 100%.mov");
    const FileURL destination("/Backup/Veradon-X/files/Clips/caf\xE9 100%.mov");
    journal.record(source, std::nullopt, Journal::kPending);
    journal.record(source, destination, Journal::kMoved);
    journal.record(FileURL("/Clips/plain 100%.mov"), std::nullopt, Journal::kPending);

    const std::string text = test::readFile(journal.url().fsPath());
    const Json stored = json::parse(text); // valid JSON, valid UTF-8
    EXPECT_EQ(stored["entries"][0]["source"], "/Clips/caf\uFFFD 100%.mov") << "what a reader of the file sees";
    // This name has a percent sign too, so the sign alone must not bring in the extra key.
    EXPECT_EQ(stored["entries"][2].contains("sourceEscaped"), false) << "UTF-8 names are stored as before";
    // Decoding must give back the original bytes of both paths, not the replacement character seen
    // in the plain key.
    EXPECT_EQ(test::entryLines(test::storedReceipt(journal.url())),
              (std::vector<std::string>{"pending:" + source.path(), "moved:" + source.path() + "->" + destination.path(),
                                        "pending:/Clips/plain 100%.mov"}));
}

TEST(CleanupOperationJournal, DecodingNeedsTheRequiredKeys) {
    // The entry has no destination, which shows that this key is optional.
    EXPECT_NO_THROW(Journal::decode(R"({"createdAt":1,"entries":[{"source":"\/a","state":"moved"}]})"));
    // Each text lacks one required key, in turn entries, createdAt, source and state.
    for (const char* text : {R"({"entries":[]})", R"({"createdAt":1})", R"({"createdAt":1,"entries":[{"state":"moved"}]})",
                             R"({"createdAt":1,"entries":[{"source":"/a"}]})"}) {
        EXPECT_THROW(Journal::decode(text), json::JsonError) << text;
    }
}

} // namespace
} // namespace veradon
