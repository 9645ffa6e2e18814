/*
 * Turns the feed's JSON into a manifest in two stages: the fields are read with their required
 * types, then their values are checked. Failures of either stage end in the same badManifest
 * error, so a caller has one case to handle and never receives a half-filled manifest.
 */
#include "app/update/UpdateManifest.hpp"

#include <algorithm>
#include <optional>

#include "app/update/UpdateError.hpp"
#include "core/base/Localization.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

namespace {

UpdateError badManifest() {
    return UpdateError(UpdateError::Code::badManifest, L10n::tr("The update information could not be read."));
}

bool isLowerHexDigest(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

UpdateManifest UpdateManifest::decode(std::string_view bytes) {
    // Held as an optional so that it can be filled inside the try block and checked after it.
    std::optional<UpdateManifest> manifest;
    // Only JsonError is translated below; the badManifest errors thrown in this block pass the
    // handler unchanged.
    try {
        const Json object = json::parse(bytes);
        if (!object.is_object()) throw badManifest();
        auto archiveURL = HttpsURL::parse(json::requireString(object, "archiveURL"));
        if (!archiveURL) throw badManifest();
        manifest = UpdateManifest{
            .version = json::requireString(object, "version"),
            .build = json::requireUInt64(object, "build"),
            .architecture = json::requireString(object, "architecture"),
            .archiveURL = *archiveURL,
            .length = json::requireUInt64(object, "length"),
            .sha256 = json::requireString(object, "sha256"),
            .notes = json::optionalString(object, "notes").value_or(""),
        };
    } catch (const json::JsonError&) {
        throw badManifest();
    }
    // Lengths 1 and 1073741824 pass, 0 and 1073741825 do not.
    if (manifest->version.empty() || manifest->architecture.empty() || manifest->length == 0 ||
        manifest->length > maximumArchiveLength || !isLowerHexDigest(manifest->sha256)) {
        throw badManifest();
    }
    return *manifest;
}

} // namespace veradon
