#pragma once

// Small helpers shared by the folder comparison and merge tests.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <functional>

#include <gtest/gtest.h>

#include "app/fileops/comparison/FolderComparisonError.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/tags/UserTagsAttribute.hpp"
#include "platform/tags/UserTagsAttributeValue.hpp"
#include "platform/tags/XdgTagsAttribute.hpp"

namespace veradon::test {

inline void setTagEntries(const std::filesystem::path& file, const std::vector<std::string>& entries) {
    tags::writeUserTagsAttribute(file, tags::encodeStringArray(entries));
}

inline std::vector<std::string> tagEntries(const std::filesystem::path& file) { return tags::readUserTagEntries(file); }

// Everything below a folder that a merge must leave as it found it: kinds, contents, link targets
// and the raw tag attributes of each item.
inline std::map<std::string, std::string> folderState(const std::filesystem::path& root) {
    std::map<std::string, std::string> state;
    if (!std::filesystem::exists(root)) return state;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const auto relative = std::filesystem::relative(it->path(), root).string();
        std::string description;
        if (it->is_symlink()) {
            description = "link:" + std::filesystem::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            description = "folder";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            description = "file:" + std::string(std::istreambuf_iterator<char>(in), {});
        }
        if (!it->is_symlink()) {
            if (auto tags = tags::readUserTagsAttribute(it->path())) description += " tags:" + base64::encode(*tags);
            if (auto names = tags::readUserTagsAttribute(it->path(), tags::kXdgTagsAttribute)) description += " xdg:" + *names;
        }
        state[relative] = description;
    }
    return state;
}

// The names in a folder (not below it).
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the action and returns the FolderComparisonError it throws (a test failure when it throws none).
inline FolderComparisonError comparisonFailure(const std::function<void()>& action) {
    try {
        action();
    } catch (const FolderComparisonError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a FolderComparisonError";
    return FolderComparisonError(FolderComparisonError::Kind::sameFolder);
}

} // namespace veradon::test
