#pragma once

#include <stdexcept>
#include <string>

namespace veradon {

// A PNG file or buffer that cannot be read or written; what() holds libpng's message (English).
class PngError : public std::runtime_error {
public:
    explicit PngError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace veradon
