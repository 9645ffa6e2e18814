#pragma once

#include <string>

#include "app/cleanup/FolderCleanupCandidate.hpp"

namespace veradon {

// One row of the folder list: the folder's symbol and pill, the selection control (none for a scan
// root, which shows a lock instead), its texts, the counts line and the scan-root note. Tints name
// colours of the results theme.
struct FolderCandidateRowContent {
    std::string displayName;
    std::string folderPath;
    bool isSelected = false;      // in the folder selection: the orange outline
    bool isScanRoot = false;
    std::string folderImage;
    std::string folderImageTint;
    std::string pillTitle;
    std::string pillImage;
    std::string pillTint;
    // the selection control (not for a scan root)
    std::string glyph;            // "checkmark.square.fill" or "square"
    std::string glyphTint;        // "cyan" when the folder can move whole, else "muted"
    bool controlEnabled = false;
    std::string controlHelp;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    std::string accessibilityHint;
    std::string lockAccessibilityLabel; // the scan root's lock
    std::string countsLine;
    std::string scanRootNote;     // empty unless a scan root
    std::string revealHelp;

    static FolderCandidateRowContent make(const FolderCleanupCandidate& candidate, bool isSelected);

    bool operator==(const FolderCandidateRowContent&) const = default;
};

} // namespace veradon
