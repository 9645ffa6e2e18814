// The agent's candidate queries over a temporary library.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/settings/CleanupScanExclusions.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "monitor/indexing/IncomingCandidateCache.hpp"
#include "monitor/MonitorTestSupport.hpp"
#include "platform/defaults/DefaultsSuite.hpp"

using namespace veradon;

namespace {

// Checks which stored files are offered as possible matches for an incoming one, by duration,
// size, status, root and quick signature. Tests add rows with row() and ask through visual(),
// which runs the store's query and the agent's cache over the same rows and expects equal answers.
// One check on visual() therefore covers both paths. Files are named by their running number, so
// expected results read as lists of row numbers.
class CandidateLookup : public ::testing::Test {
protected:
    test::MonitorLibrary library;
    FingerprintStore& store = library.db();
    // Uses library in its initializer, so it must stay below it. Comparison is on by default,
    // which the queries need to return anything from this root.
    LibraryRoot root = library.addRoot("Lib");
    int files = 0;

    // A library file of its own size (sizes start at 100 so they never equal the incoming 7 bytes).
    VideoAsset row(double duration, LibraryFileStatus status = LibraryFileStatus::metadataOK, std::int64_t version = 6) {
        // The counter sets both name and size: row 3 is Lib/3.mp4 with 103 bytes. No two rows from
        // here share a size, so a size match points at one row.
        const auto url = library.writeFile("Lib/" + std::to_string(files) + ".mp4", 100 + files);
        ++files;
        return library.saveRow(url, duration, status, version);
    }
    // The default of 7 bytes equals no library file, which leaves duration as the sole reason for
    // a match unless a test passes a size.
    static VideoMetadata incoming(double duration, std::int64_t size = 7) {
        VideoMetadata metadata;
        metadata.duration = duration;
        metadata.fileSize = size;
        return metadata;
    }
    std::vector<std::string> names(const std::vector<VideoAsset>& assets) {
        std::vector<std::string> result;
        for (const auto& asset : assets) result.push_back(asset.url.lastPathComponent());
        // Sorted so that the checks don't depend on the order the query returns. It is text order,
        // which agrees with the row numbers while they have one digit.
        std::sort(result.begin(), result.end());
        return result;
    }
    // The agent's candidates, from the listing of their rows, that qualify.
    static std::vector<std::string> agentNames(std::shared_ptr<FingerprintStore> from, const VideoMetadata& metadata,
                                               std::string_view incomingPath) {
        IncomingCandidateCache cache(std::move(from));
        std::vector<std::string> result;
        for (auto& candidate : cache.candidates(metadata, incomingPath)) {
            // The listing can hold candidates that don't qualify; they are dropped here, before
            // their asset is read.
            if (candidate.qualifies()) result.push_back(candidate.asset->url.lastPathComponent());
        }
        std::sort(result.begin(), result.end());
        return result;
    }
    // The visual candidates, which the agent's candidates agree with.
    std::vector<std::string> visual(double duration, std::int64_t size = 7) {
        // The incoming path lies outside the library, so no row is left out for being the incoming
        // file itself.
        auto loaded = names(store.candidateAssetsForIncomingMetadata(incoming(duration, size), "/elsewhere/new.mp4", false));
        EXPECT_EQ(agentNames(library.store(), incoming(duration, size), "/elsewhere/new.mp4"), loaded) << duration << " s";
        return loaded;
    }
};

} // namespace

TEST_F(CandidateLookup, DurationWindows) {
    // 0..4: 96.9, 97, 103, 103.1, unknown (0)
    for (double d : {96.9, 97.0, 103.0, 103.1, 0.0}) row(d);
    // 3 % of 100 s is 3 s, so the window is 97 to 103 with both ends included. Row 4 has no known
    // duration and can't be ruled out, so it matches at any length, as the 30 s checks show again.
    EXPECT_EQ(visual(100), (std::vector<std::string>{"1.mp4", "2.mp4", "4.mp4"}));
    // 30 s: 3 % is below the 2 s floor, so 28..32.
    for (double d : {27.9, 28.0, 32.0, 32.1}) row(d); // 5..8
    EXPECT_EQ(visual(30), (std::vector<std::string>{"4.mp4", "6.mp4", "7.mp4"}));
    // Same size is a candidate whatever its duration.
    EXPECT_EQ(visual(30, 100), (std::vector<std::string>{"0.mp4", "4.mp4", "6.mp4", "7.mp4"}));
}

