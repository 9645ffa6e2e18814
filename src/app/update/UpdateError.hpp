#pragma once

#include <stdexcept>
#include <string>

namespace veradon {

// A failure of the update engine, with a code of the engine's own domain and a user-readable
// (localized) description as what(). `noUpdateFound` (1001) is no failure for the user: a check found
// nothing newer.
class UpdateError : public std::runtime_error {
public:
    enum class Code {
        noUpdateFound = 1001,
        unavailable = 1002,      // this installation cannot update itself
        transferFailed = 2001,   // the feed or the archive could not be fetched
        badSignature = 3001,     // the manifest is not signed by the build's key
        badManifest = 3002,      // the manifest does not decode or breaks a rule
        wrongArchitecture = 3003,
        badArchive = 3004,       // length or SHA-256 of the download differ from the manifest
        unsafeArchive = 3005,    // an entry that could escape or is no plain file or folder
        installFailed = 4001,    // staging or switching versions failed on disk
    };

    UpdateError(Code code, const std::string& description) : std::runtime_error(description), code_(code) {}

    Code code() const { return code_; }

private:
    Code code_;
};

} // namespace veradon
