#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veradon {

// The topics of the help window, in the sidebar's order.
enum class HelpTopic { quickStart, results, safeSelect, protectedFolders, orderingSearch, moveToTrash, troubleshooting, glossary };

// One section of a help topic, in English; the window looks each text up when it draws it.
struct HelpSection {
    std::string title;
    std::vector<std::string> paragraphs;
    std::vector<std::string> bullets;

    bool operator==(const HelpSection&) const = default;
};

// The fixed user guide built into the program.
namespace help_topic {

inline constexpr std::array<HelpTopic, 8> allCases{HelpTopic::quickStart,      HelpTopic::results,
                                                   HelpTopic::safeSelect,      HelpTopic::protectedFolders,
                                                   HelpTopic::orderingSearch,  HelpTopic::moveToTrash,
                                                   HelpTopic::troubleshooting, HelpTopic::glossary};

// The case name ("quickStart"), which is also the topic's identity.
std::string_view rawValue(HelpTopic topic);
// The topic whose case name equals the text exactly.
std::optional<HelpTopic> fromRawValue(std::string_view text);
// The localized title.
std::string title(HelpTopic topic);
std::string_view systemImage(HelpTopic topic);
// The topic's sections, in order, in English.
const std::vector<HelpSection>& sections(HelpTopic topic);

} // namespace help_topic
} // namespace veradon
