#pragma once

#include <cstdint>
#include <span>

namespace veradon::ed25519 {

inline constexpr std::size_t kPublicKeySize = 32;
inline constexpr std::size_t kSignatureSize = 64;

// Whether `signature` is a valid Ed25519 signature of `message` under the raw 32-byte public key
// (OpenSSL EVP, one-shot). A key or signature of the wrong size, or a key OpenSSL refuses, is simply
// not valid. Thread-safe.
bool verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
            std::span<const std::uint8_t> signature);

} // namespace veradon::ed25519
