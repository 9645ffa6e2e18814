#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/update/HttpsURL.hpp"

namespace veradon {

// One release as the signed feed describes it. Its JSON (the bytes the signature covers):
//   {"version": "1.2.0", "build": 12, "architecture": "x86_64",
//    "archiveURL": "https://…/veradon-1.2.0-x86_64.tar.xz", "length": 73400320,
//    "sha256": "<64 lower-case hex digits>", "notes": "plain text"}
// "notes" may be missing; every other key is required. The notes are plain text, never markup.
struct UpdateManifest {
    // The largest archive the engine downloads.
    static constexpr std::uint64_t maximumArchiveLength = 1ULL << 30;

    std::string version;      // shown to the user
    std::uint64_t build = 0;  // compared with this program's build: only a greater one is an update
    std::string architecture; // "x86_64", "aarch64"
    HttpsURL archiveURL;
    std::uint64_t length = 0; // 1 to maximumArchiveLength bytes
    std::string sha256;       // lower-case hex
    std::string notes;

    // Strict decoding; throws UpdateError(badManifest) for malformed JSON, a missing or mistyped key,
    // an address that is not https, a length of 0 or above the maximum, or a digest that is not
    // 64 lower-case hex digits.
    static UpdateManifest decode(std::string_view bytes);

    bool operator==(const UpdateManifest&) const = default;
};

} // namespace veradon
