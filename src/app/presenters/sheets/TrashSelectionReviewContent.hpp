#pragma once

#include <string>
#include <vector>

#include "app/session/cleanup/TrashConfirmation.hpp"

namespace veradon {

// The read-only review of a prepared move: the videos it would move (those inside whole selected
// folders included), each with its symbol, name, parent folder and size, and the safety line.
struct TrashSelectionReviewContent {
    struct Row {
        std::string assetID;
        std::string symbol; // "shippingbox.fill" inside a media bundle, else "film"
        std::string tint;   // "orange" or "cyan"
        std::string displayName;
        std::string parentPath; // the folder with its trailing "/"
        std::string sizeText;
        bool operator==(const Row&) const = default;
    };

    std::string title;
    std::string subtitle; // "%d videos in %d duplicate groups", each count with its own form
    std::string safetyLine;
    std::string doneTitle;
    std::vector<Row> rows;

    static TrashSelectionReviewContent make(const TrashConfirmation& confirmation);

    bool operator==(const TrashSelectionReviewContent&) const = default;
};

} // namespace veradon
