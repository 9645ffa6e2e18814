// The candidate side of the match engine: exact-hash, duration and probe screens and the list of
// pairs to verify.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/matching/DurationBucketIndex.hpp"
#include "core/matching/FingerprintSummary.hpp"
#include "core/matching/FingerprintSummaryRows.hpp"
#include "core/matching/MatchEngine.hpp"
#include "core/matching/VisualPairMemo.hpp"
#include "core/base/Localization.hpp"
#include "core/model/video/FileKey.hpp"
#include "core/scanner/ScanWorkloadPolicy.hpp"
#include "platform/concurrency/WorkerWindow.hpp"

namespace veradon {

namespace {

constexpr double bucketWidth = 1.0;
constexpr double earlyExitBound = 0.96;
constexpr std::int64_t probeMinimumPairs = 3;
constexpr double probeVisual = 0.96;
constexpr double probeTemporal = 0.80;
constexpr double visualPairVisual = 0.96;
constexpr double visualPairTemporal = 0.75;

using AssetTest = std::function<bool(const VideoAsset&, const VideoAsset&)>;

// The assets with an exact hash, grouped by that hash (groups of two or more), each group sorted by
// file size descending and then by path: the first is the group's representative. Groups come in
// ascending order of their hash text, so every list built from them is the same from run to run.
std::vector<std::vector<const VideoAsset*>> exactHashGroups(const std::vector<VideoAsset>& assets) {
    std::map<std::string, std::vector<const VideoAsset*>> byHash;
    for (const auto& asset : assets) {
        if (asset.hasExactHash()) byHash[asset.exactHash].push_back(&asset);
    }
    std::vector<std::vector<const VideoAsset*>> groups;
    for (auto& [hash, members] : byHash) {
        if (members.size() < 2) continue;
        std::stable_sort(members.begin(), members.end(), [](const VideoAsset* a, const VideoAsset* b) {
            if (a->metadata.fileSize != b->metadata.fileSize) return a->metadata.fileSize > b->metadata.fileSize;
            return a->url.path() < b->url.path();
        });
        groups.push_back(std::move(members));
    }
    return groups;
}

// The assets of a list numbered by id, in ascending id order, entries of one id sharing a number,
// so that the candidate walk keys what it keeps by number instead of by id text.
class AssetNumbers {
public:
    using Number = std::uint32_t;

    explicit AssetNumbers(const std::vector<VideoAsset>& assets) : assets_(assets), numbers_(assets.size()) {
        std::vector<Number> byID(assets.size());
        for (std::size_t position = 0; position < assets.size(); ++position) byID[position] = static_cast<Number>(position);
        std::stable_sort(byID.begin(), byID.end(), [&](Number a, Number b) { return assets[a].id < assets[b].id; });
        for (std::size_t i = 0; i < byID.size(); ++i) {
            if (i == 0 || assets[byID[i - 1]].id != assets[byID[i]].id) firstAsset_.push_back(&assets[byID[i]]);
            numbers_[byID[i]] = static_cast<Number>(firstAsset_.size() - 1);
        }
    }

    // The number of an asset of the list.
    Number of(const VideoAsset& asset) const { return numbers_[static_cast<std::size_t>(&asset - assets_.data())]; }
    // The first asset of the list with the id of the number.
    const VideoAsset& firstAsset(Number number) const { return *firstAsset_[number]; }
    std::size_t count() const { return firstAsset_.size(); }

private:
    const std::vector<VideoAsset>& assets_;
    std::vector<Number> numbers_;                // by position in the list
    std::vector<const VideoAsset*> firstAsset_; // by number
};

// Two assets of the list in candidate order.
struct OrderedPair {
    const VideoAsset* first;
    const VideoAsset* second;
};

OrderedPair orderedPair(const VideoAsset& x, const VideoAsset& y) {
    return DurationBucketIndex::sortByDurationThenPath(x, y) ? OrderedPair{&x, &y} : OrderedPair{&y, &x};
}

// Keeps visual pairs as star-shaped clusters: a member joins through a pair with its cluster's
// representative, or, failing that, by passing against most of the cluster's members, so that which
// copy the walk meets first does not keep an edge copy out; a newcomer alike to one member only (a
// chain of look-alikes) never joins. It starts a cluster of its own with that member instead, which
// keeps its first cluster: a source the walk met first beside a look-alike, and drew into the
// look-alike's cluster, is still paired with its own copy. Two clusters merge only through a pair
// of their representatives. Where they stay apart, a member of one joins the other too as a
// newcomer would, keeping its first cluster: an edge copy (one at a low frame rate) that the walk
// met first and that drew copies into a cluster of its own keeps none of them from the cluster of
// their source. Lives for one candidate generation; refers to the assets of its caller's list.
class VisualCandidateReducer {
public:
    using Number = AssetNumbers::Number;

    explicit VisualCandidateReducer(const AssetNumbers& numbers)
        : numbers_(numbers), representative_(numbers.count(), none), asset_(numbers.count(), nullptr) {}

