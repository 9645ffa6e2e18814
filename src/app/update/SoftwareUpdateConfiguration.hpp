#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "app/update/HttpsURL.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The update settings of this build's information dictionary, validated: the feed address (an https
// address, see HttpsURL) and the public signing key (strict standard base64 of exactly 32 bytes).
struct SoftwareUpdateConfiguration {
    // The entries of the information dictionary the update engine reads.
    static constexpr std::string_view feedURLKey = "VeradonUpdateFeedURL";
    static constexpr std::string_view publicKeyKey = "VeradonUpdatePublicKey";

    // The one failure: "Updates are unavailable in this build. Contact the developer."
    class ConfigurationError : public std::runtime_error {
    public:
        ConfigurationError();
    };

    // Validates the dictionary (a JSON object of any values); throws ConfigurationError when it is
    // empty or not an object, or an entry is missing, not a text or breaks its rule.
    explicit SoftwareUpdateConfiguration(const Json& info);

    HttpsURL feedURL;
    std::string publicKey;
};

} // namespace veradon
