#pragma once

#include <stdexcept>
#include <string>

namespace veradon {

// A failed move to the trash or trash probe, as GIO reported it, or an item whose trash record could
// not be written.
class TrashOperationError : public std::runtime_error {
public:
    TrashOperationError(std::string message, int gioCode, bool isUnavailable, bool isDiskFull = false,
                        bool isInTrash = false)
        : std::runtime_error(std::move(message)), gioCode_(gioCode), isUnavailable_(isUnavailable),
          isDiskFull_(isDiskFull), isInTrash_(isInTrash) {}

    // The GIOErrorEnum value behind it (-1 when the error was not of the GIO domain).
    int gioCode() const { return gioCode_; }
    // GIO's "not supported": the item's volume has no usable trash (no trash folder can be found or
    // made there, or it is a mount GIO does not trash on); GIO never copies across volumes instead.
    bool isUnavailable() const { return isUnavailable_; }
    // The disk of the trash had no room (or no quota) left for the item or its record.
    bool isDiskFull() const { return isDiskFull_; }
    // The item is in the trash all the same, without a record that restores it: it could not be put
    // back where it was. Otherwise the item is where it was.
    bool isInTrash() const { return isInTrash_; }

private:
    int gioCode_;
    bool isUnavailable_;
    bool isDiskFull_;
    bool isInTrash_;
};

} // namespace veradon
