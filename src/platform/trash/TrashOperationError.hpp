#pragma once

#include <stdexcept>
#include <string>

namespace veradon {

// A failed move to the trash or trash probe, as GIO reported it.
class TrashOperationError : public std::runtime_error {
public:
    TrashOperationError(std::string message, int gioCode, bool isUnavailable)
        : std::runtime_error(std::move(message)), gioCode_(gioCode), isUnavailable_(isUnavailable) {}

    // The GIOErrorEnum value behind it (-1 when the error was not of the GIO domain).
    int gioCode() const { return gioCode_; }
    // GIO's "not supported": the item's volume has no usable trash (no trash folder can be found or
    // made there, or it is a mount GIO does not trash on); GIO never copies across volumes instead.
    bool isUnavailable() const { return isUnavailable_; }

private:
    int gioCode_;
    bool isUnavailable_;
};

} // namespace veradon
