#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "app/fileops/trash/MoveResult.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// A Trash move that stopped part way (TrashService::BatchFailure). what() is the description of the
// underlying failure, unchanged.
class BatchFailure : public std::runtime_error {
public:
    BatchFailure(MoveResult completed, FileURL failedURL, std::exception_ptr underlying);

    // What had moved before the failure (no downgraded folders; the receipt URL).
    const MoveResult& completed() const { return completed_; }
    // The item at which the move stopped.
    const FileURL& failedURL() const { return failedURL_; }
    // The failure itself: a TrashError, a FileError, a TrashOperationError or a receipt write error.
    const std::exception_ptr& underlying() const { return underlying_; }

private:
    MoveResult completed_;
    FileURL failedURL_;
    std::exception_ptr underlying_;
};

} // namespace veradon
