/*
 * Turns a comparison status into what a view shows, a translated title and a fixed symbol name.
 * Both switches list the enumerators without a default, so a compiler that warns about unhandled
 * ones can point out a status added later.
 */
#include "app/fileops/comparison/FolderDifferenceStatus.hpp"

#include "core/base/Localization.hpp"

namespace veradon {

std::string title(FolderDifferenceStatus status) {
    switch (status) {
    case FolderDifferenceStatus::equal: return L10n::tr("In both folders");
    case FolderDifferenceStatus::changed: return L10n::tr("Same name, different file");
    case FolderDifferenceStatus::onlyIncoming: return L10n::tr("Only in new folder");
    case FolderDifferenceStatus::onlyExisting: return L10n::tr("Only in existing folder");
    }
    // Reached only by a value outside the enumerators, which gets an empty title.
    return {};
}

std::string_view systemImage(FolderDifferenceStatus status) {
    switch (status) {
    case FolderDifferenceStatus::equal: return "checkmark.circle.fill";
    case FolderDifferenceStatus::changed: return "exclamationmark.triangle.fill";
    case FolderDifferenceStatus::onlyIncoming: return "folder.badge.plus";
    case FolderDifferenceStatus::onlyExisting: return "folder.fill.badge.minus";
    }
    return {};
}

} // namespace veradon
