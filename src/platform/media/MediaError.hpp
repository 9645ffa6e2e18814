#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace veradon {

// A failure of the in-process media layer. It names the file and carries libav's own text.
//
// what() is the English description. The platform layer has no translation tables, so the core
// localizes it from messageFormat() (English, one "%@" per argument) and arguments().
class MediaError : public std::runtime_error {
public:
    enum class Kind {
        unavailable,    // the file could not be opened at all (missing, no permission, no file handle left)
        openFailed,     // the container was recognized but its streams could not be read
        notAVideo,      // empty, of no known format, invalid data at open, or a refused format (playlist ...)
        noVideoStream,  // readable, but without a video stream other than cover art
        noDecoder,      // no decoder for the stream's codec in this libav build
        cancelled,      // the caller's stop token was stopped
        timedOut,       // the operation ran past its deadline
        decodeFailed,   // the decoder could not be set up, or no frame came out
        tooLarge,       // pictures of more pixels than the decoder accepts
    };

    MediaError(Kind kind, std::string format, std::vector<std::string> arguments);
    // The same error with another description of it (its translation).
    MediaError(const MediaError& error, const std::string& description);

    Kind kind() const { return kind_; }
    const std::string& messageFormat() const { return format_; }
    const std::vector<std::string>& arguments() const { return arguments_; }

private:
    Kind kind_;
    std::string format_;
    std::vector<std::string> arguments_;
};

} // namespace veradon
