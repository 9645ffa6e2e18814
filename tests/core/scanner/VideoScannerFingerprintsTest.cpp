#include <gtest/gtest.h>

#include <stop_token>

#include "core/performance/ScanPerformanceMonitor.hpp"
#include "support/FakeVideoContentExtractor.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/store/FingerprintStore.hpp"
#include "support/StoreTestSupport.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/handles/FileError.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using veradon::test::FakeVideoContentExtractor;
using veradon::test::TempDir;
using veradon::test::testFrame;
using veradon::test::valueOf;

namespace {

// A fingerprint of `samples` requested samples whose frames are useful unless `dark`.
VisualFingerprint fingerprintOf(std::int64_t samples, bool dark = false) {
    VisualFingerprint f = VisualFingerprint::empty(12.5);
    f.requestedSamples = samples;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(samples, 3); ++i) {
        FrameHash frame = testFrame(0.1 * static_cast<double>(i + 1), static_cast<std::uint64_t>(samples * 10 + i));
        if (dark) frame.lumaMean = 2; // below the useful range
        f.frames.push_back(frame);
    }
    f.lengthsLookedFor = samples >= 24; // as every fast or verification fingerprint is stored now
    return f;
}

std::int64_t samplesOf(VisualFingerprintMode mode) {
    switch (mode) {
    case VisualFingerprintMode::probe: return 5;
    case VisualFingerprintMode::fast: return 24;
    case VisualFingerprintMode::verification: return 48;
    }
    return 0;
}

class FingerprintPreparation : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<FingerprintStore> store =
        std::make_shared<FingerprintStore>(FingerprintStore::databasePath(dir / "db"));
    std::shared_ptr<FakeVideoContentExtractor> fake = std::make_shared<FakeVideoContentExtractor>("fake");
    VideoScanner scanner{store, fake};
    std::filesystem::path path = dir.write("videos/clip.mp4", "video bytes");
    VideoAsset asset = veradon::test::assetFor(path, "clip-id");
    bool darkFrames = false;
    // The fingerprints the back end was asked to reuse, per call.
    std::vector<std::optional<VisualFingerprint>> reused;

    void SetUp() override {
        ScanPerformanceMonitor::shared().reset();
        store->save(asset, std::nullopt);
        fake->onFingerprint = [this](const FileURL&, VisualFingerprintMode mode, const std::optional<VisualFingerprint>& r) {
            reused.push_back(r);
            return fingerprintOf(samplesOf(mode), darkFrames);
        };
    }

    std::string row(const std::string& columns) {
        SQLiteDatabase raw(store->databaseURL());
        return valueOf(raw, "SELECT " + columns + " FROM fingerprints WHERE path = '" + path.string() + "';");
    }
    std::size_t backEndCalls() const { return fake->calls().size(); }
    std::int64_t cacheHits() const { return ScanPerformanceMonitor::shared().currentSnapshot().fingerprintCacheHits; }

    using Operation = VideoAsset (VideoScanner::*)(const VideoAsset&, bool) const;
    static constexpr Operation kOperations[] = {&VideoScanner::ensureProbeFingerprint, &VideoScanner::ensureFastFingerprint,
                                                &VideoScanner::ensureVerificationFingerprint};
};

} // namespace

