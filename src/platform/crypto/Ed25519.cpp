/*
 * Checks an Ed25519 signature with OpenSSL: the raw key bytes become a key object, which sets up a
 * verify context for one call over the message. A failure at any step reads as false, and the
 * owning pointers free what was made by then.
 */
#include "platform/crypto/Ed25519.hpp"

#include <openssl/evp.h>

#include <memory>

namespace veradon::ed25519 {

namespace {

struct FreeKey {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeContext {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

bool verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
            std::span<const std::uint8_t> signature) {
    if (publicKey.size() != kPublicKeySize || signature.size() != kSignatureSize) return false;
    const std::unique_ptr<EVP_PKEY, FreeKey> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    if (!key) return false;
    const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
    // The digest argument is null because OpenSSL accepts no separate digest for Ed25519.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Ed25519 signs the message itself (no separate digest): one call over the whole text.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

} // namespace veradon::ed25519
