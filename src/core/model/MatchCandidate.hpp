#pragma once

#include <string>

#include "core/model/VideoAsset.hpp"

namespace veradon {

// A pair of assets the scan still has to verify.
struct MatchCandidate {
    VideoAsset left;
    VideoAsset right;
    std::string reason;

    // "<left.id>::<right.id>".
    std::string id() const { return left.id + "::" + right.id; }

    bool operator==(const MatchCandidate&) const = default;
};

} // namespace veradon

template <>
struct std::hash<veradon::MatchCandidate> {
    std::size_t operator()(const veradon::MatchCandidate& c) const noexcept;
};
