/*
 * Recognises the program's own tag by comparing a tag's name with every translation of one key, so
 * a tag written under another language setting still matches. Colour plays no part.
 */
#include "core/model/tags/DuplicateTag.hpp"

#include <algorithm>

#include "core/base/EveryTranslation.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

namespace {
constexpr const char* kDuplicateTagName = "Veradon: duplicate";
} // namespace

std::string DuplicateTag::localizedName() { return L10n::tr(kDuplicateTagName); }

bool DuplicateTag::isDuplicateTag(const FinderTag& tag) {
    const std::vector<std::string> names = everyTranslation(kDuplicateTagName);
    return std::find(names.begin(), names.end(), tag.name) != names.end();
}

// False for an empty list, as for one holding only duplicate tags.
bool DuplicateTag::holdsUserTag(const std::vector<FinderTag>& tags) {
    return std::any_of(tags.begin(), tags.end(), [](const FinderTag& tag) { return !isDuplicateTag(tag); });
}

} // namespace veradon