TEST_F(FingerprintPreparation, AssetsWhoseStatusRulesOutVisualWorkAreSkippedWithoutFileAccess) {
    struct Case {
        const char* name;
        LibraryFileStatus status;
        std::int64_t version;
        bool ignored;
        bool skipped;
    };
    const std::vector<Case> cases{
        {"ignored flag", LibraryFileStatus::metadataOK, 6, true, true},
        {"corrupt", LibraryFileStatus::corrupt, 6, false, true},
        {"no video", LibraryFileStatus::noVideo, 6, false, true},
        {"ignored", LibraryFileStatus::ignored, 6, false, true},
        {"too dark now", LibraryFileStatus::tooDark, 6, false, true},
        {"too dark before", LibraryFileStatus::tooDark, 5, false, false},
        {"protected", LibraryFileStatus::protected_, 6, false, false},
    };
    for (const auto& c : cases) {
        for (const Operation operation : kOperations) {
            SCOPED_TRACE(c.name);
            VideoAsset a = asset;
            a.libraryStatus = c.status;
            a.fingerprintVersion = c.version;
            a.isIgnored = c.ignored;
            fake->clearCalls();
            if (c.skipped) {
                try {
                    (scanner.*operation)(a, true);
                    ADD_FAILURE() << "not skipped";
                } catch (const VideoScannerError& e) {
                    EXPECT_EQ(e.errorCase(), VideoScannerError::Case::skipped);
                    EXPECT_EQ(e.status(), c.status);
                    EXPECT_EQ(std::string(e.what()), "clip.mp4 is marked " + std::string(rawValue(c.status)) + ".");
                }
                EXPECT_EQ(backEndCalls(), 0u);
            } else {
                const VideoAsset result = (scanner.*operation)(a, true);
                EXPECT_EQ(backEndCalls(), 1u);
                // A file once too dark that now has useful frames is healthy again.
                EXPECT_EQ(result.libraryStatus,
                          c.status == LibraryFileStatus::tooDark ? LibraryFileStatus::metadataOK : c.status);
                EXPECT_EQ(result.fingerprintVersion, 6);
            }
        }
    }
}

TEST_F(FingerprintPreparation, BuildsAndStoresProbeFastAndVerificationFingerprints) {
    const VideoAsset probed = scanner.ensureProbeFingerprint(asset, true);
    EXPECT_EQ(probed.fastFingerprint, fingerprintOf(5));
    EXPECT_EQ(reused.back(), asset.fastFingerprint);
    EXPECT_EQ(row("probe_ready"), "1"); // only the probe marks probe readiness
    EXPECT_EQ(store->cachedAsset(probed.url)->fastFingerprint, fingerprintOf(5));

    const VideoAsset fast = scanner.ensureFastFingerprint(probed, true);
    EXPECT_EQ(fast.fastFingerprint, fingerprintOf(24));
    EXPECT_EQ(reused.back(), fingerprintOf(5)); // the probe's frames are reused
    EXPECT_EQ(store->cachedAsset(fast.url)->fastFingerprint, fingerprintOf(24));

    const VideoAsset verified = scanner.ensureVerificationFingerprint(fast, true);
    EXPECT_EQ(verified.verificationFingerprint, fingerprintOf(48));
    EXPECT_EQ(verified.fastFingerprint, fingerprintOf(24));
    EXPECT_EQ(reused.back(), fingerprintOf(24));
    EXPECT_EQ(store->cachedAsset(fast.url)->verificationFingerprint, fingerprintOf(48));
    EXPECT_EQ(cacheHits(), 0);
}

TEST_F(FingerprintPreparation, AFastFirstFingerprintLeavesTheFileNotProbeReady) {
    scanner.ensureFastFingerprint(asset, true);
    EXPECT_EQ(row("probe_ready"), "0");
}

TEST_F(FingerprintPreparation, UsesFingerprintsTheAssetOrTheStoreAlreadyHolds) {
    VideoAsset ready = asset;
    ready.fastFingerprint = fingerprintOf(24);
    EXPECT_EQ(scanner.ensureProbeFingerprint(ready, true), ready);
    EXPECT_EQ(scanner.ensureFastFingerprint(ready, true), ready);
    EXPECT_EQ(cacheHits(), 2);
    EXPECT_EQ(backEndCalls(), 0u);

    // With the cache off every call builds a new fingerprint.
    EXPECT_EQ(scanner.ensureFastFingerprint(ready, false).fastFingerprint, fingerprintOf(24));
    EXPECT_EQ(backEndCalls(), 1u);

    // A verification fingerprint in the store is taken without a back-end call or a write.
    VideoAsset stored = ready;
    stored.verificationFingerprint = fingerprintOf(48);
    store->save(stored, std::nullopt);
    const std::string rowBefore = row("updated_at || '|' || status");
    fake->clearCalls();
    const VideoAsset verified = scanner.ensureVerificationFingerprint(ready, true);
    EXPECT_EQ(verified.verificationFingerprint, fingerprintOf(48));
    EXPECT_EQ(backEndCalls(), 0u);
    EXPECT_EQ(cacheHits(), 3);
    EXPECT_EQ(row("updated_at || '|' || status"), rowBefore);
    // ... and one on the asset itself counts as a hit too.
    EXPECT_EQ(scanner.ensureVerificationFingerprint(verified, true), verified);
    EXPECT_EQ(cacheHits(), 4);
}

