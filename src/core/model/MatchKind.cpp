/*
 * Gives a match verdict its two texts: a fixed name, read and written through one table for
 * strings and JSON, and a title for display.
 */
#include "core/model/MatchKind.hpp"

#include "core/base/EnumJson.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

std::string_view rawValue(MatchKind kind) { return json::enumName(kind, kMatchKindNames); }

std::optional<MatchKind> parseMatchKind(std::string_view text) { return json::enumFromName(text, kMatchKindNames); }

// The title varies with the language, so store and parse rawValue's text instead.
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
    // Only a value outside the enumerators gets this empty title.
    return {};
}

void to_json(Json& out, MatchKind kind) { json::enumToJson(out, kind, kMatchKindNames); }

void from_json(const Json& in, MatchKind& kind) {
    kind = json::enumFromJson(in, kMatchKindNames, "match kind");
}

} // namespace veradon
