#pragma once

#include <string>
#include <vector>

#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// The facts of one copy that the result rows, the inspector and the small cells show: names, the
// quality cell, the size lines, the Finder tag chips and the media-bundle badge.
struct AssetFacts {
    struct Tag {
        std::string id;
        std::string name;  // verbatim
        std::string color; // the tag colour's name ("blue"), empty without one
        bool operator==(const Tag&) const = default;
    };

    std::string displayName;
    std::string folderPath;
    std::string resolution;      // "1920x1080" or "Unknown"
    std::string codec;
    std::string duration;        // "mm:ss.hh", "h:mm:ss.hh" or "--:--"
    std::string sizeText;
    std::string metadataSummary; // resolution · duration · size (the file list)
    std::string sizeAndBitrate;  // size · "12.5 Mbps" or "Unknown" (the inspector)
    std::vector<Tag> tags;
    std::string noTagsText;      // "No tags"
    bool isInBundle = false;
    std::string bundleName;      // the bundle software and the bundle's name
    std::string bundleAccessibilityLabel;
    std::string bundleRelativePath; // the file's path inside its bundle, empty without one
    std::string revealHelp;      // "Reveal %@ in Finder"
    // What a screen reader calls the buttons that act on this copy or its folder, which look alike
    // on every row: "Keep %@" (the file), "Protect folder %@" and "Unprotect folder %@" (the folder).
    std::string keepLabel;
    std::string protectFolderLabel;
    std::string unprotectFolderLabel;

    static AssetFacts make(const VideoAsset& asset);

    bool operator==(const AssetFacts&) const = default;
};

} // namespace veradon
