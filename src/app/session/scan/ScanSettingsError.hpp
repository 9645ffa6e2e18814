#pragma once

#include <stdexcept>
#include <string>

namespace veradon {

// The refusal of an action that changes stored scan data while another long operation runs; its
// description is localized.
class ScanSettingsError : public std::runtime_error {
public:
    enum class Kind { scanInProgress, cleanupInProgress, exportInProgress, importInProgress };

    explicit ScanSettingsError(Kind kind);
    Kind kind() const { return kind_; }
    static std::string description(Kind kind);

private:
    Kind kind_;
};

} // namespace veradon
