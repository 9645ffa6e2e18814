#pragma once

#include <string>

#include "core/incoming/IncomingDirectoryGroup.hpp"
#include "core/incoming/IncomingDuplicateEvent.hpp"

namespace veradon {

// The texts of the review window's rows, its decision card and its file cards.
namespace incoming_review_texts {
// "3 new, 5 matched - 1.5 GB".
std::string directoryRowDetail(const IncomingDirectoryGroup& group);
// The strongest decision's kind ("Exact duplicate", ...) or "Duplicate", " - ", then the date.
std::string eventRowDetail(const IncomingDuplicateEvent& event);
// "Move new file to Trash" or "Move recommended to Trash" for one file, else the plural format.
std::string recommendedTrashButtonTitle(const IncomingDuplicateEvent& event);
} // namespace incoming_review_texts

} // namespace veradon
