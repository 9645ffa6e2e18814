/*
 * Builds the localized text of cleanup errors once, at construction, from the kind and its
 * payload. A payload is either a file URL or a plain name, and two kinds have neither. The
 * factories in the class pair each kind with the payload that describe() reads for it, so both
 * must change together.
 */
#include "app/fileops/trash/TrashError.hpp"

#include "core/base/Localization.hpp"

namespace veradon {
namespace {

// A file's message: the format filled with its name, then two line feeds and its full path.
std::string withPath(std::string_view format, const FileURL& url) {
    // For /a/b.jpg the placeholder becomes b.jpg and the text ends with an empty line and
    // /a/b.jpg, which tells files of the same name apart.
    return L10n::format(format, {url.lastPathComponent()}) + "\n\n" + url.path();
}

// The cases that use withPath dereference url unchecked, so those kinds must be built with a URL.
// The cases that show name would print an empty one without complaint.
std::string describe(TrashError::Kind kind, const std::optional<FileURL>& url, const std::string& name) {
    switch (kind) {
    case TrashError::Kind::selectedItemMissing:
        return withPath("The selected item %@ no longer exists. Review the cleanup selection and try again.", *url);
    case TrashError::Kind::folderUnavailable:
        return L10n::format("Veradon could not inspect the folder %@. Review the cleanup selection and try again.",
                            {name});
    case TrashError::Kind::selectedItemChanged:
        return withPath("%@ is no longer the same file that was scanned. Run a new scan before selecting it again.",
                        *url);
    case TrashError::Kind::scanIdentityUnavailable:
        return withPath("Veradon cannot verify %@ against its scan-time identity. Run a new scan and try again.", *url);
    case TrashError::Kind::protectedLocation:
        return L10n::format(
            "Veradon will not move the system, home, or volume root %@ to Trash. Choose a folder inside it instead.",
            {name});
    case TrashError::Kind::retainedCopyUnavailable:
        return L10n::tr("A copy chosen to keep is missing or changed. Run a new scan before cleanup.");
    case TrashError::Kind::receiptDiskFull:
        return L10n::tr("The disk holding Veradon's data is full, so the receipt of this cleanup could not be written "
                        "and the cleanup stopped. Free some space and try again.");
    case TrashError::Kind::trashDiskFull:
        return withPath("The disk holding the Trash is full, so the Trash could not record %@ and the cleanup stopped "
                        "there. Free some space and try again.",
                        *url);
    case TrashError::Kind::folderChanged:
        return L10n::format("The folder %@ changed while the cleanup ran, so Veradon could no longer be sure which "
                            "item it would move. The cleanup stopped there and moved nothing more to Trash. Check who "
                            "else can change this folder, then run a new scan.",
                            {name});
    }
    // Not reached for the enumerators above; a kind added without a case would show an empty
    // message.
    return {};
}

} // namespace

// describe() runs for the base class first, while url and name are still whole; the moves into the
// members come after it.
TrashError::TrashError(Kind kind, std::optional<FileURL> url, std::string name)
    : std::runtime_error(describe(kind, url, name)), kind_(kind), url_(std::move(url)), name_(std::move(name)) {}

} // namespace veradon
