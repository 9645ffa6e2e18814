#pragma once

#include <filesystem>

namespace veradon {

// Whether this process's user may read or write the item now (effective ids, faccessat with
// AT_EACCESS; symbolic links followed). False when it cannot be examined.
bool isReadableByUser(const std::filesystem::path& path);
bool isWritableByUser(const std::filesystem::path& path);

} // namespace veradon
