#pragma once

#include <stdexcept>
#include <string>

namespace veradon {

// A failure of the in-process media layer. what() names the file and carries libav's own text.
class MediaError : public std::runtime_error {
public:
    enum class Kind {
        openFailed,     // not a readable media file (missing, truncated, garbage)
        noVideoStream,  // readable, but without a video stream other than cover art
        noDecoder,      // no decoder for the stream's codec in this libav build
        cancelled,      // the caller's stop token was stopped
        timedOut,       // the operation ran past its deadline
        decodeFailed,   // the decoder could not be set up or failed for good
    };

    MediaError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace veradon
