#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/matching/FingerprintSummary.hpp"
#include "core/matching/FingerprintSummaryIndex.hpp"
#include "core/model/matching/MatchCandidate.hpp"
#include "core/model/matching/MatchDecision.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "core/model/fingerprint/VisualFingerprint.hpp"

namespace veradon {

// Judges whether two videos are the same (decisions, visual scores, the duration test) and tells
// which assets and pairs deserve that judgement (the exact-hash, duration and probe screens and the
// candidate list).
//
// Stateless: every operation works only on its arguments, and one instance may be used from any
// number of threads at once. Verdicts are deterministic: the same two assets in the same order
// always give the same decision.
class VisualPairMemo;

class MatchEngine {
public:
    // The result of comparing two fingerprints on the frame positions they share.
    struct Score {
        std::int64_t comparedPairs = 0; // aligned pairs compared (fewer after an early exit)
        double visual = 0;              // mean frame similarity of the compared pairs
        double temporal = 0;            // share of the compared pairs with similarity >= 0.96

        bool operator==(const Score&) const = default;
    };

    // --- Decisions ---

    // The verdict on a pair: exact when both carry the same exact hash, different when the durations
    // are incompatible, otherwise from the score of their fingerprints (the verification fingerprint
    // where present, else the fast one), every frame pair compared. Its temporal consistency is
    // stricter than the score's: a frame pair counts only when what moves in the two frames agrees
    // too (frames::movingPartsAgree), so that different videos over one still background, whose
    // pictures are nearly equal throughout, are not taken for one video. When the lengths differ by
    // a frame or more, samples at one position lie apart in time; once the samples near one end,
    // close enough in time, agree as a copy's do, those further apart count on similarity alone.
    // Videos alike enough to be probable whose frames each show something of their own over a
    // stretch of samples are different, said so in words of their own: counted where two samples
    // show one moment (one frame rate, lengths less than a frame apart, decoded within a quarter of
    // a frame of each other), and between samples further apart only where motion cannot explain it.
    // Pairs decoded a held frame apart are compared as heldFrameScore compares them. On the same
    // frames the decision is never more lenient than the scores the screens use.
    MatchDecision decide(const VideoAsset& left, const VideoAsset& right) const;
    // As decide(), on the fingerprints given instead of the assets' own (a verification fingerprint
    // made for the pair), so that the assets need not be copied to carry them.
    MatchDecision decide(const VideoAsset& left, const VisualFingerprint& leftFingerprint, const VideoAsset& right,
                         const VisualFingerprint& rightFingerprint) const;
    // As decide(), for a pair of which a full verification fingerprint is missing: a `same` verdict
    // becomes `probable` with its confidence capped at 0.92.
    MatchDecision decideWithoutFullVerification(const VideoAsset& left, const VideoAsset& right) const;

    // Compares the useful frames of two fingerprints aligned by position key. With a bound, stops
    // as soon as even perfect remaining pairs could not lift the mean similarity to the bound.
    static Score score(const VisualFingerprint& left, const VisualFingerprint& right,
                       std::optional<double> earlyExitBelow = std::nullopt);

    // As score, without an early exit, with one fingerprint's gray levels brought to the other's
    // where the two differ by a global change of tone (frames::toneCurve), whichever way scores
    // higher, so that the order in which two files are named changes nothing: a copy exported with
    // another contrast, gamma or colour temperature, or captured washed out, scores as its pictures'
    // content does. Nothing where they do not differ so, or where both videos' pictures are near
    // even with fine grain that moves and does not correlate (two patterns finer than their pixels).
    static std::optional<Score> tonedScore(const VisualFingerprint& left, const VisualFingerprint& right);

    // As score, without an early exit, with each frame pair of which one picture is darker than the
    // other by one factor all over compared with that factor undone (frames::fadeLevelledSimilarity):
    // within a fade to or from black, a copy at a lower frame rate shows, at the moment of a sample,
    // the picture of the fade it held from a frame or two earlier, a step of the fade darker or
    // lighter than the other's.
    static Score fadeLevelledScore(const VisualFingerprint& left, const VisualFingerprint& right);

    // As score, without an early exit, with each frame pair decoded a held frame apart compared beyond
    // a shift of a pixel (frames::heldFrameSimilarity): a copy at a lower frame rate shows, at the
    // moment of a sample, the picture it held from up to a frame earlier, in which what moves fast has
    // not yet moved as far as in the other's.
    static Score heldFrameScore(const VisualFingerprint& left, const VisualFingerprint& right);