// The calls the scan's stages use answer nothing for what the asset already carries (counted as a
// cache hit), and the new asset whenever they had to make it.
TEST_F(FingerprintPreparation, UpdateCallsAnswerNothingOnlyForACacheHit) {
    using Update = std::optional<VideoAsset> (VideoScanner::*)(const VideoAsset&, bool) const;
    struct Case {
        const char* name;
        Update update;
        bool carried; // the asset already holds the answer
        bool useCache;
    };
    const std::vector<Case> cases{
        {"probe, cached", &VideoScanner::probeFingerprintUpdate, true, true},
        {"probe, cache off", &VideoScanner::probeFingerprintUpdate, true, false},
        {"probe, missing", &VideoScanner::probeFingerprintUpdate, false, true},
        {"fast, cached", &VideoScanner::fastFingerprintUpdate, true, true},
        {"fast, cache off", &VideoScanner::fastFingerprintUpdate, true, false},
        {"fast, missing", &VideoScanner::fastFingerprintUpdate, false, true},
        {"hash, cached", &VideoScanner::exactHashUpdate, true, true},
        {"hash, cache off", &VideoScanner::exactHashUpdate, true, false},
        {"hash, missing", &VideoScanner::exactHashUpdate, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoAsset given = asset;
        if (c.carried) {
            given.fastFingerprint = fingerprintOf(30); // unlike any the back end makes
            given.exactHash = "carried-hash";
        }
        ScanPerformanceMonitor::shared().reset();
        const std::optional<VideoAsset> updated = (scanner.*c.update)(given, c.useCache);
        if (c.carried && c.useCache) {
            EXPECT_FALSE(updated.has_value());
            EXPECT_EQ(cacheHits(), 1);
        } else {
            ASSERT_TRUE(updated.has_value());
            EXPECT_NE(*updated, given) << "the answer was made anew";
            EXPECT_EQ(cacheHits(), 0);
        }
    }
}

TEST_F(FingerprintPreparation, AFileTouchedMeanwhileFailsAndKeepsItsRow) {
    const std::string rowBefore = row("length(fast_fingerprint_json) || '|' || status || '|' || modified_at || '|' || probe_ready");
    std::int64_t touches = 0;
    fake->onFingerprint = [&](const FileURL&, VisualFingerprintMode mode, const std::optional<VisualFingerprint>&) {
        veradon::test::setModifiedAt(path, 1800000000 + ++touches, 0);
        return fingerprintOf(samplesOf(mode));
    };
    for (const Operation operation : kOperations) {
        try {
            (scanner.*operation)(asset, true);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.code(), FileError::Code::fileReadUnknown);
        }
    }
    EXPECT_EQ(touches, 3);
    EXPECT_EQ(row("length(fast_fingerprint_json) || '|' || status || '|' || modified_at || '|' || probe_ready"), rowBefore);
}

TEST_F(FingerprintPreparation, CancellationAfterTheFingerprintSavesNothing) {
    std::stop_source source;
    fake->onFingerprint = [&](const FileURL&, VisualFingerprintMode mode, const std::optional<VisualFingerprint>&) {
        source.request_stop();
        return fingerprintOf(samplesOf(mode));
    };
    cancellation::Scope scope(source.get_token());
    EXPECT_THROW(scanner.ensureProbeFingerprint(asset, true), CancellationError);
    EXPECT_EQ(row("probe_ready"), "0");
    EXPECT_EQ(store->cachedAsset(asset.url)->fastFingerprint, asset.fastFingerprint);
}

