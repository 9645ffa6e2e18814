#include "core/model/FinderMetadataReader.hpp"

#include <set>
#include <string>

#include "platform/tags/UserTagsAttribute.hpp"

namespace veradon::FinderMetadataReader {

std::vector<FinderTag> extendedAttributeTags(const FileURL& url) {
    std::vector<FinderTag> result;
    for (const auto& entry : tags::readUserTagEntries(url.fsPath())) {
        if (auto tag = FinderTag::parse(entry)) result.push_back(std::move(*tag));
    }
    return result;
}

std::vector<FinderTag> tags(const FileURL& url) {
    // The tag-names resource value of the other desktop has no counterpart here: it adds nothing.
    std::vector<FinderTag> result;
    std::set<std::string> seen;
    for (auto& tag : extendedAttributeTags(url)) {
        if (seen.insert(tag.id()).second) result.push_back(std::move(tag));
    }
    return result;
}

} // namespace veradon::FinderMetadataReader