// A file of a later version may lack the index the listing goes through: the same rows are listed
// without it.
TEST_F(CandidateLookup, AFileWithoutTheCandidateIndexListsTheSameRows) {
    for (double d : {96.9, 97.0, 103.0, 103.1, 0.0}) row(d);
    // Taken while the index still exists, as the yardstick for the listing without it.
    const auto expected = visual(100);
    ASSERT_EQ(expected, (std::vector<std::string>{"1.mp4", "2.mp4", "4.mp4"}));
    // The raised user_version makes the file look like one from a later version, so that opening
    // it leaves the index missing.
    library.raw().execute("DROP INDEX fingerprints_candidate_rows; PRAGMA user_version=10;");
    // A new store is needed because the library's own one opened the file before the change.
    const auto later = std::make_shared<FingerprintStore>(library.folder() / "db" / "fingerprints.sqlite");
    // Guards the test itself: had opening the file rebuilt the index, the comparison below would
    // prove nothing.
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM sqlite_master WHERE name='fingerprints_candidate_rows';"), "0");
    EXPECT_EQ(agentNames(later, incoming(100), "/elsewhere/new.mp4"), expected);
}

TEST_F(CandidateLookup, TooDarkRowsMatchByDurationOnlyBelowTheCurrentVersion) {
    row(100, LibraryFileStatus::tooDark, 6); // 0
    row(100, LibraryFileStatus::tooDark, 5); // 1
    row(100, LibraryFileStatus::corrupt);    // 2 never
    // Rows 0 and 1 differ just in fingerprint version. At version 6 the too dark result stands and
    // duration is not enough; at version 5 the row is still offered.
    EXPECT_EQ(visual(100), std::vector<std::string>{"1.mp4"});
    // An incoming size of 100 equals that of row 0, which brings it in despite its status.
    EXPECT_EQ(visual(100, 100), (std::vector<std::string>{"0.mp4", "1.mp4"}));
}

TEST_F(CandidateLookup, ChangedMissingOwnAndCollectionFilesAreLeftOut) {
    row(100);                                                            // 0: rewritten after indexing
    // Same path and same 100 bytes in length, but dated one millisecond later than the row says.
    // That small difference alone must be enough to drop the row.
    library.writeFile("Lib/0.mp4", 100, 'y', 1.7e9 + 0.001);
    row(100);                                                            // 1: still good
    const auto gone = row(100);                                          // 2: deleted
    std::filesystem::remove(gone.url.fsPath());
    const auto missing = row(100);                                       // 3: marked missing
    library.raw().execute("UPDATE fingerprints SET is_missing=1 WHERE path='" + missing.url.path() + "';");
    const auto noIdentity = row(100);                                    // 4: no identifiers stored
    library.raw().execute("UPDATE fingerprints SET volume_identifier=NULL WHERE path='" + noIdentity.url.path() + "';");
    // Written by hand because row() puts files directly in Lib. Name and size carry on its
    // numbering.
    const auto marked = library.writeFile("Lib/Kept/5.mp4", 105);        // 5: in a marked collection
    library.saveRow(marked, 100);
    // The marker is two 'x' bytes, not valid JSON, so the folder is left out because the marker is
    // there, not for what it says.
    library.writeFile("Lib/Kept/.veradon-cleanup.json", 2);
    const auto registered = library.writeFile("Lib/Coll/6.mp4", 106);  // 6: in a registered collection
    library.saveRow(registered, 100);
    // This collection has no marker file; it is known just through the shared settings, which
    // covers the second way of leaving a folder out.
    SharedAppContainer::userDefaults().set(CleanupScanExclusions::kCollectionPathsKey,
                                           Json::array({(library.folder() / "Lib" / "Coll").string()}));
    SharedAppContainer::userDefaults().synchronize();

    EXPECT_EQ(visual(100), std::vector<std::string>{"1.mp4"});
    // The incoming file's own row is never a candidate.
    const auto own = store.candidateAssetsForIncomingMetadata(incoming(100), (library.folder() / "Lib/1.mp4").string(), false);
    // Row 1 was the one candidate left above, so asking under its own path must return nothing.
    EXPECT_TRUE(own.empty());
    // The settings outlive this test's library, so the key is removed to keep it from affecting
    // later tests.
    SharedAppContainer::userDefaults().remove(CleanupScanExclusions::kCollectionPathsKey);
}