TEST_F(FingerprintPreparation, AFingerprintWithoutUsefulFramesMarksTheFileTooDark) {
    darkFrames = true;
    try {
        scanner.ensureProbeFingerprint(asset, true);
        ADD_FAILURE() << "no error";
    } catch (const VideoScannerError& e) {
        EXPECT_EQ(e.errorCase(), VideoScannerError::Case::tooDark);
        EXPECT_EQ(std::string(e.what()), "clip.mp4 does not have enough useful visual frames.");
    }
    // Exactly the mark of the asset as passed in: its old (empty) fingerprint, not the dark one.
    EXPECT_EQ(row("status || '|' || fingerprint_version || '|' || error_message || '|' || probe_ready"),
              "tooDark|6|No useful visual frames were found.|0");
    const auto entry = store->cachedMetadataEntry(asset.url);
    ASSERT_TRUE(entry && entry->asset());
    EXPECT_EQ(entry->asset()->fastFingerprint, asset.fastFingerprint);

    // The next scan loads the row from the cache and skips the file without reading it.
    fake->clearCalls();
    EXPECT_THROW(scanner.ensureProbeFingerprint(*entry->asset(), true), VideoScannerError);
    EXPECT_THROW(scanner.ensureVerificationFingerprint(*entry->asset(), true), VideoScannerError);
    EXPECT_EQ(backEndCalls(), 0u);
}

// Fingerprints stored before their ends were decoded keep the lengths the container's index gave: the
// fast and verification stages make them again from their own frames (the back end is handed them to
// reuse and decodes only the ends), once, whether or not the ends could be measured. A verification
// fingerprint takes the lengths its row's fast one has found since, without decoding at all.
TEST_F(FingerprintPreparation, FingerprintsStoredBeforeTheirEndsWereLookedForAreMadeAgainOnce) {
    constexpr double kStated = 12.5, kDecoded = 11.0, kFastDecoded = 10.0;
    struct Case {
        const char* name;
        bool verification;     // the stage; otherwise the fast one
        bool decoded;          // the stored fingerprint's lengths were decoded (before the looked-for mark)
        bool lookedFor;        // its ends were looked for
        bool fastDecoded;      // verification: the row's fast fingerprint has decoded its lengths since
        bool measurable;       // the back end can measure the ends
        std::size_t calls;     // back-end calls at the first scan
        double pictureLength;  // the stored fingerprint's afterwards
        bool rowVerification = false; // fast: the row holds a verification fingerprint with index lengths too
    };
    const std::vector<Case> cases{
        {"fast, index lengths", false, false, false, false, true, 1, kDecoded},
        {"fast, index lengths, ends not measurable", false, false, false, false, false, 1, kStated},
        {"fast, index lengths, the row's verification kept", false, false, false, false, true, 1, kDecoded, true},
        {"fast, decoded before the mark", false, true, false, false, true, 0, kStated},
        {"fast, looked for, not measured", false, false, true, false, true, 0, kStated},
        {"verification, index lengths", true, false, false, false, true, 1, kDecoded},
        {"verification, index lengths, ends not measurable", true, false, false, false, false, 1, kStated},
        {"verification, index lengths, the fast one decoded since", true, false, false, true, true, 0, kFastDecoded},
        {"verification, decoded before the mark", true, true, false, false, true, 0, kStated},
        {"verification, looked for, not measured", true, false, true, true, true, 0, kStated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stale = [&](std::int64_t samples, bool decoded, bool lookedFor, double length) {
            VisualFingerprint f = fingerprintOf(samples);
            f.pictureLength = length;
            f.contentLength = length;
            f.lengthsDecoded = decoded;
            f.lengthsLookedFor = lookedFor;
            return f;
        };
        VideoAsset held = asset;
        held.fastFingerprint = c.verification ? stale(24, c.fastDecoded, c.fastDecoded, kFastDecoded)
                                              : stale(24, c.decoded, c.lookedFor, kStated);
        const VisualFingerprint stored = c.verification ? stale(48, c.decoded, c.lookedFor, kStated) : held.fastFingerprint;
        VideoAsset written = held;
        if (c.verification) written.verificationFingerprint = stored;
        if (c.rowVerification) written.verificationFingerprint = stale(48, false, false, kStated);
        store->save(written, std::nullopt);
        // The back end as it answers a fingerprint it reuses whole: the frames handed to it, and
        // the ends' lengths when it can measure them; it never sets the looked-for mark itself.
        fake->onFingerprint = [&](const FileURL&, VisualFingerprintMode, const std::optional<VisualFingerprint>& r) {
            reused.push_back(r);
            VisualFingerprint made = *r;
            made.pictureLength = c.measurable ? kDecoded : kStated;
            made.contentLength = made.pictureLength;
            made.lengthsDecoded = c.measurable;
            made.lengthsLookedFor = false;
            return made;
        };
        fake->clearCalls();
        reused.clear();
        const Operation operation = c.verification ? &VideoScanner::ensureVerificationFingerprint
                                                   : &VideoScanner::ensureFastFingerprint;
        const VideoAsset scanned = (scanner.*operation)(held, true);
        EXPECT_EQ(backEndCalls(), c.calls);
        if (c.calls > 0) {
            ASSERT_EQ(reused.size(), 1u);
            EXPECT_EQ(reused[0], stored) << "the stored frames are handed over for reuse";
        }
        const auto cached = store->cachedAsset(asset.url);
        ASSERT_TRUE(cached);
        const std::optional<VisualFingerprint> after = c.verification ? cached->verificationFingerprint
                                                                      : std::optional(cached->fastFingerprint);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->frames, stored.frames);
        EXPECT_EQ(after->pictureLength, c.pictureLength);
        EXPECT_FALSE(after->awaitsDecodedLengths());
        EXPECT_EQ(scanned.measuredPictureLength(), c.pictureLength);
        if (c.rowVerification) {
            // Made again on the same frames, the fast fingerprint leaves the row's verification in
            // place, with the lengths it found.
            ASSERT_TRUE(cached->verificationFingerprint);
            EXPECT_EQ(cached->verificationFingerprint->frames, written.verificationFingerprint->frames);
            EXPECT_EQ(cached->verificationFingerprint->pictureLength, kDecoded);
            EXPECT_EQ(scanner.ensureVerificationFingerprint(scanned, true).measuredPictureLength(), kDecoded);
        }

        // The next scan, from the row or from the asset the scan holds, decodes nothing.
        VideoAsset fromRow = *cached;
        fromRow.verificationFingerprint.reset();
        (scanner.*operation)(fromRow, true);
        (scanner.*operation)(scanned, true);
        EXPECT_EQ(backEndCalls(), c.calls);
    }
}

