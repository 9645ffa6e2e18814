/*
 * Converts a file status to and from its text through one shared name table, so both directions
 * agree, and decides which statuses keep a file out of indexing or visual fingerprinting.
 */
#include "core/models/LibraryFileStatus.hpp"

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
    // Reached only by a value outside the enumerators above, such as one made by a cast; it is not
    // skipped.
    return false;
}

bool shouldSkipVisualFingerprinting(LibraryFileStatus status) {
    // Widens the indexing test by one status: tooDark is indexed but not fingerprinted, while
    // metadataOK and protected_ pass both.
    return status == LibraryFileStatus::tooDark || shouldSkipIndexing(status);
}

void to_json(Json& out, LibraryFileStatus status) { out = std::string(rawValue(status)); }

void from_json(const Json& in, LibraryFileStatus& status) {
    const std::string text = json::asString(in);
    auto parsed = parseLibraryFileStatus(text);
    if (!parsed) throw json::JsonError("unknown library file status \"" + text + "\"");
    // Assigned only after a successful parse, so unknown text leaves the caller's value untouched.
    status = *parsed;
}

} // namespace veradon
