/*
 * Compresses a buffer, restores it with its known size, then spoils the data or the size in one
 * way at a time and expects no result. The caller of the decompression must therefore know the
 * exact size beforehand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/base/Deflate.hpp"

using namespace veradon;

namespace {

// Bytes come back only when the compressed data is whole and holds exactly the size asked for.
TEST(Deflate, DecompressesExactlyWhatWasCompressed) {
    std::vector<std::uint8_t> bytes(5000);
    // The squares modulo 251 repeat every 251 bytes, so the buffer has varied values and still
    // something to compress.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * i) % 251);
    const auto compressed = Deflate::compress(bytes);
    EXPECT_EQ(Deflate::decompress(compressed, bytes.size()), bytes);
    EXPECT_EQ(Deflate::decompress(Deflate::compress({}), 0), std::vector<std::uint8_t>{});

    auto trailing = compressed;
    trailing.push_back(0);
    auto damaged = compressed;
    damaged[damaged.size() / 2] ^= 0x10;
    auto checksum = compressed;
    checksum.back() ^= 0x01;
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
        std::size_t size;
    } refused[] = {
        {"fewer bytes than asked", compressed, bytes.size() + 1},
        {"more bytes than asked", compressed, bytes.size() - 1},
        {"cut short", std::vector<std::uint8_t>(compressed.begin(), compressed.end() - 5), bytes.size()},
        {"bytes after its end", trailing, bytes.size()},
        {"a changed byte", damaged, bytes.size()},
        {"a changed checksum", checksum, bytes.size()},
        {"nothing", {}, 0},
    };
    // The last case differs from the empty buffer above: even zero bytes need a compressed form,
    // so no input at all is refused although size 0 is asked for.
    for (const auto& c : refused) EXPECT_EQ(Deflate::decompress(c.data, c.size), std::nullopt) << c.name;
}

} // namespace
