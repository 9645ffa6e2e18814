/*
 * Hashes a candidate pair over the three fields that its equality compares.
 */
#include "core/model/matching/MatchCandidate.hpp"

#include "core/base/HashCombine.hpp"

std::size_t std::hash<veradon::MatchCandidate>::operator()(const veradon::MatchCandidate& c) const noexcept {
    return veradon::hashValues(c.leftID, c.rightID, c.reason);
}
