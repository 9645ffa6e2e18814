/*
 * Handles a comma-separated tag list in its own extended attribute, using the raw access of
 * UserTagsAttributeValue. decodeXdgTags and encodeXdgTags convert between text and names.
 * addXdgTag decodes only to look for a duplicate and appends to the stored text, so empty or
 * repeated items already there survive.
 */
#include "platform/tags/XdgTagsAttribute.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/tags/UserTagsAttributeValue.hpp"

namespace veradon::tags {
namespace {

std::string_view withoutTrailingNuls(std::string_view text) {
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    return text;
}

} // namespace

std::vector<std::string> decodeXdgTags(std::string_view bytes) {
    std::vector<std::string> names;
    std::string_view rest = withoutTrailingNuls(bytes);
    // For "a,,b,a" the items are "a", "", "b" and "a", and the result is "a" and "b".
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        // Without the npos case, npos + 1 would wrap to 0 and the last item would be read again
        // without end.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (!item.empty() && std::find(names.begin(), names.end(), item) == names.end()) names.emplace_back(item);
    }
    return names;
}

bool fitsXdgTags(std::string_view name) { return !name.empty() && name.find(',') == std::string_view::npos; }

std::string encodeXdgTags(const std::vector<std::string>& names) {
    // These views point into names, which outlives them.
    std::vector<std::string_view> written;
    std::string text;
    for (const auto& name : names) {
        if (!fitsXdgTags(name) || std::find(written.begin(), written.end(), name) != written.end()) continue;
        if (!text.empty()) text += ',';
        text += name;
        written.push_back(name);
    }
    return text;
}

std::vector<std::string> readXdgTags(const std::filesystem::path& path) {
    try {
        return decodeXdgTags(readUserTagsAttribute(path, kXdgTagsAttribute).value_or(std::string()));
    } catch (const std::system_error&) {
        return {};
    }
}

bool addXdgTag(const std::filesystem::path& path, std::string_view name) {
    // Refused before the file is touched: a comma would split the name into two tags.
    if (!fitsXdgTags(name)) return false;
    const auto stored = readUserTagsAttribute(path, kXdgTagsAttribute);
    // A NUL left at the end would stand in the middle of the list once a name is appended.
    std::string text(withoutTrailingNuls(stored.value_or(std::string())));
    const auto names = decodeXdgTags(text);
    if (std::find(names.begin(), names.end(), name) != names.end()) return false;
    // Adding "b" to "a" or to "a," gives "a,b" in both cases.
    if (!text.empty() && text.back() != ',') text += ',';
    text += name;
    try {
        writeUserTagsAttribute(path, text, kXdgTagsAttribute);
    } catch (const std::system_error& error) {
        if (error.code().value() == ENOTSUP) return false;
        throw;
    }
    return true;
}

} // namespace veradon::tags