TEST_F(CandidateLookup, OnlyComparisonRootsCount) {
    row(100);
    // The row stays in the database and would match by duration and by size; switching its root
    // off is what hides it from all three queries.
    store.setLibraryRootComparisonEnabled(false, root.id);
    EXPECT_TRUE(visual(100).empty());
    EXPECT_TRUE(store.candidateAssetsMatchingFileSize(100, "/elsewhere/new.mp4", std::nullopt, false).empty());
    EXPECT_FALSE(store.hasUnavailableComparisonCandidates(incoming(100), "/elsewhere/new.mp4"));
}

TEST_F(CandidateLookup, SizeQueryNarrowedByQuickSignature) {
    const auto a = library.saveRow(library.writeFile("Lib/a.mp4", 50, 'a'), 10);
    const auto b = library.saveRow(library.writeFile("Lib/b.mp4", 50, 'b'), 10);
    const auto c = library.saveRow(library.writeFile("Lib/c.mp4", 50, 'c'), 10);
    library.saveRow(library.writeFile("Lib/d.mp4", 51, 'd'), 10);
    // Three files of 50 bytes get different signature states: a matches S, b has a current but
    // different signature, and c has a different one under quick version 0. Only b can be ruled
    // out, since an outdated signature says nothing about the content. The 51-byte d fails on size
    // before signatures matter.
    library.raw().execute("UPDATE fingerprints SET quick_signature='S', quick_version=1 WHERE path='" + a.url.path() + "';");
    library.raw().execute("UPDATE fingerprints SET quick_signature='T', quick_version=1 WHERE path='" + b.url.path() + "';");
    library.raw().execute("UPDATE fingerprints SET quick_signature='T', quick_version=0 WHERE path='" + c.url.path() + "';");
    EXPECT_EQ(names(store.candidateAssetsMatchingFileSize(50, "/x/new.mp4", "S", false)),
              (std::vector<std::string>{"a.mp4", "c.mp4"}));
    // Without an incoming signature nothing is narrowed, so b is back.
    EXPECT_EQ(names(store.candidateAssetsMatchingFileSize(50, "/x/new.mp4", std::nullopt, false)),
              (std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4"}));
}

TEST_F(CandidateLookup, UnavailableRootsHoldingPossibleCandidates) {
    row(100);
    EXPECT_FALSE(store.hasUnavailableComparisonCandidates(incoming(100), "/x/new.mp4")); // reachable root
    // Moved to another folder, the root is not found again.
    std::filesystem::create_directories(library.folder() / "Elsewhere");
    std::filesystem::rename(library.folder() / "Lib", library.folder() / "Elsewhere" / "Lib");
    // The row's 100 s fits the incoming file but its root can't be reached, so a match can't be
    // ruled out.
    EXPECT_TRUE(store.hasUnavailableComparisonCandidates(incoming(100), "/x/new.mp4"));
    // For 200 s the window is 194 to 206, and 7 bytes is not the row's size either, so the lost
    // root makes no difference.
    EXPECT_FALSE(store.hasUnavailableComparisonCandidates(incoming(200), "/x/new.mp4")); // nothing could match
    // Rows already marked missing don't count as possible matches, even though the root is still
    // out of reach.
    library.raw().execute("UPDATE fingerprints SET is_missing=1;");
    EXPECT_FALSE(store.hasUnavailableComparisonCandidates(incoming(100), "/x/new.mp4"));
}
