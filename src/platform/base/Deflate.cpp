#include "platform/base/Deflate.hpp"

#include <libdeflate.h>

#include <memory>
#include <new>

namespace veradon {

namespace {

// libdeflate's fastest level. Over the colour pictures of the scan-cost benchmark's library it
// compressed a fingerprint's in 64 us to 185 bytes a picture, against 160 us and 175 bytes at
// level 6, and over the gray pictures in 99 us to 302 bytes a picture, against 304 us and 286 bytes;
// a scan compresses each fingerprint at every save of its row.
constexpr int kLevel = 1;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};
struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// One of each per thread, made on first use: making one allocates its tables.
libdeflate_compressor& compressor() {
    thread_local const std::unique_ptr<libdeflate_compressor, CompressorDeleter> made(libdeflate_alloc_compressor(kLevel));
    if (!made) throw std::bad_alloc();
    return *made;
}

libdeflate_decompressor& decompressor() {
    thread_local const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> made(libdeflate_alloc_decompressor());
    if (!made) throw std::bad_alloc();
    return *made;
}

} // namespace

std::vector<std::uint8_t> Deflate::compress(std::span<const std::uint8_t> bytes) {
    libdeflate_compressor& made = compressor();
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(&made, bytes.size()));
    const std::size_t size = libdeflate_zlib_compress(&made, bytes.data(), bytes.size(), out.data(), out.size());
    if (size == 0) throw std::length_error("compressed bytes exceed their bound");
    out.resize(size);
    return out;
}

std::optional<std::vector<std::uint8_t>> Deflate::decompress(std::span<const std::uint8_t> compressed,
                                                             std::size_t size) {
    std::vector<std::uint8_t> out(size);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // Fails on damaged data, on data that ends early and on more than `size` bytes.
    if (libdeflate_zlib_decompress_ex(&decompressor(), compressed.data(), compressed.size(), out.data(), out.size(),
                                      &consumed, &produced) != LIBDEFLATE_SUCCESS ||
        produced != size || consumed != compressed.size()) {
        return std::nullopt;
    }
    return out;
}

} // namespace veradon
