#include "app/fileops/transfer/CleanupTransferFailure.hpp"

#include "app/fileops/trash/BatchFailure.hpp"

namespace veradon {

CleanupTransferFailure::CleanupTransferFailure(CleanupTransferResult completed, std::optional<FileURL> sourceURL,
                                               std::exception_ptr underlying)
    : std::runtime_error(describeException(underlying)), completed_(std::move(completed)),
      sourceURL_(std::move(sourceURL)), underlying_(std::move(underlying)) {}

} // namespace veradon
