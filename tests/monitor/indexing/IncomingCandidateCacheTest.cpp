// The visual candidates of arrivals over a temporary library, read through a counting
// loader.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "monitor/MonitorTestSupport.hpp"
#include "support/FingerprintFixtures.hpp"
#include "core/matching/MatchEngine.hpp"
#include "monitor/indexing/IncomingCandidateCache.hpp"

using namespace veradon;

namespace {

class CandidateCache : public ::testing::Test {
protected:
    test::MonitorLibrary library;
    FingerprintStore& store = library.db();
    LibraryRoot root = library.addRoot("Lib");
    std::map<std::string, int> reads;              // file name -> rows read
    std::map<std::string, int> verificationReads; // file name -> verification fingerprints read
    // A cache reading through the counting loaders.
    IncomingCandidateCache countingCache(std::size_t budget = IncomingCandidateCache::kFingerprintBudgetBytes) {
        return IncomingCandidateCache{library.store(),
                                      [this](const std::string& path) {
                                          ++reads[FileURL(path).lastPathComponent()];
                                          return store.loadCandidate(path);
                                      },
                                      [this](const FileURL& url) {
                                          ++verificationReads[url.lastPathComponent()];
                                          return store.candidateVerificationFingerprint(url);
                                      },
                                      budget};
    }
    IncomingCandidateCache cache = countingCache();

    VideoAsset row(const std::string& name, double duration) {
        return library.saveRow(library.writeFile("Lib/" + name, 100 + static_cast<std::int64_t>(name.size())), duration);
    }
    static VideoMetadata incoming(double duration) {
        VideoMetadata metadata;
        metadata.duration = duration;
        metadata.fileSize = 7;
        return metadata;
    }
    static std::vector<std::string> names(const std::vector<VideoAsset>& assets) {
        std::vector<std::string> result;
        for (const auto& asset : assets) result.push_back(asset.url.lastPathComponent());
        std::sort(result.begin(), result.end());
        return result;
    }
    static std::vector<std::string> names(const std::vector<IncomingCandidateCache::Candidate>& candidates) {
        std::vector<VideoAsset> assets;
        for (const auto& candidate : candidates) assets.push_back(*candidate.asset);
        return names(assets);
    }
    // The candidates still indexed of `count` arrivals of this duration, which must agree with the
    // store's own lookup; those of the last one.
    std::vector<std::string> arrivals(double duration, int count) {
        std::vector<std::string> last;
        for (int i = 0; i < count; ++i) {
            const std::string path = "/elsewhere/new-" + std::to_string(i) + ".mp4";
            auto candidates = cache.candidates(incoming(duration), path);
            std::erase_if(candidates, [](auto& candidate) { return !candidate.qualifies(); });
            last = names(candidates);
            EXPECT_EQ(last, names(store.candidateAssetsForIncomingMetadata(incoming(duration), path, false)));
        }
        return last;
    }
    int totalReads() const {
        int total = 0;
        for (const auto& [name, count] : reads) total += count;
        return total;
    }
};

} // namespace

