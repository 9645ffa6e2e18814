#pragma once

#include <string>

namespace veradon {

// A pair of assets the scan still has to verify, named by their ids: the assets themselves stay in
// the scan's asset table, so that a long list of pairs costs no copies of them.
struct MatchCandidate {
    std::string leftID;
    std::string rightID;
    std::string reason;

    // "<leftID>::<rightID>".
    std::string id() const { return leftID + "::" + rightID; }

    bool operator==(const MatchCandidate&) const = default;
};

} // namespace veradon

template <>
struct std::hash<veradon::MatchCandidate> {
    std::size_t operator()(const veradon::MatchCandidate& c) const noexcept;
};
