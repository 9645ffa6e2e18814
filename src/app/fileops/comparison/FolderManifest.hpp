#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/fileops/comparison/ItemIdentity.hpp"
#include "app/fileops/comparison/ManifestItem.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// Tells whether the folder's file system tells names apart by letter case.
using CaseSensitivityProbe = std::function<bool(const std::filesystem::path& folder)>;

// Every item below a folder, as found at one moment, keyed by relative path. Symbolic links are
// listed, never followed; hidden items take part like any other.
struct FolderManifest {
    FileURL rootURL; // canonical (as given to readAt)
    ItemIdentity rootIdentity;
    bool isCaseSensitive = true;
    std::map<std::string, ManifestItem> items;

    // Reads the folder (made canonical first). With `includeContentSignatures`, every regular file is
    // read whole for its content signature. Throws FolderComparisonError (folderUnavailable when the
    // folder cannot be listed, folderChanged when a relative path occurs twice, the errors of
    // canonicalFolderURL and ItemIdentity::of) and the platform's errors of reading files.
    static FolderManifest read(const FileURL& folder, bool includeContentSignatures,
                               const CaseSensitivityProbe& caseSensitivity);
    // The same for the folder at `root` as given, not made canonical: a path anchored at a held
    // folder (HeldFolder::anchored) keeps reaching that folder, whatever takes its name.
    static FolderManifest readAt(const FileURL& root, bool includeContentSignatures,
                                 const CaseSensitivityProbe& caseSensitivity);

    const ManifestItem* item(const std::string& relativePath) const {
        const auto found = items.find(relativePath);
        return found == items.end() ? nullptr : &found->second;
    }
};

} // namespace veradon
