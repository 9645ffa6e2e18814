#pragma once

#include <stdexcept>

#include "platform/files/FileURL.hpp"

namespace veradon {

// A file was replaced, rewritten or touched while it was being read, so a value computed from it
// must not be kept. what() is the localized description.
class FileChangedError : public std::runtime_error {
public:
    explicit FileChangedError(const FileURL& url);
    const FileURL& url() const { return url_; }

private:
    FileURL url_;
};

} // namespace veradon
