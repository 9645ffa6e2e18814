#include "platform/base/Deflate.hpp"

#include <zlib.h>

#include <limits>
#include <stdexcept>

namespace veradon {

std::vector<std::uint8_t> Deflate::compress(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > std::numeric_limits<uLong>::max()) throw std::length_error("too many bytes to compress");
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("compression failed");
    }
    out.resize(size);
    return out;
}

std::optional<std::vector<std::uint8_t>> Deflate::decompress(std::span<const std::uint8_t> compressed,
                                                             std::size_t size) {
    if (compressed.size() > std::numeric_limits<uLong>::max() || size > std::numeric_limits<uLong>::max()) {
        return std::nullopt;
    }
    // One byte more than expected, so that a stream holding more than `size` bytes shows as such.
    std::vector<std::uint8_t> out(size + 1);
    uLongf produced = static_cast<uLongf>(out.size());
    uLong consumed = static_cast<uLong>(compressed.size());
    if (uncompress2(out.data(), &produced, compressed.data(), &consumed) != Z_OK || produced != size ||
        consumed != compressed.size()) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

} // namespace veradon
