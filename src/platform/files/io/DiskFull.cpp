/*
 * Recognises a write refused for want of room, from an errno value or an exception; the exception
 * form extracts the number and leaves the decision to the other.
 */
#include "platform/files/io/DiskFull.hpp"

#include <cerrno>
#include <filesystem>

#include "platform/files/handles/FileError.hpp"

namespace veradon {

bool isDiskFull(int errorNumber) { return errorNumber == ENOSPC || errorNumber == EDQUOT; }

bool isDiskFull(const std::exception& error) {
    if (const auto* files = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        return isDiskFull(files->code().value());
    }
    if (const auto* file = dynamic_cast<const FileError*>(&error)) return isDiskFull(file->errorNumber());
    return false;
}

} // namespace veradon
