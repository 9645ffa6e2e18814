#pragma once

#include <filesystem>
#include <string_view>

namespace veradon {

// Whether names in `folder` are told apart by letter case. False on file systems that fold case
// (vfat, exfat, SMB/CIFS shares, ...) and in folders with the casefold flag (ext4, f2fs, tmpfs with
// casefolding enabled); true elsewhere. Symbolic links are followed. Throws FileError when the
// folder cannot be examined.
bool isCaseSensitiveFolder(const std::filesystem::path& folder);

// True for the file-system types that compare names without regard to case.
bool isCaseFoldingFileSystemType(std::string_view fsType);

} // namespace veradon
