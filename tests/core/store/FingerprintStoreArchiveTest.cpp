/*
 * Checks how a fingerprint cache is exported as a scan archive and imported into a store again,
 * using temporary folders and a SQLite database on disk. Export turns cached rows into entries
 * tied to a root and a relative path. Import resolves each entry to a file here and compares size,
 * modification time and SHA-256 before it caches anything. The fixture opens one database twice:
 * through the store under test, and through a raw connection that plants rows and reads back
 * results. Progress callbacks gather in a shared list, so a test that compares them after a second
 * run clears the list first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <fstream>
#include <stop_token>

#include "core/archive/ScanArchiveFile.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/files/io/FileContentHash.hpp"
#include "support/FingerprintFixtures.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using veradon::test::assetFor;
using veradon::test::fingerprinted;
using veradon::test::TempDir;
using veradon::test::valueOf;

namespace {

using Calls = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The asset with the exact hash of the file at its URL, as a scan of that file gives it.
VideoAsset hashed(VideoAsset asset) {
    // Reads the whole file into memory, which suits the short files written here; the large-file
    // test computes its hash with FileContentHash instead. A file that cannot be opened gives the
    // digest of empty content, not an error, so the file has to exist before this is called.
    std::ifstream in(asset.url.fsPath(), std::ios::binary);
    asset.exactHash = Sha256::hexDigest(std::string(std::istreambuf_iterator<char>(in), {}));
    return asset;
}

// Member order matters: dir comes first so that the folder exists before the database is opened
// and is removed only after both connections are closed. The store is built before raw, and tests
// insert rows through raw without any earlier call on the store, so the table has to exist once
// the store is constructed.
class ArchiveStore : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path databasePath = FingerprintStore::databasePath(dir.path());
    FingerprintStore store{databasePath};
    SQLiteDatabase raw{databasePath};
    Calls calls;
    // Captures this and appends to calls without ever clearing it. A test that passes it to two
    // runs sees both sequences one after the other unless it clears calls in between.
    FingerprintStore::ArchiveProgress progress = [this](std::int64_t done, std::int64_t total) {
        calls.emplace_back(done, total);
    };

    // The bookmark bytes are the two characters of an empty JSON object; these tests tie files to
    // roots by id and path.
    static LibraryRoot libraryRoot(std::string id, std::string path, std::string name) {
        LibraryRoot r;
        r.id = std::move(id);
        r.bookmarkData = {'{', '}'};
        r.displayName = std::move(name);
        r.path = std::move(path);
        return r;
    }
    // A cache row that needs no file: usable JSON unless a blob is given as empty.
    void cacheRow(const std::string& path, const char* rootID, bool metadata = true, bool fast = true,
                  const char* status = "'metadataOK'") {
        // The values are joined into the SQL text as they are, so a path or root id must not
        // contain a single quote. The status is inserted as an SQL expression, which is why
        // callers pass it with its own quotes, as in "'sparkly'". The CAST stores the JSON as a
        // blob, and x'' is the empty blob that makes a row unusable. The fixed values 77,
        // 1700000000.25, 4, 1, 0 and 'why' are the ones the export test expects back.
        VideoMetadata m;
        m.duration = 9;
        m.codec = "hevc";
        const std::string metadataJSON = metadata ? "CAST('" + json::dump(Json(m)) + "' AS BLOB)" : "x''";
        const std::string fastJSON = fast ? "CAST('" + json::dump(Json(VisualFingerprint::empty(9))) + "' AS BLOB)" : "x''";
        raw.execute("INSERT INTO fingerprints (path, id, file_size, modified_at, metadata_json, exact_hash, "
                    "fast_fingerprint_json, updated_at, root_id, status, fingerprint_version, ignored, protected, "
                    "error_message) VALUES ('" + path + "', 'id:" + path + "', 77, 1700000000.25, " + metadataJSON +
                    ", 'hash', " + fastJSON + ", 1, " + (rootID ? "'" + std::string(rootID) + "'" : "NULL") + ", " +
                    status + ", 4, 1, 0, 'why');");
    }
    // An entry for `file` as it is now (size and modification time), named by `originalPath`.
    static ScanArchiveEntry entryFor(const std::filesystem::path& file, VideoAsset asset, std::string originalPath,
                                     std::optional<std::string> rootID = std::nullopt,
                                     std::optional<std::string> relativePath = std::nullopt) {
        // Takes size and time from the disk at the moment of the call, so a file changed
        // afterwards no longer matches its entry. Status, flags and message keep their defaults
        // unless the caller sets them.
        ScanArchiveEntry e;
        e.originalPath = std::move(originalPath);
        e.rootID = std::move(rootID);
        e.relativePath = std::move(relativePath);
        e.asset = std::move(asset);
        e.fileSize = FileStatus::read(file).size;
        e.modifiedAt = FileStatus::read(file).modifiedAt;
        return e;
    }
    // The pointer refers into the given archive and is valid only while that archive lives and its
    // entries are not reallocated. It is null when no entry has the path, and callers here
    // dereference it unchecked, so they ask only for paths already known to be exported.
    static const ScanArchiveEntry* entryAt(const ScanArchive& archive, const std::string& path) {
        for (const auto& e : archive.entries) {
            if (e.originalPath == path) return &e;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(ArchiveStore, AnEmptyCacheHasNothingToExport) {
    try {
        // A caught exception is needed to look at its kind. If the export does not throw, FAIL
        // leaves the test at once. The extra folder shows that a chosen path alone is nothing to
        // export.
        store.exportScanArchive({}, {}, {"/extra"}, "1.0", progress);
        FAIL() << "no error";
    } catch (const ScanArchiveError& error) {
        EXPECT_EQ(error.kind(), ScanArchiveError::Kind::noCachedScanData);
    }
    // The total is reported once even with no rows, before the error is raised.
    EXPECT_EQ(calls, (Calls{{0, 0}}));

    // Rows that are all unusable count the same.
    cacheRow("/a.mov", nullptr, false);
    // The first row lacks only its metadata and this one only its fast fingerprint, so each
    // missing blob is shown to be enough to make a row unusable.
    cacheRow("/b.mov", nullptr, true, false);
    calls.clear();
    EXPECT_THROW(store.exportScanArchive({}, {}, {}, "1.0", progress), ScanArchiveError);
    // Progress counts the rows read, not the entries produced: both rows are passed over, yet the
    // run reaches 2 of 2 before it fails.
    EXPECT_EQ(calls, (Calls{{0, 2}, {2, 2}}));
}

TEST_F(ArchiveStore, ExportTiesEachFileToItsRoot) {
    store.upsertLibraryRoot(libraryRoot("L1", "/lib", "Library"));
    store.upsertLibraryRoot(libraryRoot("L2", "/lib/nested", "Nested"));
    cacheRow("/lib/a.mov", nullptr);
    cacheRow("/lib/nested/b.mov", nullptr);         // two roots hold it: the deeper one
    cacheRow("/lib/nested", nullptr);               // equal to its root: no relative path
    cacheRow("/other/c.mov", "L1");                 // its stored root wins even elsewhere
    cacheRow("/extra/d.mov", "GONE");               // an unknown root id falls back to the path
    cacheRow("/nowhere/e.mov", nullptr);            // under no root
    cacheRow("/", nullptr);                         // only "/" itself lies under the root "/"
    cacheRow("/f.mov", nullptr);
    cacheRow("/lib/skipped.mov", nullptr, false);   // unusable rows are left out
    cacheRow("/lib/odd-status.mov", nullptr, true, true, "'sparkly'");

    // The chosen paths are normalised before they become roots. "/lib/" is the registered L1
    // without its trailing slash and adds nothing, the empty path is dropped, and "/extra/" and
    // "/extra" become one root.
    const ScanArchive archive = store.exportScanArchive({}, {}, {"/lib/", "", "/extra/", "/extra", "/"}, "3.1 (9)", progress);

    // Added roots are numbered by their place in the whole list, so after L1 and L2 the first one
    // is root-3. The counts cover exported entries only: L1 has a.mov, odd-status.mov and
    // /other/c.mov, which makes 3, while skipped.mov is not counted. The sum is 7 of 9 entries, as
    // /f.mov and /nowhere/e.mov have no root.
    EXPECT_EQ(archive.roots, (std::vector<ScanArchiveRoot>{{"L1", "/lib", "Library", 3},
                                                          {"L2", "/lib/nested", "Nested", 2},
                                                          {"root-3", "/extra", "extra", 1},
                                                          {"root-4", "/", "/", 1}}));
    // A root without a relative path occurs in two ways: the file's path equals the root, as with
    // "/" and /lib/nested, or the stored root id names a root that does not contain the file, as
    // with /other/c.mov.
    const std::vector<std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>> expected = {
        {"/", "root-4", std::nullopt},
        {"/extra/d.mov", "root-3", "d.mov"},
        {"/f.mov", std::nullopt, std::nullopt},
        {"/lib/a.mov", "L1", "a.mov"},
        {"/lib/nested", "L2", std::nullopt},
        {"/lib/nested/b.mov", "L2", "b.mov"},
        {"/lib/odd-status.mov", "L1", "odd-status.mov"},
        {"/nowhere/e.mov", std::nullopt, std::nullopt},
        {"/other/c.mov", "L1", std::nullopt},
    };
    std::vector<std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>> actual;
    for (const auto& e : archive.entries) actual.emplace_back(e.originalPath, e.rootID, e.relativePath);
    EXPECT_EQ(actual, expected); // in path order
    // Ten rows are read although nine entries come out, because the unusable row still counts as
    // progress.
    EXPECT_EQ(calls, (Calls{{0, 10}, {10, 10}}));

    // The columns of the planted row come back on the entry, and the fingerprint version and
    // ignored flag appear on the entry's asset as well. The time ends in .25, which a double holds
    // exactly, so it can be compared for equality.
    const ScanArchiveEntry& a = *entryAt(archive, "/lib/a.mov");
    EXPECT_EQ(a.asset.id, "id:/lib/a.mov");
    EXPECT_EQ(a.asset.url, FileURL("/lib/a.mov"));
    EXPECT_EQ(a.asset.metadata.codec, "hevc");
    EXPECT_EQ(a.asset.exactHash, "hash");
    EXPECT_FALSE(a.asset.verificationFingerprint);
    EXPECT_EQ(a.status, LibraryFileStatus::metadataOK);
    EXPECT_EQ(a.fingerprintVersion, 4);
    EXPECT_TRUE(a.isIgnored);
    EXPECT_FALSE(a.isProtected);
    EXPECT_EQ(a.asset.fingerprintVersion, 4);
    EXPECT_TRUE(a.asset.isIgnored);
    EXPECT_EQ(a.errorMessage, "why");
    EXPECT_EQ(a.fileSize, 77);
    EXPECT_EQ(a.modifiedAt, 1700000000.25);
    // A status text that matches no known status is read as metadataOK and does not drop the row.
    EXPECT_EQ(entryAt(archive, "/lib/odd-status.mov")->status, LibraryFileStatus::metadataOK);

    EXPECT_EQ(archive.format, "com.orvanta.tessalin.scan-archive");
    EXPECT_EQ(archive.schemaVersion, 1);
    EXPECT_EQ(archive.appVersion, "3.1 (9)");
    EXPECT_EQ(archive.fingerprintAlgorithmVersion, 6);
    EXPECT_FALSE(archive.currentResult);
}

TEST_F(ArchiveStore, ExportCarriesTheShownResultOnlyWithAssets) {
    cacheRow("/a.mov", nullptr);
    MatchDecision decision;
    decision.id = "x::y";
    // Decisions without assets give no current result, since there would be no assets for them to
    // refer to in it.
    EXPECT_FALSE(store.exportScanArchive({}, {decision}, {}, "1").currentResult);

    VideoAsset shown;
    shown.id = "x";
    shown.url = FileURL("/a.mov");
    // Taken before the export so that the completion time, which the export sets itself, can be
    // bounded from below without knowing its exact value.
    const Date before = Date::now();
    const ScanArchive archive = store.exportScanArchive({shown}, {decision}, {}, "1");
    ASSERT_TRUE(archive.currentResult);
    EXPECT_EQ(archive.currentResult->assets, std::vector<VideoAsset>{shown});
    EXPECT_EQ(archive.currentResult->decisions, std::vector<MatchDecision>{decision});
    ASSERT_TRUE(archive.currentResult->completedAt);
    EXPECT_GE(archive.currentResult->completedAt->secondsSince2001(), before.secondsSince2001());
}

TEST_F(ArchiveStore, ARowThatDoesNotDecodeEndsTheExport) {
    cacheRow("/a.mov", nullptr);
    // The blob is valid JSON, but the duration is a string where a number is expected. Unlike an
    // empty blob, which is passed over, this error leaves the export as an exception, so damaged
    // data is not silently left out of an archive.
    raw.execute("UPDATE fingerprints SET metadata_json = CAST('{\"duration\":\"long\"}' AS BLOB);");
    EXPECT_THROW(store.exportScanArchive({}, {}, {}, "1"), json::JsonError);
}

// Export, write, move the library, read and import into another store.
TEST_F(ArchiveStore, ImportThroughRelinkedRootsRestoresUnchangedFiles) {
    // More than two batches of 128 rows, so that the export's progress shows full batches as well
    // as a partial last one.
    constexpr int kFiles = 300;
    VideoAsset saved7;
    const auto oldLibrary = dir.path() / "old" / "Library";
    for (int i = 0; i < kFiles; ++i) {
        // Odd numbers go into the sub folder, so relative paths with and without a directory are
        // both covered. Adding 1000 gives all names the same width: file 7 is sub/v1007.mov.
        const auto path = dir.write("old/Library/" + std::string(i % 2 ? "sub/" : "") + "v" + std::to_string(1000 + i) + ".mov",
                                    "content " + std::to_string(i));
        VideoAsset asset = hashed(fingerprinted(assetFor(path, "asset-" + std::to_string(i))));
        asset.isProtected = i == 7;
        if (i == 7) {
            // Fingerprints of full size, colour on some frames, the verification sharing the fast frames.
            asset.fastFingerprint = test::fingerprintOf(24, 7, 12.5);
            // Colour is set on frames 0, 3, 6 and so on up to 21, eight of the 24, so both kinds
            // of frame have to survive the database and the archive file. Each uses its own index
            // as the byte value, so swapped frames would show.
            for (std::size_t f = 0; f < 24; f += 3) {
                asset.fastFingerprint.frames[f].colourBytes = std::vector<std::uint8_t>(FrameHash::kColourByteCount, static_cast<std::uint8_t>(f));
            }
            asset.verificationFingerprint = test::verificationAround(asset.fastFingerprint, 3);
            saved7 = asset;
        }
        store.save(asset, i == 8 ? std::optional<std::string>("slow") : std::nullopt);
    }
    // This folder is not registered as a library root. It is only passed to the export as a chosen
    // path and becomes root-2, which the import below does not relink.
    const auto elsewhere = dir.write("old/Other/w.mov", "other root");
    store.save(assetFor(elsewhere, "other"), std::nullopt);
    store.upsertLibraryRoot(libraryRoot("LIB", oldLibrary.string(), "Library"));

    const ScanArchive exported = store.exportScanArchive({}, {}, {(dir.path() / "old" / "Other").string()}, "1", progress);
    // The export reports at the start, after each 128 rows and at the end: 300 library files and
    // the one elsewhere make 301.
    EXPECT_EQ(calls, (Calls{{0, 301}, {128, 301}, {256, 301}, {301, 301}}));
    const auto archivePath = dir.path() / ("export" + std::string(ScanArchiveFile::kFileSuffix));
    ScanArchiveFile::write(exported, archivePath);

    // The library moves (names, sizes and times stay); one file changes, one disappears.
    const auto newLibrary = dir.path() / "new" / "Moved";
    std::filesystem::create_directories(newLibrary.parent_path());
    std::filesystem::rename(oldLibrary, newLibrary);
    // Appending changes the size, so the entry for v1000.mov no longer describes the file and
    // counts as changed. The removed v1001.mov has a relinked root but no file, so it counts as
    // missing.
    std::ofstream(newLibrary / "v1000.mov", std::ios::app) << "grown";
    std::filesystem::remove(newLibrary / "sub" / "v1001.mov");

    const ScanArchive archive = ScanArchiveFile::read(archivePath);
    ASSERT_EQ(archive.entries.size(), 301u);
    TempDir otherDir;
    FingerprintStore target(FingerprintStore::databasePath(otherDir.path()));
    calls.clear();
    const auto summary = target.importScanArchive(archive, {{"LIB", FileURL(newLibrary.string(), true)}}, progress);

    // The four groups add up to the archive: 298 + 1 + 1 + 1 = 301. Each entry falls into exactly
    // one of them.
    EXPECT_EQ(summary, (ScanArchiveImportSummary{298, 1, 1, 1, 0})); // imported, unmapped (root-2), missing, changed
    // The import reports every entry (and the hashing within each), in parts of an entry.
    constexpr std::int64_t parts = FingerprintStore::kArchiveEntryProgressParts;
    // One report at the start and at least one for each of the 301 entries make 302; hashing adds
    // more within an entry.
    ASSERT_GE(calls.size(), 302u);
    EXPECT_EQ(calls.front(), (std::pair<std::int64_t, std::int64_t>{0, 301 * parts}));
    EXPECT_EQ(calls.back(), (std::pair<std::int64_t, std::int64_t>{301 * parts, 301 * parts}));
    EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end())) << "the progress never goes back";
    // Entry 129 lies just past a multiple of 128, so finding its boundary shows that the import
    // reports by entry and not in the export's batches.
    EXPECT_NE(std::find(calls.begin(), calls.end(), std::pair<std::int64_t, std::int64_t>{129 * parts, 301 * parts}),
              calls.end());

    const auto moved = target.cachedAsset(FileURL((newLibrary / "sub" / "v1007.mov").string()));
    ASSERT_TRUE(moved);
    const auto original = std::find_if(exported.entries.begin(), exported.entries.end(),
                                       [](const auto& e) { return e.asset.id == "asset-7"; });
    ASSERT_NE(original, exported.entries.end());
    // The id is the moved file's own, not the one of the file it was exported from.
    const auto movedPath = newLibrary / "sub" / "v1007.mov";
    const FileStatus movedStatus = FileStatus::read(movedPath);
    // The identifier is derived from path, size and modification time. Size and time survived the
    // move, so the new path alone makes the id differ from the exported one.
    EXPECT_EQ(moved->id, VideoAsset::identifier(movedPath.string(), movedStatus.size, movedStatus.modificationDate()));
    EXPECT_NE(moved->id, original->asset.id);
    // The protected flag is taken over from the archive, unlike the ignored flag, which a later
    // test expects to be dropped.
    EXPECT_TRUE(moved->isProtected);
    EXPECT_EQ(moved->exactHash, original->asset.exactHash);
    // The export carries the fingerprints the store held, as the archive file does.
    EXPECT_EQ(original->asset.fastFingerprint, saved7.fastFingerprint);
    EXPECT_EQ(original->asset.verificationFingerprint, saved7.verificationFingerprint);
    const auto read7 = std::find_if(archive.entries.begin(), archive.entries.end(),
                                    [](const auto& e) { return e.asset.id == "asset-7"; });
    ASSERT_NE(read7, archive.entries.end());
    EXPECT_EQ(read7->asset.fastFingerprint, saved7.fastFingerprint);
    EXPECT_EQ(read7->asset.verificationFingerprint, saved7.verificationFingerprint);
    SQLiteDatabase targetRaw(FingerprintStore::databasePath(otherDir.path()));
    // As many distinct ids as imported entries means that no two files were given the same id.
    EXPECT_EQ(valueOf(targetRaw, "SELECT COUNT(DISTINCT id) FROM fingerprints;"), "298");
    EXPECT_EQ(valueOf(targetRaw, "SELECT COUNT(*) FROM fingerprints WHERE path LIKE '%/old/%';"), "0");
}

TEST_F(ArchiveStore, ModificationTimesMustAgreeWithinAMillisecond) {
    const auto file = dir.write("root/clip.mov", "12345");
    // Fixes the file's time at 1000 seconds so that the cases can differ from it by fractions of a
    // millisecond. Half a millisecond either way is accepted and 1.1 milliseconds is not. The last
    // case has the right time but claims 6 bytes for a file of 5.
    test::setModifiedAt(file, 1000, 0);
    const struct {
        double modifiedAt;
        std::int64_t size;
        bool imported;
    } cases[] = {
        {1000.0, 5, true}, {1000.0005, 5, true}, {999.9995, 5, true}, {1000.0011, 5, false},
        {998.9, 5, false}, {1000.0, 6, false},
    };
    // The store is not emptied between cases. The second and third import still count as imported
    // although the file is already cached, and the last three are refused as changed in spite of
    // that row.
    for (const auto& c : cases) {
        ScanArchive archive;
        ScanArchiveEntry e;
        e.originalPath = "/old/clip.mov";
        e.rootID = "R";
        e.relativePath = "clip.mov";
        e.asset = hashed(assetFor(file, "clip"));
        e.fileSize = c.size;
        e.modifiedAt = c.modifiedAt;
        archive.entries = {e};
        const auto summary = store.importScanArchive(archive, {{"R", FileURL((dir.path() / "root").string(), true)}});
        EXPECT_EQ(summary.importedEntries, c.imported ? 1 : 0) << c.modifiedAt << " " << c.size;
        EXPECT_EQ(summary.skippedChangedFiles, c.imported ? 0 : 1) << c.modifiedAt << " " << c.size;
    }
}

TEST_F(ArchiveStore, EntriesThatLeaveTheirRootAreNotImported) {
    const auto root = dir.path() / "chosen";
    dir.write("chosen/inside.mov", "in");
    const auto outside = dir.write("private/target.mov", "secret");
    // The link sits inside the chosen folder but leads out of it, so a check of the path text
    // alone would accept link/target.mov.
    std::filesystem::create_directory_symlink(dir.path() / "private", root / "link");

    ScanArchive archive;
    // One plain name and five forms to refuse: a climb with "..", an absolute path, which replaces
    // the root when joined to it, a leading ".", a link that leads out, and a ".." after a link.
    // The last names chosen/inside.mov when read as text, but a path outside chosen once the link
    // is followed.
    for (const std::string& relative : std::vector<std::string>{"inside.mov", "../private/target.mov", outside.string(),
                                                                "./inside.mov", "link/target.mov", "link/../inside.mov"}) {
        // Every refused entry carries the size, time and hash of the real outside file, so a match
        // on content cannot be what keeps it out.
        const auto target = relative == "inside.mov" ? root / "inside.mov" : outside;
        ScanArchiveEntry e;
        e.originalPath = "/old/" + relative;
        e.rootID = "R";
        e.relativePath = relative;
        e.asset = hashed(fingerprinted(assetFor(target, "forged")));
        e.fileSize = FileStatus::read(target).size;
        e.modifiedAt = FileStatus::read(target).modifiedAt;
        archive.entries.push_back(e);
    }
    const auto summary = store.importScanArchive(archive, {{"R", FileURL(root.string(), true)}});
    // All five count as unmapped, with none missing or changed: the relative path is judged before
    // any file is compared with its entry.
    EXPECT_EQ(summary, (ScanArchiveImportSummary{1, 5, 0, 0, 0}));
    EXPECT_EQ(test::rowsOf(raw, "SELECT path FROM fingerprints;"), std::vector<std::string>{(root / "inside.mov").string()});
}

TEST_F(ArchiveStore, EntriesWithoutRootUseTheirOriginalPath) {
    const auto file = dir.write("here.mov", "data");
    ScanArchive archive;
    // Both entries describe here.mov, but the second names a path where there is no file.
    for (const auto& path : {file, dir.path() / "gone.mov"}) {
        ScanArchiveEntry e;
        e.originalPath = path.string();
        e.asset = hashed(assetFor(file, "loose"));
        e.fileSize = FileStatus::read(file).size;
        e.modifiedAt = FileStatus::read(file).modifiedAt;
        archive.entries.push_back(e);
    }
    // Relinked but missing.
    ScanArchiveEntry relinked = archive.entries[0];
    relinked.rootID = "R";
    relinked.relativePath = "absent.mov";
    archive.entries.push_back(relinked);
    // The three entries end differently: here.mov is imported because it lies below the folder
    // given for R, the rootless gone.mov counts as unmapped, and absent.mov, which has a relinked
    // root, counts as missing.
    EXPECT_EQ(store.importScanArchive(archive, {{"R", FileURL(dir.path().string(), true)}}),
              (ScanArchiveImportSummary{1, 1, 1, 0, 0}));
    EXPECT_EQ(valueOf(raw, "SELECT path FROM fingerprints;"), file.string());
}

TEST_F(ArchiveStore, AnIncompatibleArchiveIsRefusedBeforeAnything) {
    ScanArchive archive;
    ScanArchiveEntry e;
    e.originalPath = dir.write("a.mov", "a").string();
    e.asset = assetFor(e.originalPath, "a");
    archive.entries = {e};
    // Each pair has one thing wrong, a newer schema under the right format or another format under
    // the right schema, so both are shown to be checked.
    for (const auto& [format, schema] : std::vector<std::pair<std::string, std::int64_t>>{
             {std::string(ScanArchive::kFormat), 2}, {"com.example.other-archive", 1}}) {
        archive.format = format;
        archive.schemaVersion = schema;
        try {
            store.importScanArchive(archive, {}, progress);
            FAIL() << "no error";
        } catch (const ScanArchiveError& error) {
            EXPECT_EQ(error.kind(), ScanArchiveError::Kind::incompatibleArchive);
            EXPECT_STREQ(error.what(), "This scan archive was created by an incompatible version of Veradon.");
        }
    }
    // Not even the opening report was made, so the refusal comes before the import starts
    // counting.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(valueOf(raw, "SELECT COUNT(*) FROM fingerprints;"), "0");

    archive.format = ScanArchive::kFormat;
    archive.schemaVersion = 1;
    archive.entries.clear();
    // A compatible archive without entries is no error on import, in contrast to an export with
    // nothing to write. It returns a zero summary after the single report of 0 of 0.
    EXPECT_EQ(store.importScanArchive(archive, {}, progress), ScanArchiveImportSummary{});
    EXPECT_EQ(calls, (Calls{{0, 0}}));
}

TEST_F(ArchiveStore, CancellationStopsBetweenEntriesAndKeepsWhatWasWritten) {
    ScanArchive archive;
    for (int i = 0; i < 200; ++i) {
        const auto file = dir.write("f" + std::to_string(1000 + i) + ".mov", "x");
        ScanArchiveEntry e;
        e.originalPath = file.string();
        e.asset = hashed(assetFor(file, "a" + std::to_string(i)));
        e.fileSize = 1;
        e.modifiedAt = FileStatus::read(file).modifiedAt;
        archive.entries.push_back(e);
    }
    constexpr std::int64_t parts = FingerprintStore::kArchiveEntryProgressParts;
    std::stop_source stop;
    // Makes the token the one that store calls on this thread consult. It has to be in place
    // before the import begins and stays in force until the test ends.
    cancellation::Scope scope(stop.get_token());
    const FingerprintStore::ArchiveProgress stopAt128 = [&](std::int64_t done, std::int64_t total) {
        calls.emplace_back(done, total);
        // Compares for equality because the boundary after each entry is reported exactly: 128
        // entries finished is 128 * parts.
        if (done == 128 * parts) stop.request_stop();
    };
    EXPECT_THROW(store.importScanArchive(archive, {}, stopAt128, {FileURL(dir.path().string(), true)}),
                 CancellationError);
    EXPECT_EQ(calls.back(), (std::pair<std::int64_t, std::int64_t>{128 * parts, 200 * parts}));
    // The entry whose report asked for the stop had already been written, so 128 rows remain, and
    // no later report was made. The scope still carries the requested stop when the store is
    // called next, and that call has to work all the same.
    EXPECT_EQ(valueOf(raw, "SELECT COUNT(*) FROM fingerprints;"), "128");
    // The lock was given back.
    EXPECT_NO_THROW(store.libraryRoots());
}

// A large file is hashed whole before its entry is taken: the progress moves while it is read,
// and a stop while it is read ends the import within it, keeping the entries before it whole.
TEST_F(ArchiveStore, AStopWhileALargeFileIsHashedEndsWithinItAndKeepsTheEntriesBefore) {
    constexpr std::int64_t parts = FingerprintStore::kArchiveEntryProgressParts;
    constexpr std::uintmax_t largeSize = 64u << 20; // sparse: 64 pieces of 1 MiB to read
    ScanArchive archive;
    // Three finished entries bring the progress to 3 * parts, so values between 3 * parts and 4 *
    // parts belong to the large file.
    for (int i = 0; i < 3; ++i) {
        const auto file = dir.write("small" + std::to_string(i) + ".mov", "small " + std::to_string(i));
        archive.entries.push_back(entryFor(file, hashed(assetFor(file, "s" + std::to_string(i))), file.string()));
    }
    const auto large = dir.path() / "large.mov";
    // The file has to exist before it can be resized, and the stream is closed first so that
    // nothing holds it open. Extending it leaves zero bytes, so no 64 MiB have to be written.
    std::ofstream(large).close();
    std::filesystem::resize_file(large, largeSize);
    VideoAsset largeAsset = assetFor(large, "large");
    // Computed before the cancellation scope exists, so the stop cannot touch it. The hash is the
    // true one, which leaves the stop as the only reason why this entry is not cached.
    largeAsset.exactHash = FileContentHash::sha256(large);
    archive.entries.push_back(entryFor(large, largeAsset, large.string()));
    const auto after = dir.write("after.mov", "after");
    archive.entries.push_back(entryFor(after, hashed(assetFor(after, "after")), after.string()));

    std::stop_source stop;
    cancellation::Scope scope(stop.get_token());
    const FingerprintStore::ArchiveProgress stopHalfWay = [&](std::int64_t done, std::int64_t total) {
        calls.emplace_back(done, total);
        // Uses >= rather than equality because the steps within a file depend on how much is read
        // at a time and need not land on the half.
        if (done >= 3 * parts + parts / 2) stop.request_stop(); // half of the large file read
    };
    EXPECT_THROW(store.importScanArchive(archive, {}, stopHalfWay, {FileURL(dir.path().string(), true)}),
                 CancellationError);

    std::vector<std::int64_t> withinLarge;
    for (const auto& [done, total] : calls) {
        EXPECT_EQ(total, 5 * parts);
        if (done > 3 * parts && done < 4 * parts) withinLarge.push_back(done);
    }
    EXPECT_GE(withinLarge.size(), 2u) << "the progress moves while the large file is read";
    EXPECT_TRUE(std::is_sorted(withinLarge.begin(), withinLarge.end()));
    // The stop is asked for at about 32 of the 64 MiB and the bound lies at 48, so reading on to
    // the end would fail here while a few more pieces would not.
    EXPECT_LT(withinLarge.back(), 3 * parts + parts * 3 / 4) << "the stop was taken within a MiB, not at the file's end";
    EXPECT_EQ(valueOf(raw, "SELECT COUNT(*) FROM fingerprints;"), "3");
    EXPECT_FALSE(store.cachedAsset(FileURL(large.string())));
    EXPECT_FALSE(store.cachedAsset(FileURL(after.string())));
}

// The export streams into the file: the same document as the one built in memory, and no file at
// all when there is nothing to export.
TEST_F(ArchiveStore, StreamedExportWritesTheSameDocument) {
    const auto target = dir.path() / ("streamed" + std::string(ScanArchiveFile::kFileSuffix));
    // The writer gets the entries from a separate source and passes it on to the file writer, so
    // the document can be written without holding every entry in memory.
    const FingerprintStore::ArchiveWriter toFile = [&](const ScanArchive& archive, const ScanArchiveEntrySource& entries) {
        ScanArchiveFile::write(archive, entries, target);
    };
    EXPECT_THROW(store.exportScanArchive({}, {}, {}, "1", toFile), ScanArchiveError);
    EXPECT_FALSE(std::filesystem::exists(target));
    // A failed export must not leave a partly written temporary file beside the target either.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }

    store.upsertLibraryRoot(libraryRoot("L1", "/lib", "Library"));
    cacheRow("/lib/a.mov", nullptr);
    cacheRow("/lib/b.mov", nullptr);
    cacheRow("/elsewhere/c.mov", nullptr);
    store.exportScanArchive({}, {}, {"/extra"}, "2", toFile, progress);
    // The failed export above was given no progress callback, so calls holds the reports of this
    // run only.
    EXPECT_EQ(calls, (Calls{{0, 3}, {3, 3}}));

    ScanArchive streamed = ScanArchiveFile::read(target);
    ScanArchive inMemory = store.exportScanArchive({}, {}, {"/extra"}, "2");
    // The two exports run at different moments. Taking over the time leaves the rest of the
    // document to be compared as a whole.
    streamed.exportedAt = inMemory.exportedAt;
    EXPECT_EQ(streamed, inMemory);
    // A chosen folder without any cached file is still listed, with a count of 0, while
    // /elsewhere/c.mov belongs to neither root.
    EXPECT_EQ(streamed.roots, (std::vector<ScanArchiveRoot>{{"L1", "/lib", "Library", 2}, {"root-2", "/extra", "extra", 0}}));
}

// One entry with a number no field can hold, one that is no entry at all: the others are imported
// and the summary says which were not and why.
TEST_F(ArchiveStore, ACraftedArchiveWithOneBadNumberImportsEveryOtherEntry) {
    ScanArchive archive;
    archive.roots = {{"R", "/old", "old", 4}};
    for (int i = 0; i < 4; ++i) {
        const auto file = dir.write("new/v" + std::to_string(i) + ".mov", "clip " + std::to_string(i));
        ScanArchiveEntry e;
        e.originalPath = "/old/v" + std::to_string(i) + ".mov";
        e.rootID = "R";
        e.relativePath = "v" + std::to_string(i) + ".mov";
        e.asset = hashed(fingerprinted(assetFor(file, "a" + std::to_string(i))));
        e.fileSize = FileStatus::read(file).size;
        e.modifiedAt = FileStatus::read(file).modifiedAt;
        archive.entries.push_back(e);
    }
    Json document = toJson(archive);
    // Only the JSON copy is damaged; archive keeps its four sound entries for the second import
    // below. 1e300 is a valid double and valid JSON, so the failure comes from decoding the field
    // and not from parsing the document.
    document["entries"][1]["asset"]["fastFingerprint"]["frames"][0]["lumaMean"] = 1e300; // no 32-bit real
    document["entries"].push_back(Json(5));
    const auto path = dir.path() / ("crafted" + std::string(ScanArchiveFile::kFileSuffix));
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // its head is read.
    std::ofstream(path) << json::dump(document, 2);

    const ScanArchiveFile::Head head = ScanArchiveFile::readHead(path);
    // The count includes both unreadable entries, since the head only counts them and does not
    // decode them. Import needs it for the progress total before the entries are streamed.
    EXPECT_EQ(head.entryCount, 5);
    EXPECT_TRUE(head.archive.entries.empty());
    const auto summary = store.importScanArchive(head.archive, head.entryCount, ScanArchiveFile::entries(path),
                                                 {{"R", FileURL((dir.path() / "new").string(), true)}}, progress);
    EXPECT_EQ(summary.importedEntries, 3);
    EXPECT_EQ(summary.skippedInvalidEntries, 2);
    ASSERT_EQ(summary.invalidEntryReasons.size(), 2u);
    // Reasons number entries from 1, so index 1 in the JSON is entry 2 and the appended number is
    // entry 5.
    EXPECT_TRUE(summary.invalidEntryReasons[0].starts_with("entry 2: ")) << summary.invalidEntryReasons[0];
    EXPECT_NE(summary.invalidEntryReasons[0].find("lumaMean"), std::string::npos) << summary.invalidEntryReasons[0];
    EXPECT_TRUE(summary.invalidEntryReasons[1].starts_with("entry 5: ")) << summary.invalidEntryReasons[1];
    // After every entry, and within the three files hashed (one piece each), in parts of an entry.
    constexpr std::int64_t parts = FingerprintStore::kArchiveEntryProgressParts;
    // A hashed file reports one part short of its boundary when it has been read, then the
    // boundary when its entry is done. Entry 1 therefore gives parts - 1 and parts, while entry 2
    // is not decoded, has no file to hash and gives only 2 * parts. Three entries with two
    // reports, two with one and the opening report make nine.
    EXPECT_EQ(calls, (Calls{{0, 5 * parts}, {parts - 1, 5 * parts}, {parts, 5 * parts}, {2 * parts, 5 * parts},
                            {3 * parts - 1, 5 * parts}, {3 * parts, 5 * parts}, {4 * parts - 1, 5 * parts},
                            {4 * parts, 5 * parts}, {5 * parts, 5 * parts}}));
    EXPECT_EQ(test::rowsOf(raw, "SELECT substr(path, -6) FROM fingerprints ORDER BY path;"),
              (std::vector<std::string>{"v0.mov", "v2.mov", "v3.mov"}));
    EXPECT_NE(summary.message().find("2 entries skipped because they could not be read."), std::string::npos);

    // An entry built in memory with a value that could not be encoded: its metadata is not what
    // the cache takes, so the confirmed file is cached all the same.
    ScanArchive unencodable;
    unencodable.entries = {archive.entries[0], archive.entries[1]};
    unencodable.entries[0].asset.metadata.frameRate = std::numeric_limits<double>::quiet_NaN();
    // Removes the rows of the first import, since a file already cached as it is now would keep
    // its row and the second import would prove nothing.
    raw.execute("DELETE FROM fingerprints;");
    const auto second = store.importScanArchive(unencodable, {{"R", FileURL((dir.path() / "new").string(), true)}});
    EXPECT_EQ(second.importedEntries, 2);
    EXPECT_EQ(second.skippedInvalidEntries, 0);
}

TEST_F(ArchiveStore, OfTwoEntriesForOneFileTheFirstIsKept) {
    const auto file = dir.write("shared/clip.mov", "clip");
    ScanArchive archive;
    // Two roots are relinked to the same folder, so different original paths lead to one file.
    // Only the entry from A is protected, which makes the stored flag tell which of them was kept.
    for (const char* root : {"A", "B"}) {
        ScanArchiveEntry e;
        e.originalPath = std::string("/") + root + "/clip.mov";
        e.rootID = root;
        e.relativePath = "clip.mov";
        e.asset = hashed(fingerprinted(assetFor(file, root)));
        e.isProtected = std::string(root) == "A";
        e.fileSize = FileStatus::read(file).size;
        e.modifiedAt = FileStatus::read(file).modifiedAt;
        archive.entries.push_back(e);
    }
    const FileURL shared((dir.path() / "shared").string(), true);
    const auto summary = store.importScanArchive(archive, {{"A", shared}, {"B", shared}});
    EXPECT_EQ(summary.importedEntries, 1);
    // The second entry counts as a duplicate and not as imported, although its size, time and hash
    // match the file too.
    EXPECT_EQ(summary.skippedDuplicateEntries, 1);
    EXPECT_EQ(test::rowsOf(raw, "SELECT protected FROM fingerprints;"), std::vector<std::string>{"1"});
}

// What an entry says about a file is cached only when the file's content, hashed here, bears out
// the entry's hash; any other entry leaves the file to the next scan.
TEST_F(ArchiveStore, AnEntryIsCachedOnlyWhenTheFileHashesToItsHash) {
    // Both texts have the same length and both files get the same time, so size and time cannot
    // tell them apart and only the content hash can.
    const auto a = dir.write("lib/a.mov", "first clip, 24 bytes ok");
    const auto b = dir.write("lib/b.mov", "other clip, 24 bytes ok");
    test::setModifiedAt(a, 1700000000, 0);
    test::setModifiedAt(b, 1700000000, 0);
    struct Case {
        const char* name;
        std::string hash; // the entry's claim about b
        // The expected counts in the summary; exactly one of the three is 1 in each case.
        std::int64_t imported, unconfirmed, mismatched;
    };
    const std::vector<Case> cases = {
        {"b's own hash", hashed(assetFor(b)).exactHash, 1, 0, 0},
        {"the hash of a file of the same size and time", hashed(assetFor(a)).exactHash, 0, 0, 1},
        {"no hash", "", 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the row cached by the first case would still be found in the later ones,
        // and their expected miss could not be seen.
        raw.execute("DELETE FROM fingerprints;");
        VideoAsset claimed = fingerprinted(assetFor(b, "b"));
        claimed.exactHash = c.hash;
        ScanArchive archive;
        archive.entries = {entryFor(b, claimed, "/old/b.mov", "R", "b.mov")};
        const auto summary = store.importScanArchive(archive, {{"R", FileURL((dir.path() / "lib").string(), true)}});
        EXPECT_EQ(summary.importedEntries, c.imported);
        EXPECT_EQ(summary.skippedUnconfirmedEntries, c.unconfirmed);
        EXPECT_EQ(summary.skippedMismatchedContent, c.mismatched);
        if (c.mismatched) {
            EXPECT_NE(summary.message().find("1 entry skipped because the file's content does not match the archive."),
                      std::string::npos)
                << summary.message();
        }
        const auto cached = store.cachedAsset(FileURL(b.string()));
        EXPECT_EQ(cached.has_value(), c.imported == 1) << "a miss lets the next scan read the file";
        if (cached) {
            EXPECT_EQ(cached->exactHash, c.hash);
        }
    }
}

// An entry without a root names its file by its old absolute path: it is taken only below a chosen
// folder (or a relinked root's), links resolved.
TEST_F(ArchiveStore, AnEntryWithoutARootIsTakenOnlyBelowTheChosenFolders) {
    const auto inside = dir.write("chosen/in.mov", "inside");
    const auto outside = dir.write("elsewhere/out.mov", "outside");
    const auto relinked = dir.write("relinked/r.mov", "relinked");
    // Gives out.mov a second path whose text lies below the chosen folder although the file itself
    // does not.
    std::filesystem::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "chosen" / "link");
    ScanArchive archive;
    for (const auto& path : {inside, outside, relinked, dir.path() / "chosen" / "link" / "out.mov"}) {
        archive.entries.push_back(entryFor(path, hashed(assetFor(path, path.filename().string())), path.string()));
    }
    // The entries have no root id, yet r.mov is accepted because the folder given for R also
    // counts as a chosen one. The progress argument is an empty function, which import accepts.
    const auto summary = store.importScanArchive(archive, {{"R", FileURL((dir.path() / "relinked").string(), true)}}, {},
                                                 {FileURL((dir.path() / "chosen").string(), true)});
    EXPECT_EQ(summary.importedEntries, 2);
    // One is refused by its plain path and the other only after its link is resolved. Their sizes,
    // times and hashes are correct, so location alone decides.
    EXPECT_EQ(summary.skippedOutsideFolders, 2);
    EXPECT_EQ(test::rowsOf(raw, "SELECT path FROM fingerprints ORDER BY path;"),
              (std::vector<std::string>{inside.string(), relinked.string()}));
    EXPECT_NE(summary.message().find("2 entries skipped because their files lie outside the chosen folders."),
              std::string::npos)
        << summary.message();
}

// Of a confirmed entry the cache takes only what was found here (size, time, the hash computed
// here): an archive's fingerprints, metadata, status, ignored flag and message would otherwise
// decide what later scans group, read or skip. The next scan reads and fingerprints the file.
TEST_F(ArchiveStore, AConfirmedEntryCachesOnlyWhatThisMachineFoundInTheFile) {
    const auto file = dir.write("lib/b.mov", "the bytes of b");
    VideoAsset claimed = hashed(fingerprinted(assetFor(file, "b")));
    claimed.metadata.duration = 1; // frames sampled within the first second would look alike
    ScanArchiveEntry entry = entryFor(file, claimed, "/old/b.mov", "R", "b.mov");
    // Together with the claimed fingerprints and metadata, these values differ from what a fresh
    // row holds, so any that leaked from the archive would show in the checks below.
    entry.status = LibraryFileStatus::corrupt;
    entry.isIgnored = true;
    entry.errorMessage = "damaged";
    ScanArchive archive;
    archive.entries = {entry};
    const auto summary = store.importScanArchive(archive, {{"R", FileURL((dir.path() / "lib").string(), true)}});
    EXPECT_EQ(summary.importedEntries, 1);

    const FileURL url(file.string());
    const auto cached = store.cachedAsset(url);
    ASSERT_TRUE(cached.has_value()) << "a status of the archive hides no file";
    EXPECT_EQ(cached->exactHash, claimed.exactHash);
    EXPECT_EQ(cached->libraryStatus, LibraryFileStatus::metadataOK);
    EXPECT_FALSE(cached->isIgnored);
    EXPECT_FALSE(cached->hasProbeFingerprint());
    EXPECT_FALSE(cached->verificationFingerprint.has_value());
    EXPECT_EQ(cached->metadata.duration, 0) << "no metadata read here: the next scan reads the file";
    EXPECT_EQ(cached->metadata.codec, "");
    // The size comes from the file found here, even though duration and codec are left blank for
    // the scan to fill in.
    EXPECT_EQ(cached->metadata.fileSize, FileStatus::read(file).size);
    EXPECT_EQ(valueOf(raw, "SELECT error_message IS NULL FROM fingerprints;"), "1");

    // A file the cache holds as it is now keeps its row: what this machine found stays.
    VideoAsset scanned = hashed(fingerprinted(assetFor(file, "b")));
    // Saves a full scan result over the bare row, so the next import meets a row that matches the
    // file's present size and time.
    store.save(scanned, std::nullopt);
    // The entry still counts as imported because the file was confirmed, but the row is not
    // rewritten. Replacing it with a bare one would throw away the fingerprints and metadata and
    // force another scan.
    EXPECT_EQ(store.importScanArchive(archive, {{"R", FileURL((dir.path() / "lib").string(), true)}}).importedEntries, 1);
    const auto kept = store.cachedAsset(url);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->fastFingerprint, scanned.fastFingerprint);
    EXPECT_EQ(kept->metadata, scanned.metadata);
}
