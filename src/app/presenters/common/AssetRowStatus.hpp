#pragma once

#include <string>

#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// The status of one copy in a result row: its pill (title, symbol, tint), the texts of its
// selection check box and the check box's glyph. The file list and the proof inspector use two
// wordings of the same order: protected first, then keeper, then selected; the file list then
// tells bundle and tagged copies apart. The glyph checks keeper before selection and ignores
// protection, so a protected keeper shows the seal beside the protected pill. Tints name colours
// of the results theme ("green", "red", "secondary", "muted", ...).
struct AssetRowStatus {
    enum class Wording { fileList, inspector };

    std::string statusTitle;
    std::string rowLabel; // the row's accessible name: "<file name>, <status title>"
    std::string statusImage;
    std::string statusTint;
    std::string selectionHelp;
    std::string selectionLabel;
    std::string glyph;
    std::string glyphTint;
    bool selectionEnabled = false; // the check box is off for the keeper and for protected copies

    static AssetRowStatus make(Wording wording, const VideoAsset& asset, bool isSelected, bool isKeeper,
                               bool isProtected);

    bool operator==(const AssetRowStatus&) const = default;
};

} // namespace veradon
