/*
 * Maps tag colours to label indexes and back, and finds a colour from a colour word. The index
 * mapping rests on the enum and kAllFinderTagColors having the same order, so reordering either
 * one changes which colour a stored index means.
 */
#include "core/model/tags/FinderTagColor.hpp"

#include <string>

#include "platform/text/CaseMapping.hpp"

namespace veradon {

// Enum values start at 0 and label indexes at 1: red is value 5 and gets index 6.
std::int64_t finderLabelIndex(FinderTagColor color) { return static_cast<std::int64_t>(color) + 1; }

std::optional<FinderTagColor> finderTagColor(std::int64_t labelIndex) {
    // Checked before the cast to an unsigned type, where 0 or a negative index would wrap to a
    // huge position. Index 7 gives orange and 8 gives nullopt.
    if (labelIndex < 1 || labelIndex > static_cast<std::int64_t>(kAllFinderTagColors.size())) return std::nullopt;
    return kAllFinderTagColors[static_cast<std::size_t>(labelIndex - 1)];
}

std::optional<FinderTagColor> finderTagColorNamed(std::string_view name) {
    struct Word {
        const char* word;
        FinderTagColor color;
    };
    static constexpr Word kWords[] = {
        {"gray", FinderTagColor::gray},     {"grey", FinderTagColor::gray},      {"grigio", FinderTagColor::gray},
        {"green", FinderTagColor::green},   {"verde", FinderTagColor::green},    {"purple", FinderTagColor::purple},
        {"viola", FinderTagColor::purple},  {"blue", FinderTagColor::blue},      {"blu", FinderTagColor::blue},
        {"azzurro", FinderTagColor::blue},  {"yellow", FinderTagColor::yellow},  {"giallo", FinderTagColor::yellow},
        {"red", FinderTagColor::red},       {"rosso", FinderTagColor::red},      {"orange", FinderTagColor::orange},
        {"arancione", FinderTagColor::orange},
    };
    // The words are ASCII, so ASCII lower case decides every match.
    const std::string lower = text::asciiLowercased(name);
    // The whole name has to equal a word: "Red" matches, "Red flag" does not.
    for (const auto& entry : kWords) {
        if (lower == entry.word) return entry.color;
    }
    return std::nullopt;
}

} // namespace veradon
