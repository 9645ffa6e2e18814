#pragma once

#include <stdexcept>
#include <string>

namespace veradon {

// A failed move to the trash.
class TrashOperationError : public std::runtime_error {
public:
    TrashOperationError(std::string message, int errorNumber, bool isUnavailable, bool isDiskFull = false,
                        bool isInTrash = false)
        : std::runtime_error(std::move(message)), errorNumber_(errorNumber), isUnavailable_(isUnavailable),
          isDiskFull_(isDiskFull), isInTrash_(isInTrash) {}

    // The errno behind it (0 when there is none).
    int errorNumber() const { return errorNumber_; }
    // The item's mount has no usable trash (no trash folder can be found or made there, or it is a
    // memory or kernel file system); the item is never copied across disks instead.
    bool isUnavailable() const { return isUnavailable_; }
    // The disk of the trash had no room (or no quota) left for the item's record.
    bool isDiskFull() const { return isDiskFull_; }
    // Something is in the trash all the same that could not be taken back out. Otherwise nothing
    // moved.
    bool isInTrash() const { return isInTrash_; }

private:
    int errorNumber_;
    bool isUnavailable_;
    bool isDiskFull_;
    bool isInTrash_;
};

} // namespace veradon
