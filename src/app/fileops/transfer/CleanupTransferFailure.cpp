/*
 * Builds the exception that carries a stopped run's partial result together with the error that
 * stopped it.
 */
#include "app/fileops/transfer/CleanupTransferFailure.hpp"

#include "app/fileops/trash/BatchFailure.hpp"
#include "core/base/ErrorDescription.hpp"

namespace veradon {

// The base class is initialized before the members, so describeError reads underlying before it is
// moved from; the message is fixed here.
CleanupTransferFailure::CleanupTransferFailure(CleanupTransferResult completed, std::optional<FileURL> sourceURL,
                                               std::exception_ptr underlying)
    : std::runtime_error(describeError(underlying, {})), completed_(std::move(completed)),
      sourceURL_(std::move(sourceURL)), underlying_(std::move(underlying)) {}

} // namespace veradon
