#include "platform/tags/UserTagsAttribute.hpp"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <sys/xattr.h>

namespace veradon::tags {
namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

} // namespace

std::optional<std::vector<std::string>> decodeStringArray(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    plist_t raw = nullptr;
    if (plist_is_binary(bytes.data(), length)) {
        plist_from_bin(bytes.data(), length, &raw);
    } else {
        plist_from_xml(bytes.data(), length, &raw);
    }
    const PlistPtr root(raw);
    if (!root || plist_get_node_type(root.get()) != PLIST_ARRAY) return std::nullopt;

    std::vector<std::string> entries;
    const std::uint32_t count = plist_array_get_size(root.get());
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const plist_t item = plist_array_get_item(root.get(), i);
        if (!item || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
        std::uint64_t size = 0;
        const char* text = plist_get_string_ptr(item, &size);
        entries.emplace_back(text ? text : "", text ? static_cast<std::size_t>(size) : 0);
    }
    return entries;
}

std::vector<std::string> readUserTagEntries(const std::filesystem::path& path) {
    // The attribute may change between asking its size and reading it; a few attempts settle that.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::getxattr(path.c_str(), kUserTagsAttribute, nullptr, 0);
        if (size < 1) return {}; // ENODATA, ENOTSUP, ENOENT, ...: no tags
        std::string buffer(static_cast<std::size_t>(size), '\0');
        const ssize_t read = ::getxattr(path.c_str(), kUserTagsAttribute, buffer.data(), buffer.size());
        if (read < 0 && errno == ERANGE) continue;
        if (read < 1) return {};
        buffer.resize(static_cast<std::size_t>(read));
        return decodeStringArray(buffer).value_or(std::vector<std::string>{});
    }
    return {};
}

} // namespace veradon::tags
