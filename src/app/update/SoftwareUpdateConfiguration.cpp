/*
 * Lets a configuration exist only when both entries are valid: the constructor's initializers run
 * the two validators, and each failure throws the same ConfigurationError.
 */
#include "app/update/SoftwareUpdateConfiguration.hpp"

#include <optional>

#include "core/base/Localization.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/Ed25519.hpp"

namespace veradon {

namespace {

const Json& textEntry(const Json& info, std::string_view key) {
    const auto found = info.find(key);
    if (found == info.end() || !found->is_string()) throw SoftwareUpdateConfiguration::ConfigurationError();
    return *found;
}

HttpsURL validatedFeed(const Json& info) {
    // The dictionary as a whole is checked only here. `feedURL` is declared first and so
    // initialized first, which lets `validatedKey` go straight to its entry.
    if (!info.is_object() || info.empty()) throw SoftwareUpdateConfiguration::ConfigurationError();
    auto url = HttpsURL::parse(textEntry(info, SoftwareUpdateConfiguration::feedURLKey).get_ref<const std::string&>());
    if (!url) throw SoftwareUpdateConfiguration::ConfigurationError();
    return *url;
}

std::string validatedKey(const Json& info) {
    const auto& text = textEntry(info, SoftwareUpdateConfiguration::publicKeyKey).get_ref<const std::string&>();
    const auto bytes = base64::decode(text);
    // The decoded bytes serve only to check the length; the struct keeps the base64 text, and
    // whoever needs the raw key decodes it again.
    if (!bytes || bytes->size() != ed25519::kPublicKeySize) throw SoftwareUpdateConfiguration::ConfigurationError();
    return text;
}

} // namespace

SoftwareUpdateConfiguration::ConfigurationError::ConfigurationError()
    : std::runtime_error(L10n::tr("Updates are unavailable in this build. Contact the developer.")) {}

SoftwareUpdateConfiguration::SoftwareUpdateConfiguration(const Json& info)
    : feedURL(validatedFeed(info)), publicKey(validatedKey(info)) {}

} // namespace veradon
