/*
 * Turns bytes into Base64 text and back with OpenSSL's block functions. Decoding checks length,
 * alphabet and padding itself before OpenSSL sees the text, then encodes the result again and
 * compares, so an accepted text is exactly the one encode would produce.
 */
#include "platform/crypto/Base64.hpp"

#include <openssl/evp.h>

namespace veradon::base64 {

std::string encode(std::span<const std::uint8_t> bytes) {
    // Each started group of 3 bytes gives 4 characters, plus one for the NUL that OpenSSL writes:
    // 4 bytes need 4 * 2 + 1 = 9. The resize below drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(written));
    return out;
}

std::string encode(std::string_view bytes) {
    return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                              c == '/';
        if (c == '=') {
            if (i + 2 < text.size()) return std::nullopt; // padding only in the last two places
            ++padding;
        } else if (!alphabet || padding > 0) {
            return std::nullopt;
        }
    }
    if (text.empty()) return std::vector<std::uint8_t>{};
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    const int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) return std::nullopt;
    // OpenSSL counts padding as decoded zero bytes: "TQ==" gives 3, and minus 2 for the padding
    // leaves 1.
    out.resize(static_cast<size_t>(written) - padding);
    // Reject non-canonical encodings whose unused bits are set.
    if (encode(out) != text) return std::nullopt;
    return out;
}

} // namespace veradon::base64
