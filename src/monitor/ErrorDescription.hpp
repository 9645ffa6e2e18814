#pragma once

#include <exception>
#include <string>

namespace veradon {

// The user-readable, localized description of an error (file errors through their localized
// format, others by their own description).
std::string localizedDescription(const std::exception_ptr& error);

} // namespace veradon
