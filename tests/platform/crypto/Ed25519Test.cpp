/*
 * Exercises signature verification with a published vector and with freshly made key pairs. A
 * valid triple of key, message and signature is accepted first, then one part at a time is
 * altered, so a refusal can be put down to that part alone. Hex text and strings are turned into
 * bytes by two local helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/Ed25519.hpp"
#include "support/Ed25519KeyPair.hpp"

using namespace veradon;

namespace {

// Reads two digits per byte, so "d75a" gives 0xd7, 0x5a. A last unpaired digit is dropped, and
// std::stoi throws when a pair does not start with a number.
std::vector<std::uint8_t> fromHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// The span borrows the text's memory, so the text must outlive it.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

TEST(Ed25519, AcceptsTheFirstRfc8032TestVector) {
    const auto key = fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const auto signature = fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_TRUE(ed25519::verify(key, {}, signature));
    EXPECT_FALSE(ed25519::verify(key, bytesOf("x"), signature));
}

TEST(Ed25519, RefusesAnyChangeOfMessageSignatureOrKey) {
    const test::Ed25519KeyPair pair;
    const test::Ed25519KeyPair other;
    const std::string message = R"({"build":42})";
    const auto signature = pair.sign(message);
    const auto key = pair.publicKey();
    ASSERT_TRUE(ed25519::verify(key, bytesOf(message), signature));

    EXPECT_FALSE(ed25519::verify(key, bytesOf(R"({"build":43})"), signature));
    EXPECT_FALSE(ed25519::verify(other.publicKey(), bytesOf(message), signature));
    auto flipped = signature;
    // One flipped bit keeps the length at 64 bytes, so the refusal comes from the contents and not
    // from a size check.
    flipped[10] ^= 0x01;
    EXPECT_FALSE(ed25519::verify(key, bytesOf(message), flipped));
    // Wrong sizes are refused rather than read past.
    EXPECT_FALSE(ed25519::verify(std::span(key).first(31), bytesOf(message), signature));
    EXPECT_FALSE(ed25519::verify(key, bytesOf(message), std::span(signature).first(63)));
    auto longer = signature;
    longer.push_back(0);
    EXPECT_FALSE(ed25519::verify(key, bytesOf(message), longer));
}
