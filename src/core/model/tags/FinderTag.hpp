#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/tags/FinderTagColor.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// A Finder tag of a file: its name and optional colour.
struct FinderTag {
    std::string name;
    std::optional<FinderTagColor> color;

    // Parses one entry of the stored tag list: the name, optionally followed by a line feed and the
    // Finder label index. nullopt when the trimmed name is empty.
    static std::optional<FinderTag> parse(std::string_view rawValue);

    // "<name>#<colour>", or "<name>#text" without a colour; equal ids are the same tag.
    std::string id() const;

    bool operator==(const FinderTag&) const = default;
};

void to_json(Json& out, const FinderTag& tag);
void from_json(const Json& in, FinderTag& tag); // throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::FinderTag> {
    std::size_t operator()(const veradon::FinderTag& t) const noexcept;
};
