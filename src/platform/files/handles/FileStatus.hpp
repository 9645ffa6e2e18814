#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/Date.hpp"

namespace veradon {

// The attributes of one file system item, read fresh without following a final symbolic link.
struct FileStatus {
    std::int64_t size = 0;
    // Content modification time in seconds since 1970, from the nanosecond timestamp.
    double modifiedAt = 0;
    // Creation (birth) time in seconds since 1970; absent where the file system keeps none.
    std::optional<double> createdAt;
    bool isRegularFile = false;
    bool isDirectory = false;
    bool isSymbolicLink = false;
    std::uint64_t inode = 0;
    std::uint64_t device = 0; // st_dev

    Date modificationDate() const { return Date::fromSecondsSince1970(modifiedAt); }
    std::optional<Date> creationDate() const;
    // The stable file identifier text: "number:<inode>".
    std::string fileIdentifier() const;

    // Reads the attributes of `path`; throws FileError when the item cannot be examined.
    static FileStatus read(const std::filesystem::path& path);

    // The one conversion of a timestamp to seconds since 1970 used everywhere, so that times
    // stored and compared exactly agree.
    static double secondsSince1970(std::int64_t seconds, std::int64_t nanoseconds);
};

} // namespace veradon
