#pragma once

#include <optional>
#include <stdexcept>

#include "core/model/library/LibraryFileStatus.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// Why the scanner did not prepare a fingerprint for a file. what() is the localized description,
// which names the file by its last path component only.
class VideoScannerError : public std::runtime_error {
public:
    enum class Case { skipped, tooDark };

    // The file's status or flags rule out visual work: "%@ is marked %@." with the file name and
    // the status's raw text.
    static VideoScannerError skipped(const FileURL& url, LibraryFileStatus status);
    // The new fingerprint has no useful frame: "%@ does not have enough useful visual frames."
    static VideoScannerError tooDark(const FileURL& url);

    Case errorCase() const { return case_; }
    const FileURL& url() const { return url_; }
    // The status of `skipped`; absent for `tooDark`.
    const std::optional<LibraryFileStatus>& status() const { return status_; }

private:
    VideoScannerError(Case errorCase, FileURL url, std::optional<LibraryFileStatus> status,
                      const std::string& description);

    Case case_;
    FileURL url_;
    std::optional<LibraryFileStatus> status_;
};

} // namespace veradon