// Lengths decoded by a version that followed a held start's first pictures only 2 s past where they
// first changed (records of version 2) are decoded again at the next scan, once: the fast stage hands
// the stored frames to the back end, which decodes only the ends, and the row's verification
// fingerprint takes the lengths found without decoding.
TEST_F(FingerprintPreparation, LengthsDecodedBeforeTheHeldStartWasFollowedThroughAreDecodedAgainOnce) {
    constexpr double kFormer = 11.5, kDecoded = 11.0;
    const EdgeSettling followedThrough{0.5, true, {0.5, 0.6, 0.7, 0.8, 2.4, 2.9}, {}};
    const auto measured = [&](std::int64_t samples) {
        VisualFingerprint f = fingerprintOf(samples);
        f.pictureLength = f.contentLength = kFormer;
        f.startSettling = EdgeSettling{0.5, true, {0.5, 0.6, 0.7, 0.8, 0.8, 0.8}, {}};
        f.lengthsDecoded = true;
        return f;
    };
    VideoAsset held = asset;
    held.fastFingerprint = measured(24);
    held.verificationFingerprint = measured(48);
    store->save(held, std::nullopt);
    {
        // Both records as a version before the third byte of flags wrote them: the same bytes
        // without that byte, of version 2.
        SQLiteDatabase raw(store->databaseURL());
        auto read = raw.prepare("SELECT fast_fingerprint_json, verification_fingerprint_json FROM fingerprints "
                                "WHERE path = ?;");
        read.bindText(1, path.string());
        ASSERT_TRUE(read.nextRow());
        auto update = raw.prepare("UPDATE fingerprints SET fast_fingerprint_json = ?, verification_fingerprint_json = ? "
                                  "WHERE path = ?;");
        for (const int column : {0, 1}) {
            std::vector<std::uint8_t> record = read.columnData(column).value();
            ASSERT_EQ(record[3], 3);
            record.erase(record.begin() + 6);
            record[3] = 2;
            update.bindData(column + 1, record);
        }
        update.bindText(3, path.string());
        update.run();
    }
    const auto stored = store->cachedAsset(asset.url);
    ASSERT_TRUE(stored && stored->verificationFingerprint);
    EXPECT_TRUE(stored->fastFingerprint.awaitsDecodedLengths());
    EXPECT_EQ(stored->fastFingerprint.frames, held.fastFingerprint.frames);
    EXPECT_EQ(stored->fastFingerprint.startSettling, held.fastFingerprint.startSettling);

    fake->onFingerprint = [&](const FileURL&, VisualFingerprintMode, const std::optional<VisualFingerprint>& r) {
        reused.push_back(r);
        VisualFingerprint made = *r;
        made.pictureLength = made.contentLength = kDecoded;
        made.startSettling = followedThrough;
        made.lengthsDecoded = true;
        made.lengthsLookedFor = false;
        return made;
    };
    VideoAsset fromRow = *stored;
    fromRow.verificationFingerprint.reset();
    const VideoAsset fast = scanner.ensureFastFingerprint(fromRow, true);
    ASSERT_EQ(backEndCalls(), 1u);
    EXPECT_EQ(reused[0], stored->fastFingerprint) << "the stored frames are handed over for reuse";
    const VideoAsset verified = scanner.ensureVerificationFingerprint(fast, true);
    EXPECT_EQ(backEndCalls(), 1u);
    for (const VideoAsset* scanned : {&fast, &verified}) {
        EXPECT_EQ(scanned->measuredContentLength(), kDecoded);
        EXPECT_EQ(scanned->measuredStartSettling(), followedThrough);
    }
    const auto cached = store->cachedAsset(asset.url);
    ASSERT_TRUE(cached && cached->verificationFingerprint);
    for (const VisualFingerprint* f : {&cached->fastFingerprint, &*cached->verificationFingerprint}) {
        EXPECT_FALSE(f->awaitsDecodedLengths());
        EXPECT_EQ(f->contentLength, kDecoded);
        EXPECT_EQ(f->startSettling, followedThrough);
    }
    EXPECT_EQ(cached->verificationFingerprint->frames, held.verificationFingerprint->frames);

    // The next scan decodes nothing.
    VideoAsset next = *cached;
    next.verificationFingerprint.reset();
    scanner.ensureVerificationFingerprint(scanner.ensureFastFingerprint(next, true), true);
    EXPECT_EQ(backEndCalls(), 1u);
}

