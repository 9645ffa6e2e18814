#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/base/Json.hpp"

namespace veradon {

// The fingerprint cache's status of a file, stored by its case name.
enum class LibraryFileStatus { metadataOK, tooDark, corrupt, noVideo, ignored, protected_ };

inline constexpr json::EnumName<LibraryFileStatus> kLibraryFileStatusNames[] = {
    {LibraryFileStatus::metadataOK, "metadataOK"}, {LibraryFileStatus::tooDark, "tooDark"},
    {LibraryFileStatus::corrupt, "corrupt"},       {LibraryFileStatus::noVideo, "noVideo"},
    {LibraryFileStatus::ignored, "ignored"},       {LibraryFileStatus::protected_, "protected"},
};

inline constexpr std::array<LibraryFileStatus, 6> kAllLibraryFileStatuses = {
    LibraryFileStatus::metadataOK, LibraryFileStatus::tooDark, LibraryFileStatus::corrupt,
    LibraryFileStatus::noVideo,    LibraryFileStatus::ignored, LibraryFileStatus::protected_,
};

std::string_view rawValue(LibraryFileStatus status);
// The case whose raw text equals `text` exactly; nullopt for any other text.
std::optional<LibraryFileStatus> parseLibraryFileStatus(std::string_view text);

// corrupt, noVideo and ignored files are left out of indexing.
bool shouldSkipIndexing(LibraryFileStatus status);
// tooDark and every status that skips indexing.
bool shouldSkipVisualFingerprinting(LibraryFileStatus status);

void to_json(Json& out, LibraryFileStatus status);
void from_json(const Json& in, LibraryFileStatus& status); // unknown text throws json::JsonError

} // namespace veradon
