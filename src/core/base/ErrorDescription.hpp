#pragma once

#include <exception>
#include <string>

namespace veradon {

// The description of a thrown error as the user reads it: a file error localized from its format,
// any other standard exception by its own text, and anything else (or no error at all) by
// `fallback`, which is "An unknown error occurred." unless the caller names its own.
std::string describeError(const std::exception_ptr& error);
std::string describeError(const std::exception_ptr& error, const std::string& fallback);

} // namespace veradon
