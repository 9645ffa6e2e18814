/*
 * Decides which file statuses indexing and visual fingerprinting pass over.
 */
#include "core/model/library/LibraryFileStatus.hpp"

namespace veradon {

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
    // Reached only for a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new status is not handled.
    return false;
}

bool shouldSkipVisualFingerprinting(LibraryFileStatus status) {
    return status == LibraryFileStatus::tooDark || shouldSkipIndexing(status);
}

} // namespace veradon
