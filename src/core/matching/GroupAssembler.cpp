#include "core/matching/GroupAssembler.hpp"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "core/matching/MatchEngine.hpp"
#include "core/model/video/FileKey.hpp"

namespace veradon {

namespace {

using Index = std::uint32_t;
using Members = std::set<Index>; // ascending index = ascending order of the assets' paths

// Whether the assets are names of two files or more: names of one file (hard links) are not
// duplicates of each other.
bool holdsTwoFiles(const std::vector<const VideoAsset*>& assets) {
    return std::any_of(assets.begin(), assets.end(),
                       [&](const VideoAsset* asset) { return FileKey::of(*asset) != FileKey::of(*assets.front()); });
}

// The working state of one assembly. The ids the decisions name are numbered in the order of their
// assets' paths (ids without a given asset first, by id), so that every set of members iterates in
// an order the files themselves give, a group key (its representative's number) orders groups by
// the representative's path, and equally strong decisions are applied in the order of their
// assets' numbers: nothing depends on the ids a scan made, or on the order assets and decisions
// came in.
class Assembly {
public:
    Assembly(const KeeperPolicy& policy, const std::vector<VideoAsset>& assets, std::vector<MatchDecision> visible)
        : policy_(policy), visible_(std::move(visible)) {
        std::unordered_map<std::string_view, const VideoAsset*> givenByID;
        for (const auto& asset : assets) givenByID.try_emplace(asset.id, &asset);
        for (const auto& d : visible_) {
            names_.push_back(d.leftAssetID);
            names_.push_back(d.rightAssetID);
        }
        std::sort(names_.begin(), names_.end());
        names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
        const auto pathOf = [&](std::string_view id) {
            const auto found = givenByID.find(id);
            return found == givenByID.end() ? std::string_view{} : std::string_view{found->second->url.path()};
        };
        std::stable_sort(names_.begin(), names_.end(),
                         [&](const std::string& a, const std::string& b) { return pathOf(a) < pathOf(b); });
        assetOf_.assign(names_.size(), nullptr);
        numbers_.reserve(names_.size());
        for (Index i = 0; i < names_.size(); ++i) {
            numbers_.emplace(names_[i], i);
            if (const auto found = givenByID.find(names_[i]); found != givenByID.end()) assetOf_[i] = found->second;
        }
        // Byte-identical copies show the same pictures: each given asset with an exact hash stands
        // for the content of the first asset (by number) with that hash.
        contentOf_.resize(names_.size());
        std::unordered_map<std::string_view, Index> firstWithHash;
        for (Index i = 0; i < names_.size(); ++i) {
            contentOf_[i] = i;
            const VideoAsset* asset = assetOf_[i];
            if (!asset || !asset->hasExactHash()) continue;
            contentOf_[i] = firstWithHash.try_emplace(asset->exactHash, i).first->second;
        }
        // Strongest first; equally strong decisions by their assets' numbers, the pair's lower one
        // first, whichever side of the pair each names.
        struct Ends {
            Index lower;
            Index higher;
            Index left;
            auto operator<=>(const Ends&) const = default;
        };
        std::vector<Ends> endsOf;
        endsOf.reserve(visible_.size());
        for (const auto& d : visible_) {
            const Index left = numbers_.at(d.leftAssetID);
            const Index right = numbers_.at(d.rightAssetID);
            endsOf.push_back({std::min(left, right), std::max(left, right), left});
        }
        std::vector<std::size_t> order(visible_.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (GroupAssembler::preferCertainDecision(visible_[a], visible_[b])) return true;
            if (GroupAssembler::preferCertainDecision(visible_[b], visible_[a])) return false;
            return endsOf[a] != endsOf[b] ? endsOf[a] < endsOf[b] : visible_[a].id < visible_[b].id;
        });
        std::vector<MatchDecision> strongestFirst;
        strongestFirst.reserve(order.size());
        for (const std::size_t i : order) strongestFirst.push_back(std::move(visible_[i]));
        visible_ = std::move(strongestFirst);
        ends_.reserve(visible_.size());
        touching_.resize(names_.size());
        for (std::size_t i = 0; i < visible_.size(); ++i) {
            const Index left = numbers_.at(visible_[i].leftAssetID);
            const Index right = numbers_.at(visible_[i].rightAssetID);
            ends_.emplace_back(left, right);
            touching_[left].push_back(i);
            if (right != left) touching_[right].push_back(i);
            matched_.insert(pairKey(contentOf_[left], contentOf_[right]));
        }
        groupOf_.assign(names_.size(), noGroup);
    }

