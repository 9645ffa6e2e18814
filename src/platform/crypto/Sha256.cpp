/*
 * Computes SHA-256 over data given in pieces, keeping OpenSSL's digest context behind a pointer so
 * that the header needs no OpenSSL types. The constructor starts the computation, update adds
 * bytes in call order and finish ends it; a failing OpenSSL call throws.
 */
#include "platform/crypto/Sha256.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace veradon {

struct Sha256::Context {
    struct Free {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> ctx{EVP_MD_CTX_new()};
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    if (!context_->ctx || EVP_DigestInit_ex(context_->ctx.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 could not be initialised");
    }
}

Sha256::~Sha256() = default;
// Moving takes the context away, so a moved-from object must be assigned a new one before it
// hashes again.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    // An empty span may hold a null pointer, and it adds nothing to the hash.
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(context_->ctx.get(), bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("SHA-256 update failed");
    }
}

void Sha256::update(std::string_view text) {
    update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Sha256::Digest Sha256::finish() {
    Digest out{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->ctx.get(), out.data(), &length) != 1 || length != out.size()) {
        throw std::runtime_error("SHA-256 finish failed");
    }
    return out;
}

Sha256::Digest Sha256::digest(std::string_view bytes) {
    Sha256 h;
    h.update(bytes);
    return h.finish();
}

std::string Sha256::hex(const Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (const auto b : digest) {
        // High four bits first, so 0x2F becomes "2f".
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

} // namespace veradon
