#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/base/EnumCodec.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The fingerprint cache's status of a file, stored by its case name.
enum class LibraryFileStatus { metadataOK, tooDark, corrupt, noVideo, ignored, protected_ };

template <>
struct EnumCodec<LibraryFileStatus> {
    static constexpr std::string_view description = "library file status";
    static constexpr json::EnumName<LibraryFileStatus> names[] = {
        {LibraryFileStatus::metadataOK, "metadataOK"}, {LibraryFileStatus::tooDark, "tooDark"},
        {LibraryFileStatus::corrupt, "corrupt"},       {LibraryFileStatus::noVideo, "noVideo"},
        {LibraryFileStatus::ignored, "ignored"},       {LibraryFileStatus::protected_, "protected"},
    };
};

inline constexpr std::array<LibraryFileStatus, 6> kAllLibraryFileStatuses = {
    LibraryFileStatus::metadataOK, LibraryFileStatus::tooDark, LibraryFileStatus::corrupt,
    LibraryFileStatus::noVideo,    LibraryFileStatus::ignored, LibraryFileStatus::protected_,
};

// corrupt, noVideo and ignored files are left out of indexing.
bool shouldSkipIndexing(LibraryFileStatus status);
// tooDark and every status that skips indexing.
bool shouldSkipVisualFingerprinting(LibraryFileStatus status);

} // namespace veradon
