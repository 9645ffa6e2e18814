#pragma once

#include <string>

#include "core/model/matching/MatchKind.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The verdict on one unordered pair of assets.
struct MatchDecision {
    std::string id; // "<leftAssetID>::<rightAssetID>" as the matching engine builds it
    std::string leftAssetID;
    std::string rightAssetID;
    MatchKind kind = MatchKind::different;
    double confidence = 0;          // 0 to 1; 1 for exact
    double visualScore = 0;         // mean similarity of the compared frames
    double temporalConsistency = 0; // share of compared frame pairs that agree
    double durationDelta = 0;       // seconds
    std::string explanation;        // localized
    // Set on a `same` pair of lengths apart whose samples at each position show one moment from
    // start to end: one span of pictures played at two paces, so that neither copy lacks any of
    // it, whatever their lengths say. Unset where that is not known.
    bool paceChanged = false;
    // Set on a `same` pair whose samples show one span of pictures at one pace, each copy's lying
    // later or sooner in it than a copy holding the other's would: each lacks pictures at one end that
    // the other shows (two copies cut at opposite ends). Unset where that is not known.
    bool endsApart = false;

    // exact, same and probable are found duplicates; different is not.
    bool isVisibleMatch() const { return kind != MatchKind::different; }

    bool operator==(const MatchDecision&) const = default;
};

void to_json(Json& out, const MatchDecision& decision);
void from_json(const Json& in, MatchDecision& decision); // the first nine keys required; throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::MatchDecision> {
    std::size_t operator()(const veradon::MatchDecision& d) const noexcept;
};