    // The pairs that the offered pair of assets of the list contributes, updating the clusters.
    std::vector<OrderedPair> candidates(const VideoAsset& left, const VideoAsset& right, const AssetTest& matches) {
        const Number rl = representative_[numbers_.of(left)];
        const Number rr = representative_[numbers_.of(right)];
        if (rl == none && rr == none) {
            makeGroup(left, right);
            return {orderedPair(left, right)};
        }
        if (rl != none && rr == none) return joinedOrOwn(left, rl, right, matches);
        if (rr != none && rl == none) return joinedOrOwn(right, rr, left, matches);
        if (rl == rr) return {};
        const VideoAsset* leftRepresentative = asset_[rl];
        const VideoAsset* rightRepresentative = asset_[rr];
        if (!leftRepresentative || !rightRepresentative) return {};
        if (matches(*leftRepresentative, *rightRepresentative)) {
            merge(rr, rl);
            return {orderedPair(*leftRepresentative, *rightRepresentative)};
        }
        std::vector<OrderedPair> pairs;
        if (!isMember(right, rl)) pairs = listed(join(left, rl, right, matches));
        if (!isMember(left, rr)) {
            for (const OrderedPair& pair : listed(join(right, rr, left, matches))) pairs.push_back(pair);
        }
        return pairs;
    }

    // Representative number to member numbers (the representative included), both ascending, as
    // ids ascend.
    const std::map<Number, std::set<Number>>& clusters() const { return membersByRepresentative_; }

private:
    static constexpr Number none = static_cast<Number>(-1);

    static std::vector<OrderedPair> listed(const std::optional<OrderedPair>& pair) {
        return pair ? std::vector<OrderedPair>{*pair} : std::vector<OrderedPair>{};
    }

    bool isMember(const VideoAsset& asset, Number representative) const {
        const auto found = membersByRepresentative_.find(representative);
        return found != membersByRepresentative_.end() && found->second.contains(numbers_.of(asset));
    }

    // `newcomer`, in no cluster yet, joined to the cluster of `clustered` (join), or else made the
    // representative of a cluster of its own with `clustered`: the pair of the two either way.
    std::vector<OrderedPair> joinedOrOwn(const VideoAsset& clustered, Number representative, const VideoAsset& newcomer,
                                         const AssetTest& matches) {
        if (const auto pair = join(clustered, representative, newcomer, matches)) return {*pair};
        const Number own = numbers_.of(newcomer);
        representative_[own] = own;
        asset_[own] = &newcomer;
        add(clustered, own);
        return {orderedPair(clustered, newcomer)};
    }

    // `clustered` belongs to the cluster of `representative`; `newcomer` is not in it.
    std::optional<OrderedPair> join(const VideoAsset& clustered, Number representative, const VideoAsset& newcomer,
                                    const AssetTest& matches) {
        if (numbers_.of(clustered) == representative) {
            add(newcomer, representative);
            return orderedPair(clustered, newcomer);
        }
        const VideoAsset* representativeAsset = asset_[representative];
        if (!representativeAsset) return std::nullopt;
        if (matches(*representativeAsset, newcomer)) {
            add(newcomer, representative);
            return orderedPair(*representativeAsset, newcomer);
        }
        if (!passesMostMembers(newcomer, representative, clustered, matches)) return std::nullopt;
        add(newcomer, representative);
        return orderedPair(clustered, newcomer);
    }

    // Whether `newcomer`, which failed against the representative and passed against `clustered`,
    // passes against more than half of the cluster's members. Stops as soon as the answer is known.
    bool passesMostMembers(const VideoAsset& newcomer, Number representative, const VideoAsset& clustered,
                           const AssetTest& matches) const {
        const auto found = membersByRepresentative_.find(representative);
        if (found == membersByRepresentative_.end()) return false;
        const std::size_t members = found->second.size();
        const std::size_t needed = members / 2 + 1;
        std::size_t passed = 1; // `clustered`
        std::size_t failed = 1; // the representative
        const Number clusteredNumber = numbers_.of(clustered);
        for (const Number member : found->second) {
            if (passed >= needed || members - failed < needed) break;
            if (member == representative || member == clusteredNumber) continue;
            const VideoAsset* asset = asset_[member];
            if (asset && matches(*asset, newcomer)) ++passed;
            else ++failed;
        }
        return passed >= needed;
    }

    void makeGroup(const VideoAsset& representative, const VideoAsset& member) {
        const Number r = numbers_.of(representative);
        const Number m = numbers_.of(member);
        representative_[r] = r;
        representative_[m] = r;
        asset_[r] = &representative;
        asset_[m] = &member;
        membersByRepresentative_[r] = {r, m};
    }

    // Adds the asset to the cluster; the first cluster it joins stays its own.
    void add(const VideoAsset& asset, Number representative) {
        const Number number = numbers_.of(asset);
        if (representative_[number] == none) representative_[number] = representative;
        asset_[number] = &asset;
        membersOf(representative).insert(number);
    }

    void merge(Number source, Number target) {
        std::set<Number> moved{source};
        if (const auto found = membersByRepresentative_.find(source); found != membersByRepresentative_.end()) {
            moved = std::move(found->second);
        }
        auto& targetMembers = membersOf(target);
        for (const Number member : moved) {
            if (representative_[member] == source) representative_[member] = target;
            targetMembers.insert(member);
        }
        membersByRepresentative_.erase(source);
    }

    std::set<Number>& membersOf(Number representative) {
        auto [entry, inserted] = membersByRepresentative_.try_emplace(representative);
        if (inserted) entry->second.insert(representative);
        return entry->second;
    }

    const AssetNumbers& numbers_;
    std::vector<Number> representative_;      // by asset number; `none` outside every cluster
    std::vector<const VideoAsset*> asset_;    // by asset number: the clustered entry of the id
    std::map<Number, std::set<Number>> membersByRepresentative_;
};

// A list of candidates that holds each pair of ids once, told apart by their numbers.
class CandidateList {
public:
    explicit CandidateList(const AssetNumbers& numbers) : numbers_(numbers) {}

