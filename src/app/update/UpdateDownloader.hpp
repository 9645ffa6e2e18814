#pragma once

#include <filesystem>

#include "app/update/UpdateManifest.hpp"

namespace veradon {

class UpdateTransport;

// Fetches a release's archive into the downloads folder and checks it while it streams in: the
// bytes go to "<build>.download" (mode 0600), counted and hashed on the way (ArchiveVerification);
// the transfer stops at the first byte past the announced length. Only a complete, matching file is
// renamed to "<build>.archive" and returned; on any failure the partial file is deleted and the
// error (UpdateError, CancellationError) passes on. Runs on the calling worker thread.
class UpdateDownloader {
public:
    UpdateDownloader(UpdateTransport& transport, std::filesystem::path downloadsFolder)
        : transport_(transport), folder_(std::move(downloadsFolder)) {}

    std::filesystem::path download(const UpdateManifest& manifest);

private:
    UpdateTransport& transport_;
    std::filesystem::path folder_;
};

} // namespace veradon
