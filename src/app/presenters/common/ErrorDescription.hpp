#pragma once

#include <exception>
#include <string>

namespace veradon {

// The description of a thrown error as the user reads it: a standard exception's own (localized)
// text, or "An unknown error occurred." for anything else.
std::string describeError(const std::exception_ptr& error);

} // namespace veradon
