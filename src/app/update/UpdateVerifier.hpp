#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "app/update/UpdateManifest.hpp"

namespace veradon {

// The checks a release passes before any of it is downloaded. The feed serves one small JSON
// document, {"manifest": "<base64 of the manifest's JSON bytes>", "signature": "<base64 of the
// 64-byte Ed25519 signature of exactly those bytes>"}, so the signature covers the bytes as they were
// signed, whatever a server or proxy does to white space.
class UpdateVerifier {
public:
    UpdateVerifier() = delete;

    // The largest feed document read.
    static constexpr std::size_t maximumFeedLength = 64 * 1024;

    // The manifest of the feed document once its signature verifies under `publicKey` (raw 32
    // bytes). Throws UpdateError: badManifest for a document that does not decode, badSignature when
    // the signature does not verify; the manifest's own rules as UpdateManifest::decode.
    static UpdateManifest verifiedManifest(std::string_view feedDocument, std::span<const std::uint8_t> publicKey);

    // Whether the release is an update for this program: throws UpdateError wrongArchitecture for
    // another architecture and noUpdateFound for a build not strictly greater than `currentBuild`,
    // or smaller than `waitingBuild`, a release already unpacked and waiting to be installed (which
    // itself still passes, so it can be announced again).
    static void checkCandidate(const UpdateManifest& manifest, std::uint64_t currentBuild,
                               std::string_view architecture, std::uint64_t waitingBuild = 0);
};

} // namespace veradon
