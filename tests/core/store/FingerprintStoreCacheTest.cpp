/*
 * Tests the store's cache against real files and a real SQLite database in a temporary directory.
 * Most tests save an asset for a file, then disturb either the file on disk or its row, and check
 * whether the reads still answer. Rows are disturbed and inspected through a second connection, so
 * the tests do not rely on the store's own view of them. Later tests hold the store's lock, use
 * several threads or start a helper process, to show that reads neither block on the lock nor keep
 * an outdated view.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/files/handles/FileError.hpp"
#include "support/ChildProcess.hpp"
#include "support/FingerprintFixtures.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

using namespace veradon;
using veradon::test::assetFor;
using veradon::test::fingerprinted;
using veradon::test::rowsOf;
using veradon::test::setModifiedAt;
using veradon::test::TempDir;
using veradon::test::valueOf;

namespace {

// Together these give a modification time of 1700000000.123456789 s. The fraction matters: it
// shows what survives storing the time as a double, and lets a test move the time by less than a
// millisecond either way.
constexpr std::int64_t kBaseSeconds = 1700000000;
constexpr std::int64_t kBaseNanoseconds = 123456789;

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// database and no rows carry over.
class FingerprintCache : public ::testing::Test {
protected:
    // The order of these members matters: the database path is built from the directory, and both
    // connections open that path. Destruction runs backwards, so both connections are gone before
    // the directory object is.
    TempDir dir;
    std::filesystem::path databasePath = FingerprintStore::databasePath(dir / "db");
    FingerprintStore store{databasePath};
    // A second connection for looking at and changing rows behind the store's back.
    SQLiteDatabase raw{databasePath};

    // A video file with a fixed modification time that has a sub-second part.
    std::filesystem::path file(const std::string& name, const std::string& contents = "video bytes") {
        // The default contents are 11 bytes long, which is the file size that several expectations
        // below spell out.
        const auto path = dir.write("videos/" + name, contents);
        // Must come after the write, which would otherwise leave the current time on the file.
        // Calling the helper again for the same name therefore changes contents but not the
        // modification time.
        setModifiedAt(path, kBaseSeconds, kBaseNanoseconds);
        return path;
    }
    FileURL url(const std::filesystem::path& path) { return FileURL(path.string()); }

    // Evaluates an SQL expression on the row of one path and gives the result as text, with an SQL
    // null read as NULL. The path is pasted into the statement as it is, so test file names must
    // not contain a single quote.
    std::string column(const std::filesystem::path& path, const std::string& expression) {
        return valueOf(raw, "SELECT " + expression + " FROM fingerprints WHERE path = '" + path.string() + "';");
    }
    // Commits at once, as no transaction is open on this connection. The store is not told, so a
    // test sees whether it notices the change by itself. A path without a row changes nothing and
    // raises no error, so save first.
    void update(const std::filesystem::path& path, const std::string& assignments) {
        raw.execute("UPDATE fingerprints SET " + assignments + " WHERE path = '" + path.string() + "';");
    }
};

// What a cache read gives back for a saved asset: tags, bundle context and identity snapshot are
// filled in later by the scanner.
VideoAsset asRead(VideoAsset asset, bool withVerification = true) {
    asset.finderTags.clear();
    asset.bundleContext.reset();
    asset.fileIdentitySnapshot.reset();
    // Metadata entries come without the verification fingerprint, so comparisons with them pass
    // false here, while comparisons with a whole cached asset keep it.
    if (!withVerification) asset.verificationFingerprint.reset();
    return asset;
}

} // namespace

// Saves an asset with a protected flag and a Finder tag, then compares the three kinds of read
// with it and looks at the raw columns. The flag has to come back; the tag must not, since the
// expected value has it cleared.
TEST_F(FingerprintCache, ASavedAssetReadsBackWhileTheFileIsUnchanged) {
    const auto path = file("a.mov");
    VideoAsset asset = fingerprinted(assetFor(path));
    asset.finderTags = {FinderTag{"Red", std::nullopt}};
    asset.isProtected = true;
    // The clock is read on both sides of the save, so the times written by the store can be
    // checked against a range instead of a value that no test could know.
    const double before = Date::now().secondsSince1970();
    store.save(asset, std::nullopt);
    const double after = Date::now().secondsSince1970();

    EXPECT_EQ(store.cachedAsset(url(path)), asRead(asset));
    const auto entry = store.cachedMetadataEntry(url(path));
    ASSERT_TRUE(entry && entry->asset());
    EXPECT_EQ(*entry->asset(), asRead(asset, false)); // never carries the verification fingerprint
    // The fields are status, fingerprint version, ignored flag, protected flag and error message;
    // the true is the protected flag set above.
    const LibraryFileState state{LibraryFileStatus::metadataOK, 6, false, true, std::nullopt};
    EXPECT_EQ(store.cachedState(url(path)), state);

    // The row's columns mirror the asset; times are seconds since 1970.
    EXPECT_EQ(column(path, "id || '|' || file_size || '|' || codec || '|' || width || 'x' || height || '|' || bitrate"),
              "asset-id|11|h264|1920x1080|2500000.0");
    // The text has 15 significant digits: 1700000000.123456789 is shown as 1700000000.12346, ten
    // digits before the point and five after it.
    EXPECT_EQ(column(path, "modified_at"), "1700000000.12346");
    EXPECT_EQ(column(path, "creation_at"), "1600000000.5");
    // No library root exists in this test, so the saved row belongs to none and its root stays
    // null.
    EXPECT_EQ(column(path, "is_missing || '|' || (missing_since IS NULL) || '|' || (root_id IS NULL)"), "0|1|1");
    EXPECT_EQ(column(path, "volume_identifier IS NOT NULL AND file_resource_identifier LIKE 'number:%'"), "1");
    // Written at the save (to the precision the text keeps).
    for (const char* written : {"updated_at", "last_seen_at"}) {
        // With five decimals in the text, rounding can move a time by about 0.000005 s, even to
        // just below the first clock reading. The margin of 0.001 s absorbs that.
        EXPECT_GE(std::stod(column(path, written)), before - 0.001) << written;
        EXPECT_LE(std::stod(column(path, written)), after + 0.001) << written;
    }
}

// Separates two outcomes that callers must handle differently: a file the store knows nothing
// about is an empty answer, while a file that cannot be looked at is an exception, even if a row
// for it exists.
TEST_F(FingerprintCache, NoRowOrAVanishedFile) {
    const auto path = file("a.mov");
    EXPECT_EQ(store.cachedAsset(url(path)), std::nullopt);
    EXPECT_EQ(store.cachedState(url(path)), std::nullopt);
    EXPECT_EQ(store.cachedMetadataEntry(url(path)), std::nullopt);

    // Built while the file is still there, so that the failing save further down fails on the
    // store's own look at the file and not while the test prepares its asset.
    const VideoAsset asset = assetFor(path);
    store.save(asset, std::nullopt);
    std::filesystem::remove(path);
    EXPECT_THROW(store.cachedAsset(url(path)), FileError);
    EXPECT_THROW(store.cachedMetadataEntry(url(path)), FileError);
    EXPECT_THROW(store.save(asset, std::nullopt), FileError);
    // A folder is not a regular file.
    EXPECT_THROW(store.cachedState(url(dir / "videos")), FileError);
}

// The tolerance is below one millisecond in both directions: a shift of 999'000 ns still hits, and
// one of exactly 1'000'000 ns misses. It exists for cache hits only; keeping the preparation
// columns, tested further down, asks for a closer match.
TEST_F(FingerprintCache, ModificationTimeMayMoveLessThanAMillisecond) {
    struct Case {
        std::int64_t shiftNanoseconds;
        bool hit;
    };
    const Case cases[] = {{0, true},           {500'000, true},     {-500'000, true},   {999'000, true},
                          {1'000'000, false},  {-1'000'000, false}, {2'000'000, false}, {1'000'000'000, false}};
    const auto path = file("a.mov");
    // One save serves all cases. The reads must not refresh the stored time, or later shifts would
    // be measured from the wrong moment.
    store.save(assetFor(path), std::nullopt);
    for (const auto& c : cases) {
        // Each shift is added to the base time and not to the previous case's time, so the shifts
        // do not add up.
        setModifiedAt(path, kBaseSeconds, kBaseNanoseconds + c.shiftNanoseconds);
        EXPECT_EQ(store.cachedAsset(url(path)).has_value(), c.hit) << c.shiftNanoseconds;
        EXPECT_EQ(store.cachedState(url(path)).has_value(), c.hit) << c.shiftNanoseconds;
        EXPECT_EQ(store.cachedMetadataEntry(url(path)).has_value(), c.hit) << c.shiftNanoseconds;
    }
}

// Breaks one part of the file's identity at a time. The row is saved anew before each change, so a
// miss can only come from the part just broken and not from one left over from the step before.
TEST_F(FingerprintCache, SizeAndIdentifiersMustMatch) {
    const auto path = file("a.mov");
    store.save(assetFor(path), std::nullopt);
    ASSERT_TRUE(store.cachedAsset(url(path)));

    // Without a volume or file identifier on either side there is never a hit.
    update(path, "volume_identifier = NULL");
    EXPECT_FALSE(store.cachedAsset(url(path)));
    store.save(assetFor(path), std::nullopt);
    update(path, "file_resource_identifier = NULL");
    EXPECT_FALSE(store.cachedState(url(path)));
    store.save(assetFor(path), std::nullopt);
    // Here both sides do have a volume identifier, but they differ, which has to miss just like an
    // absent one.
    update(path, "volume_identifier = 'uuid:OTHER'");
    EXPECT_FALSE(store.cachedMetadataEntry(url(path)));

    // The same size and time, but another file (a new inode) put in its place.
    store.save(assetFor(path), std::nullopt);
    // The replacement gets the same 11 bytes and the same time, and the rename puts it at the old
    // path. Only the file identifier is left to tell the two files apart.
    const auto replacement = dir.write("videos/replacement.tmp", "video bytes");
    setModifiedAt(replacement, kBaseSeconds, kBaseNanoseconds);
    std::filesystem::rename(replacement, path);
    EXPECT_FALSE(store.cachedAsset(url(path)));

    // A different size.
    store.save(assetFor(path), std::nullopt);
    dir.write("videos/a.mov", "video bytes, longer");
    // The rewritten file has 19 bytes against the 11 stored. Setting the time back leaves the size
    // as a reason for the miss that does not depend on the clock.
    setModifiedAt(path, kBaseSeconds, kBaseNanoseconds);
    EXPECT_FALSE(store.cachedAsset(url(path)));
}

// A row marked missing is refused by all three reads although the file is there and matches. Only
// a save brings it back, and that save has to clear the flag and the time together.
TEST_F(FingerprintCache, AMissingRowNeverHitsUntilSavedAgain) {
    const auto path = file("a.mov");
    store.save(assetFor(path), std::nullopt);
    update(path, "is_missing = 1, missing_since = 5");
    EXPECT_FALSE(store.cachedAsset(url(path)));
    EXPECT_FALSE(store.cachedState(url(path)));
    EXPECT_FALSE(store.cachedMetadataEntry(url(path)));
    store.save(assetFor(path), std::nullopt);
    EXPECT_EQ(column(path, "is_missing || '|' || COALESCE(missing_since, 'NULL')"), "0|NULL");
    EXPECT_TRUE(store.cachedAsset(url(path)));
}

// Each case writes a status and the ignored flag straight into the row. A row that is to be
// skipped still counts as a hit: the entry then holds a state with the stored reason instead of an
// asset, so the caller need not examine the file again.
TEST_F(FingerprintCache, StatusesThatSkipIndexingGiveAStateInsteadOfAnAsset) {
    struct Case {
        const char* status;
        bool ignoredFlag;
        bool givesAsset;
        LibraryFileStatus readStatus;
    };
    const Case cases[] = {
        {"metadataOK", false, true, LibraryFileStatus::metadataOK},
        {"tooDark", false, true, LibraryFileStatus::tooDark},
        {"protected", false, true, LibraryFileStatus::protected_},
        {"ignored", false, false, LibraryFileStatus::ignored},
        {"corrupt", false, false, LibraryFileStatus::corrupt},
        {"noVideo", false, false, LibraryFileStatus::noVideo},
        {"metadataOK", true, false, LibraryFileStatus::metadataOK},
        {"legacyStatus", false, true, LibraryFileStatus::metadataOK}, // unknown text reads as metadataOK
    };
    const auto path = file("a.mov");
    for (const auto& c : cases) {
        // Starts each case from a matching row. The update after it sets status, flag and message
        // together, so nothing from the previous case shows through.
        store.save(assetFor(path), std::nullopt);
        update(path, std::string("status = '") + c.status + "', ignored = " + (c.ignoredFlag ? "1" : "0") +
                         ", error_message = 'why'");
        const auto asset = store.cachedAsset(url(path));
        EXPECT_EQ(asset.has_value(), c.givesAsset) << c.status;
        if (asset) {
            EXPECT_EQ(asset->libraryStatus, c.readStatus) << c.status;
        }
        const auto entry = store.cachedMetadataEntry(url(path));
        // Required in every case, also for those without an asset; an empty entry would mean that
        // the row was not matched at all.
        ASSERT_TRUE(entry) << c.status;
        EXPECT_EQ(entry->asset() != nullptr, c.givesAsset) << c.status;
        if (!c.givesAsset) {
            ASSERT_TRUE(entry->state());
            EXPECT_EQ(*entry->state(), (LibraryFileState{c.readStatus, 6, c.ignoredFlag, false, "why"})) << c.status;
        }
        // The state read makes no distinction between indexed and skipped rows: it answers for all
        // cases, including those for which the other reads give an asset.
        EXPECT_EQ(store.cachedState(url(path))->status, c.readStatus) << c.status;
    }
}

// Two kinds of damage end differently. An empty fingerprint column only costs the asset, and the
// entry falls back to a state with the row's status; a column that holds bytes which cannot be
// decoded raises an error from both the asset and the entry read.
TEST_F(FingerprintCache, UnreadableColumnsGiveAStateAndBadJsonThrows) {
    const auto path = file("a.mov");
    store.save(assetFor(path), std::nullopt);
    update(path, "fast_fingerprint_json = x''");
    EXPECT_FALSE(store.cachedAsset(url(path)));
    const auto entry = store.cachedMetadataEntry(url(path));
    ASSERT_TRUE(entry && entry->state());
    EXPECT_EQ(entry->state()->status, LibraryFileStatus::metadataOK);

    // This text is valid JSON with a number where the list of frames belongs, so the error comes
    // from the shape of the data; the text further down does not even parse. The casts store both
    // as bytes and not as SQL text.
    update(path, "fast_fingerprint_json = CAST('{\"frames\": 5}' AS BLOB)");
    EXPECT_THROW(store.cachedAsset(url(path)), json::JsonError);
    EXPECT_THROW(store.cachedMetadataEntry(url(path)), json::JsonError);
    update(path, "fast_fingerprint_json = CAST('not json' AS BLOB)");
    EXPECT_THROW(store.cachedAsset(url(path)), json::JsonError);
}

// A metadata save on an unchanged file takes over only the new metadata. The id, flags, hash and
// fingerprints of the stored row stay, because they still describe the same contents and would be
// costly to compute again.
TEST_F(FingerprintCache, MetadataSavesKeepWhatAnUnchangedFileAlreadyHas) {
    const auto path = file("a.mov");
    const VideoAsset stored = fingerprinted(assetFor(path, "old-id"));
    store.save(stored, std::nullopt);

    VideoAsset fresh = assetFor(path, "new-id");
    fresh.metadata.codec = "hevc";
    // If this flag were stored, the read below would give no asset at all, since ignored rows only
    // give a state. Getting an asset back therefore proves that the stored flag was kept.
    fresh.isIgnored = true; // the stored flags win for an unchanged file
    store.saveMetadata(fresh);
    // Starts from the stored asset, so the expected id is old-id, and replaces nothing but the
    // metadata.
    VideoAsset expected = asRead(stored);
    expected.metadata = fresh.metadata;
    EXPECT_EQ(store.cachedAsset(url(path)), expected);

    // After a change the new asset is stored without hash or fingerprints, with its own id and flags.
    dir.write("videos/a.mov", "changed video bytes");
    fresh = assetFor(path, "changed-id");
    store.saveMetadata(fresh);
    // The hash is an empty text and not null: joining a null with || would make the whole result
    // null. The verification column, by contrast, is truly null.
    EXPECT_EQ(column(path, "id || '|' || exact_hash || '|' || (verification_fingerprint_json IS NULL)"), "changed-id||1");
    VideoAsset expectedChanged = asRead(fresh);
    // The expected fast fingerprint is the empty one for the file's duration, whatever the asset
    // passed to the save carried. The row thus stays readable as an asset although no frames are
    // known.
    expectedChanged.fastFingerprint = VisualFingerprint::empty(fresh.metadata.duration);
    EXPECT_EQ(store.cachedAsset(url(path)), expectedChanged);
    EXPECT_EQ(column(path, "error_message IS NULL"), "1");
}

// A full save also has to decide about columns that are not part of the asset. They are kept when
// the stored row still matches the file and reset otherwise, since they would describe other
// contents. The retry time goes back to 0 in both cases.
TEST_F(FingerprintCache, PreparationColumnsSurviveOnlyAnUnchangedFile) {
    struct Case {
        const char* name;
        std::string changeRow; // applied to the stored row before saving again
        bool changeFile;
        bool kept;
    };
    const Case cases[] = {
        {"unchanged", "", false, true},
        {"other volume", "volume_identifier = 'uuid:OTHER'", false, false},
        {"no resource identifier", "file_resource_identifier = NULL", false, false},
        {"time moved", "modified_at = modified_at + 0.000001", false, false},
        {"file grew", "", true, false},
    };
    for (const auto& c : cases) {
        // Each case has a file of its own, so no row is influenced by the cases before it.
        const auto path = file(std::string(c.name) + ".mov");
        store.save(assetFor(path), std::nullopt);
        // Fills all five columns with values that differ from the reset ones; the retry time of 99
        // shows that even a kept row gets that column cleared.
        update(path, "identity_snapshot = x'7B7D', quick_signature = 'sig', quick_version = 1, probe_ready = 1, "
                     "preparation_retry_at = 99");
        // The row is altered here and not the file, so the mismatch lies on the stored side. Only
        // the last case changes the file itself, from 11 to 16 bytes.
        if (!c.changeRow.empty()) update(path, c.changeRow);
        if (c.changeFile) dir.write("videos/" + std::string(c.name) + ".mov", "more video bytes");
        store.save(assetFor(path), std::nullopt);
        EXPECT_EQ(column(path, "COALESCE(CAST(identity_snapshot AS TEXT), 'NULL') || '|' || COALESCE(quick_signature, "
                               "'NULL') || '|' || COALESCE(quick_version, 'NULL') || '|' || probe_ready || '|' || "
                               "preparation_retry_at"),
                  c.kept ? "{}|sig|1|1|0.0" : "NULL|NULL|NULL|0|0.0")
            << c.name;
    }
}

// Four files probe how a root is chosen: one directly in the outer root, one in the nested root,
// one in a folder whose name merely begins like the root's, and one below a root without a
// bookmark.
TEST_F(FingerprintCache, FilesTakeTheDeepestRootThatHoldsThem) {
    const std::string media = (dir / "m/Media").string();
    raw.execute("INSERT INTO library_roots (id, bookmark_data, display_name, path, updated_at) VALUES "
                "('OUTER', x'01', 'Media', '" + media + "', 1),"
                "('INNER', x'01', 'Inner', '" + media + "/inner', 1),"
                "('NOBOOKMARK', x'', 'Deeper', '" + media + "/inner/deeper', 1);");
    const auto a = dir.write("m/Media/a.mov", "a");
    const auto b = dir.write("m/Media/inner/b.mov", "b");
    // The path of this file starts with the same characters as the outer root, but MediaArchive is
    // a sibling of Media. A plain text prefix comparison would wrongly attribute it, so the match
    // has to respect folder boundaries.
    const auto c = dir.write("m/MediaArchive/c.mov", "c");
    const auto d = dir.write("m/Media/inner/deeper/d.mov", "d");
    for (const auto& path : {a, b, c, d}) store.save(assetFor(path), std::nullopt);
    EXPECT_EQ(column(a, "root_id"), "OUTER");
    EXPECT_EQ(column(b, "root_id"), "INNER");
    EXPECT_EQ(column(c, "root_id"), "NULL");
    EXPECT_EQ(column(d, "root_id"), "INNER"); // a root without bookmark is no root
}

// The store keeps the roots it attributes rows to between saves: each row saved after a change
// to the roots, by the agent's connection or by the store itself, must take the roots as they are.
TEST_F(FingerprintCache, RowsSavedAfterTheRootsChangeTakeTheRootsAsTheyAreThen) {
    const std::string media = (dir / "m/Media").string();
    const auto file = dir.write("m/Media/inner/b.mov", "b");
    // Saves the same unchanged file again, alone or as a batch of one, and reads the root stored
    // with it. Both ways of saving must attribute the row afresh instead of keeping the root from
    // the save before.
    const auto rootOfSaved = [&](bool asBatch) {
        if (asBatch) {
            store.saveMetadataBatch({assetFor(file)});
        } else {
            store.save(assetFor(file), std::nullopt);
        }
        return column(file, "root_id");
    };
    // Besides checking that no root applies yet, this save gives the store a chance to keep the
    // empty list of roots, which the first step then makes outdated.
    EXPECT_EQ(rootOfSaved(false), "NULL");

    struct Step {
        std::string otherConnection; // what the other connection commits before the save
        bool asBatch;
        const char* root;
    };
    // The steps build on each other, so their order matters. The root goes from OUTER to INNER,
    // back to OUTER when INNER is deleted, to none while OUTER points elsewhere or has no
    // bookmark, and back to OUTER once the bookmark returns. Both ways of saving take a turn at
    // noticing a change.
    const Step steps[] = {
        {"INSERT INTO library_roots (id, bookmark_data, display_name, path, updated_at) VALUES "
         "('OUTER', x'01', 'Media', '" + media + "', 1);",
         false, "OUTER"},
        {"INSERT INTO library_roots (id, bookmark_data, display_name, path, updated_at) VALUES "
         "('INNER', x'01', 'Inner', '" + media + "/inner', 1);",
         true, "INNER"},
        {"DELETE FROM library_roots WHERE id = 'INNER';", false, "OUTER"},
        {"UPDATE library_roots SET path = '" + (dir / "m/Elsewhere").string() + "' WHERE id = 'OUTER';", false, "NULL"},
        {"UPDATE library_roots SET path = '" + media + "', bookmark_data = x'' WHERE id = 'OUTER';", true, "NULL"},
        {"UPDATE library_roots SET bookmark_data = x'01' WHERE id = 'OUTER';", false, "OUTER"},
        // A commit that leaves the roots alone changes nothing either.
        {"UPDATE fingerprints SET error_message = 'x';", true, "OUTER"},
    };
    for (const auto& step : steps) {
        raw.execute(step.otherConnection);
        EXPECT_EQ(rootOfSaved(step.asBatch), step.root) << step.otherConnection;
    }

    // The store's own root writes, in its own transactions.
    LibraryRoot inner;
    inner.id = "OWN";
    inner.bookmarkData = {1};
    inner.displayName = "Inner";
    inner.path = media + "/inner";
    // OUTER still exists at this point, so the new root wins by being deeper. This covers a change
    // made on the store's own connection, which the store must notice as well as foreign commits.
    store.upsertLibraryRoot(inner);
    EXPECT_EQ(rootOfSaved(false), "OWN");
    // Goes back to the other connection right after the store's own write, so that having just
    // handled its own change does not make the store miss the next foreign one.
    raw.execute("DELETE FROM library_roots;");
    EXPECT_EQ(rootOfSaved(true), "NULL");
}

// The file that vanishes sits between two good ones. The row of the first would already be
// acceptable when the second fails, so a count of zero shows that the whole batch is undone.
TEST_F(FingerprintCache, ABatchIsAllOrNothing) {
    const auto a = file("a.mov");
    const auto b = file("b.mov");
    const auto gone = file("gone.mov");
    // Assets are made while all three files exist; the removal after it then makes the save itself
    // fail.
    const std::vector<VideoAsset> batch = {assetFor(a, "A"), assetFor(gone, "G"), assetFor(b, "B")};
    std::filesystem::remove(gone);
    EXPECT_THROW(store.saveMetadataBatch(batch), FileError);
    EXPECT_EQ(valueOf(raw, "SELECT COUNT(*) FROM fingerprints;"), "0");

    // With the file back in place the very same batch goes through, so the failure has left
    // nothing behind that would block a repeat.
    file("gone.mov");
    store.saveMetadataBatch(batch);
    EXPECT_EQ(rowsOf(raw, "SELECT id FROM fingerprints ORDER BY id;"), (std::vector<std::string>{"A", "B", "G"}));
    // A batch keeps the cached hash and fingerprints of unchanged files, like single saves.
    store.save(fingerprinted(assetFor(a, "A")), std::nullopt);
    // The new id A2 is not taken over: the file is unchanged, so the row keeps the id A and its
    // hash.
    store.saveMetadataBatch({assetFor(a, "A2")});
    EXPECT_EQ(column(a, "id || '|' || exact_hash"), "A|" + std::string(64, 'a'));
}

TEST_F(FingerprintCache, AnEmptyBatchTouchesNothing) {
    // A write lock the empty batch must not wait for: a write would wait out the busy time-out, then throw.
    raw.execute("BEGIN IMMEDIATE;");
    EXPECT_NO_THROW(store.saveMetadataBatch({}));
    raw.execute("COMMIT;");
}

// Counts rows and batches separately. Single saves add one operation and no batch, a batch of two
// adds two operations and one batch, and a save that throws adds nothing, not even for the good
// rows of a failed batch.
TEST_F(FingerprintCache, WritesAreCountedOnlyWhenTheySucceed) {
    auto& monitor = ScanPerformanceMonitor::shared();
    const auto a = file("a.mov");
    const auto b = file("b.mov");
    // Gives the change as operations, a slash, then batches. The monitor is shared by the whole
    // process, so only differences mean anything. A FileError is swallowed, so that the counts
    // after a failed write can be read too; other exceptions still fail the test.
    auto delta = [&](auto&& write) {
        const auto before = monitor.currentSnapshot();
        try {
            write();
        } catch (const FileError&) {
        }
        const auto after = monitor.currentSnapshot();
        return std::to_string(after.databaseWriteOperations - before.databaseWriteOperations) + "/" +
               std::to_string(after.databaseWriteBatches - before.databaseWriteBatches);
    };
    EXPECT_EQ(delta([&] { store.save(assetFor(a), std::nullopt); }), "1/0");
    EXPECT_EQ(delta([&] { store.saveMetadata(assetFor(a)); }), "1/0");
    EXPECT_EQ(delta([&] { store.saveMetadataBatch({assetFor(a), assetFor(b)}); }), "2/1");
    // Created before the file is removed, so the two failing saves below reach the store with a
    // complete asset.
    const VideoAsset gone = assetFor(b);
    std::filesystem::remove(b);
    EXPECT_EQ(delta([&] { store.save(gone, std::nullopt); }), "0/0");
    EXPECT_EQ(delta([&] { store.saveMetadataBatch({assetFor(a), gone}); }), "0/0");
}

// A failure is kept as a row of its own with placeholder values, an id made from the path and the
// real file size. Such a row matches the file like any other, so later lookups give the stored
// reason as a state.
TEST_F(FingerprintCache, FailureRowsAreRecordedAndReadBack) {
    const auto path = file("broken.mov", "not a video");
    store.recordFailure(url(path), LibraryFileStatus::corrupt, "Cannot decode");
    EXPECT_EQ(column(path, "id || '|' || status || '|' || error_message || '|' || codec || '|' || file_size || '|' || "
                           "duration_seconds || '|' || exact_hash || '|' || fingerprint_version"),
              "failed:" + path.string() + "|corrupt|Cannot decode|Unknown|11|0.0||6");
    EXPECT_FALSE(store.cachedAsset(url(path)));
    const auto entry = store.cachedMetadataEntry(url(path));
    ASSERT_TRUE(entry && entry->state());
    EXPECT_EQ(*entry->state(), (LibraryFileState{LibraryFileStatus::corrupt, 6, false, false, "Cannot decode"}));

    // A second failure for the same file replaces the status and clears the old message, so no
    // outdated reason remains next to the new status.
    store.recordFailure(url(path), LibraryFileStatus::noVideo, std::nullopt);
    EXPECT_EQ(store.cachedState(url(path)), (LibraryFileState{LibraryFileStatus::noVideo, 6, false, false, std::nullopt}));

    // The next metadata save replaces the failure row as a whole.
    store.saveMetadata(assetFor(path, "real-id"));
    EXPECT_EQ(column(path, "id || '|' || status || '|' || COALESCE(error_message, 'NULL')"), "real-id|metadataOK|NULL");

    // A file that no longer exists is not recorded.
    const auto gone = dir / "videos/gone.mov";
    EXPECT_THROW(store.recordFailure(url(gone), LibraryFileStatus::corrupt, "x"), FileError);
    EXPECT_EQ(valueOf(raw, "SELECT COUNT(*) FROM fingerprints WHERE path = '" + gone.string() + "';"), "0");
}

// Both calls return the asset as it is now stored, and the cached read has to agree with it.
// Assets passed in with an older fingerprint version come back with version 6, so callers should
// go on with the returned value and not with their own.
TEST_F(FingerprintCache, StatusAndVerificationSavesReturnWhatTheyStored) {
    const auto path = file("a.mov");
    VideoAsset asset = assetFor(path);
    asset.fingerprintVersion = 5;
    store.save(asset, std::nullopt);

    const VideoAsset dark = store.markStatus(LibraryFileStatus::tooDark, asset, "Too dark");
    EXPECT_EQ(dark.libraryStatus, LibraryFileStatus::tooDark);
    EXPECT_EQ(dark.fingerprintVersion, 6);
    EXPECT_EQ(store.cachedAsset(url(path)), asRead(dark));
    EXPECT_EQ(column(path, "error_message"), "Too dark");

    VisualFingerprint verification = VisualFingerprint::empty(12.5);
    // The number of samples asked for and the number of frames present are independent: one frame
    // against 48 requested has to survive the trip unchanged.
    verification.requestedSamples = 48;
    verification.frames = {veradon::test::testFrame(0.3, 99)};
    asset.fingerprintVersion = 4;
    // Passes the asset from before the status change and not the returned one. The message Too
    // dark is gone afterwards, so this save also clears the error column.
    const VideoAsset verified = store.saveVerificationFingerprint(verification, asset);
    EXPECT_EQ(verified.verificationFingerprint, verification);
    EXPECT_EQ(verified.fingerprintVersion, 6);
    EXPECT_EQ(store.cachedAsset(url(path)), asRead(verified));
    EXPECT_EQ(column(path, "error_message IS NULL"), "1");
}

// A rescan's verification reads only the verification column: it answers exactly when the whole
// row's read gives an asset with that fingerprint, with the row's fingerprint version.
TEST_F(FingerprintCache, TheVerificationReadAgreesWithTheWholeRow) {
    // Each case says whether the narrow verification read should answer after one change to a good
    // row. The whole row is then read as well, so the two ways of deciding on a hit cannot drift
    // apart unnoticed.
    struct Case {
        const char* name;
        bool saveVerification;
        std::string change; // assignments to the row after the save; empty for none
        bool answers;
    };
    const Case cases[] = {
        {"an unchanged file", true, "", true},
        {"no verification saved", false, "", false},
        {"a status that skips indexing", true, "status = 'corrupt'", false},
        {"an ignored file", true, "ignored = 1", false},
        {"a missing row", true, "is_missing = 1", false},
        {"another size", true, "file_size = file_size + 1", false},
        {"a dark file (still indexed)", true, "status = 'tooDark'", true},
    };
    const auto path = file("a.mov");
    VisualFingerprint verification = VisualFingerprint::empty(12.5);
    verification.requestedSamples = 48;
    verification.frames = {veradon::test::testFrame(0.3, 99), veradon::test::testFrame(0.6, 7)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the row completely; otherwise a save on the unchanged file might build on what
        // the previous case left there.
        raw.execute("DELETE FROM fingerprints;");
        VideoAsset asset = assetFor(path);
        store.save(asset, std::nullopt);
        if (c.saveVerification) store.saveVerificationFingerprint(verification, asset);
        if (!c.change.empty()) update(path, c.change);
        const auto read = store.cachedVerificationFingerprint(url(path));
        ASSERT_EQ(read.has_value(), c.answers);
        const auto whole = store.cachedAsset(url(path));
        if (!read) {
            // No answer has two legitimate reasons: the row gives no asset at all, or it gives one
            // that has no verification fingerprint, as in the case where none was saved.
            EXPECT_TRUE(!whole || !whole->verificationFingerprint);
            continue;
        }
        EXPECT_EQ(read->fingerprint, verification);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->verificationFingerprint, read->fingerprint);
        EXPECT_EQ(read->fingerprintVersion, whole->fingerprintVersion);
    }
}

// The verification fingerprint samples the fast one's points again: the row holds each of those
// pictures once, and every read gives both fingerprints whole.
// The reads keep their statements: none may leave a read snapshot open that hides what another
// connection committed from the next read, of the same kind or another.
TEST_F(FingerprintCache, EveryReadSeesWhatAnotherConnectionCommittedAfterTheLastRead) {
    const auto path = file("a.mov");
    store.save(fingerprinted(assetFor(path)), std::nullopt);
    // Four kinds of read, each reduced to whether it hit. The asset saved above has a verification
    // fingerprint, without which the last one could not hit in the first place.
    const std::vector<std::pair<std::string, std::function<bool()>>> reads = {
        {"asset", [&] { return store.cachedAsset(url(path)).has_value(); }},
        {"entry", [&] { return store.cachedMetadataEntry(url(path)).has_value(); }},
        {"state", [&] { return store.cachedState(url(path)).has_value(); }},
        {"verification", [&] { return store.cachedVerificationFingerprint(url(path)).has_value(); }},
    };
    // Runs all 16 ordered pairs, including each read after itself. The first read must hit, then
    // the other connection marks the row missing, and the next read must miss. A read transaction
    // left open would go on showing the row as present.
    for (const auto& [firstName, first] : reads) {
        for (const auto& [nextName, next] : reads) {
            update(path, "is_missing = 0");
            ASSERT_TRUE(first()) << firstName;
            update(path, "is_missing = 1");
            EXPECT_FALSE(next()) << nextName << " after " << firstName;
        }
    }
}

// The verification's workers read fingerprints many at once: a read neither waits for the store's
// lock, which a long write may hold, nor for the other reads, and it still sees what the store
// saved just before.
TEST_F(FingerprintCache, VerificationReadsRunBesideTheStoresLockAndEachOther) {
    constexpr int files = 6;
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < files; ++i) {
        paths.push_back(file("v" + std::to_string(i) + ".mov"));
        VideoAsset asset = assetFor(paths.back());
        store.save(asset, std::nullopt);
        // The second argument differs for each file, so an answer that belongs to another file
        // would be noticed in the comparison at the end.
        store.saveVerificationFingerprint(test::fingerprintOf(48, i + 1, 12.5), asset);
    }
    // Declared before the lock, so that a failed test lets the lock go before it waits for them.
    std::vector<std::future<std::optional<FingerprintStore::CachedVerification>>> reads;
    // Held until the test ends. The saves above are finished by then, so anything that still needs
    // the lock can only be one of the reads.
    const std::unique_lock held(store.databaseLock());
    for (const auto& path : paths) {
        // The launch policy asks for a thread of its own. A deferred call would never become ready
        // while waiting and would run only when its result is fetched.
        reads.push_back(std::async(std::launch::async, [&, path] { return store.cachedVerificationFingerprint(url(path)); }));
    }
    for (int i = 0; i < files; ++i) {
        auto& read = reads[static_cast<std::size_t>(i)];
        // Waits for a limited time, so a read that does need the lock shows up as a failed
        // assertion instead of a test that hangs for ever.
        ASSERT_EQ(read.wait_for(test::kPatience), std::future_status::ready) << "read " << i << " waits for the lock";
        const auto answer = read.get();
        ASSERT_TRUE(answer.has_value()) << i;
        EXPECT_EQ(answer->fingerprint, test::fingerprintOf(48, i + 1, 12.5)) << i;
    }
}

// The scan's workers look up chunks of files many at once, in the same way: each chunk's lookups
// neither wait for the store's lock nor for each other's, and find the rows saved just before.
TEST_F(FingerprintCache, MetadataLookupsRunBesideTheStoresLockAndEachOther) {
    constexpr int chunks = 4;
    constexpr int filesPerChunk = 3;
    std::vector<std::vector<FileURL>> urls(chunks);
    std::vector<std::vector<std::optional<VideoAsset::FileIdentitySnapshot>>> attributes(chunks);
    std::vector<std::vector<VideoAsset>> saved(chunks);
    for (int c = 0; c < chunks; ++c) {
        for (int i = 0; i < filesPerChunk; ++i) {
            const auto path = file("m" + std::to_string(c) + "-" + std::to_string(i) + ".mov");
            VideoAsset asset = assetFor(path);
            // Gives the numbers 1 to 12 over all chunks, for example 2 * 3 + 1 + 1 = 8 for the
            // second file of the third chunk. Mixed-up rows or chunks would therefore show in the
            // fingerprints.
            asset.fastFingerprint = test::fingerprintOf(24, c * filesPerChunk + i + 1, 12.5);
            store.save(asset, std::nullopt);
            urls[c].push_back(url(path));
            // Captured in step with the URLs, since the lookup pairs the two lists by position,
            // and before the lock is taken.
            attributes[c].push_back(VideoAsset::FileIdentitySnapshot::captureAttributes(url(path)));
            saved[c].push_back(asset);
        }
    }
    // Declared before the lock, so that a failed test lets the lock go before it waits for them.
    std::vector<std::future<std::vector<std::optional<MetadataCacheEntry>>>> lookups;
    const std::unique_lock held(store.databaseLock());
    for (int c = 0; c < chunks; ++c) {
        // The chunk number is copied because the loop goes on changing it; the lists are taken by
        // reference and are not altered while the lookups run.
        lookups.push_back(std::async(std::launch::async, [&, c] { return store.cachedMetadataEntries(urls[c], attributes[c]); }));
    }
    for (int c = 0; c < chunks; ++c) {
        auto& lookup = lookups[static_cast<std::size_t>(c)];
        ASSERT_EQ(lookup.wait_for(test::kPatience), std::future_status::ready) << "chunk " << c << " waits for the lock";
        const auto entries = lookup.get();
        ASSERT_EQ(entries.size(), std::size_t{filesPerChunk}) << c;
        for (int i = 0; i < filesPerChunk; ++i) {
            const auto& entry = entries[static_cast<std::size_t>(i)];
            ASSERT_TRUE(entry && entry->asset()) << c << " " << i;
            EXPECT_EQ(entry->asset()->fastFingerprint, saved[c][static_cast<std::size_t>(i)].fastFingerprint) << c << " " << i;
        }
    }
}

TEST_F(FingerprintCache, EachFrameIsStoredOnceAndEveryReadGivesItBack) {
    const auto path = file("a.mov");
    VideoAsset asset = assetFor(path);
    // Pictures of noise, which no compression makes smaller: the bytes stored count the pictures.
    std::uint32_t noise = 1;
    // The state lives outside the lambda and runs on from frame to frame, so the pictures differ
    // from each other and cannot be compressed as repeats either.
    const auto makeNoisy = [&noise](FrameHash& frame) {
        for (std::uint8_t& byte : *frame.grayBytes) {
            noise = noise * 1103515245u + 12345u;
            // Takes the top eight bits of the state. The low bits of such a generator repeat after
            // short periods, which a compressor could exploit.
            byte = static_cast<std::uint8_t>(noise >> 24);
        }
    };
    asset.fastFingerprint = test::fingerprintOf(24, 1, 12.5);
    for (FrameHash& frame : asset.fastFingerprint.frames) makeNoisy(frame);
    asset.verificationFingerprint = test::verificationAround(asset.fastFingerprint, 9);
    for (FrameHash& frame : asset.verificationFingerprint->frames) {
        // Only frames that are not in the fast fingerprint get new noise. The shared ones have to
        // stay equal to it, or there would be no picture left that the row could store just once.
        if (std::ranges::find(asset.fastFingerprint.frames, frame) == asset.fastFingerprint.frames.end()) makeNoisy(frame);
    }
    store.save(asset, std::nullopt);

    // 48 distinct pictures of 1024 bytes and a few bytes a frame.
    const auto stored = std::stoul(column(path, "length(fast_fingerprint_json) + length(verification_fingerprint_json)"));
    EXPECT_GT(stored, 48 * FrameHash::kGrayByteCount);
    // 48 pictures of 1024 bytes make 49152, and the limit lies at 53248. Storing the 24 shared
    // pictures twice would take 72 * 1024 = 73728 bytes and fail clearly.
    EXPECT_LT(stored, 48 * FrameHash::kGrayByteCount + 4096);

    EXPECT_EQ(store.cachedAsset(url(path)), asRead(asset));
    // The three reads that give a verification fingerprint, this one among them, have to put the
    // shared frames back, although its own column holds only the frames the fast one lacks.
    EXPECT_EQ(store.cachedVerificationFingerprint(url(path))->fingerprint, *asset.verificationFingerprint);
    EXPECT_EQ(store.candidateVerificationFingerprint(url(path)), asset.verificationFingerprint);
    const auto entry = store.cachedMetadataEntry(url(path));
    ASSERT_TRUE(entry && entry->asset());
    EXPECT_EQ(entry->asset()->fastFingerprint, asset.fastFingerprint);
}

// The verification's read takes the frames its record shares from the fast fingerprint its caller
// read, when that is the one the record was written against, and from the row's otherwise.
TEST_F(FingerprintCache, AVerificationReadTakesTheSharedFramesFromTheFastFingerprintItIsGiven) {
    const auto path = file("a.mov");
    VideoAsset asset = assetFor(path);
    asset.fastFingerprint = test::fingerprintOf(24, 1, 12.5);
    asset.verificationFingerprint = test::verificationAround(asset.fastFingerprint, 9);
    store.save(asset, std::nullopt);
    // Counts pairs of frames that refer to the same bytes in memory, not pairs that merely look
    // alike. This tells frames taken from the caller's fingerprint apart from equal copies decoded
    // from the row.
    const auto sharesPictureWith = [](const VisualFingerprint& verification, const VisualFingerprint& fast) {
        std::size_t shared = 0;
        for (const FrameHash& frame : verification.frames) {
            for (const FrameHash& fastFrame : fast.frames) shared += frame.grayBytes.sharesBytesWith(fastFrame.grayBytes);
        }
        return shared;
    };

    const VisualFingerprint read = store.cachedAsset(url(path))->fastFingerprint;
    const auto given = store.cachedVerificationFingerprint(url(path), &read);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->fingerprint, *asset.verificationFingerprint);
    // All 24 frames of the fast fingerprint are reused, so checking a file does not hold these
    // pictures in memory twice.
    EXPECT_EQ(sharesPictureWith(given->fingerprint, read), 24u);

    // A fast fingerprint the record was not written against (other hashes, fewer frames) gives way
    // to the row's.
    VisualFingerprint other = test::fingerprintOf(24, 2, 12.5);
    VisualFingerprint fewer = read;
    // The ten remaining frames are still right ones, but a partial match is not enough: the
    // expected count of zero below means that none of them is used.
    fewer.frames.resize(10);
    for (const VisualFingerprint* wrong : {&other, &fewer}) {
        const auto fromRow = store.cachedVerificationFingerprint(url(path), wrong);
        ASSERT_TRUE(fromRow);
        EXPECT_EQ(fromRow->fingerprint, *asset.verificationFingerprint);
        EXPECT_EQ(sharesPictureWith(fromRow->fingerprint, *wrong), 0u);
    }
}

TEST_F(FingerprintCache, QuickSignaturesFollowTheFileIdentity) {
    const auto path = file("a.mov");
    store.save(assetFor(path), std::nullopt);
    // Records the file as it is now. It becomes outdated when the time is moved further down,
    // which is what the refused save relies on.
    const auto identity = IncomingFileIdentity::capture(url(path));
    EXPECT_EQ(store.cachedQuickSignature(url(path)), std::nullopt);

    store.saveQuickSignature("quick-exact-v1:abc", url(path), identity);
    EXPECT_EQ(store.cachedQuickSignature(url(path)), "quick-exact-v1:abc");
    // The signature was saved with version 1. Any other number makes it unusable, although the
    // file and the signature text are unchanged.
    update(path, "quick_version = 2");
    EXPECT_EQ(store.cachedQuickSignature(url(path)), std::nullopt);

    // The file changed since its identity was read: nothing is written.
    update(path, "quick_signature = NULL, quick_version = NULL");
    setModifiedAt(path, kBaseSeconds + 1, 0);
    try {
        store.saveQuickSignature("quick-exact-v1:stale", url(path), identity);
        FAIL() << "a stale identity was accepted";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileError::Code::fileReadUnknown);
    }
    EXPECT_EQ(column(path, "quick_signature"), "NULL");

    // A row written for another state of the file is left alone, without an error.
    const auto now = IncomingFileIdentity::capture(url(path));
    EXPECT_NO_THROW(store.saveQuickSignature("quick-exact-v1:new", url(path), now));
    EXPECT_EQ(column(path, "quick_signature"), "NULL");
    // No quick signature is offered for a changed file.
    update(path, "quick_signature = 'quick-exact-v1:old', quick_version = 1");
    EXPECT_EQ(store.cachedQuickSignature(url(path)), std::nullopt);
}

// A metadata lookup brings the row's quick signature along exactly when cachedQuickSignature would
// give it: a current version only, never with a state answer.
TEST_F(FingerprintCache, AMetadataEntryCarriesTheQuickSignatureOnlyWhileItIsCurrent) {
    const auto path = file("a.mov");
    store.save(fingerprinted(assetFor(path)), std::nullopt);
    struct Case {
        std::string assignments;
        std::optional<std::string> expected;
    };
    // The last case has a current signature but a status that gives a state, which shows that the
    // signature is tied to getting an asset and not only to its version.
    for (const Case& c : {Case{"quick_signature = NULL, quick_version = NULL", std::nullopt},
                          Case{"quick_signature = 'quick-exact-v1:abc', quick_version = 1", "quick-exact-v1:abc"},
                          Case{"quick_signature = 'quick-exact-v1:abc', quick_version = 2", std::nullopt},
                          Case{"quick_signature = 'quick-exact-v1:abc', quick_version = NULL", std::nullopt},
                          Case{"quick_signature = 'quick-exact-v1:abc', quick_version = 1, status = 'corrupt'",
                               std::nullopt}}) {
        // Undoes a status set by an earlier case, so the cases may be put in any order.
        update(path, "status = 'metadataOK'");
        update(path, c.assignments);
        const auto attributes = VideoAsset::FileIdentitySnapshot::captureAttributes(url(path));
        const auto entries = store.cachedMetadataEntries({url(path)}, {attributes});
        ASSERT_EQ(entries.size(), 1u);
        // Required for the corrupt row too: there the entry exists as a state, and the missing
        // signature is not just the result of a missing entry.
        ASSERT_TRUE(entries[0].has_value()) << c.assignments;
        EXPECT_EQ(entries[0]->quickSignature(), c.expected) << c.assignments;
    }
}

TEST_F(FingerprintCache, AQuickSignatureMatchesTheStoredTimeOfAnOldFileExactly) {
    // Near 1970 (archives unpacked without times) the trip through seconds since 2001 loses the
    // last bits of the fraction; the stored time must still be matched exactly.
    const auto path = dir.write("videos/old.mov", "old video");
    // The time is 1.123456789 s after 1970. Counted from 2001 it is about -978307198.88, where
    // neighbouring doubles lie some 0.00000012 apart, against roughly 0.0000000000000002 near 1.
    // The detour therefore cannot keep the last digits.
    setModifiedAt(path, 1, 123456789);
    store.save(assetFor(path), std::nullopt);
    store.saveQuickSignature("quick-exact-v1:old", url(path), IncomingFileIdentity::capture(url(path)));
    // The column has to be read here, because a save whose identity does not match the row leaves
    // it alone without an error.
    EXPECT_EQ(column(path, "quick_signature"), "quick-exact-v1:old");
}

// The path alone does not identify the asset: a call with the same path but another id must change
// neither column. The right id sets the flag and clears the retry time in one go.
TEST_F(FingerprintCache, ProbeReadyIsMarkedOnlyForTheSameAsset) {
    const auto path = file("a.mov");
    const VideoAsset asset = assetFor(path, "A");
    store.save(asset, std::nullopt);
    update(path, "preparation_retry_at = 50");
    store.markProbeReady(assetFor(path, "OTHER"));
    EXPECT_EQ(column(path, "probe_ready || '|' || preparation_retry_at"), "0|50.0");
    store.markProbeReady(asset);
    EXPECT_EQ(column(path, "probe_ready || '|' || preparation_retry_at"), "1|0.0");
}

// Four threads share one store and mix batches, single saves and reads. Each must find its own row
// right after saving it, and the final count shows that no row was lost or doubled.
TEST_F(FingerprintCache, ConcurrentSavesAndReadsOnOneStoreDoNotInterfere) {
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 40; ++i) paths.push_back(file("f" + std::to_string(i) + ".mov"));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            try {
                std::vector<VideoAsset> batch;
                // Thread t takes the files t, t + 4, t + 8 and so on, ten for each thread. The
                // threads never write the same row, so a failure points to the shared store and
                // not to a contest for one file.
                for (size_t i = static_cast<size_t>(t); i < paths.size(); i += 4) batch.push_back(assetFor(paths[i]));
                for (int round = 0; round < 5; ++round) {
                    store.saveMetadataBatch(batch);
                    for (const auto& asset : batch) {
                        store.save(asset, std::nullopt);
                        if (!store.cachedMetadataEntry(asset.url)) ++failures;
                    }
                }
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
                ++failures;
            }
        });
    }
    // All threads have to finish before the counter and the rows are checked, and before the
    // vector of threads is destroyed.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(valueOf(raw, "SELECT COUNT(*) FROM fingerprints;"), "40");
}

TEST_F(FingerprintCache, AnotherProcessReadsWhatThisOneWrote) {
    const auto path = file("shared.mov");
    // The helper opens its own store on the same file and saves the metadata of `path`.
    const auto helper = test::runProgram(test::helperProgram("fingerprint_store_writer"),
                                         {databasePath.string(), path.string()});
    ASSERT_EQ(test::exitStatus(helper.termination), 0) << helper.standardError;

    const auto entry = store.cachedMetadataEntry(url(path));
    ASSERT_TRUE(entry && entry->asset());
    // The id and codec are values this test never writes itself, so finding them proves that the
    // row came from the other process.
    EXPECT_EQ(entry->asset()->id, "written-by-helper");
    EXPECT_EQ(entry->asset()->metadata.codec, "prores");
    EXPECT_EQ(entry->asset()->metadata.fileSize, 11);
}

// Lookups made together answer as each would alone, from the attributes given (none given, no
// entry), and leave no transaction open: the store writes right after, and a later call sees rows
// changed meanwhile on another connection.
TEST_F(FingerprintCache, LookupsMadeTogetherAnswerAsEachAloneAndKeepNoSnapshot) {
    const auto unchanged = file("unchanged.mov");
    const auto rewritten = file("rewritten.mov");
    const auto failed = file("failed.mov");
    const auto unknown = file("unknown.mov");
    const auto withoutAttributes = file("without.mov");
    for (const auto& path : {unchanged, rewritten, withoutAttributes}) store.save(fingerprinted(assetFor(path)), std::nullopt);
    store.recordFailure(url(failed), LibraryFileStatus::corrupt, "broken");
    // The new contents have 17 bytes instead of 11, while the helper sets the same modification
    // time again. The row saved before must no longer match.
    file("rewritten.mov", "other video bytes");

    const std::vector<FileURL> urls{url(unchanged), url(rewritten), url(failed), url(unknown), url(withoutAttributes)};
    std::vector<std::optional<VideoAsset::FileIdentitySnapshot>> attributes;
    for (const auto& u : urls) attributes.push_back(VideoAsset::FileIdentitySnapshot::captureAttributes(u));
    // The last file does have a good row, so its empty answer can only come from the attributes
    // withheld here.
    attributes.back().reset();

    const auto entries = store.cachedMetadataEntries(urls, attributes);
    ASSERT_EQ(entries.size(), urls.size());
    ASSERT_TRUE(entries[0] && entries[0]->asset());
    EXPECT_EQ(*entries[0]->asset(), asRead(fingerprinted(assetFor(unchanged)), false));
    EXPECT_EQ(entries[1], std::nullopt);
    ASSERT_TRUE(entries[2] && entries[2]->state());
    EXPECT_EQ(entries[2]->state()->status, LibraryFileStatus::corrupt);
    EXPECT_EQ(entries[3], std::nullopt);
    EXPECT_EQ(entries[4], std::nullopt);
    // Leaves out the last file: looked up alone, it would be matched against the file itself and
    // hit, whereas without attributes it has no entry.
    for (std::size_t i = 0; i + 1 < urls.size(); ++i) {
        EXPECT_EQ(entries[i], store.cachedMetadataEntry(urls[i])) << urls[i].path();
    }

    // A read transaction left open by the lookups could get in the way of this write, so it comes
    // directly after them.
    EXPECT_NO_THROW(store.saveMetadataBatch({assetFor(unknown)}));
    update(unchanged, "is_missing = 1");
    // Uses the same URLs and attributes as before, so the changed row is the only reason for the
    // first entry to disappear.
    EXPECT_EQ(store.cachedMetadataEntries(urls, attributes)[0], std::nullopt);
}
