#pragma once

#include <cstdint>
#include <string>

#include "core/model/matching/MatchGroup.hpp"

namespace veradon {

// The header of one group card in the file list: the group's title, how strong its match is (a
// pill), the recoverable size, the cautions and the header's accessibility texts. Title, size and confidence
// always describe the whole group, whatever copies the list shows.
struct FileGroupCardContent {
    std::string title;       // "%d matching videos"
    std::string matchTitle;  // "Exact duplicate", "Same video" or "Needs review"
    std::string matchIcon;
    std::string matchTint;
    std::string recoverableLine; // "Up to %@ recoverable"
    // Why the group needs a look before anything goes: the reason it waits for review
    // (`MatchGroup::reviewReason`: members found different from each other, no copy known to be
    // intact, none with everything the others have), then the copies not fit to keep and what each
    // lacks (`MatchGroup::keeperCautions`); one sentence after another, or empty.
    std::string cautionLine;
    std::string compareTitle;    // "Compare"
    std::string accessibilityLabel; // "<first file> and 2 more, <match title>"
    std::string accessibilityValue;
    std::string accessibilityHint;

    static FileGroupCardContent make(const MatchGroup& group, std::int64_t selectedCount);

    bool operator==(const FileGroupCardContent&) const = default;
};

} // namespace veradon