    void append(const OrderedPair& pair, const std::string& reason) {
        const std::uint64_t key = (std::uint64_t{numbers_.of(*pair.first)} << 32) | numbers_.of(*pair.second);
        if (seen_.insert(key).second) candidates_.push_back(MatchCandidate{pair.first->id, pair.second->id, reason});
    }
    std::vector<MatchCandidate> take() && { return std::move(candidates_); }

private:
    const AssetNumbers& numbers_;
    std::vector<MatchCandidate> candidates_;
    std::unordered_set<std::uint64_t> seen_;
};

// Appends every pair of the given assets not listed yet, each in candidate order.
void appendAllPairs(CandidateList& list, const std::vector<const VideoAsset*>& members, const std::string& reason) {
    for (std::size_t i = 0; i < members.size(); ++i) {
        for (std::size_t j = i + 1; j < members.size(); ++j) {
            if (members[i]->id == members[j]->id) continue;
            list.append(orderedPair(*members[i], *members[j]), reason);
        }
    }
}

// The fingerprint an asset takes part in visual pairs with: the fast one, else the verification one.
const VisualFingerprint* candidateFingerprint(const VideoAsset& asset) {
    if (asset.hasFastFingerprint()) return &asset.fastFingerprint;
    if (asset.hasVerificationFingerprint()) return &*asset.verificationFingerprint;
    return nullptr;
}

const VisualFingerprint* probeFingerprint(const VideoAsset& asset) {
    return asset.hasProbeFingerprint() ? &asset.fastFingerprint : nullptr;
}

// The fingerprint both screens compare an asset by: its fast one, when it has one.
const VisualFingerprint* sharedScreenFingerprint(const VideoAsset& asset) {
    return asset.hasFastFingerprint() ? &asset.fastFingerprint : nullptr;
}

// The fingerprints one screen compares, chosen once per asset of the caller's list, and their
// summaries, made on first use and kept, so that most pairs of unrelated videos are told apart
// without comparing pictures and no fingerprint is summarized twice.
class ScreenFingerprints {
public:
    struct Thresholds {
        std::int64_t minimumPairs;
        double visual;
        double temporal;
    };
    using Summary = std::shared_ptr<const FingerprintSummary>;

    ScreenFingerprints(const std::vector<VideoAsset>& assets, const VisualFingerprint* (*choose)(const VideoAsset&),
                       Thresholds thresholds)
        : assets_(assets), thresholds_(thresholds) {
        entries_.reserve(assets.size());
        for (const auto& asset : assets) entries_.push_back(Entry{choose(asset), nullptr});
    }

    // Whether both assets (elements of the list) have a fingerprint and their score, with the
    // early-exit bound, reaches the thresholds; or, where their hashes agree as a copy's with other
    // levels do, one of their levelled scores does.
    bool matches(const VideoAsset& left, const VideoAsset& right) const {
        if (mayReach(left, right) && passes(score(left, right))) return true;
        const Entry* a = entryOf(left);
        const Entry* b = entryOf(right);
        return a && b && levelledMayReach(summaryOf(*a), summaryOf(*b)) &&
               levelledPasses(summaryOf(*a), summaryOf(*b), levelledScores(left, right));
    }

    // Whether both assets have a fingerprint whose summaries may reach the thresholds.
    bool mayReach(const VideoAsset& left, const VideoAsset& right) const {
        const Entry* a = entryOf(left);
        const Entry* b = entryOf(right);
        return a && b &&
               FingerprintSummary::mayReach(summaryOf(*a), summaryOf(*b), thresholds_.visual, thresholds_.temporal,
                                            thresholds_.minimumPairs);
    }

    // As mayReach, for the assets at two positions of the list, once summarize has made their
    // summaries: false where either has no fingerprint.
    bool summariesMayReach(std::size_t left, std::size_t right) const {
        const Summary& a = entries_[left].summary;
        const Summary& b = entries_[right].summary;
        return a && b &&
               FingerprintSummary::mayReach(*a, *b, thresholds_.visual, thresholds_.temporal, thresholds_.minimumPairs);
    }

    // As summariesMayReach, for the levelled scores (levelledMayReach).
    bool summariesLevelledMayReach(std::size_t left, std::size_t right) const {
        const Summary& a = entries_[left].summary;
        const Summary& b = entries_[right].summary;
        return a && b && levelledMayReach(*a, *b);
    }

    // The score of two assets that both have a fingerprint here.
    MatchEngine::Score score(const VideoAsset& left, const VideoAsset& right) const {
        return MatchEngine::score(*entryOf(left)->fingerprint, *entryOf(right)->fingerprint, earlyExitBound);
    }

    // The scores of two assets that both have a fingerprint here with their levels brought together:
    // with the tones brought together (MatchEngine::tonedScore), if they differ in tone, with the
    // steps of a fade undone (MatchEngine::fadeLevelledScore), and with the pairs decoded a held
    // frame apart compared beyond a shift of a pixel (MatchEngine::heldFrameScore). Their hashes
    // agree either way.
    std::vector<MatchEngine::Score> levelledScores(const VideoAsset& left, const VideoAsset& right) const {
        const VisualFingerprint& l = *entryOf(left)->fingerprint;
        const VisualFingerprint& r = *entryOf(right)->fingerprint;
        std::vector<MatchEngine::Score> scores{MatchEngine::fadeLevelledScore(l, r), MatchEngine::heldFrameScore(l, r)};
        if (const auto toned = MatchEngine::tonedScore(l, r)) scores.push_back(*toned);
        return scores;
    }

    bool passes(const MatchEngine::Score& result) const { return passes(result, thresholds_.minimumPairs); }

