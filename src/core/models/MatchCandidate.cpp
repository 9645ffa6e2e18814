/*
 * Hashes a candidate from its two ids and its reason, for unordered containers.
 */
#include "core/models/MatchCandidate.hpp"

#include "core/models/HashCombine.hpp"

std::size_t std::hash<veradon::MatchCandidate>::operator()(const veradon::MatchCandidate& c) const noexcept {
    return veradon::hashValues(c.leftID, c.rightID, c.reason);
}