    // Applies the decisions strongest first, and again until a pass changes nothing: a copy left
    // out because the group's representative was another copy when its decisions came gets in
    // once the representative is one it matches.
    void apply() {
        bool changed = true;
        while (changed) {
            changed = false;
            for (std::size_t i = 0; i < visible_.size(); ++i) changed = applied(ends_[i].first, ends_[i].second) || changed;
        }
    }

    // One group per member set with given assets of at least two files, in ascending order of the set's
    // key: members largest file first, then by path; decisions in strongest-first order.
    std::vector<MatchGroup> result() const {
        std::vector<std::vector<const VideoAsset*>> memberAssets;
        std::vector<std::size_t> finalGroup(names_.size(), SIZE_MAX);
        for (const auto& [key, members] : membersByGroup_) {
            std::vector<const VideoAsset*> given;
            for (const Index id : members) {
                if (assetOf_[id]) given.push_back(assetOf_[id]);
            }
            if (given.size() < 2 || !holdsTwoFiles(given)) continue;
            for (const Index id : members) {
                if (assetOf_[id]) finalGroup[id] = memberAssets.size();
            }
            std::stable_sort(given.begin(), given.end(), [](const VideoAsset* a, const VideoAsset* b) {
                if (a->metadata.fileSize != b->metadata.fileSize) return a->metadata.fileSize > b->metadata.fileSize;
                return a->url.path() < b->url.path();
            });
            memberAssets.push_back(std::move(given));
        }
        std::vector<std::vector<MatchDecision>> groupDecisions(memberAssets.size());
        for (std::size_t i = 0; i < visible_.size(); ++i) {
            const auto [left, right] = ends_[i];
            if (finalGroup[left] != SIZE_MAX && finalGroup[left] == finalGroup[right]) {
                groupDecisions[finalGroup[left]].push_back(visible_[i]);
            }
        }
        std::vector<MatchGroup> groups;
        groups.reserve(memberAssets.size());
        for (std::size_t g = 0; g < memberAssets.size(); ++g) {
            Members ids;
            for (const VideoAsset* asset : memberAssets[g]) ids.insert(numbers_.at(asset->id));
            MatchGroup group;
            group.id = names_[representative(ids, groupDecisions[g])];
            const std::span<const VideoAsset* const> sorted(memberAssets[g]);
            if (const VideoAsset* keeper = policy_.preferredAsset(sorted, groupDecisions[g]))
                group.suggestedKeepAssetID = keeper->id;
            for (const VideoAsset* asset : memberAssets[g]) group.assets.push_back(*asset);
            group.decisions = std::move(groupDecisions[g]);
            groups.push_back(std::move(group));
        }
        return groups;
    }

private:
    static constexpr Index noGroup = UINT32_MAX;

    static std::uint64_t pairKey(Index a, Index b) {
        if (a > b) std::swap(a, b);
        return (std::uint64_t{a} << 32) | b;
    }

    // The copy the keeper policy keeps among the given assets of the set, or the smallest id when
    // none of them is given. Never called with an empty set.
    Index representative(const Members& ids, std::span<const MatchDecision> decisions) const {
        std::vector<const VideoAsset*> given;
        std::vector<Index> numbers;
        given.reserve(ids.size());
        numbers.reserve(ids.size());
        for (const Index id : ids) {
            if (!assetOf_[id]) continue;
            given.push_back(assetOf_[id]);
            numbers.push_back(id);
        }
        if (const VideoAsset* keeper = policy_.preferredAsset(std::span<const VideoAsset* const>(given), decisions)) {
            return numbers[static_cast<std::size_t>(std::find(given.begin(), given.end(), keeper) - given.begin())];
        }
        return *ids.begin();
    }

