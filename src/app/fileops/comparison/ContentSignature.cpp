/*
 * Hashes a size followed by the file's bytes, read through one reused buffer. The size is the
 * caller's figure and is not checked against the bytes read, so signatures compare meaningfully
 * only when callers pass the file's real size.
 */
#include "app/fileops/comparison/ContentSignature.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/crypto/Base64.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/files/io/FileReading.hpp"

namespace veradon {

std::string contentSignature(const FileURL& url, std::int64_t size) {
    constexpr std::int64_t kChunk = 8 * 1024 * 1024;
    ReadableFile file(url.fsPath());
    Sha256 hash;
    std::array<std::uint8_t, 8> sizeBytes{};
    // For size 258, i = 6 shifts by 8 and stores 1, i = 7 shifts by 0 and stores 2, and the other
    // bytes are 0.
    for (int i = 0; i < 8; ++i)
        sizeBytes[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(size) >> (56 - 8 * i));
    hash.update(sizeBytes);
    // A small file needs no 8 MiB buffer; one byte more than its size sees the end in one read.
    const auto bufferSize = static_cast<std::size_t>(std::clamp<std::int64_t>(size + 1, 4096, kChunk));
    // The buffer starts uninitialized, which is fine because only the count bytes just read are
    // hashed.
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bufferSize]);
    for (;;) {
        const std::size_t count = file.read({buffer.get(), bufferSize});
        if (count == 0) break;
        hash.update({buffer.get(), count});
    }
    const auto digest = hash.finish();
    return base64::encode(digest);
}

} // namespace veradon
