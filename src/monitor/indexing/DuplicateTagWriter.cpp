#include "monitor/indexing/DuplicateTagWriter.hpp"

#include <exception>

#include "core/model/tags/DuplicateTag.hpp"
#include "platform/tags/UserTagsAttribute.hpp"
#include "platform/tags/XdgTagsAttribute.hpp"

namespace veradon {

void DuplicateTagWriter::addLocalizedDuplicateTag(const FileURL& url) {
    const std::string name = DuplicateTag::localizedName();
    // Each attribute is tried, so that a list that cannot be read keeps the tag out of that one only.
    std::exception_ptr failure;
    try {
        tags::addUserTag(url.fsPath(), name);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    try {
        tags::addXdgTag(url.fsPath(), name);
    } catch (const std::exception&) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace veradon