    // Whether one of the levelled scores of two fingerprints with these summaries passes, on as
    // few pairs as FingerprintSummary::levelledMinimumPairs allows.
    bool levelledPasses(const FingerprintSummary& a, const FingerprintSummary& b,
                        const std::vector<MatchEngine::Score>& results) const {
        const std::int64_t minimumPairs = FingerprintSummary::levelledMinimumPairs(a, b, thresholds_.minimumPairs);
        return std::any_of(results.begin(), results.end(),
                           [&](const MatchEngine::Score& result) { return passes(result, minimumPairs); });
    }

    // As levelledPasses, for the assets at two positions of the list, once summarize has made their
    // summaries.
    bool summariesLevelledPass(std::size_t left, std::size_t right, const std::vector<MatchEngine::Score>& results) const {
        return levelledPasses(*entries_[left].summary, *entries_[right].summary, results);
    }

    // Whether every pair these thresholds may pass, the other's may too: none of them is stricter.
    bool noStricterThan(const ScreenFingerprints& other) const {
        return thresholds_.minimumPairs <= other.thresholds_.minimumPairs &&
               thresholds_.visual <= other.thresholds_.visual && thresholds_.temporal <= other.thresholds_.temporal;
    }

    const Thresholds& thresholds() const { return thresholds_; }

    // The rows of the summaries made so far of the assets at the index's positions, in its order.
    FingerprintSummaryRows rowsInOrderOf(const DurationBucketIndex& index) const {
        std::vector<const FingerprintSummary*> summaries;
        summaries.reserve(index.count());
        for (std::size_t position = 0; position < index.count(); ++position) {
            summaries.push_back(entries_[positionOf(index.asset(position))].summary.get());
        }
        return FingerprintSummaryRows(summaries);
    }

    // How many assets the caller's list holds.
    std::size_t count() const { return entries_.size(); }

    // The asset's position in the caller's list (an element of it).
    std::size_t positionOf(const VideoAsset& asset) const { return static_cast<std::size_t>(&asset - assets_.data()); }

    // The fingerprint the asset (an element of the list) is compared by here, if it has one.
    const VisualFingerprint* fingerprintAt(std::size_t position) const { return entries_[position].fingerprint; }

    // The summary made of the fingerprint at the position so far, if any.
    const Summary& summaryAt(std::size_t position) const { return entries_[position].summary; }

    // Takes a summary made elsewhere of the very fingerprint this screen compares at the position.
    void adoptSummary(std::size_t position, Summary summary) {
        if (entries_[position].fingerprint && !entries_[position].summary) entries_[position].summary = std::move(summary);
    }

    // Makes the summary of the fingerprint at the position, if there is one and it has none yet. Calls
    // for different positions may run at once, once any screen this one shares with has made its own.
    void summarize(std::size_t position) const {
        if (entries_[position].fingerprint) summaryOf(entries_[position]);
    }

    // Takes the summaries of `other`, a screen of the same list that lives as long as this one,
    // wherever both compare an asset by the same fingerprint, and has it keep them too.
    void shareSummariesWith(const ScreenFingerprints& other) { sharing_ = &other; }

private:
    struct Entry {
        const VisualFingerprint* fingerprint;
        mutable Summary summary; // made on first use
    };

    // Whether a levelled score (levelledScores) of fingerprints with these summaries may pass: their
    // hashes agree as a copy's with another tone do, or their fade-levelled score may reach the
    // thresholds.
    bool levelledMayReach(const FingerprintSummary& a, const FingerprintSummary& b) const {
        return FingerprintSummary::hashesMayAgree(a, b, thresholds_.temporal, thresholds_.minimumPairs) ||
               FingerprintSummary::fadeStepsMayReach(a, b, thresholds_.visual, thresholds_.temporal,
                                                     thresholds_.minimumPairs);
    }

    bool passes(const MatchEngine::Score& result, std::int64_t minimumPairs) const {
        return result.comparedPairs >= minimumPairs && result.visual >= thresholds_.visual &&
               result.temporal >= thresholds_.temporal;
    }

    const FingerprintSummary& summaryOf(const Entry& entry) const {
        if (entry.summary) return *entry.summary;
        const auto position = static_cast<std::size_t>(&entry - entries_.data());
        if (sharing_ && sharing_->entries_[position].fingerprint == entry.fingerprint) {
            const Entry& shared = sharing_->entries_[position];
            sharing_->summaryOf(shared);
            entry.summary = shared.summary;
        } else {
            entry.summary = std::make_shared<const FingerprintSummary>(*entry.fingerprint);
        }
        return *entry.summary;
    }

    const Entry* entryOf(const VideoAsset& asset) const {
        const VideoAsset* first = assets_.data();
        if (std::less<>{}(&asset, first) || !std::less<>{}(&asset, first + assets_.size())) return nullptr;
        const Entry& entry = entries_[static_cast<std::size_t>(&asset - first)];
        return entry.fingerprint ? &entry : nullptr;
    }

