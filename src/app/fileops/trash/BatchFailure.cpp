#include "app/fileops/trash/BatchFailure.hpp"

namespace veradon {

std::string describeException(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return {};
}

BatchFailure::BatchFailure(MoveResult completed, FileURL failedURL, std::exception_ptr underlying)
    : std::runtime_error(describeException(underlying)), completed_(std::move(completed)),
      failedURL_(std::move(failedURL)), underlying_(std::move(underlying)) {}

} // namespace veradon
