#pragma once

#include <exception>
#include <optional>
#include <stdexcept>

#include "app/fileops/transfer/CleanupTransferResult.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// A transfer that stopped part way (CleanupTransferService::Failure); what() is the description of
// the underlying error.
class CleanupTransferFailure : public std::runtime_error {
public:
    CleanupTransferFailure(CleanupTransferResult completed, std::optional<FileURL> sourceURL,
                           std::exception_ptr underlying);

    const CleanupTransferResult& completed() const { return completed_; }
    const std::optional<FileURL>& sourceURL() const { return sourceURL_; }
    const std::exception_ptr& underlying() const { return underlying_; }

private:
    CleanupTransferResult completed_;
    std::optional<FileURL> sourceURL_;
    std::exception_ptr underlying_;
};

} // namespace veradon