TEST_F(CandidateCache, EachRowIsReadOnceHoweverManyArrivalsShareItsDuration) {
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) row(name, 60);
    row("long.mp4", 600);

    EXPECT_EQ(arrivals(60, 25), (std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4"}));
    EXPECT_EQ(arrivals(600, 25), std::vector<std::string>{"long.mp4"});
    EXPECT_EQ(reads, (std::map<std::string, int>{{"a.mp4", 1}, {"b.mp4", 1}, {"c.mp4", 1}, {"long.mp4", 1}}));

    // Cleared: the rows are read afresh.
    cache.clear();
    arrivals(60, 3);
    EXPECT_EQ(reads["a.mp4"], 2);
    EXPECT_EQ(totalReads(), 7);
}

TEST_F(CandidateCache, ARowIsReadAgainOnlyAfterItChangedAndTheAnswerFollowsTheLibrary) {
    auto a = row("a.mp4", 60);
    row("b.mp4", 60);
    row("c.mp4", 60);
    arrivals(60, 2);
    ASSERT_EQ(totalReads(), 3);

    // Prepared meanwhile (its hash stored): read again once, with what was stored.
    a.exactHash = "ab12";
    store.save(a, std::nullopt);
    arrivals(60, 3);
    EXPECT_EQ(reads["a.mp4"], 2);
    EXPECT_EQ(totalReads(), 4);
    const auto prepared = cache.candidates(incoming(60), "/elsewhere/x.mp4");
    const auto found = std::find_if(prepared.begin(), prepared.end(), [](const IncomingCandidateCache::Candidate& c) {
        return c.asset->url.lastPathComponent() == "a.mp4";
    });
    ASSERT_NE(found, prepared.end());
    EXPECT_EQ(found->asset->exactHash, "ab12");

    // Fingerprinted again with nothing else changed: read again, its new summary screened.
    a.fastFingerprint = test::fingerprintOf(5, 41, 60);
    store.save(a, std::nullopt);
    arrivals(60, 2);
    EXPECT_EQ(reads["a.mp4"], 3);
    const auto refingerprinted = cache.candidates(incoming(60), "/elsewhere/x.mp4");
    const auto again = std::find_if(refingerprinted.begin(), refingerprinted.end(), [](const auto& c) {
        return c.asset->url.lastPathComponent() == "a.mp4";
    });
    ASSERT_NE(again, refingerprinted.end());
    ASSERT_TRUE(again->probe);
    EXPECT_EQ(*again->probe, FingerprintSummary(a.fastFingerprint));

    // An arrival indexed earlier is a candidate for the next ones; a file rewritten
    // on disk is none, without being read; the incoming file's own row never is.
    row("d.mp4", 60);
    library.writeFile("Lib/b.mp4", 105, 'y', 1.7e9 + 5);
    EXPECT_EQ(arrivals(60, 3), (std::vector<std::string>{"a.mp4", "c.mp4", "d.mp4"}));
    EXPECT_EQ(reads["b.mp4"], 1);
    EXPECT_EQ(reads["d.mp4"], 1);
    EXPECT_EQ(names(cache.candidates(incoming(60), (library.folder() / "Lib" / "d.mp4").string())),
              (std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4"}));

    // A file replaced before its row was first read is not read at all while it stays replaced.
    cache.clear();
    library.writeFile("Lib/c.mp4", 108, 'y', 1.7e9 + 6);
    EXPECT_EQ(arrivals(60, 2), (std::vector<std::string>{"a.mp4", "d.mp4"}));
    EXPECT_EQ(reads["c.mp4"], 1);
}

// A held row whose folder becomes a cleanup collection is left out from the next arrival on, and
// counts again once the folder is no collection any more, without being read again; a row in a
// collection when first listed is read only once it leaves it.
TEST_F(CandidateCache, AFileInACleanupCollectionIsLeftOutForAsLongAsItIsThere) {
    row("a.mp4", 60);
    library.saveRow(library.writeFile("Lib/Kept/k.mp4", 110), 60);
    library.saveRow(library.writeFile("Lib/Later/l.mp4", 111), 60);
    const auto marker = [&](const std::string& folder) {
        return library.folder() / "Lib" / folder / std::string(CleanupScanExclusions::kMarkerFileName);
    };
    library.writeFile("Lib/Later/" + std::string(CleanupScanExclusions::kMarkerFileName), 2);

    EXPECT_EQ(arrivals(60, 2), (std::vector<std::string>{"a.mp4", "k.mp4"}));
    EXPECT_EQ(reads, (std::map<std::string, int>{{"a.mp4", 1}, {"k.mp4", 1}}));

    library.writeFile("Lib/Kept/" + std::string(CleanupScanExclusions::kMarkerFileName), 2);
    EXPECT_EQ(arrivals(60, 2), std::vector<std::string>{"a.mp4"});
    std::filesystem::remove(marker("Kept"));
    std::filesystem::remove(marker("Later"));
    EXPECT_EQ(arrivals(60, 2), (std::vector<std::string>{"a.mp4", "k.mp4", "l.mp4"}));
    EXPECT_EQ(reads, (std::map<std::string, int>{{"a.mp4", 1}, {"k.mp4", 1}, {"l.mp4", 1}}));
}

// The index names the candidates whose probe summaries may match a probe, and no candidate of far
// other brightness; a row read again is filed again under an id of its own.
TEST_F(CandidateCache, TheIndexNamesTheCandidatesWhoseSummariesMayMatch) {
    const auto withLevel = [](int seed, std::uint8_t level) {
        auto fingerprint = test::fingerprintOf(5, seed, 60);
        for (auto& frame : fingerprint.frames) std::fill(frame.grayBytes->begin(), frame.grayBytes->end(), level);
        return fingerprint;
    };
    std::map<std::string, VideoAsset> assets;
    for (const auto& [name, level] : {std::pair{"dark.mp4", 30}, {"mid.mp4", 130}, {"bright.mp4", 230}}) {
        auto asset = row(name, 60);
        asset.fastFingerprint = withLevel(1, static_cast<std::uint8_t>(level));
        store.save(asset, std::nullopt);
        assets[name] = asset;
    }
    const auto query = FingerprintSummary(withLevel(2, 131));
    const auto named = [&](const std::vector<IncomingCandidateCache::Candidate>& candidates) {
        const auto ids = cache.probeMayMatch(query);
        std::vector<std::string> result;
        for (const auto& candidate : candidates) {
            EXPECT_NE(candidate.probeID, IncomingCandidateCache::kNotFiled);
            const bool filed = std::binary_search(ids.begin(), ids.end(), candidate.probeID);
            EXPECT_TRUE(filed || !MatchEngine::probeMayMatch(query, *candidate.probe));
            if (filed) result.push_back(candidate.asset->url.lastPathComponent());
        }
        return result;
    };
    const auto first = cache.candidates(incoming(60), "/elsewhere/new.mp4");
    EXPECT_EQ(named(first), std::vector<std::string>{"mid.mp4"});

    // Brightened: its row is read again and filed anew, and its old summary taken back; a check that
    // still holds the candidates of before screens that one itself.
    assets["dark.mp4"].fastFingerprint = withLevel(1, 132);
    assets["dark.mp4"].exactHash = "cd34";
    store.save(assets["dark.mp4"], std::nullopt);
    const auto second = cache.candidates(incoming(60), "/elsewhere/new.mp4");
    EXPECT_EQ(named(second), (std::vector<std::string>{"dark.mp4", "mid.mp4"}));
    EXPECT_EQ(named(first), std::vector<std::string>{"mid.mp4"});
    const auto screenedBy = [&](const std::vector<IncomingCandidateCache::Candidate>& candidates) {
        std::map<std::string, bool> result;
        const auto mayMatch = cache.mayMatch(query, candidates);
        EXPECT_EQ(mayMatch.size(), candidates.size());
        for (std::size_t i = 0; i < candidates.size() && i < mayMatch.size(); ++i) {
            result[candidates[i].asset->url.lastPathComponent()] = mayMatch[i];
        }
        return result;
    };
    EXPECT_EQ(screenedBy(first), (std::map<std::string, bool>{{"bright.mp4", false}, {"dark.mp4", true}, {"mid.mp4", true}}));
    EXPECT_EQ(screenedBy(second),
              (std::map<std::string, bool>{{"bright.mp4", false}, {"dark.mp4", true}, {"mid.mp4", true}}));
    EXPECT_EQ(cache.probeMayMatch(query).size(), 2u) << "the old summary is no longer filed";
}

// The verification fingerprint, left out of the rows, is read for a candidate that needs it once per
// too, and again after the row changed.
TEST_F(CandidateCache, AVerificationFingerprintIsReadOnceUntilItsRowChanges) {
    auto a = row("a.mp4", 60);
    VisualFingerprint verification = VisualFingerprint::empty(60);
    verification.requestedSamples = 48;
    a.verificationFingerprint = verification;
    store.save(a, std::nullopt);
    const auto verificationOfA = [&] {
        const auto candidates = cache.candidates(incoming(60), "/elsewhere/new.mp4");
        EXPECT_EQ(candidates.size(), 1u);
        EXPECT_FALSE(candidates.at(0).asset->verificationFingerprint) << "rows come without it";
        return cache.verification(*candidates.at(0).asset);
    };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(verificationOfA(), verification);
    EXPECT_EQ(verificationReads["a.mp4"], 1);

    verification.requestedSamples = 24;
    a.verificationFingerprint = verification;
    a.exactHash = "ab12";
    store.save(a, std::nullopt);
    EXPECT_EQ(verificationOfA(), verification);
    EXPECT_EQ(verificationOfA(), verification);
    EXPECT_EQ(verificationReads["a.mp4"], 2);
    EXPECT_EQ(reads["a.mp4"], 2);
}

// A large arrival of more than a few hundred rows is read once too: every row of it stays known, with the
// summary of its probe fingerprint and without its pictures.
TEST_F(CandidateCache, EveryRowOfALargeArrivalIsReadOnceAndHeldWithoutItsPictures) {
    constexpr int kRows = 700;
    for (int i = 0; i < kRows; ++i) {
        auto asset = row("clip-" + std::to_string(i) + ".mp4", 60);
        asset.fastFingerprint = test::fingerprintOf(5, i, 60);
        store.save(asset, std::nullopt);
    }
    EXPECT_EQ(arrivals(60, 3).size(), std::size_t{kRows});
    EXPECT_EQ(totalReads(), kRows);
    EXPECT_EQ(cache.fingerprintBytes(), 0u);
    for (const auto& candidate : cache.candidates(incoming(60), "/elsewhere/last.mp4")) {
        EXPECT_NE(candidate.probe, nullptr);
        EXPECT_TRUE(candidate.asset->fastFingerprint.frames.empty());
    }
}

// A candidate comes with the summary of its probe fingerprint and without its pictures; the pictures,
// read when asked for, are held within the budget, those used longest ago giving way to newer ones.
TEST_F(CandidateCache, PicturesAreHeldWithinTheBudgetTheLeastRecentlyUsedGivingWay) {
    std::map<std::string, VisualFingerprint> stored;
    for (int seed = 1; seed <= 3; ++seed) {
        auto asset = row("p" + std::to_string(seed) + ".mp4", 60);
        asset.fastFingerprint = test::fingerprintOf(5, seed, 60);
        store.save(asset, std::nullopt);
        stored[asset.url.lastPathComponent()] = asset.fastFingerprint;
    }
    // Room for two fingerprints of five frames, not three.
    constexpr std::size_t kOneFingerprint = 5 * (sizeof(FrameHash) + FrameHash::kGrayByteCount) + sizeof(VisualFingerprint);
    constexpr std::size_t kBudget = 2 * kOneFingerprint + kOneFingerprint / 2;
    auto small = countingCache(kBudget);

    const auto candidates = small.candidates(incoming(60), "/elsewhere/new.mp4");
    ASSERT_EQ(candidates.size(), 3u);
    const auto use = [&](const std::string& name) {
        const auto candidate = std::find_if(candidates.begin(), candidates.end(), [&](const auto& c) {
            return c.asset->url.lastPathComponent() == name;
        });
        ASSERT_NE(candidate, candidates.end());
        EXPECT_EQ(candidate->availability, VideoAsset::ProbeFingerprintAvailability::available);
        EXPECT_NE(candidate->probe, nullptr);
        EXPECT_TRUE(candidate->asset->fastFingerprint.frames.empty());
        const auto full = small.withFingerprints(*candidate);
        ASSERT_TRUE(full);
        EXPECT_EQ(full->fastFingerprint, stored.at(name));
        EXPECT_EQ(full->id, candidate->asset->id);
        EXPECT_LE(small.fingerprintBytes(), kBudget);
    };
    // p3 takes the place of p1, used longest ago; p2 and p3, used again and again, stay held; p1 is
    // read again when next used.
    for (const char* name : {"p1.mp4", "p2.mp4", "p3.mp4"}) use(name);
    for (int round = 0; round < 3; ++round) {
        for (const char* name : {"p3.mp4", "p2.mp4"}) use(name);
    }
    use("p1.mp4");
    EXPECT_EQ(reads, (std::map<std::string, int>{{"p1.mp4", 3}, {"p2.mp4", 2}, {"p3.mp4", 2}}));
    EXPECT_GE(small.fingerprintBytes(), 2 * kOneFingerprint);

    // Too large for the budget on its own: read for every use, and nothing held for it.
    auto tiny = countingCache(kOneFingerprint / 2);
    const auto one = tiny.candidates(incoming(60), "/elsewhere/new.mp4");
    ASSERT_FALSE(one.empty());
    const int readsBefore = reads[one.front().asset->url.lastPathComponent()];
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(tiny.withFingerprints(one.front()));
    EXPECT_EQ(tiny.fingerprintBytes(), 0u);
    EXPECT_EQ(reads[one.front().asset->url.lastPathComponent()], readsBefore + 2);

    // A row that now stands for another file is no longer the candidate.
    const auto replaced = library.saveRow(library.writeFile("Lib/p1.mp4", 150, 'z', 1.7e9 + 9), 60);
    const auto first = std::find_if(candidates.begin(), candidates.end(), [](const auto& candidate) {
        return candidate.asset->url.lastPathComponent() == "p1.mp4";
    });
    ASSERT_NE(first, candidates.end());
    ASSERT_NE(replaced.id, first->asset->id);
    small.clear();
    EXPECT_EQ(small.fingerprintBytes(), 0u);
    EXPECT_FALSE(small.withFingerprints(*first));
}
