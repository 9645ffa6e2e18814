#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace veradon {

// Lossless compression of byte strings: deflate in the zlib wrapping, with its checksum (libdeflate).
//
// Plain functions of their arguments; safe from any thread.
class Deflate {
public:
    // The bytes compressed.
    static std::vector<std::uint8_t> compress(std::span<const std::uint8_t> bytes);

    // The bytes `compressed` holds when they are exactly `size` bytes long; nullopt when the data is
    // damaged, ends early, has bytes after its end or holds another number of bytes.
    static std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> compressed,
                                                               std::size_t size);
};

} // namespace veradon