    // The visible decisions between members of `ids`, in visible order: what the keeper policy weighs
    // for them, read from each member's own decisions rather than the whole list.
    std::vector<MatchDecision> decisionsAmong(const Members& ids) const {
        std::vector<std::size_t> found;
        for (const Index id : ids) {
            for (const std::size_t i : touching_[id]) {
                const auto [left, right] = ends_[i];
                const Index other = left == id ? right : left;
                if (other >= id && ids.contains(other)) found.push_back(i);
            }
        }
        std::sort(found.begin(), found.end());
        std::vector<MatchDecision> among;
        among.reserve(found.size());
        for (const std::size_t i : found) among.push_back(visible_[i]);
        return among;
    }

    // Representatives during assembly weigh the visible decisions among the current members.
    // Each group's is kept until its members change.
    Index currentRepresentative(Index key) const {
        if (const auto known = representativeOf_.find(key); known != representativeOf_.end()) return known->second;
        const Members& members = membersByGroup_.at(key);
        const Index found = representative(members, decisionsAmong(members));
        representativeOf_.emplace(key, found);
        return found;
    }

    // Whether a and b are known to show the same video: byte-identical copies, or a visible
    // decision between them or between byte-identical copies of them.
    bool hasVisibleDecision(Index a, Index b) const {
        const Index contentA = contentOf_[a];
        const Index contentB = contentOf_[b];
        return contentA == contentB || matched_.contains(pairKey(contentA, contentB));
    }

    // Whether the decision between `left` and `right` changed a group.
    bool applied(Index left, Index right) {
        const Index l = groupOf_[left];
        const Index r = groupOf_[right];
        if (l == noGroup && r == noGroup) {
            makeGroup(Members{left, right});
        } else if (r == noGroup) {
            if (!canJoin(right, l)) return false;
            add(right, l);
        } else if (l == noGroup) {
            if (!canJoin(left, r)) return false;
            add(left, r);
        } else if (l == r || !canMerge(left, right, l, r)) {
            return false;
        } else {
            merge(l, r);
        }
        return true;
    }

    // A newcomer joins a group through a visible match with its representative, or, failing that,
    // with more than half of its members (byte-identical copies counted once): a copy of the video
    // the others copy is not kept out by the one copy it was not matched with, while a copy matched
    // with one member of two (a chain) stays out.
    bool canJoin(Index id, Index key) const {
        const auto members = membersByGroup_.find(key);
        if (members == membersByGroup_.end() || members->second.size() < 2) return true;
        const Index representativeID = currentRepresentative(key);
        return id == representativeID || hasVisibleDecision(id, representativeID) ||
               matchesMostMembers(id, members->second);
    }

    bool matchesMostMembers(Index id, const Members& members) const {
        std::set<Index> contents;
        std::size_t matching = 0;
        for (const Index member : members) {
            if (contents.insert(contentOf_[member]).second && hasVisibleDecision(id, member)) ++matching;
        }
        return matching > contents.size() / 2;
    }

    bool canMerge(Index left, Index right, Index leftKey, Index rightKey) const {
        if (!membersByGroup_.contains(leftKey) || !membersByGroup_.contains(rightKey)) return false;
        return hasVisibleDecision(left, currentRepresentative(rightKey)) &&
               hasVisibleDecision(right, currentRepresentative(leftKey));
    }

    void makeGroup(Members ids) {
        const Index key = representative(ids, decisionsAmong(ids));
        representativeOf_[key] = key;
        for (const Index id : ids) groupOf_[id] = key;
        membersByGroup_[key] = std::move(ids);
    }

    void add(Index id, Index key) {
        membersByGroup_[key].insert(id);
        representativeOf_.erase(key);
        groupOf_[id] = key;
    }

    void merge(Index leftKey, Index rightKey) {
        Members united;
        for (const Index key : {leftKey, rightKey}) {
            if (const auto found = membersByGroup_.find(key); found != membersByGroup_.end()) {
                united.merge(found->second);
                membersByGroup_.erase(found);
                representativeOf_.erase(key);
            }
        }
        makeGroup(std::move(united));
    }

