/*
 * Gets, sets and removes a tags attribute as raw bytes, without decoding them. Failures leave
 * through throwErrno, with the path in the message. Reading and removing treat the two errors of
 * meansNoAttribute as an absent attribute, whereas writing throws for them too.
 */
#include "platform/tags/UserTagsAttributeValue.hpp"

#include <cerrno>
#include <sys/xattr.h>
#include <system_error>


namespace veradon::tags {
namespace {

[[noreturn]] void throwErrno(int errorNumber, const std::filesystem::path& path) {
    throw std::system_error(errorNumber, std::generic_category(), path.string());
}

bool meansNoAttribute(int errorNumber) { return errorNumber == ENODATA || errorNumber == ENOTSUP; }

} // namespace

std::optional<std::string> readUserTagsAttribute(const std::filesystem::path& path, const char* attribute) {
    // The attribute may change between asking its size and reading it; a few attempts settle that.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::getxattr(path.c_str(), attribute, nullptr, 0);
        if (size < 0) {
            if (meansNoAttribute(errno)) return std::nullopt;
            throwErrno(errno, path);
        }
        // An attribute that exists but is empty stays distinct from nullopt.
        if (size == 0) return std::string();
        std::string buffer(static_cast<std::size_t>(size), '\0');
        const ssize_t read = ::getxattr(path.c_str(), attribute, buffer.data(), buffer.size());
        // The value grew (ERANGE) or was removed (ENODATA) between the two calls, so the next
        // attempt asks for the size afresh.
        if (read < 0 && (errno == ERANGE || errno == ENODATA)) continue;
        if (read < 0) throwErrno(errno, path);
        buffer.resize(static_cast<std::size_t>(read));
        return buffer;
    }
    // Reached when each of the three attempts met such a change; EAGAIN tells the caller that
    // trying again may work.
    throwErrno(EAGAIN, path);
}

void writeUserTagsAttribute(const std::filesystem::path& path, std::string_view bytes, const char* attribute) {
    if (::setxattr(path.c_str(), attribute, bytes.data(), bytes.size(), 0) != 0) throwErrno(errno, path);
}

void removeUserTagsAttribute(const std::filesystem::path& path, const char* attribute) {
    if (::removexattr(path.c_str(), attribute) != 0 && !meansNoAttribute(errno)) throwErrno(errno, path);
}

} // namespace veradon::tags
