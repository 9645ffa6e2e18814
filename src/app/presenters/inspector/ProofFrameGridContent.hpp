#pragma once

#include <string>
#include <vector>

#include "core/model/fingerprint/ProofFrame.hpp"

namespace veradon {

// The proof-frame grid of the inspector: a header of the copies' names (those of the first
// frame), then one row per frame with its position label and one cell per copy. A cell without an
// image is drawn as a placeholder. The percentage of a row is its position times 100 truncated
// toward zero (0.29 reads 28: 0.29 × 100 is just below 29 in binary floating point).
struct ProofFrameGridContent {
    struct Cell {
        std::string assetID;
        bool hasImage = false;
        std::string accessibilityLabel;
        bool operator==(const Cell&) const = default;
    };
    struct Row {
        std::string id;
        std::string label; // "28%"
        std::vector<Cell> cells;
        bool operator==(const Row&) const = default;
    };

    bool isLoading = true; // no frames yet
    std::string loadingText;
    std::vector<std::string> headerNames;
    std::vector<Row> rows;

    static int percent(double position);
    static ProofFrameGridContent make(const std::vector<ProofFrame>& frames);

    bool operator==(const ProofFrameGridContent&) const = default;
};

} // namespace veradon
