/*
 * Groups the copies of a list into disjoint sets with a union-find over list positions. The
 * constructor does all the joining: first by equal exact hash, by file and by repeated id, then by
 * the decisions that the chosen span admits. Afterwards linked() and largestSets() only compare
 * set roots, so links carry through intermediate copies.
 */
#include "core/model/matching/SameVideoLinks.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/model/video/FileKey.hpp"

namespace veradon {

SameVideoLinks::SameVideoLinks(std::span<const VideoAsset* const> assets, std::span<const MatchDecision> decisions,
                               Span span)
    : assets_(assets.begin(), assets.end()) {
    parent_.resize(assets_.size());
    for (std::size_t i = 0; i < assets_.size(); ++i) {
        parent_[i] = i;
        // The map's keys are views into the assets' own id strings, so the assets must outlive
        // this object. A repeated id keeps its first position.
        indexOf_.try_emplace(assets_[i]->id, i);
    }
    std::unordered_map<std::string, std::size_t> firstWithHash;
    std::unordered_map<std::string, std::size_t> firstOfFile;
    for (std::size_t i = 0; i < assets_.size(); ++i) {
        const VideoAsset& asset = *assets_[i];
        // try_emplace yields the position of the first copy with this hash, which for a new hash
        // is i itself, making the join a no-op. Copies without a hash are skipped, or they would
        // all fall into one set.
        if (asset.hasExactHash()) join(i, firstWithHash.try_emplace(asset.exactHash, i).first->second);
        join(i, firstOfFile.try_emplace(FileKey::of(asset), i).first->second);
        // Ties a copy with a repeated id to the first one, since indexOf_ can reach only that one.
        join(i, indexOf_.at(asset.id));
    }
    for (const MatchDecision& d : decisions) {
        if (d.kind != MatchKind::exact && d.kind != MatchKind::same) continue;
        if (span == Span::samePictures && !(d.kind == MatchKind::same && d.paceChanged)) continue;
        const auto left = indexOf_.find(d.leftAssetID);
        const auto right = indexOf_.find(d.rightAssetID);
        if (left != indexOf_.end() && right != indexOf_.end()) join(left->second, right->second);
    }
}

std::size_t SameVideoLinks::root(std::size_t index) const {
    while (parent_[index] != index) {
        // Halves the path while climbing, which is why parent_ is mutable: with parents 3 to 2 to
        // 1 to 0, root(3) repoints 3 to 1 and returns 0. Const calls may therefore write to
        // parent_.
        parent_[index] = parent_[parent_[index]];
        index = parent_[index];
    }
    return index;
}

void SameVideoLinks::join(std::size_t a, std::size_t b) {
    const std::size_t ra = root(a);
    const std::size_t rb = root(b);
    // The smaller index stays the root, so that the sets do not depend on the order of the joins.
    if (ra != rb) parent_[std::max(ra, rb)] = std::min(ra, rb);
}

bool SameVideoLinks::linked(std::string_view leftID, std::string_view rightID) const {
    const auto left = indexOf_.find(leftID);
    const auto right = indexOf_.find(rightID);
    if (left == indexOf_.end() || right == indexOf_.end()) return false;
    return root(left->second) == root(right->second);
}

std::vector<const VideoAsset*> SameVideoLinks::largestSets() const {
    std::map<std::size_t, std::set<std::string>> filesBySet;
    // Sets are sized by distinct file keys, so two names of one file count as one. Sets that tie
    // for the most files are all returned.
    for (std::size_t i = 0; i < assets_.size(); ++i) filesBySet[root(i)].insert(FileKey::of(*assets_[i]));
    std::size_t most = 0;
    for (const auto& [set, files] : filesBySet) most = std::max(most, files.size());
    std::vector<const VideoAsset*> copies;
    for (std::size_t i = 0; i < assets_.size(); ++i) {
        if (filesBySet.at(root(i)).size() == most) copies.push_back(assets_[i]);
    }
    return copies;
}

} // namespace veradon
