#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace veradon {

// Incremental SHA-256 (OpenSSL EVP). Not thread-safe: one instance per computation.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view text);
    // Finishes the computation; the object must not be updated afterwards.
    Digest finish();

    static Digest digest(std::string_view bytes);
    // Lower-case hexadecimal, two digits a byte.
    static std::string hex(const Digest& digest);
    static std::string hexDigest(std::string_view bytes) { return hex(digest(bytes)); }

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace veradon
