#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veradon {

// An https address checked on its raw text, never through a URL class that would lower-case or
// repair it: the scheme is exactly "https" (case-sensitive), a host is present, there is no user
// information, and the text holds only printable ASCII without spaces. The port, when given, is
// 1 to 65535. Used for the update feed, the archive address of a manifest and every redirect.
class HttpsURL {
public:
    // nullopt for any text that breaks a rule above.
    static std::optional<HttpsURL> parse(std::string_view text);

    const std::string& text() const { return text_; }
    const std::string& host() const { return host_; }

    bool operator==(const HttpsURL&) const = default;

private:
    HttpsURL() = default;
    std::string text_;
    std::string host_;
};

} // namespace veradon
