#pragma once

#include <string>

#include "core/incoming/IncomingDirectoryGroup.hpp"
#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "core/model/video/VideoMetadata.hpp"

namespace veradon {

// The texts of the review window's rows, its decision card and its file cards.
namespace incoming_review_texts {
// "3 new, 5 matched - 1.5 GB".
std::string directoryRowDetail(const IncomingDirectoryGroup& group);
// The strongest decision's kind ("Exact duplicate", ...) or "Duplicate", " - ", then the date.
std::string eventRowDetail(const IncomingDuplicateEvent& event);
// "Move new file to Trash" or "Move recommended to Trash" for one file, else the plural format.
std::string recommendedTrashButtonTitle(const IncomingDuplicateEvent& event);
// Megabits per second with one decimal of the exact quotient ("8.4 Mbps" for 8,450,000 bit/s),
// whatever the C locale says; "Unknown" without a positive bit rate. The unit is not translated.
std::string bitrate(const VideoMetadata& metadata);
} // namespace incoming_review_texts

} // namespace veradon
