/*
 * Converts a library file's status to and from its stored text and decides from it which work
 * leaves the file out. Text and JSON share one name table, and the visual rule builds on the
 * indexing rule, so a status skipped there is skipped by both.
 */
#include "core/model/LibraryFileStatus.hpp"

#include "core/base/EnumJson.hpp"

namespace veradon {

std::string_view rawValue(LibraryFileStatus status) { return json::enumName(status, kLibraryFileStatusNames); }

std::optional<LibraryFileStatus> parseLibraryFileStatus(std::string_view text) {
    return json::enumFromName(text, kLibraryFileStatusNames);
}

bool shouldSkipIndexing(LibraryFileStatus status) {
    switch (status) {
    case LibraryFileStatus::corrupt:
    case LibraryFileStatus::noVideo:
    case LibraryFileStatus::ignored:
        return true;
    case LibraryFileStatus::metadataOK:
    case LibraryFileStatus::tooDark:
    case LibraryFileStatus::protected_:
        return false;
    }
    // Reached only by a value outside the enumerators, which counts as indexable.
    return false;
}

bool shouldSkipVisualFingerprinting(LibraryFileStatus status) {
    return status == LibraryFileStatus::tooDark || shouldSkipIndexing(status);
}

void to_json(Json& out, LibraryFileStatus status) { json::enumToJson(out, status, kLibraryFileStatusNames); }

void from_json(const Json& in, LibraryFileStatus& status) {
    status = json::enumFromJson(in, kLibraryFileStatusNames, "library file status");
}

} // namespace veradon
