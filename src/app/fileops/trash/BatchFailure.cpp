/*
 * Wraps the exception that stopped a Trash move, reading its description before the pointer is
 * moved into the member.
 */
#include "app/fileops/trash/BatchFailure.hpp"

#include "core/base/ErrorDescription.hpp"

namespace veradon {

BatchFailure::BatchFailure(MoveResult completed, FileURL failedURL, std::exception_ptr underlying)
    : std::runtime_error(describeError(underlying, {})), completed_(std::move(completed)),
      failedURL_(std::move(failedURL)), underlying_(std::move(underlying)) {}

} // namespace veradon
