/*
 * Parses stored tag entries into a name and an optional colour, and gives tags their id, JSON form
 * and hash. An explicit label index decides the colour when it maps to one; otherwise a name that
 * is itself a colour word supplies it.
 */
#include "core/model/tags/FinderTag.hpp"

#include "core/base/HashCombine.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/text/Text.hpp"

namespace veradon {

std::optional<FinderTag> FinderTag::parse(std::string_view rawValue) {
    const auto firstBreak = rawValue.find('\n');
    // Without a line feed firstBreak is npos, and substr then takes the whole entry as the name.
    const std::string name = text::trimmed(rawValue.substr(0, firstBreak));
    if (name.empty()) return std::nullopt;

    std::optional<FinderTagColor> color;
    if (firstBreak != std::string_view::npos) {
        // The second piece runs to the next line feed; it is not trimmed.
        std::string_view second = rawValue.substr(firstBreak + 1);
        // Anything after a second line feed is ignored.
        second = second.substr(0, second.find('\n'));
        // A decimal integer may carry a leading sign.
        std::string_view digits = second;
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        std::optional<std::int64_t> index;
        if (!second.empty() && second.front() == '-') {
            if (auto magnitude = numbers::parseInt64(second.substr(1))) index = -*magnitude;
        } else {
            index = numbers::parseInt64(digits);
        }
        if (index) color = finderTagColor(*index);
    }
    // Covers a missing, unreadable or out-of-range index: "Work" with index 6 is red, while "Red"
    // with index 0 gets its colour from the name.
    if (!color) color = finderTagColorNamed(name);
    return FinderTag{name, color};
}

std::string FinderTag::id() const { return name + "#" + (color ? std::string(rawValue(*color)) : "text"); }

void to_json(Json& out, const FinderTag& tag) {
    out = Json::object();
    out["name"] = tag.name;
    if (tag.color) out["color"] = *tag.color;
}

void from_json(const Json& in, FinderTag& tag) {
    FinderTag decoded;
    decoded.name = json::requireString(in, "name");
    // The colour may be absent, but a colour that is present and does not decode throws before tag
    // is changed.
    if (json::has(in, "color")) decoded.color = json::require(in, "color").get<FinderTagColor>();
    tag = std::move(decoded);
}

} // namespace veradon

// Hashes the same two fields that the equality operator compares, so equal tags have equal hashes.
std::size_t std::hash<veradon::FinderTag>::operator()(const veradon::FinderTag& t) const noexcept {
    return veradon::hashValues(t.name, t.color);
}
