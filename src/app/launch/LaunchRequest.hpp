#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/incoming/IncomingReviewRequest.hpp"

namespace veradon {

// What a launch asks of the application beyond starting it: the links it was given (positional
// arguments, as the desktop entry's %U passes them), the review argument
// "--tessalin-incoming-review=<UUID>", and the desktop's activation token. A second launch sends it
// to the running instance, which treats it as a reopen plus these links.
struct LaunchRequest {
    // Largest encoded message the running instance reads; a longer one is dropped whole.
    static constexpr std::size_t kMaximumMessageSize = 64 * 1024;
    static constexpr std::size_t kMaximumURLs = 32;

    std::vector<std::string> urls;
    std::optional<std::string> reviewArgument; // the whole argument, prefix included
    std::string activationToken;

    // From the process's arguments (without the program's name); options other than the review
    // argument stay with the launching process.
    static LaunchRequest fromArguments(const std::vector<std::string>& arguments);

    // The review to route: the first link that parses as a review link, else the review argument's
    // UUID; nothing when neither names one (a link of another form is ignored).
    std::optional<IncomingReviewRequest> reviewRequest() const;
    // Whether the launch asked for anything besides bringing the application forward.
    bool namesSomething() const { return !urls.empty() || reviewArgument.has_value(); }

    // JSON, at most kMaximumMessageSize bytes (links beyond the limits are left out).
    std::string encode() const;
    // Strict: nothing for a message that is too large, not JSON of this shape, or has too many links.
    static std::optional<LaunchRequest> decode(std::string_view message);

    bool operator==(const LaunchRequest&) const = default;
};

} // namespace veradon
