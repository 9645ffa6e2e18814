#pragma once

#include <stdexcept>

namespace veradon {

// A failure of a scan archive export or import; what() is the localized description.
class ScanArchiveError : public std::runtime_error {
public:
    enum class Kind { noCachedScanData, incompatibleArchive };

    explicit ScanArchiveError(Kind kind);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace veradon
