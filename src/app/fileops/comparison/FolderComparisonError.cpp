/*
 * Turns a failure kind and its payload into the localized message of the exception. formatOf picks
 * the English text, descriptionOf decides whether the payload is filled in, and the constructor
 * hands the result to the base class. A new kind needs a text in formatOf and, if that text has no
 * placeholder, a place in descriptionOf's first condition.
 */
#include "app/fileops/comparison/FolderComparisonError.hpp"

#include "core/base/Localization.hpp"

namespace veradon {
namespace {

// The switch has no default; the empty text after it is returned only for a value outside the
// enum.
const char* formatOf(FolderComparisonError::Kind kind) {
    using Kind = FolderComparisonError::Kind;
    switch (kind) {
    case Kind::protectedFolder: return "Veradon will not merge or remove the protected folder %@.";
    case Kind::folderUnavailable:
        return "Veradon could not access the folder %@. Re-authorize the folder and try again.";
    case Kind::volumeUnavailable: return "The disk %@ is disconnected. Connect it and try again.";
    case Kind::selectedFileMissing: return "The file %@ no longer exists.";
    case Kind::unsupportedItem: return "The folder contains %@, which cannot be merged safely. Nothing was changed.";
    case Kind::folderChanged:
        return "The folder %@ changed during the merge check. Nothing was removed. Compare the folders again.";
    case Kind::mergeRolledBack: return "The merge could not be completed and all changes were rolled back: %@";
    case Kind::mergeDiskFull:
        return "The disk holding %@ is full, so the merge stopped and all changes were rolled back. Free some space "
               "and try again.";
    case Kind::recoveryRequired:
        return "Veradon could not finish automatic recovery. Your original folder was not intentionally removed. "
               "Recovery data is available at %@.";
    case Kind::sameFolder: return "Choose two different folders to compare.";
    case Kind::nestedFolders: return "Veradon will not merge a folder into one of its own subfolders.";
    case Kind::targetIsVolumeRoot:
        return "Veradon will not merge into %@ because it is the top folder of a disk. Choose a folder on that disk "
               "instead.";
    }
    return "";
}

// Two kinds have no placeholder and are only translated. The others put the payload where "%@"
// stands: volumeUnavailable with "Media" reads, in English, "The disk Media is disconnected.
// Connect it and try again."
std::string descriptionOf(FolderComparisonError::Kind kind, const std::string& payload) {
    using Kind = FolderComparisonError::Kind;
    if (kind == Kind::sameFolder || kind == Kind::nestedFolders) return L10n::tr(formatOf(kind));
    // An empty payload would leave a gap after "The disk holding", so this case has a sentence of
    // its own.
    if (kind == Kind::mergeDiskFull && payload.empty()) {
        return L10n::tr("The disk holding Veradon's data is full, so the merge stopped and all changes were rolled "
                        "back. Free some space and try again.");
    }
    return L10n::format(formatOf(kind), {payload});
}

} // namespace

// The message is built before payload is moved into its field, since base classes are initialized
// ahead of members.
FolderComparisonError::FolderComparisonError(Kind kind, std::string payload)
    : std::runtime_error(descriptionOf(kind, payload)), kind_(kind), payload_(std::move(payload)) {}

std::string itemDisplayName(const FileURL& url) {
    std::string name = url.lastPathComponent();
    return name.empty() ? url.path() : name;
}

} // namespace veradon
