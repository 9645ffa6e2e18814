/*
 * Turns a match verdict into its localized display text; a value outside the four cases drops out
 * of the switch and gives an empty string.
 */
#include "core/model/matching/MatchKind.hpp"

#include "core/base/Localization.hpp"

namespace veradon {

std::string title(MatchKind kind) {
    switch (kind) {
    case MatchKind::exact:
        return L10n::tr("Exact duplicate");
    case MatchKind::same:
        return L10n::tr("Same video");
    case MatchKind::probable:
        return L10n::tr("Probable match");
    case MatchKind::different:
        return L10n::tr("Different");
    }
    return {};
}

} // namespace veradon
