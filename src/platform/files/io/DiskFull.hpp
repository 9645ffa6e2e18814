#pragma once

#include <exception>

namespace veradon {

// A write refused for want of room: no space left on the disk (ENOSPC) or none left in the user's
// quota (EDQUOT).
bool isDiskFull(int errorNumber);
// The same for a thrown std::filesystem::filesystem_error or FileError; false for anything else.
bool isDiskFull(const std::exception& error);

} // namespace veradon
