/*
 * Maps a precision setting to the match kinds it lets through and to the text keys that name and
 * explain it, each by a stateless switch over the enum.
 */
#include "core/settings/ResultPrecision.hpp"

namespace veradon {

// Each level admits what the one before it does and one kind more: a probable match passes
// allVisual but fails confident.
bool allows(ResultPrecision precision, MatchKind kind) {
    switch (precision) {
    case ResultPrecision::exactOnly:
        return kind == MatchKind::exact;
    case ResultPrecision::confident:
        return kind == MatchKind::exact || kind == MatchKind::same;
    case ResultPrecision::allVisual:
        return kind == MatchKind::exact || kind == MatchKind::same || kind == MatchKind::probable;
    }
    // Reached only when the value is none of the enumerators; such a precision admits nothing.
    return false;
}

std::string_view titleKey(ResultPrecision precision) {
    switch (precision) {
    case ResultPrecision::exactOnly: return "Exact only";
    case ResultPrecision::confident: return "Exact and same video";
    case ResultPrecision::allVisual: return "Include probable matches";
    }
    return {};
}

std::string_view detailKey(ResultPrecision precision) {
    switch (precision) {
    case ResultPrecision::exactOnly: return "Shows only byte-for-byte duplicate groups.";
    case ResultPrecision::confident: return "Shows exact duplicates and visually confirmed same-video groups.";
    case ResultPrecision::allVisual: return "Also shows probable visual matches that deserve a quick proof review.";
    }
    return {};
}

} // namespace veradon