    const std::vector<VideoAsset>& assets_;
    Thresholds thresholds_;
    std::vector<Entry> entries_; // by position in the list
    const ScreenFingerprints* sharing_ = nullptr;
};

// For each position of the index, one past the last later position whose asset may be
// durationCompatible with it: its window less the longer durations that no frame rate of the list
// brings within the tolerance.
std::vector<std::size_t> compatibleWindowEnds(const DurationBucketIndex& index) {
    double longestFrame = 0;
    for (std::size_t position = 0; position < index.count(); ++position) {
        longestFrame = std::max(longestFrame, MatchEngine::frameDuration(index.asset(position).metadata));
    }
    std::vector<std::size_t> ends;
    ends.reserve(index.count());
    for (std::size_t position = 0; position < index.count(); ++position) {
        const double longest = MatchEngine::longestCompatibleDuration(index.asset(position).metadata.duration, longestFrame);
        ends.push_back(index.windowEndWithin(position, longest));
    }
    return ends;
}

// The later positions of the duration window that the candidate walk tests with each earlier one.
// A pair with an asset the screen has no fingerprint for never passes, so such an asset is tested
// with nothing. Where the memo knows both assets as they are now, its answer stands, so of such
// pairs only those that passed are visited; a pair with an asset the memo does not know is visited
// as any. The pairs visited come in the window's own order, so the walk meets the passing pairs as a
// walk over every pair would, without touching the pairs that could not pass.
class MemoWindow {
public:
    MemoWindow(const DurationBucketIndex& index, const VisualPairMemo* memo,
               const std::vector<std::optional<VisualPairMemo::Number>>& numbers,
               const ScreenFingerprints& fingerprints)
        : index_(index), memo_(memo), ends_(compatibleWindowEnds(index)) {
        compared_.resize(index.count());
        indexPositions_.assign(fingerprints.count(), npos);
        for (std::size_t position = 0; position < index.count(); ++position) {
            indexPositions_[fingerprints.positionOf(index.asset(position))] = position;
            compared_[position] = fingerprints.fingerprintAt(fingerprints.positionOf(index.asset(position))) != nullptr;
            if (compared_[position]) comparedPositions_.push_back(position);
        }
        if (!memo_) return;
        known_.resize(index.count());
        positionOfNumber_.assign(memo_->count(), npos);
        for (const std::size_t position : comparedPositions_) {
            const auto& number = numbers[fingerprints.positionOf(index.asset(position))];
            if (!number) {
                unknown_.push_back(position);
                continue;
            }
            if (positionOfNumber_[*number] != npos) { // one asset listed twice: every pair is visited
                memo_ = nullptr;
                return;
            }
            positionOfNumber_[*number] = position;
            known_[position] = number;
        }
    }

    // The memo's answer for two assets of the caller's list, where it knows both as they are now and
    // the walk that filled it tested the pair: a pair of the window that passes the duration test.
    std::optional<bool> answer(std::size_t left, std::size_t right) const {
        if (!memo_) return std::nullopt;
        const auto [earlier, later] = std::minmax(indexPositions_[left], indexPositions_[right]);
        if (later == npos || !known_[earlier] || !known_[later]) return std::nullopt;
        if (later >= ends_[earlier] || index_.sameAsset(earlier, later) ||
            !MatchEngine::durationCompatible(index_.asset(earlier).metadata, index_.asset(later).metadata)) {
            return std::nullopt;
        }
        return memo_->matched(*known_[earlier], *known_[later]);
    }

