/*
 * Turns the fetched feed text into a manifest that can be relied on, then decides whether that
 * release is worth offering. Control runs one way: size limit, JSON, base64, signature, and only
 * then the manifest's own decoding. The candidate check takes the decoded manifest and compares it
 * with values from the caller; no state is kept between the two steps.
 */
#include "app/update/UpdateVerifier.hpp"

#include <optional>
#include <string>
#include <vector>

#include "app/update/UpdateError.hpp"
#include "core/base/Localization.hpp"
#include "platform/base/Json.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/Ed25519.hpp"

namespace veradon {

UpdateManifest UpdateVerifier::verifiedManifest(std::string_view feedDocument, std::span<const std::uint8_t> publicKey) {
    std::optional<std::vector<std::uint8_t>> manifest;
    std::optional<std::vector<std::uint8_t>> signature;
    try {
        if (feedDocument.size() > maximumFeedLength) throw json::JsonError("feed too long");
        const Json object = json::parse(feedDocument);
        if (!object.is_object()) throw json::JsonError("feed is no object");
        manifest = json::requireData(object, "manifest");
        signature = base64::decode(json::requireString(object, "signature"));
    } catch (const json::JsonError&) {
        throw UpdateError(UpdateError::Code::badManifest, L10n::tr("The update information could not be read."));
    }
    // A signature that gave no bytes is tested first, so it ends as badSignature and is never
    // dereferenced.
    if (!signature || !ed25519::verify(publicKey, *manifest, *signature)) {
        throw UpdateError(UpdateError::Code::badSignature,
                          L10n::tr("The update is improperly signed and could not be validated."));
    }
    // Decoding stays outside the try block, so the errors it throws reach the caller unchanged.
    return UpdateManifest::decode(std::string_view(reinterpret_cast<const char*>(manifest->data()), manifest->size()));
}

void UpdateVerifier::checkCandidate(const UpdateManifest& manifest, std::uint64_t currentBuild,
                                    std::string_view architecture, std::uint64_t waitingBuild) {
    if (manifest.architecture != architecture) {
        throw UpdateError(UpdateError::Code::wrongArchitecture, L10n::tr("The update is not made for this computer."));
    }
    // With build 40 running and 42 waiting, 41 is refused and 42 passes; a waiting build of 0
    // leaves only the first test.
    if (manifest.build <= currentBuild || manifest.build < waitingBuild) {
        throw UpdateError(UpdateError::Code::noUpdateFound, L10n::tr("You're up to date!"));
    }
}

} // namespace veradon