    // Whether the two durations are close enough for one video; never for an undefined duration.
    static bool durationCompatible(const VideoMetadata& left, const VideoMetadata& right);
    // The allowed difference in seconds: 2 % of the longer duration, at least one frame.
    static double durationTolerance(const VideoMetadata& left, const VideoMetadata& right);
    // One frame of the video as durationTolerance counts it: of its frame rate, or of the default
    // rate when that is unknown. The frame durationTolerance counts for a pair is never longer
    // than both of theirs.
    static double frameDuration(const VideoMetadata& metadata);
    // A duration above which no video is durationCompatible with one of `duration` seconds, when
    // neither of the two has a frameDuration above `longestFrame`: a hair above the exact limit, so
    // that rounding never puts a compatible duration above it.
    static double longestCompatibleDuration(double duration, double longestFrame);

    // --- Screens and candidates ---

    // Ids of the assets that share a file size of at least one byte with another entry.
    std::set<std::string> exactHashCandidateIDs(const std::vector<VideoAsset>& assets) const;
    // One "Exact hash" candidate per redundant copy, paired with its exact group's representative
    // (the largest file, then the smallest path).
    std::vector<MatchCandidate> generateExactCandidates(const std::vector<VideoAsset>& assets) const;
    // Ids of the exact-group members other than their group's representative.
    std::set<std::string> exactHashRedundantIDs(const std::vector<VideoAsset>& assets) const;
    // Ids of the assets with a duration-compatible neighbour in duration order.
    std::set<std::string> durationCandidateIDs(const std::vector<VideoAsset>& assets) const;
    // Ids of the assets whose probe fingerprints match a duration-compatible neighbour. A memo, when
    // given, learns the visual-pair answers of the pairs it scores, for generateCandidates.
    std::set<std::string> probeCandidateIDs(const std::vector<VideoAsset>& assets, VisualPairMemo* memo = nullptr) const;
    // The summary of the fingerprint the probe screen compares an asset by; nullopt when it has none.
    static std::optional<FingerprintSummary> probeSummary(const VideoAsset& asset);
    // False only when probeCandidateIDs certainly leaves out a pair of assets with these summaries on
    // their scores as they are, decided without their pictures.
    static bool probeMayMatch(const FingerprintSummary& left, const FingerprintSummary& right);
    // False only when probeCandidateIDs certainly leaves out a pair of assets with these summaries on
    // their levelled scores: with the tones brought together (copies whose tone or colours were
    // changed all over) or held frames compared beyond a shift of a pixel (copies at a lower frame
    // rate, heldFrameScore), decided by their hashes (FingerprintSummary::hashesMayAgree), or with
    // the steps of a fade undone (FingerprintSummary::fadeStepsMayReach).
    static bool probeLevelledMayPass(const FingerprintSummary& left, const FingerprintSummary& right);
    // False only when probeCandidateIDs certainly leaves out a pair of assets with these summaries:
    // probeMayMatch or probeLevelledMayPass.
    static bool probeScreenMayPass(const FingerprintSummary& left, const FingerprintSummary& right);
    // False only when generateCandidates certainly leaves out a pair of assets compared by fast
    // fingerprints with these summaries, on their scores as they are or levelled (with the tones
    // brought together, held frames compared beyond a shift, or the steps of a fade undone).
    static bool candidateScreenMayPass(const FingerprintSummary& left, const FingerprintSummary& right);
    // An empty index of summaries whose mayReach returns every filed summary probeMayMatch may accept
    // against the query.
    static FingerprintSummaryIndex probeSummaryIndex();
    // Every pair to verify, each id once: the exact-hash pairs (n − 1 per exact group of n), then the
    // visual pairs found on fast fingerprints and reduced to star-shaped clusters, then the remaining
    // pairs inside each visual cluster (one member per exact hash), so that a group can form around
    // whichever copy the keeper policy keeps. Byte-identical copies need no more pairs: the group
    // assembler admits a copy wherever its twin is admitted.
    // A memo filled by probeCandidateIDs answers the pairs of assets unchanged since, unscored.
    std::vector<MatchCandidate> generateCandidates(const std::vector<VideoAsset>& assets,
                                                   const VisualPairMemo* memo = nullptr) const;
};

} // namespace veradon
