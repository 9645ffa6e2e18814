#include "core/model/tags/FinderMetadataReader.hpp"

#include <set>
#include <string>

#include "platform/tags/UserTagsAttribute.hpp"
#include "platform/tags/XdgTagsAttribute.hpp"

namespace veradon::FinderMetadataReader {

std::vector<FinderTag> extendedAttributeTags(const FileURL& url) {
    std::vector<FinderTag> result;
    for (const auto& entry : tags::readUserTagEntries(url.fsPath())) {
        if (auto tag = FinderTag::parse(entry)) result.push_back(std::move(*tag));
    }
    return result;
}

std::vector<FinderTag> tags(const FileURL& url) {
    std::vector<FinderTag> result;
    std::set<std::string> seen;
    std::set<std::string> names;
    for (auto& tag : extendedAttributeTags(url)) {
        names.insert(tag.name);
        if (seen.insert(tag.id()).second) result.push_back(std::move(tag));
    }
    // The freedesktop list holds names only: a name the attribute above carries (in any colour)
    // adds nothing, so a coloured tag written to both is listed once.
    for (const auto& name : tags::readXdgTags(url.fsPath())) {
        auto tag = FinderTag::parse(name);
        if (!tag || names.contains(tag->name)) continue;
        if (seen.insert(tag->id()).second) result.push_back(std::move(*tag));
    }
    return result;
}

} // namespace veradon::FinderMetadataReader
