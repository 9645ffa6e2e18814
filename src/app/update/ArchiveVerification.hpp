#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/crypto/Sha256.hpp"

namespace veradon {

// The streamed check of a downloaded archive against its manifest: the bytes are hashed as they
// arrive, so memory stays bounded whatever the size, and a byte past the announced length stops the
// transfer at once. Not thread-safe: one instance per download.
class ArchiveVerification {
public:
    ArchiveVerification(std::uint64_t expectedLength, std::string expectedSha256);

    // Throws UpdateError(badArchive) once more bytes than announced have come.
    void append(std::span<const std::uint8_t> bytes);
    // Throws UpdateError(badArchive) when fewer bytes came or the SHA-256 differs. Call once.
    void finish();

    std::uint64_t received() const { return received_; }

    // Checks a file on disk the same way, read in pieces of `chunkSize` bytes.
    static void verifyFile(const std::filesystem::path& file, std::uint64_t expectedLength,
                           const std::string& expectedSha256, std::size_t chunkSize = 1 << 20);

private:
    std::uint64_t expectedLength_;
    std::string expectedSha256_;
    std::uint64_t received_ = 0;
    Sha256 hash_;
};

} // namespace veradon
