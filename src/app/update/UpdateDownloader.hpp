#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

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

    // `progress` gets the bytes received so far after each piece that arrives.
    std::filesystem::path download(const UpdateManifest& manifest,
                                   const std::function<void(std::uint64_t received)>& progress = {});

private:
    UpdateTransport& transport_;
    std::filesystem::path folder_;
};

} // namespace veradon
