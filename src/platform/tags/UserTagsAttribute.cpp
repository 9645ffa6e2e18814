/*
 * Reads and extends the tag list kept as a property list in a file's extended attribute.
 * decodeStringArray and encodeStringArray translate between the stored bytes and a vector of
 * entries through libplist. Two loaders use the decoder: readUserTagEntries turns failures into an
 * empty list, while loadEntriesForWriting throws, so that addUserTag does not replace tags it
 * could not read.
 */
#include "platform/tags/UserTagsAttribute.hpp"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <sys/xattr.h>
#include <system_error>

namespace veradon::tags {
namespace {

// Frees a node together with its children, so only a root may be held by a PlistPtr.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

} // namespace

std::optional<std::vector<std::string>> decodeStringArray(std::string_view bytes) {
    // libplist takes 32-bit lengths, so a longer value is refused before the cast could cut it.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    plist_t raw = nullptr;
    if (plist_is_binary(bytes.data(), length)) {
        plist_from_bin(bytes.data(), length, &raw);
    } else {
        plist_from_xml(bytes.data(), length, &raw);
    }
    // Owns the tree from here on, so the early returns below free it; raw is still null when
    // nothing was parsed.
    const PlistPtr root(raw);
    if (!root || plist_get_node_type(root.get()) != PLIST_ARRAY) return std::nullopt;

    std::vector<std::string> entries;
    const std::uint32_t count = plist_array_get_size(root.get());
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The item is borrowed from the array and must not be freed on its own.
        const plist_t item = plist_array_get_item(root.get(), i);
        // One entry that is not a text rejects the whole list, so the caller does not get a part
        // of it as if it were complete.
        if (!item || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
        std::uint64_t size = 0;
        const char* text = plist_get_string_ptr(item, &size);
        // Copied, because the text lives in the tree that is freed with root.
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
        // ERANGE means the value grew after its size was asked. A value that shrank is read
        // normally and the buffer cut to fit.
        if (read < 0 && errno == ERANGE) continue;
        if (read < 1) return {};
        buffer.resize(static_cast<std::size_t>(read));
        return decodeStringArray(buffer).value_or(std::vector<std::string>{});
    }
    return {};
}

std::string encodeStringArray(const std::vector<std::string>& entries) {
    const PlistPtr root(plist_new_array());
    // The array takes ownership of each new node, so freeing the root frees them too.
    for (const auto& entry : entries) plist_array_append_item(root.get(), plist_new_string(entry.c_str()));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    if (!bytes) throw std::runtime_error("could not encode the tag list");
    std::string encoded(bytes, length);
    // The buffer was allocated by libplist and is given back through its own function.
    plist_to_bin_free(bytes);
    return encoded;
}

// An entry without a line feed is kept whole, as find gives npos: "Work" stays "Work", while
// "Red", a line feed and "6" gives "Red".
std::string_view entryName(std::string_view entry) { return entry.substr(0, entry.find('\n')); }

namespace {

// The stored entries, strictly: nullopt when the file system keeps no user attributes.
std::optional<std::vector<std::string>> loadEntriesForWriting(const std::filesystem::path& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::getxattr(path.c_str(), kUserTagsAttribute, nullptr, 0);
        if (size < 0) {
            // A missing attribute is an empty list that can be added to; nullopt is kept for a
            // file system that cannot store one.
            if (errno == ENODATA) return std::vector<std::string>{};
            if (errno == ENOTSUP) return std::nullopt;
            throw std::system_error(errno, std::generic_category(), path.string());
        }
        if (size == 0) return std::vector<std::string>{};
        std::string buffer(static_cast<std::size_t>(size), '\0');
        const ssize_t read = ::getxattr(path.c_str(), kUserTagsAttribute, buffer.data(), buffer.size());
        // ENODATA here means the attribute was removed between the two calls; the next attempt
        // asks for its size again.
        if (read < 0 && (errno == ERANGE || errno == ENODATA)) continue;
        if (read < 0) throw std::system_error(errno, std::generic_category(), path.string());
        buffer.resize(static_cast<std::size_t>(read));
        auto entries = decodeStringArray(buffer);
        // Undecodable content must not pass as an empty list, or the caller would write over it.
        if (!entries) throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), path.string());
        return entries;
    }
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), path.string());
}

} // namespace

bool addUserTag(const std::filesystem::path& path, std::string_view name) {
    auto entries = loadEntriesForWriting(path);
    if (!entries) return false;
    for (const auto& entry : *entries) {
        // Compared without the colour, so "Red" counts as present even when it is stored with an
        // index.
        if (entryName(entry) == name) return false;
    }
    entries->emplace_back(name);
    const std::string bytes = encodeStringArray(*entries);
    // Flags of 0 create the attribute or replace an existing one.
    if (::setxattr(path.c_str(), kUserTagsAttribute, bytes.data(), bytes.size(), 0) != 0) {
        if (errno == ENOTSUP) return false;
        throw std::system_error(errno, std::generic_category(), path.string());
    }
    return true;
}

} // namespace veradon::tags
