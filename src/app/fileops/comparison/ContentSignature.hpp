#pragma once

#include <cstdint>
#include <string>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The signature of a file's whole content: Base64 (44 characters) of a SHA-256 digest over the size
// as 8 bytes, most significant first, followed by every byte of the file. The file is read in chunks
// of at most 8 MiB, so memory stays bounded whatever its size. Throws FileError when the file cannot
// be opened or read.
std::string contentSignature(const FileURL& url, std::int64_t size);

} // namespace veradon
