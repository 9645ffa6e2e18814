/*
 * Builds the scanner's two errors through named factories, which keep the case, the status and the
 * message consistent. The message is formatted up front because the base class stores it at
 * construction.
 */
#include "core/scanner/VideoScannerError.hpp"

#include <string>
#include <utility>

#include "core/base/Localization.hpp"

namespace veradon {

VideoScannerError::VideoScannerError(Case errorCase, FileURL url, std::optional<LibraryFileStatus> status,
                                     const std::string& description)
    : std::runtime_error(description), case_(errorCase), url_(std::move(url)), status_(status) {}

VideoScannerError VideoScannerError::skipped(const FileURL& url, LibraryFileStatus status) {
    // The text names only the file's last path component; the full URL stays in the error.
    return VideoScannerError(Case::skipped, url, status,
                             L10n::format("%@ is marked %@.", {url.lastPathComponent(), std::string(rawValue(status))}));
}

VideoScannerError VideoScannerError::tooDark(const FileURL& url) {
    // No library status goes with this case, so readers must allow for an empty one.
    return VideoScannerError(Case::tooDark, url, std::nullopt,
                             L10n::format("%@ does not have enough useful visual frames.", {url.lastPathComponent()}));
}

} // namespace veradon