// A probe never decodes the ends: a stored probe fingerprint stays a cache hit for the probe stage.
TEST_F(FingerprintPreparation, AProbeFingerprintNeedsNoDecodedLengths) {
    VideoAsset probed = asset;
    probed.fastFingerprint = fingerprintOf(5);
    ASSERT_TRUE(probed.fastFingerprint.awaitsDecodedLengths());
    EXPECT_EQ(scanner.ensureProbeFingerprint(probed, true), probed);
    EXPECT_EQ(backEndCalls(), 0u);
    EXPECT_EQ(cacheHits(), 1);
}

// A fast or verification fingerprint stored while each frame was cut on its own is made again, once:
// the verification from the fast one's frames, cut alike; what is stored then is a cache hit.
TEST_F(FingerprintPreparation, FingerprintsOfFramesEachCutOnTheirOwnAreMadeAgain) {
    const auto cutOneByOne = [](std::int64_t samples) {
        VisualFingerprint f = fingerprintOf(samples);
        f.bars.reset();
        return f;
    };
    struct Case {
        const char* name;
        bool verification;
    };
    for (const Case c : {Case{"fast", false}, Case{"verification", true}}) {
        SCOPED_TRACE(c.name);
        VideoAsset held = asset;
        held.fastFingerprint = c.verification ? fingerprintOf(24) : cutOneByOne(24);
        if (c.verification) held.verificationFingerprint = cutOneByOne(48);
        store->save(held, std::nullopt);
        fake->clearCalls();
        reused.clear();
        const Operation operation = c.verification ? &VideoScanner::ensureVerificationFingerprint
                                                   : &VideoScanner::ensureFastFingerprint;
        const VideoAsset scanned = (scanner.*operation)(held, true);
        ASSERT_EQ(backEndCalls(), 1u);
        ASSERT_EQ(reused.size(), 1u);
        ASSERT_TRUE(reused[0]);
        EXPECT_EQ(*reused[0], c.verification ? held.fastFingerprint : cutOneByOne(24));
        const std::optional<VisualFingerprint> made = c.verification ? scanned.verificationFingerprint
                                                                     : std::optional(scanned.fastFingerprint);
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->bars);
        (scanner.*operation)(scanned, true);
        EXPECT_EQ(backEndCalls(), 1u);
    }
}
