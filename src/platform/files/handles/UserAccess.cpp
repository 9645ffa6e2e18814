/*
 * Each answer comes from a fresh faccessat call and nothing is kept, so it may be outdated when
 * used.
 */
#include "platform/files/handles/UserAccess.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace veradon {

bool isReadableByUser(const std::filesystem::path& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

bool isWritableByUser(const std::filesystem::path& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace veradon
