// The index preparation's store operations on a temporary library.

#include <gtest/gtest.h>

#include "core/scanner/VideoScanner.hpp"
#include "monitor/indexing/IndexPreparation.hpp"
#include "monitor/MonitorTestSupport.hpp"
#include "platform/files/handles/FileError.hpp"

using namespace veradon;

namespace {

// Runs the store's preparation queue against real rows and files in a temporary library. A file is
// served either because it was requested or because the sweep finds its row unprepared, and the
// tests move rows between these two sources through requests, completion, postponement and the
// root's comparison setting. Merged stages, identity snapshots and files without visuals are
// covered as well. Members initialize in declaration order, so the library must stay declared
// before the store reference and the root taken from it.
class IndexPreparationStore : public ::testing::Test {
protected:
    test::MonitorLibrary library;
    FingerprintStore& store = library.db();
    LibraryRoot root = library.addRoot("Lib");

    VideoAsset row(const std::string& name) { return library.saveRow(library.writeFile("Lib/" + name, 10), 5); }
    // Writes the finished state straight into the row, so no scan is needed. With these columns
    // set the row leaves both the count and the sweep.
    void prepared(const VideoAsset& asset) {
        library.raw().execute("UPDATE fingerprints SET quick_signature='s', quick_version=1, probe_ready=1, "
                              "identity_snapshot=x'7B7D' WHERE path='" + asset.url.path() + "';");
    }
    std::string next(bool targetedOnly = false) {
        const auto url = store.nextIndexPreparation(targetedOnly);
        return url ? url->lastPathComponent() : "none";
    }
};

} // namespace

TEST_F(IndexPreparationStore, RequestsComeFirstThenTheSweep) {
    const auto a = row("a.mp4");
    const auto b = row("b.mp4");
    EXPECT_EQ(store.indexPreparationCount(), 2);
    EXPECT_EQ(next(), "a.mp4");
    // Stage mask 0 still counts as a request: b now overtakes a, which the sweep had served first.
    store.requestIndexEnrichment(b, 0);
    EXPECT_EQ(next(), "b.mp4");
    // Completion drops the request but does not mark the row prepared; that takes the updates
    // below.
    store.completeIndexEnrichment(b.url);
    EXPECT_EQ(next(true), "none"); // on battery only requested files are prepared
    prepared(a);
    prepared(b);
    EXPECT_EQ(store.indexPreparationCount(), 0);
    EXPECT_EQ(next(), "none");
}

TEST_F(IndexPreparationStore, PostponementAndComparisonRoots) {
    const auto a = row("a.mp4");
    store.requestIndexEnrichment(a, 0);
    store.deferIndexPreparation(a.url);
    EXPECT_EQ(next(), "none"); // neither the request nor the sweep for 300 s
    EXPECT_TRUE(store.indexPreparationFailed(a.url));
    // Marking the probe ready lifts the postponement at once, without waiting out the delay.
    store.markProbeReady(a);
    EXPECT_EQ(next(), "a.mp4");
    EXPECT_FALSE(store.indexPreparationFailed(a.url));

    // With comparison off, the root's files leave the count and the sweep, so only the request
    // still yields a.mp4 and completing it leaves nothing.
    store.setLibraryRootComparisonEnabled(false, root.id);
    EXPECT_EQ(store.indexPreparationCount(), 0);
    EXPECT_EQ(next(), "a.mp4"); // requested: served anyway
    store.completeIndexEnrichment(a.url);
    EXPECT_EQ(next(), "none");
}

TEST_F(IndexPreparationStore, StagesMerge) {
    const auto a = row("a.mp4");
    EXPECT_EQ(store.indexEnrichmentStages(a.url), 0);
    // Stages are bits that accumulate over requests: 2 | 4 | 0 = 6. A later request with 0 clears
    // nothing.
    store.requestIndexEnrichment(a, 2);
    store.requestIndexEnrichment(a, 4);
    store.requestIndexEnrichment(a, 0);
    EXPECT_EQ(store.indexEnrichmentStages(a.url), 6);
}

TEST_F(IndexPreparationStore, IdentitySnapshotsDescribeTheFileAsItIs) {
    const auto a = row("a.mp4");
    auto snapshot = VideoAsset::FileIdentitySnapshot::capture(a.url);
    store.saveIdentitySnapshot(snapshot, a.url);
    EXPECT_EQ(store.cachedIdentitySnapshot(a.url), snapshot);
    auto off = snapshot;
    // Near 1.7e9 epoch seconds a double steps by about 2.4e-7, so a shift of one microsecond
    // survives rounding and must be refused.
    off.modifiedAt += 1e-6;
    EXPECT_THROW(store.saveIdentitySnapshot(off, a.url), FileError);
    // The size goes from 10 to 11 bytes, so the change shows even if both writes get the same
    // modification time.
    library.writeFile("Lib/a.mp4", 11); // changed since indexing
    EXPECT_FALSE(store.cachedIdentitySnapshot(a.url));
}

TEST_F(IndexPreparationStore, AvailabilityAndPreparationOfFilesWithoutVisuals) {
    VideoAsset asset;
    asset.libraryStatus = LibraryFileStatus::tooDark;
    asset.fingerprintVersion = 5;
    EXPECT_EQ(asset.probeFingerprintAvailability(), VideoAsset::ProbeFingerprintAvailability::missing);
    asset.fingerprintVersion = 6;
    EXPECT_EQ(asset.probeFingerprintAvailability(), VideoAsset::ProbeFingerprintAvailability::notApplicable);

    // An ignored file is only marked, whatever the stages ask; no file is opened.
    auto ignored = row("ignored.mp4");
    // Set only on this copy in memory; the stored row is not updated with it.
    ignored.isIgnored = true;
    VideoScanner scanner(library.store(), nullptr);
    const auto result = IndexPreparation::prepareVisualFingerprintsForIndex(scanner, ignored, 6);
    EXPECT_EQ(result, ignored);
    EXPECT_EQ(library.value("SELECT probe_ready FROM fingerprints WHERE path='" + ignored.url.path() + "';"), "1");
}
