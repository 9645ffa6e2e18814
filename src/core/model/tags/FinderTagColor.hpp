#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/base/EnumCodec.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The colour of a Finder tag, stored by its case name. The case order follows the Finder's label
// indexes 1 to 7.
enum class FinderTagColor { gray, green, purple, blue, yellow, red, orange };

template <>
struct EnumCodec<FinderTagColor> {
    static constexpr std::string_view description = "tag colour";
    static constexpr json::EnumName<FinderTagColor> names[] = {
        {FinderTagColor::gray, "gray"},     {FinderTagColor::green, "green"}, {FinderTagColor::purple, "purple"},
        {FinderTagColor::blue, "blue"},     {FinderTagColor::yellow, "yellow"}, {FinderTagColor::red, "red"},
        {FinderTagColor::orange, "orange"},
    };
};

inline constexpr std::array<FinderTagColor, 7> kAllFinderTagColors = {
    FinderTagColor::gray, FinderTagColor::green, FinderTagColor::purple, FinderTagColor::blue,
    FinderTagColor::yellow, FinderTagColor::red, FinderTagColor::orange,
};

// The Finder's label index of the colour (1 to 7).
std::int64_t finderLabelIndex(FinderTagColor color);
// The colour of a Finder label index 1 to 7; nullopt for any other number.
std::optional<FinderTagColor> finderTagColor(std::int64_t labelIndex);
// The colour named by an English or Italian colour word, compared in lower case ("Grey", "BLU").
std::optional<FinderTagColor> finderTagColorNamed(std::string_view name);

} // namespace veradon
