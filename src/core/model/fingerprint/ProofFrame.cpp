/*
 * Builds a proof row's identity text from its position and asset ids, in which the order of the
 * thumbnails counts.
 */
#include "core/model/fingerprint/ProofFrame.hpp"

#include "platform/base/Numbers.hpp"

namespace veradon {

std::string ProofFrame::id() const {
    std::string text = numbers::shortestDecimal(position) + ":";
    for (std::size_t i = 0; i < thumbnails.size(); ++i) {
        if (i > 0) text += ":";
        text += thumbnails[i].assetID;
    }
    return text;
}

} // namespace veradon
