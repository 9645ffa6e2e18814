/*
 * Checks the progress record of a scan: the stored names of its phases, the status line derived
 * from it, and its JSON form. The JSON tests start from a default record and a fully set one, and
 * the difference between them shows which keys are required and which are optional. Altered copies
 * of the full record then show what reading refuses.
 */
#include <gtest/gtest.h>

#include "core/model/progress/ScanProgress.hpp"

using namespace veradon;

TEST(ScanPhase, RawTexts) {
    // The names stand in the order of kAllScanPhases and are indexed by its size, so a new phase
    // needs its name here at the same position.
    const char* names[] = {"indexLibrary", "findDuplicates", "verifyMatches"};
    for (std::size_t i = 0; i < kAllScanPhases.size(); ++i) {
        EXPECT_EQ(rawValue(kAllScanPhases[i]), names[i]);
        EXPECT_EQ(parse<ScanPhase>(names[i]), kAllScanPhases[i]);
    }
    EXPECT_FALSE(parse<ScanPhase>("VerifyMatches"));
    EXPECT_FALSE(parse<ScanPhase>("verify"));
}

TEST(ScanProgress, StatusText) {
    struct Case {
        std::optional<ScanPhase> phase;
        std::int64_t discovered;
        const char* current;
        const char* status;
    };
    // A current file or message takes precedence over the phase, even with no phase set, as
    // "Saving results" shows. With an empty text the phase decides, and indexLibrary also looks at
    // the count: 0 discovered videos reads "Finding videos", 1 reads "Checking metadata".
    const Case cases[] = {
        {std::nullopt, 0, "", "Ready"},
        {ScanPhase::indexLibrary, 0, "", "Finding videos"},
        {ScanPhase::indexLibrary, 1, "", "Checking metadata"},
        {ScanPhase::findDuplicates, 5, "", "Preparing match candidates"},
        {ScanPhase::verifyMatches, 5, "", "Preparing verification"},
        {ScanPhase::verifyMatches, 5, "clip.mov", "clip.mov"},
        {std::nullopt, 0, "Saving results", "Saving results"},
    };
    for (const auto& c : cases) {
        // Designated initializers must follow the order in which the fields are declared; fields
        // not named keep their defaults.
        const ScanProgress progress{.discoveredVideos = c.discovered, .currentFile = c.current, .phase = c.phase};
        EXPECT_EQ(progress.statusText(), c.status);
    }
}

TEST(ScanProgress, DefaultJson) {
    const ScanProgress progress;
    const Json encoded = progress;
    // Zero counts and the empty current file are written, while the four optional fields are left
    // out because they hold no value.
    EXPECT_EQ(json::dump(encoded),
              R"({"analyzedVideos":0,"candidatePairs":0,"candidateVideos":0,"currentFile":"","discoveredVideos":0,)"
              R"("exactHashVideos":0,"exactHashedVideos":0,"exactPrefilterVideos":0,"exactPrefilteredVideos":0,)"
              R"("fingerprintedVideos":0,"probableGroups":0,"screenedVideos":0,"screeningVideos":0,"verifiedPairs":0,)"
              R"("visualCandidateVideos":0,"visualFingerprintedVideos":0,"visualProbeVideos":0,"visualProbedVideos":0})");
    EXPECT_EQ(encoded.get<ScanProgress>(), progress);
}

TEST(ScanProgress, FullRoundTripAndStrictness) {
    // The counts all differ, so two fields swapped in writing or reading would be caught.
    // verificationAssetsPrepared is 0 on purpose of the size check below: an optional that is set
    // must be written even when its value is zero.
    const ScanProgress full{
        .discoveredVideos = 10,
        .analyzedVideos = 9,
        .exactPrefilterVideos = 11,
        .exactPrefilteredVideos = 12,
        .exactHashVideos = 13,
        .exactHashedVideos = 14,
        .visualProbeVideos = 15,
        .visualProbedVideos = 16,
        .visualCandidateVideos = 17,
        .visualFingerprintedVideos = 18,
        .screeningVideos = 8,
        .screenedVideos = 7,
        .candidateVideos = 6,
        .fingerprintedVideos = 5,
        .candidatePairs = 4,
        .verifiedPairs = 3,
        .verificationAssetVideos = 19,
        .verificationAssetsPrepared = 0,
        .probableGroups = 2,
        .currentFile = "a.mov",
        .activeFiles = std::vector<std::string>{"a.mov", "b.mov"},
        .phase = ScanPhase::verifyMatches,
    };
    const Json encoded = full;
    EXPECT_EQ(encoded["phase"], "verifyMatches");
    EXPECT_EQ(encoded["activeFiles"], Json::array({"a.mov", "b.mov"}));
    // The 18 keys of a default record plus the four optional ones make 22.
    EXPECT_EQ(encoded.size(), 22u);
    EXPECT_EQ(json::parse(json::dump(encoded)).get<ScanProgress>(), full);

    // A default record writes just its required keys, so its encoding serves as the list of keys
    // to erase. A new required field is covered without a change here.
    const Json requiredOnly = ScanProgress{};
    for (const auto& item : requiredOnly.items()) {
        Json missing = encoded;
        missing.erase(item.key());
        EXPECT_THROW(missing.get<ScanProgress>(), json::JsonError) << item.key();
    }
    // For the optional keys, an absent key and an explicit null are both accepted.
    for (const char* key : {"verificationAssetVideos", "verificationAssetsPrepared", "activeFiles", "phase"}) {
        Json missing = encoded;
        missing.erase(key);
        EXPECT_NO_THROW(missing.get<ScanProgress>()) << key;
        Json null = encoded;
        null[key] = nullptr;
        EXPECT_NO_THROW(null.get<ScanProgress>()) << key;
    }
    struct Case {
        const char* key;
        Json value;
    };
    // Optional means that a key may be absent, not that its type is loose: "3" as text still
    // throws. Counts must be whole, so 1.5 is refused, and the elements of activeFiles are checked
    // as well as the array itself.
    const Case bad[] = {{"phase", "VerifyMatches"}, {"phase", 2}, {"screenedVideos", 1.5}, {"currentFile", 0},
                        {"activeFiles", Json::array({1})}, {"verificationAssetVideos", "3"}};
    for (const auto& c : bad) {
        Json wrong = encoded;
        wrong[c.key] = c.value;
        EXPECT_THROW(wrong.get<ScanProgress>(), json::JsonError) << c.key;
    }

    // An empty list that is set is not the same as no list, and equality has to keep the two
    // apart.
    auto emptyList = ScanProgress{};
    emptyList.activeFiles = std::vector<std::string>{};
    EXPECT_NE(emptyList, ScanProgress{});
}
