#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veradon::test {

// A fresh Ed25519 key pair made at run time (OpenSSL), for tests and benchmarks that sign what they
// verify. No private key is ever stored anywhere. Not thread-safe.
class Ed25519KeyPair {
public:
    Ed25519KeyPair();
    ~Ed25519KeyPair();
    Ed25519KeyPair(const Ed25519KeyPair&) = delete;
    Ed25519KeyPair& operator=(const Ed25519KeyPair&) = delete;

    // The raw 32-byte public key, and the same in standard base64.
    std::vector<std::uint8_t> publicKey() const;
    std::string publicKeyBase64() const;
    // The 64-byte signature of `message`, and the same in standard base64.
    std::vector<std::uint8_t> sign(std::string_view message) const;
    std::string signBase64(std::string_view message) const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
};

} // namespace veradon::test
