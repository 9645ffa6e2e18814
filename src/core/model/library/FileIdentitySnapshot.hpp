#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Json.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// What identifies a file at one moment: volume and file identifiers, size, modification time and a
// signature over up to three 16 KiB windows of its content. Scan-time snapshots are compared with
// fresh ones before a file is moved away (see matches()). Declared as VideoAsset::FileIdentitySnapshot.
struct FileIdentitySnapshot {
    std::optional<std::string> volumeIdentifier;       // stable identifier text
    std::optional<std::string> fileResourceIdentifier; // stable identifier text
    std::int64_t fileSize = 0;
    double modifiedAt = 0; // content modification time, seconds since 1970
    std::string sampleSignature; // base64 of a SHA-256 digest

    static constexpr std::int64_t kSampleWindow = 16384;

    // Reads fresh attributes and the content signature of the file. Throws FileError: its own
    // failures, and fileReadUnknown for an item that is not a regular file.
    static FileIdentitySnapshot capture(const FileURL& url);
    // capture() in two steps, for a caller that decides on the attributes before it needs the
    // signature: the attributes alone (one status read; the signature left empty), with the same
    // failures, then this snapshot with the content signature of the file at `url` now.
    static FileIdentitySnapshot captureAttributes(const FileURL& url);
    FileIdentitySnapshot withSignature(const FileURL& url) const;

    // This snapshot for a file that stands in for the recorded one under another path (a copy
    // made with its times kept, found unchanged by the caller): the volume and file identifiers
    // become those of the file at `url`, whose status is `status`; size, time and content
    // signature stay as recorded, so that a change of its content since is still noticed.
    FileIdentitySnapshot relocated(const FileURL& url, const FileStatus& status) const;

    // Called on the scan-time snapshot with a fresh one: false means the file changed since.
    bool matches(const FileIdentitySnapshot& now) const;

    bool operator==(const FileIdentitySnapshot&) const = default;

private:
    static std::string sampledSignature(const FileURL& url, std::int64_t fileSize);
};

void to_json(Json& out, const FileIdentitySnapshot& snapshot);
void from_json(const Json& in, FileIdentitySnapshot& snapshot); // throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::FileIdentitySnapshot> {
    std::size_t operator()(const veradon::FileIdentitySnapshot& s) const noexcept;
};
