#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "app/update/HttpsURL.hpp"

namespace veradon {

// How the update engine fetches the feed and the archives: the network in the application, files
// in tests. A fetch runs on the calling (worker) thread until the body has been passed on.
class UpdateTransport {
public:
    // Receives the body in pieces, in order; throwing from it stops the transfer and the exception
    // leaves `get`.
    using BodySink = std::function<void(std::span<const std::uint8_t>)>;

    virtual ~UpdateTransport() = default;

    // Fetches `address`, following only redirects to https addresses. Throws UpdateError
    // (transferFailed) when it cannot be fetched in full, and CancellationError when the calling
    // thread's stop token is stopped.
    virtual void get(const HttpsURL& address, const BodySink& sink) = 0;
};

} // namespace veradon
