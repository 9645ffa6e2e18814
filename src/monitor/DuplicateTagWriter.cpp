/*
 * Adds the localized duplicate tag to a file's user tags, addressing the file by its file-system
 * path.
 */
#include "monitor/DuplicateTagWriter.hpp"

#include "core/base/Localization.hpp"
#include "platform/tags/UserTagsAttribute.hpp"

namespace veradon {

std::string DuplicateTagWriter::duplicateTagName() { return L10n::tr("Veradon: duplicate"); }

void DuplicateTagWriter::addLocalizedDuplicateTag(const FileURL& url) {
    tags::addUserTag(url.fsPath(), duplicateTagName());
}

} // namespace veradon
