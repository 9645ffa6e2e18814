/*
 * Turns proof frames into the labels and flags of a grid, carrying no images. Rows keep the order
 * of the frames and cells that of the thumbnails, so an index into the grid also fits the input.
 */
#include "app/presenters/inspector/ProofFrameGridContent.hpp"

#include "core/base/Localization.hpp"

namespace veradon {

int ProofFrameGridContent::percent(double position) { return static_cast<int>(position * 100); }

ProofFrameGridContent ProofFrameGridContent::make(const std::vector<ProofFrame>& frames) {
    ProofFrameGridContent grid;
    grid.isLoading = frames.empty();
    grid.loadingText = L10n::tr("Loading proof frames");
    // Empty input leaves with isLoading set and no rows; going on would call front() on an empty
    // vector.
    if (frames.empty()) return grid;
    for (const auto& thumbnail : frames.front().thumbnails) grid.headerNames.push_back(thumbnail.displayName);
    for (const ProofFrame& frame : frames) {
        const std::int64_t percent = ProofFrameGridContent::percent(frame.position);
        Row row{frame.id(), L10n::format("%d%%", {percent}), {}};
        for (const auto& thumbnail : frame.thumbnails) {
            const bool hasImage = thumbnail.image != nullptr;
            row.cells.push_back({thumbnail.assetID, hasImage,
                                 L10n::format(hasImage ? "Proof frame for %@ at %d percent"
                                                       : "Preview unavailable for %@ at %d percent",
                                              {thumbnail.displayName, percent})});
        }
        grid.rows.push_back(std::move(row));
    }
    return grid;
}

} // namespace veradon
