/*
 * Checks the archive's JSON form and the rules for using it on import. The sample archive is
 * written in pieces and compared with a dump of the whole document, then read back both whole and
 * as a stream, with entries collected in the result or handed to callbacks one by one. Further
 * tests alter a valid document one key or value at a time to find what decoding refuses. The rest
 * cover format compatibility, the mapping of entries to relinked folders, and the texts and
 * counters of an import summary.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/archive/ScanArchive.hpp"
#include "support/ModelFixtures.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

namespace {

// An asset whose dates are whole seconds, so that it survives the archive's ISO 8601 dates.
VideoAsset archivedAsset(std::string id, std::string path) {
    VideoAsset a = test::asset(std::move(id), 4096, std::move(path));
    a.metadata.contentModificationDate = Date::fromSecondsSince1970(1700000000);
    a.metadata.creationDate = Date::fromSecondsSince1970(1600000000);
    a.metadata.bitrate = 2.5e6;
    a.exactHash = std::string(64, 'c');
    a.fastFingerprint = test::fingerprint(24, {test::informativeFrame(0.1), test::informativeFrame(0.5)});
    a.verificationFingerprint = test::fingerprint(48, {test::informativeFrame(0.25)});
    return a;
}

// Most fields are given values that stand out, so that one lost in encoding shows up when archives
// are compared. The modification time keeps its fraction because it is stored as a number, unlike
// the dates of the asset, which are cut to whole seconds.
ScanArchiveEntry entry(std::string path, std::optional<std::string> rootID, std::optional<std::string> relative) {
    ScanArchiveEntry e;
    e.originalPath = path;
    e.rootID = std::move(rootID);
    e.relativePath = std::move(relative);
    e.asset = archivedAsset("id-" + path, path);
    e.status = LibraryFileStatus::tooDark;
    e.fingerprintVersion = 5;
    e.isProtected = true;
    e.errorMessage = "Too dark";
    e.fileSize = 4096;
    e.modifiedAt = 1700000000.123456;
    return e;
}

// Covers the shapes the format allows: entries with and without a root, an entry without an error
// message, a root that counts no files, and a result with a decision.
ScanArchive sampleArchive() {
    ScanArchive a;
    a.exportedAt = Date::fromSecondsSince1970(1733011200);
    a.appVersion = "2.4 (118)";
    a.fingerprintAlgorithmVersion = 6;
    a.roots = {{"LIB-1", "/Volumes/Media", "Media", 2}, {"root-2", "/extra", "extra", 0}};
    a.entries = {entry("/Volumes/Media/a.mov", "LIB-1", "a.mov"), entry("/Volumes/Media/sub/b.mov", "LIB-1", "sub/b.mov")};
    ScanArchiveEntry loose = entry("/loose/c.mov", std::nullopt, std::nullopt);
    loose.errorMessage.reset();
    a.entries.push_back(loose);
    ScanArchiveResult result;
    result.assets = {archivedAsset("r1", "/Volumes/Media/a.mov").resultSnapshot(),
                     archivedAsset("r2", "/Volumes/Media/sub/b.mov").resultSnapshot()};
    MatchDecision decision;
    decision.id = "r1::r2";
    // The decision names the ids of the result's own assets, r1 and r2. The entries' assets have
    // other ids, which begin with "id-", although two of them stand for the same paths.
    decision.leftAssetID = "r1";
    decision.rightAssetID = "r2";
    decision.kind = MatchKind::exact;
    decision.confidence = 1;
    decision.explanation = "Same bytes";
    result.decisions = {decision};
    result.completedAt = Date::fromSecondsSince1970(1733011200);
    a.currentResult = result;
    return a;
}

// Each piece is appended, and so copied, within the call; the view need not stay valid after it.
std::string streamed(const ScanArchive& archive) {
    std::string text;
    writeScanArchiveJSON(archive, [&](std::string_view piece) { text += piece; });
    return text;
}

} // namespace

// The four archives differ where a streaming writer has to choose its punctuation: a key that may
// be absent, a comma between entries but none after the last, and lists that are empty.
TEST(ScanArchive, StreamedTextEqualsTheWholeDocumentDump) {
    ScanArchive full = sampleArchive();
    ScanArchive noResult = full;
    noResult.currentResult.reset();
    ScanArchive oneEntry = full;
    oneEntry.entries.resize(1);
    ScanArchive empty = noResult;
    empty.entries.clear();
    empty.roots.clear();
    for (const auto* archive : {&full, &noResult, &oneEntry, &empty}) {
        EXPECT_EQ(streamed(*archive), json::dump(toJson(*archive), 2));
    }
    const std::string text = streamed(full);
    // Comparing two encoders with each other would miss an error both share, so the date texts are
    // also checked literally. The leading newline and two spaces tie exportedAt to the top level.
    EXPECT_NE(text.find("\n  \"exportedAt\": \"2024-12-01T00:00:00Z\",\n"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("\"contentModificationDate\": \"2023-11-14T22:13:20Z\""), std::string::npos);
    EXPECT_NE(text.find("\"completedAt\": \"2024-12-01T00:00:00Z\""), std::string::npos);
}

TEST(ScanArchive, DecodesWhatItWrites) {
    const ScanArchive archive = sampleArchive();
    EXPECT_EQ(scanArchiveFromJson(json::parse(streamed(archive))), archive);
}

TEST(ScanArchive, StreamedReadingDecodesAsTheWholeDocumentDoes) {
    const ScanArchive archive = sampleArchive();
    // The reader is told the size of the text as well as given the stream; the tests pass the true
    // length each time.
    std::istringstream text(streamed(archive));
    EXPECT_EQ(readScanArchiveJSON(text, text.str().size()), archive);

    // Only the objects of the top-level "entries" list are taken as entries.
    Json document = toJson(archive);
    // This object has one of an entry's keys but sits in another list. Taken for an entry, it
    // would either add to the entries or fail for its missing keys; the reader must pass over it.
    document["extra"] = Json::array({Json::object({{"originalPath", "/x"}})});
    std::istringstream extra(document.dump());
    EXPECT_EQ(readScanArchiveJSON(extra, extra.str().size()).entries, archive.entries);

    // Takes its document by value, so each case changes a copy of its own and the archive stays
    // whole for the next.
    const auto refused = [&](Json changed) {
        std::istringstream in(changed.dump());
        EXPECT_THROW(readScanArchiveJSON(in, in.str().size()), json::JsonError) << changed.dump().substr(0, 200);
    };
    // The refusals cover an element that is no object, entries under keys instead of in a list, a
    // missing list, an entry without a required key and an archive wrapped in an array. The last
    // case stops the text after 500 characters, in the middle of the document.
    Json withNumber = toJson(archive);
    withNumber["entries"].push_back(5);
    refused(withNumber);
    Json entriesAsObject = toJson(archive);
    entriesAsObject["entries"] = Json::object({{"a", toJson(archive.entries[0])}});
    refused(entriesAsObject);
    Json withoutEntries = toJson(archive);
    withoutEntries.erase("entries");
    refused(withoutEntries);
    Json badEntry = toJson(archive);
    badEntry["entries"][2].erase("fileSize");
    refused(badEntry);
    refused(Json::array({toJson(archive)}));
    std::istringstream truncated(streamed(archive).substr(0, 500));
    EXPECT_THROW(readScanArchiveJSON(truncated, truncated.str().size()), json::JsonError);
}

TEST(ScanArchive, StreamedReadingHandsOverEachEntryAndReportsTheOnesThatDoNotDecode) {
    const ScanArchive archive = sampleArchive();
    Json document = toJson(archive);
    // The list now holds five elements: a good entry, one whose time is a text, a good one, an
    // array, and a copy of the first. The good one at the end shows that reading goes on after a
    // failure.
    document["entries"][1]["modifiedAt"] = "yesterday";
    document["entries"].push_back(Json::array());
    document["entries"].push_back(toJson(archive.entries[0]));
    const std::string text = document.dump(2);

    std::vector<std::string> seen;
    std::istringstream in(text);
    const ScanArchive head = readScanArchiveJSON(
        in, {[&](ScanArchiveEntry&& entry) { seen.push_back(entry.originalPath); },
             [&](std::int64_t position, const std::string& reason) {
                 // Only the reason's first word is kept, so the rest of the message may change
                 // without breaking the test.
                 seen.push_back(std::to_string(position) + " " + reason.substr(0, reason.find(' ')));
             }},
        text.size());
    // Positions count from 1 and include the elements that failed, hence 2 and 4. Entries and
    // failures arrive in the order of the document.
    EXPECT_EQ(seen, (std::vector<std::string>{"/Volumes/Media/a.mov", "2 expected", "/loose/c.mov", "4 expected",
                                              "/Volumes/Media/a.mov"}));
    // Entries that went to the handler are not collected as well; the returned archive has
    // everything but them.
    EXPECT_TRUE(head.entries.empty());
    ScanArchive withoutEntries = archive;
    withoutEntries.entries.clear();
    EXPECT_EQ(head, withoutEntries);

    std::istringstream again(text);
    // Starts at a value no reading can give, so a count that was never set would show.
    std::int64_t count = -1;
    EXPECT_EQ(readScanArchiveHeadJSON(again, count, text.size()), withoutEntries);
    // The count covers all five elements, the two that do not decode included.
    EXPECT_EQ(count, 5);

    // Without a handler for them the first such entry ends the reading, naming its place.
    std::istringstream strict(text);
    // The same text as above, read without callbacks: here a broken entry is an error instead of a
    // report.
    try {
        readScanArchiveJSON(strict, strict.str().size());
        ADD_FAILURE() << "no error";
    } catch (const json::JsonError& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("entry 2: ")) << error.what();
    }
}

TEST(ScanArchive, KeysAfterTheEntriesAreWrittenOnceTheSourceIsDone) {
    const ScanArchive full = sampleArchive();
    // The head starts with file counts of 0 and gets the true ones only after the last entry has
    // been handed over. A writer that put the roots into the text, or copied them, before running
    // the source would write 0 where the expected text has 2 for the first root.
    ScanArchive head = full;
    head.entries.clear();
    for (auto& root : head.roots) root.fileCount = 0;
    std::string text;
    writeScanArchiveJSON(
        head,
        [&](const ScanArchiveEntrySink& sink) {
            // The sink takes over the entry it is given, so it gets a copy; the full archive is
            // still needed for the comparison at the end.
            for (const auto& entry : full.entries) sink.entry(ScanArchiveEntry(entry));
            head.roots = full.roots; // counted while the entries went by
        },
        [&](std::string_view piece) { text += piece; });
    EXPECT_EQ(text, json::dump(toJson(full), 2));
}

TEST(ScanArchive, DatesAreCutToWholeSeconds) {
    ScanArchive archive = sampleArchive();
    // The fraction of .75 tells cutting from rounding, which would give 00:00:01. An archive with
    // such a date does not compare equal to itself after being read back.
    archive.exportedAt = Date::fromSecondsSince1970(1733011200.75);
    const Json encoded = toJson(archive);
    EXPECT_EQ(encoded["exportedAt"], "2024-12-01T00:00:00Z");
    EXPECT_EQ(scanArchiveFromJson(encoded).exportedAt, Date::fromSecondsSince1970(1733011200));
}

TEST(ScanArchive, OptionalKeysMayBeMissingAndRequiredOnesMayNot) {
    const Json document = toJson(sampleArchive());
    Json withoutResult = document;
    withoutResult.erase("currentResult");
    EXPECT_FALSE(scanArchiveFromJson(withoutResult).currentResult);

    const Json& firstEntry = document["entries"][0];
    Json bareEntry = firstEntry;
    // These three keys may be absent, and a missing one decodes to an empty optional, not to an
    // empty text.
    for (const char* key : {"rootID", "relativePath", "errorMessage"}) bareEntry.erase(key);
    const ScanArchiveEntry decoded = scanArchiveEntryFromJson(bareEntry);
    EXPECT_FALSE(decoded.rootID);
    EXPECT_FALSE(decoded.relativePath);
    EXPECT_FALSE(decoded.errorMessage);

    // Removes one key at a time from an otherwise complete object, so that the error can come only
    // from that key. The decoder is passed in, which lets one helper serve the archive, its
    // entries, its roots and its result.
    const auto expectEachRequired = [](const Json& object, std::initializer_list<const char*> keys, auto decode) {
        for (const char* key : keys) {
            Json without = object;
            without.erase(key);
            EXPECT_THROW(decode(without), json::JsonError) << key;
        }
    };
    expectEachRequired(document,
                       {"format", "schemaVersion", "exportedAt", "appVersion", "fingerprintAlgorithmVersion", "roots", "entries"},
                       [](const Json& j) { return scanArchiveFromJson(j); });
    expectEachRequired(firstEntry,
                       {"originalPath", "asset", "status", "fingerprintVersion", "isIgnored", "isProtected", "fileSize", "modifiedAt"},
                       [](const Json& j) { return scanArchiveEntryFromJson(j); });
    expectEachRequired(document["roots"][0], {"id", "originalPath", "displayName", "fileCount"},
                       [](const Json& j) { return scanArchiveRootFromJson(j); });
    expectEachRequired(document["currentResult"], {"assets", "decisions"},
                       [](const Json& j) { return scanArchiveResultFromJson(j); });

    // A value of the wrong kind is refused and not converted: a fraction or a text for a whole
    // number, a number or an unreadable text for a date.
    const std::pair<const char*, Json> mistyped[] = {
        {"schemaVersion", 1.5}, {"schemaVersion", "1"}, {"exportedAt", 754000000.0}, {"exportedAt", "yesterday"},
    };
    for (const auto& [key, value] : mistyped) {
        Json changed = document;
        changed[key] = value;
        EXPECT_THROW(scanArchiveFromJson(changed), json::JsonError) << key;
    }
    Json unknownStatus = document;
    // A status name the decoder does not know fails the whole archive; it is not replaced by a
    // default.
    unknownStatus["entries"][1]["status"] = "blurry";
    EXPECT_THROW(scanArchiveFromJson(unknownStatus), json::JsonError);
}

TEST(ScanArchive, CompatibleOnlyWithThisFormatUpToSchemaOne) {
    // The format must match exactly, letter case and ending included. The schema has an upper
    // bound only: 1, 0 and -4 pass and 2 does not.
    const struct {
        const char* format;
        std::int64_t schema;
        bool compatible;
    } cases[] = {
        {"com.orvanta.tessalin.scan-archive", 1, true},
        {"com.orvanta.tessalin.scan-archive", 0, true},
        {"com.orvanta.tessalin.scan-archive", -4, true},
        {"com.orvanta.tessalin.scan-archive", 2, false},
        {"com.orvanta.tessalin.scan-archive.v2", 1, false},
        {"COM.ORVANTA.TESSALIN.SCAN-ARCHIVE", 1, false},
        {"", 0, false},
    };
    for (const auto& c : cases) {
        ScanArchive archive;
        archive.format = c.format;
        archive.schemaVersion = c.schema;
        EXPECT_EQ(archive.isCompatible(), c.compatible) << c.format << " " << c.schema;
    }
    // A newly made archive already carries a format and a schema that pass, so code that builds
    // one need not set them.
    EXPECT_TRUE(ScanArchive().isCompatible());
}

TEST(ScanArchive, MapsEntriesOnlyInsideTheirRelinkedRoot) {
    test::TempDir dir;
    const auto root = dir.path() / "relinked";
    dir.write("relinked/sub/a.mov", "a");
    dir.write("outside.mov", "o");
    dir.write("secret/file.mov", "s");
    // Both links lie inside the relinked folder, but "escape" leads to a neighbour of it and
    // "inner-link" to a folder within it. A check of the path's text alone could not tell them
    // apart.
    std::filesystem::create_directory_symlink(dir.path() / "secret", root / "escape");
    std::filesystem::create_directory_symlink(root / "sub", root / "inner-link");
    // Only the root R has a new folder; an entry of another root has nowhere to go.
    const std::map<std::string, FileURL> mappings = {{"R", FileURL(root.string(), true)}};
    // This file exists. In the cases that expect nothing, a fallback to the original path would
    // therefore succeed and be noticed.
    const std::string original = (dir.path() / "outside.mov").string();

    // An entry with a root is placed by that root and its relative path alone; one without a root
    // uses its original path, which must be absolute and exist. Dot components are refused, not
    // resolved: "sub/../sub/a.mov" would end at a file inside the root and still gives nothing. A
    // doubled slash is merely collapsed.
    const struct {
        std::optional<std::string> rootID;
        std::optional<std::string> relative;
        std::string originalPath;
        std::optional<std::string> expected;
    } cases[] = {
        {"R", "sub/a.mov", original, (root / "sub/a.mov").string()},
        {"R", "sub//a.mov", original, (root / "sub/a.mov").string()},
        {"R", "sub/not-there-yet.mov", original, (root / "sub/not-there-yet.mov").string()}, // existence is the import's test
        {"R", "inner-link/a.mov", original, (root / "inner-link/a.mov").string()},           // a link that stays inside
        {"R", std::nullopt, original, std::nullopt},     // no relative path: the original path is not consulted
        {"OTHER", "sub/a.mov", original, std::nullopt},  // root not relinked, original path exists
        {"R", "../outside.mov", original, std::nullopt},
        {"R", "sub/../../outside.mov", original, std::nullopt},
        {"R", "sub/../sub/a.mov", original, std::nullopt},
        {"R", "./sub/a.mov", original, std::nullopt},
        {"R", "sub/./a.mov", original, std::nullopt},
        {"R", "..", original, std::nullopt},
        {"R", original, original, std::nullopt},         // absolute
        {"R", "", original, std::nullopt},
        {"R", "escape/file.mov", original, std::nullopt}, // a link that leads outside
        {std::nullopt, std::nullopt, original, original},
        {std::nullopt, "sub/a.mov", original, original},
        {std::nullopt, std::nullopt, (dir.path() / "gone.mov").string(), std::nullopt},
        {std::nullopt, std::nullopt, "outside.mov", std::nullopt}, // not absolute
    };
    for (const auto& c : cases) {
        ScanArchiveEntry e;
        e.originalPath = c.originalPath;
        e.rootID = c.rootID;
        e.relativePath = c.relative;
        const auto url = ScanArchive::mappedURL(e, mappings);
        // The path is compared as built, with "inner-link" still in it: links are followed to
        // decide whether the target is inside, not to rewrite the result.
        EXPECT_EQ(url ? std::optional(url->path()) : std::nullopt, c.expected)
            << c.rootID.value_or("-") << " " << c.relative.value_or("-") << " " << c.originalPath;
    }
}

// Status, fingerprint version and both flags come from the entry, whatever its asset says. The
// expected value starts from the entry's asset, so every other field has to come through
// unchanged.
TEST(ScanArchive, MappedAssetTakesTheEntrysStatusAndFlags) {
    const ScanArchiveEntry e = entry("/old/a.mov", "R", "a.mov");
    const VideoAsset moved = e.mappedAsset(FileURL("/new/a.mov"));
    VideoAsset expected = e.asset;
    expected.url = FileURL("/new/a.mov");
    expected.libraryStatus = LibraryFileStatus::tooDark;
    expected.fingerprintVersion = 5;
    expected.isIgnored = false;
    expected.isProtected = true;
    EXPECT_EQ(moved, expected);
}

// The counters are given as imported, root not relinked, file not found, size or date changed,
// restored, unreadable and duplicate. The message puts the restored videos second, so 5 appears
// right after 1 in the third case. The first sentence is present even at zero, and each counter
// has its own singular.
TEST(ScanArchiveImportSummary, MessageListsTheCountersAboveZero) {
    EXPECT_EQ(ScanArchiveImportSummary{}.message(), "0 cached videos imported.");
    EXPECT_EQ((ScanArchiveImportSummary{3, 0, 0, 2, 0}.message()),
              "3 cached videos imported. 2 entries skipped because size or modified date changed.");
    EXPECT_EQ((ScanArchiveImportSummary{1, 2, 3, 4, 5}.message()),
              "1 cached video imported. 5 result videos restored. 2 entries skipped because their scan root was not "
              "relinked. 3 entries skipped because the file was not found. 4 entries skipped because size or modified "
              "date changed.");
    EXPECT_EQ((ScanArchiveImportSummary{2, 0, 0, 0, 0, 6, 7}.message()),
              "2 cached videos imported. 6 entries skipped because they could not be read. 7 entries skipped "
              "because an earlier entry stands for the same file.");
    EXPECT_EQ((ScanArchiveImportSummary{2, 0, 0, 0, 1, 1, 0}.message()),
              "2 cached videos imported. 1 result video restored. 1 entry skipped because it could not be read.");
    // Only imported and restored videos count as something imported; skipped entries do not,
    // however many there are.
    EXPECT_FALSE(ScanArchiveImportSummary{}.importedSomething());
    EXPECT_FALSE((ScanArchiveImportSummary{0, 9, 9, 9, 0}.importedSomething()));
    EXPECT_TRUE((ScanArchiveImportSummary{0, 0, 0, 0, 4}.importedSomething()));
    EXPECT_TRUE((ScanArchiveImportSummary{1, 0, 0, 0, 0}.importedSomething()));
}

TEST(ScanArchiveImportSummary, KeepsTheFirstReasonsOfUnreadableEntries) {
    ScanArchiveImportSummary summary;
    // Five entries more than the limit are reported. The counter goes on to limit + 5 while the
    // list of reasons stops at the limit, so an archive full of broken entries cannot make it grow
    // without end.
    const auto limit = static_cast<std::int64_t>(ScanArchiveImportSummary::kMaximumInvalidEntryReasons);
    for (std::int64_t position = 1; position <= limit + 5; ++position) summary.recordInvalidEntry(position, "bad");
    EXPECT_EQ(summary.skippedInvalidEntries, limit + 5);
    // Has to stop the test on failure, since front() and back() must not be called on an empty
    // list.
    ASSERT_EQ(summary.invalidEntryReasons.size(), ScanArchiveImportSummary::kMaximumInvalidEntryReasons);
    EXPECT_EQ(summary.invalidEntryReasons.front(), "entry 1: bad");
    EXPECT_EQ(summary.invalidEntryReasons.back(), "entry " + std::to_string(limit) + ": bad");
}

TEST(ScanArchiveError, DescriptionsAreTheUserTexts) {
    EXPECT_STREQ(ScanArchiveError(ScanArchiveError::Kind::noCachedScanData).what(),
                 "There is no cached scan data to export yet.");
    EXPECT_STREQ(ScanArchiveError(ScanArchiveError::Kind::incompatibleArchive).what(),
                 "This scan archive was created by an incompatible version of Veradon.");
}
