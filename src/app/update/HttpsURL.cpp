/*
 * Takes an address apart in fixed steps: characters, prefix, authority, port, host. The first step
 * that fails ends the parse, and a success keeps the text unchanged beside the host cut out of it.
 * Path, query and fragment get only the character check.
 */
#include "app/update/HttpsURL.hpp"

#include <charconv>

namespace veradon {

namespace {

bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isValidHost(std::string_view host) {
    if (host.empty()) return false;
    // The brackets stay part of the host and need something between them: `[::1]` passes, `[]` is
    // too short.
    if (host.front() == '[') { // an IPv6 literal
        if (host.size() < 3 || host.back() != ']') return false;
        for (const char c : host.substr(1, host.size() - 2)) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.')) {
                return false;
            }
        }
        return true;
    }
    for (const char c : host) {
        if (!isHostCharacter(c)) return false;
    }
    return true;
}

} // namespace

std::optional<HttpsURL> HttpsURL::parse(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return std::nullopt;
    }
    constexpr std::string_view kPrefix = "https://";
    if (!text.starts_with(kPrefix)) return std::nullopt;
    const std::string_view rest = text.substr(kPrefix.size());
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    // With no path, query or fragment the end is `npos`, and `substr` takes all the rest.
    const std::string_view authority = rest.substr(0, authorityEnd);
    if (authority.find('@') != std::string_view::npos) return std::nullopt; // user or password

    std::string_view host = authority;
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    // A colon before the closing bracket belongs to the IPv6 literal: `[::1]:8443` splits into
    // `[::1]` and 8443, while `[::1]` has no port.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        const std::string_view port = authority.substr(colon + 1);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // `from_chars` stops at the first non-digit, so it must also have reached the end: `443x`
        // fails, as do `0`, `65536` and a colon with nothing after it.
        if (port.empty() || error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
            return std::nullopt;
        }
    }
    if (!isValidHost(host)) return std::nullopt;

    HttpsURL url;
    url.text_ = std::string(text);
    url.host_ = std::string(host);
    return url;
}

} // namespace veradon