    const KeeperPolicy& policy_;
    std::vector<MatchDecision> visible_; // strongest first once built
    std::vector<std::string> names_; // ids by number
    std::unordered_map<std::string_view, Index> numbers_;
    std::vector<const VideoAsset*> assetOf_;
    std::vector<Index> contentOf_;              // the first byte-identical copy of each asset (itself without one)
    std::vector<std::pair<Index, Index>> ends_; // the numbered ids of each visible decision
    std::vector<std::vector<std::size_t>> touching_; // by asset: the visible decisions naming it
    std::unordered_set<std::uint64_t> matched_; // the content pairs with a visible decision
    std::vector<Index> groupOf_;
    std::map<Index, Members> membersByGroup_;
    mutable std::unordered_map<Index, Index> representativeOf_; // by group key, while its members stay
};

} // namespace

GroupAssembler::GroupAssembler(KeeperPolicy keeperPolicy) : keeperPolicy_(std::move(keeperPolicy)) {}

// exact 0, same 1, probable 2, different 3: the one ranking of match kinds.
int GroupAssembler::rank(MatchKind kind) { return IncomingDuplicatePolicy::matchRank(kind); }

std::vector<MatchDecision> GroupAssembler::decisionsFor(ResultPrecision precision,
                                                       const std::vector<MatchDecision>& decisions) {
    std::vector<MatchDecision> kept;
    for (const MatchDecision& d : decisions) {
        if (d.kind == MatchKind::different || allows(precision, d.kind)) kept.push_back(d);
    }
    return kept;
}

bool GroupAssembler::preferCertainDecision(const MatchDecision& a, const MatchDecision& b) {
    if (a.kind != b.kind) return rank(a.kind) < rank(b.kind);
    return a.confidence > b.confidence;
}

std::vector<MatchGroup> GroupAssembler::groups(const std::vector<VideoAsset>& assets,
                                               const std::vector<MatchDecision>& decisions) const {
    std::vector<MatchDecision> visible;
    for (const auto& d : decisions) {
        if (d.isVisibleMatch()) visible.push_back(d);
    }
    if (visible.empty()) return {};

    Assembly assembly(keeperPolicy_, assets, std::move(visible));
    assembly.apply();
    auto result = assembly.result();
    // Each member's group, and the member itself.
    std::unordered_map<std::string_view, std::pair<std::size_t, const VideoAsset*>> memberOf;
    for (std::size_t g = 0; g < result.size(); ++g) {
        for (const VideoAsset& asset : result[g].assets) memberOf.emplace(asset.id, std::pair(g, &asset));
    }
    // Two members disagree where their pictures were judged different. A pair whose stated lengths
    // lie too far apart for the pictures to be compared (a copy cut by more than the duration screen
    // allows, beside one whose container states a little more) was judged so unseen: its lengths
    // are the keeper's to weigh, as between members never compared.
    for (const MatchDecision& d : decisions) {
        if (d.kind != MatchKind::different) continue;
        const auto left = memberOf.find(d.leftAssetID);
        const auto right = memberOf.find(d.rightAssetID);
        if (left == memberOf.end() || right == memberOf.end()) continue;
        const auto& [group, leftAsset] = left->second;
        const auto& [otherGroup, rightAsset] = right->second;
        if (group == otherGroup && MatchEngine::durationCompatible(leftAsset->metadata, rightAsset->metadata))
            result[group].membersDisagree = true;
    }

    // Highest confidence first, then the most recoverable bytes; both keys computed once per group.
    // Groups equal in both keep the order above.
    struct SortKey {
        double highestConfidence;
        std::int64_t recoverableBytes;
        std::size_t position;
    };
    std::vector<SortKey> keys;
    keys.reserve(result.size());
    for (std::size_t i = 0; i < result.size(); ++i)
        keys.push_back({result[i].highestConfidence(), result[i].recoverableBytes(), i});
    std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (a.highestConfidence != b.highestConfidence) return a.highestConfidence > b.highestConfidence;
        return a.recoverableBytes > b.recoverableBytes;
    });
    std::vector<MatchGroup> ordered;
    ordered.reserve(result.size());
    for (const auto& key : keys) ordered.push_back(std::move(result[key.position]));
    return ordered;
}

} // namespace veradon