    template <typename Visit>
    void forEachLaterToTest(std::size_t earlier, Visit&& visit) {
        if (!compared_[earlier]) return;
        const std::size_t end = ends_[earlier];
        if (!memo_ || !known_[earlier]) {
            visitRange(comparedPositions_, earlier, end, visit);
            return;
        }
        later_.clear();
        for (const VisualPairMemo::Number number : memo_->laterMatches(*known_[earlier])) {
            const std::size_t position = positionOfNumber_[number];
            if (position != npos && position > earlier && position < end) later_.push_back(position);
        }
        std::sort(later_.begin(), later_.end());
        // The memo's matches and the unknown assets, in window order.
        auto matched = later_.begin();
        for (auto u = std::upper_bound(unknown_.begin(), unknown_.end(), earlier); u != unknown_.end() && *u < end; ++u) {
            for (; matched != later_.end() && *matched < *u; ++matched) visit(*matched);
            visit(*u);
        }
        for (; matched != later_.end(); ++matched) visit(*matched);
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Visits the positions of the ascending list after `earlier` and before `end`.
    template <typename Visit>
    static void visitRange(const std::vector<std::size_t>& positions, std::size_t earlier, std::size_t end,
                           Visit& visit) {
        for (auto p = std::upper_bound(positions.begin(), positions.end(), earlier); p != positions.end() && *p < end; ++p) {
            visit(*p);
        }
    }

    const DurationBucketIndex& index_;
    const VisualPairMemo* memo_;
    std::vector<std::size_t> ends_;                             // compatibleWindowEnds
    std::vector<std::size_t> indexPositions_;                   // by position in the list; npos outside the index
    std::vector<bool> compared_;                                // by position in the index: has a fingerprint
    std::vector<std::size_t> comparedPositions_;                // ascending index positions with a fingerprint
    std::vector<std::optional<VisualPairMemo::Number>> known_; // by position in the index
    std::vector<std::size_t> positionOfNumber_;                 // index position by memo number
    std::vector<std::size_t> unknown_;                          // ascending index positions
    std::vector<std::size_t> later_;                            // one earlier position's memo matches
};

// A walk split into stretches of positions [first, last), in walk order.
using Stretches = std::vector<std::pair<std::size_t, std::size_t>>;

// The positions from 0 to `count` in stretches of about `each` positions, at most `most` stretches.
Stretches evenStretches(std::size_t count, std::size_t each, std::size_t most) {
    Stretches stretches;
    const std::size_t number = std::clamp<std::size_t>(count / std::max<std::size_t>(each, 1), 1, std::max<std::size_t>(most, 1));
    for (std::size_t s = 0; s < number; ++s) stretches.emplace_back(count * s / number, count * (s + 1) / number);
    return stretches;
}

// Stretches of positions 0 to `count` with about as many pairs each, `pairs(position)` being the
// pairs the walk tests at a position: one stretch when there are too few pairs to share out.
template <typename Pairs>
Stretches pairStretches(std::size_t count, Pairs&& pairs) {
    constexpr std::size_t pairsWorthAThread = 20'000;
    constexpr std::size_t mostStretches = 64;
    std::size_t total = 0;
    for (std::size_t position = 0; position < count; ++position) total += pairs(position);
    if (total < 2 * pairsWorthAThread) return {{0, count}};
    const std::size_t each = std::max(pairsWorthAThread, total / mostStretches);
    Stretches stretches;
    std::size_t first = 0;
    std::size_t gathered = 0;
    for (std::size_t position = 0; position < count; ++position) {
        gathered += pairs(position);
        if (gathered >= each) {
            stretches.emplace_back(first, position + 1);
            first = position + 1;
            gathered = 0;
        }
    }
    if (first < count) stretches.emplace_back(first, count);
    return stretches;
}

// What `work(first, last)` gives for each stretch, in stretch order, the stretches shared out over a
// window of workers when there are several. A stretch the window did not run (the caller was
// cancelled) runs on this thread, so the results are always whole; a failure goes on to the caller.
template <typename Result, typename Work>
std::vector<Result> inStretches(const Stretches& stretches, Work&& work) {
    std::vector<std::optional<Result>> results(stretches.size());
    if (stretches.size() > 1) {
        using Stretch = std::pair<std::size_t, std::size_t>;
        WorkerWindow<Stretch, Result> window;
        window.operation = [&work](const Stretch& stretch) { return work(stretch.first, stretch.second); };
        window.onOutcome = [&](typename WorkerWindow<Stretch, Result>::Outcome&& outcome) {
            if (outcome.error) std::rethrow_exception(outcome.error);
            results[static_cast<std::size_t>(&outcome.item - stretches.data())] = std::move(outcome.value);
        };
        window.run(stretches, static_cast<int>(ScanWorkloadPolicy::decisionWorkerCount(
                                  static_cast<std::int64_t>(stretches.size()))));
    }
    std::vector<Result> whole;
    whole.reserve(stretches.size());
    for (std::size_t s = 0; s < stretches.size(); ++s) {
        whole.push_back(results[s] ? std::move(*results[s]) : work(stretches[s].first, stretches[s].second));
    }
    return whole;
}

// One pair per redundant copy, with its group's representative. Names of one file (hard links)
// are not copies of each other: another name of the representative's file is paired with the first
// copy of another file instead, and a group of names of one file gives none.
std::vector<OrderedPair> exactHashRepresentativePairs(const std::vector<std::vector<const VideoAsset*>>& groups) {
    std::vector<OrderedPair> pairs;
    for (const auto& group : groups) {
        const std::string representativeFile = FileKey::of(*group[0]);
        const auto otherFile = std::find_if(group.begin(), group.end(), [&](const VideoAsset* member) {
            return FileKey::of(*member) != representativeFile;
        });
        if (otherFile == group.end()) continue;
        for (std::size_t i = 1; i < group.size(); ++i) {
            const bool sameFile = FileKey::of(*group[i]) == representativeFile;
            pairs.push_back(orderedPair(sameFile ? **otherFile : *group[0], *group[i]));
        }
    }
    return pairs;
}

} // namespace

std::set<std::string> MatchEngine::exactHashCandidateIDs(const std::vector<VideoAsset>& assets) const {
    std::unordered_map<std::int64_t, std::vector<const std::string*>> idsBySize;
    for (const auto& asset : assets) {
        if (asset.metadata.fileSize >= 1) idsBySize[asset.metadata.fileSize].push_back(&asset.id);
    }
    std::set<std::string> ids;
    for (const auto& [size, sameSize] : idsBySize) {
        if (sameSize.size() < 2) continue;
        for (const std::string* id : sameSize) ids.insert(*id);
    }
    return ids;
}

std::vector<MatchCandidate> MatchEngine::generateExactCandidates(const std::vector<VideoAsset>& assets) const {
    std::vector<MatchCandidate> candidates;
    const std::string reason = L10n::tr("Exact hash");
    for (const OrderedPair& pair : exactHashRepresentativePairs(exactHashGroups(assets))) {
        candidates.push_back(MatchCandidate{pair.first->id, pair.second->id, reason});
    }
    return candidates;
}

std::set<std::string> MatchEngine::exactHashRedundantIDs(const std::vector<VideoAsset>& assets) const {
    std::set<std::string> ids;
    for (const auto& group : exactHashGroups(assets)) {
        for (std::size_t i = 1; i < group.size(); ++i) ids.insert(group[i]->id);
    }
    return ids;
}

std::set<std::string> MatchEngine::durationCandidateIDs(const std::vector<VideoAsset>& assets) const {
    return DurationBucketIndex(assets, bucketWidth).candidateAssetIDs(&MatchEngine::durationCompatible);
}

std::set<std::string> MatchEngine::probeCandidateIDs(const std::vector<VideoAsset>& assets,
                                                     VisualPairMemo* memo) const {
    std::set<std::string> ids;
    const ScreenFingerprints probes(assets, &probeFingerprint, {probeMinimumPairs, probeVisual, probeTemporal});
    // With a memo, a pair of assets with fast fingerprints is scored once for both screens: the
    // probe screen then compares the very fingerprints the candidate walk will.
    std::optional<ScreenFingerprints> visual;
    std::vector<std::optional<VisualPairMemo::Number>> numbers;
    if (memo) {
        visual.emplace(assets, &sharedScreenFingerprint, ScreenFingerprints::Thresholds{0, visualPairVisual, visualPairTemporal});
        visual->shareSummariesWith(probes);
        numbers.reserve(assets.size());
        for (const auto& asset : assets) {
            numbers.push_back(sharedScreenFingerprint(asset) ? std::optional(memo->recordAsset(asset)) : std::nullopt);
        }
    }
    // Where both screens compare a pair by the same fingerprints, a pair the looser visual screen
    // turns away the probe screen would too.
    const bool visualScreenFirst = visual && visual->noStricterThan(probes);
    std::vector<char> sameFingerprints; // by position in the list
    if (visual) {
        sameFingerprints.reserve(assets.size());
        for (std::size_t position = 0; position < assets.size(); ++position) {
            sameFingerprints.push_back(probes.fingerprintAt(position) == visual->fingerprintAt(position) ? 1 : 0);
        }
    }
    // What one stretch of the walk found, in walk order: the pairs each screen passed, by position in
    // the list.
    struct Findings {
        std::vector<std::pair<std::size_t, std::size_t>> probePasses;
        std::vector<std::pair<std::size_t, std::size_t>> visualPasses;
    };
    const DurationBucketIndex index(assets, bucketWidth);
    const std::vector<std::size_t> ends = compatibleWindowEnds(index);
    // Every summary is made before the walk, which then only reads the screens.
    inStretches<bool>(evenStretches(index.count(), 64, 32), [&](std::size_t first, std::size_t last) {
        for (std::size_t position = first; position < last; ++position) {
            const std::size_t listed = probes.positionOf(index.asset(position));
            probes.summarize(listed);
            if (visual) visual->summarize(listed);
        }
        return true;
    });
    // Most pairs are turned away by their rows of gray sums, read in window order, before anything else.
    const FingerprintSummaryRows probeRows = probes.rowsInOrderOf(index);
    const std::optional<FingerprintSummaryRows> visualRows =
        visual ? std::optional(visual->rowsInOrderOf(index)) : std::nullopt;
    const double probeTemporal = probes.thresholds().temporal;
    const double visualTemporal = visual ? visual->thresholds().temporal : 0.0;
    const auto walk = [&](std::size_t first, std::size_t last) {
        Findings found;
        // Copies with another tone pass on their hashes and their scores with the tones brought together,
        // copies at a lower frame rate on their hashes and their held-frame scores; copies with steps of
        // a fade apart, on their summaries and their fade-levelled scores.
        const auto rowsMayReach = [&](std::size_t t, std::size_t k) {
            if (probeRows.mayReach(t, k, probeTemporal) || (visualRows && visualRows->mayReach(t, k, visualTemporal)) ||
                probeRows.hashesMayAgree(t, k, probeTemporal) ||
                (visualRows && visualRows->hashesMayAgree(t, k, visualTemporal))) {
                return true;
            }
            const std::size_t left = probes.positionOf(index.asset(t));
            const std::size_t right = probes.positionOf(index.asset(k));
            return probes.summariesLevelledMayReach(left, right) ||
                   (visual && visual->summariesLevelledMayReach(left, right));
        };
        index.forEachCandidatePairIn(first, last, [&](std::size_t position) { return ends[position]; }, rowsMayReach,
                                     &MatchEngine::durationCompatible, [&](const VideoAsset& a, const VideoAsset& b) {
            const std::size_t left = probes.positionOf(a);
            const std::size_t right = probes.positionOf(b);
            bool probeMay = false;
            bool visualMay = false;
            if (visualScreenFirst && sameFingerprints[left] && sameFingerprints[right]) {
                visualMay = visual->summariesMayReach(left, right);
                probeMay = visualMay && probes.summariesMayReach(left, right);
            } else {
                probeMay = probes.summariesMayReach(left, right);
                visualMay = visual && visual->summariesMayReach(left, right);
            }
            bool probePassed = false;
            bool visualPassed = false;
            if (probeMay || visualMay) {
                const Score result = probeMay ? probes.score(a, b) : visual->score(a, b);
                probePassed = probeMay && probes.passes(result);
                visualPassed = visualMay && visual->passes(result);
            }
            const bool probeLevelled = !probePassed && probes.summariesLevelledMayReach(left, right);
            const bool visualLevelled = !visualPassed && visual && visual->summariesLevelledMayReach(left, right);
            if (probeLevelled || visualLevelled) {
                // One score for both screens, as above.
                const auto levelled = probeLevelled ? probes.levelledScores(a, b) : visual->levelledScores(a, b);
                probePassed = probePassed || (probeLevelled && probes.summariesLevelledPass(left, right, levelled));
                visualPassed = visualPassed || (visualLevelled && visual->summariesLevelledPass(left, right, levelled));
            }
            if (probePassed) found.probePasses.emplace_back(left, right);
            if (visualPassed) found.visualPasses.emplace_back(left, right);
            return true;
        });
        return found;
    };
    const auto pairs = [&](std::size_t position) { return ends[position] - position - 1; };
    for (const Findings& found : inStretches<Findings>(pairStretches(index.count(), pairs), walk)) {
        for (const auto& [left, right] : found.probePasses) {
            ids.insert(assets[left].id);
            ids.insert(assets[right].id);
        }
        for (const auto& [left, right] : found.visualPasses) memo->recordMatch(*numbers[left], *numbers[right]);
    }
    if (memo) {
        for (std::size_t position = 0; position < assets.size(); ++position) {
            if (numbers[position] && visual->summaryAt(position)) {
                memo->recordSummary(*numbers[position], visual->summaryAt(position));
            }
        }
    }
    return ids;
}

std::optional<FingerprintSummary> MatchEngine::probeSummary(const VideoAsset& asset) {
    const VisualFingerprint* fingerprint = probeFingerprint(asset);
    if (!fingerprint) return std::nullopt;
    return FingerprintSummary(*fingerprint);
}

bool MatchEngine::probeMayMatch(const FingerprintSummary& left, const FingerprintSummary& right) {
    return FingerprintSummary::mayReach(left, right, probeVisual, probeTemporal, probeMinimumPairs);
}

bool MatchEngine::probeLevelledMayPass(const FingerprintSummary& left, const FingerprintSummary& right) {
    return FingerprintSummary::hashesMayAgree(left, right, probeTemporal, probeMinimumPairs) ||
           FingerprintSummary::fadeStepsMayReach(left, right, probeVisual, probeTemporal, probeMinimumPairs);
}

bool MatchEngine::probeScreenMayPass(const FingerprintSummary& left, const FingerprintSummary& right) {
    return probeMayMatch(left, right) || probeLevelledMayPass(left, right);
}

bool MatchEngine::candidateScreenMayPass(const FingerprintSummary& left, const FingerprintSummary& right) {
    return FingerprintSummary::mayReach(left, right, visualPairVisual, visualPairTemporal, 0) ||
           FingerprintSummary::hashesMayAgree(left, right, visualPairTemporal, 0) ||
           FingerprintSummary::fadeStepsMayReach(left, right, visualPairVisual, visualPairTemporal, 0);
}

FingerprintSummaryIndex MatchEngine::probeSummaryIndex() { return {probeTemporal, probeMinimumPairs}; }

std::vector<MatchCandidate> MatchEngine::generateCandidates(const std::vector<VideoAsset>& assets,
                                                            const VisualPairMemo* memo) const {
    const AssetNumbers numbers(assets);
    CandidateList list(numbers);
    const std::string exactReason = L10n::tr("Exact hash");
    for (const OrderedPair& pair : exactHashRepresentativePairs(exactHashGroups(assets))) list.append(pair, exactReason);

    // Visual pairs of duration neighbours, reduced to star-shaped clusters.
    const DurationBucketIndex index(assets, bucketWidth);
    VisualCandidateReducer reducer(numbers);
    const std::string visualReason = L10n::tr("Fast visual fingerprint");
    ScreenFingerprints fingerprints(assets, &candidateFingerprint, {0, visualPairVisual, visualPairTemporal});
    // The memo's answers, for the assets it saw as they are now.
    std::vector<std::optional<VisualPairMemo::Number>> known;
    if (memo) {
        known.reserve(assets.size());
        for (std::size_t position = 0; position < assets.size(); ++position) {
            known.push_back(memo->numberOf(assets[position]));
            // A known asset is compared by the fast fingerprint the memo summarized.
            if (known.back() && fingerprints.fingerprintAt(position) == &assets[position].fastFingerprint) {
                fingerprints.adoptSummary(position, memo->summaryOf(*known.back()));
            }
        }
    }
    MemoWindow window(index, memo, known, fingerprints);
    const AssetTest matches = [&](const VideoAsset& a, const VideoAsset& b) {
        if (const auto answer = window.answer(fingerprints.positionOf(a), fingerprints.positionOf(b))) return *answer;
        return fingerprints.matches(a, b);
    };
    const auto windowPairMatches = [&](const VideoAsset& left, const VideoAsset& right) {
        if (memo) {
            const auto& l = known[fingerprints.positionOf(left)];
            const auto& r = known[fingerprints.positionOf(right)];
            if (l && r) return memo->matched(*l, *r);
        }
        return fingerprints.matches(left, right);
    };
    const auto visit = [&](std::size_t earlier, std::size_t later) {
        const VideoAsset& left = index.asset(earlier);
        const VideoAsset& right = index.asset(later);
        if (index.sameAsset(earlier, later) || !MatchEngine::durationCompatible(left.metadata, right.metadata)) return;
        if (!windowPairMatches(left, right) || FileKey::of(left) == FileKey::of(right)) return; // names of one file
        for (const OrderedPair& pair : reducer.candidates(left, right, matches)) list.append(pair, visualReason);
    };
    for (std::size_t earlier = 0; earlier < index.count(); ++earlier) {
        window.forEachLaterToTest(earlier, [&](std::size_t later) { visit(earlier, later); });
    }

    // The star pairs link each member only to the cluster's shortest file, which is rarely the copy
    // the keeper policy keeps; groups are built around the kept copy, so every pair inside a visual
    // cluster is listed too. Byte-identical copies need no pairs of their own beyond their exact
    // group's star: the group assembler admits a copy wherever its twin is admitted. So a cluster
    // counts one member per exact hash, and an exact group of n copies gives n − 1 pairs.
    std::vector<const VideoAsset*> members;
    std::unordered_set<std::string_view> hashes;
    for (const auto& [representative, memberNumbers] : reducer.clusters()) {
        members.clear(); // ascending id order
        hashes.clear();
        for (const AssetNumbers::Number number : memberNumbers) {
            const VideoAsset& member = numbers.firstAsset(number);
            if (member.hasExactHash() && !hashes.insert(member.exactHash).second) continue;
            members.push_back(&member);
        }
        appendAllPairs(list, members, visualReason);
    }
    return std::move(list).take();
}

} // namespace veradon
