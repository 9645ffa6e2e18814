/*
 * Makes one OpenSSL Ed25519 key per object and signs with it. The raw methods check result and
 * length and throw std::runtime_error on failure; the base64 ones encode what the raw ones return.
 */
#include "support/Ed25519KeyPair.hpp"

#include <openssl/evp.h>

#include <stdexcept>

#include "platform/crypto/Base64.hpp"

namespace veradon::test {

// Defined here so that the header needs no OpenSSL types.
struct Ed25519KeyPair::Key {
    struct Free {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, Free> pkey;
};

Ed25519KeyPair::Ed25519KeyPair() : key_(std::make_unique<Key>()) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* made = nullptr;
    // Stops at the first step that fails, so a null context never reaches keygen.
    const bool ok = context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &made) == 1;
    // Freed before the check below, so that a throw leaks nothing; freeing null is allowed.
    EVP_PKEY_CTX_free(context);
    if (!ok) throw std::runtime_error("Ed25519 key generation failed");
    key_->pkey.reset(made);
}

// Defaulted here because unique_ptr needs Key complete to delete it.
Ed25519KeyPair::~Ed25519KeyPair() = default;

std::vector<std::uint8_t> Ed25519KeyPair::publicKey() const {
    std::vector<std::uint8_t> raw(32);
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key_->pkey.get(), raw.data(), &length) != 1 || length != 32) {
        throw std::runtime_error("Ed25519 public key unavailable");
    }
    return raw;
}

std::string Ed25519KeyPair::publicKeyBase64() const { return base64::encode(publicKey()); }

std::vector<std::uint8_t> Ed25519KeyPair::sign(std::string_view message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::vector<std::uint8_t> signature(64);
    std::size_t length = signature.size();
    // No digest is named: Ed25519 does its own hashing and takes the whole message in one call.
    const bool ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_->pkey.get()) == 1 &&
                    EVP_DigestSign(context, signature.data(), &length,
                                   reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!ok || length != 64) throw std::runtime_error("Ed25519 signing failed");
    return signature;
}

std::string Ed25519KeyPair::signBase64(std::string_view message) const { return base64::encode(sign(message)); }

} // namespace veradon::test
