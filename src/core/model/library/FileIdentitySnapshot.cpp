/*
 * Records what a file looks like at one moment and tells later whether it is still the same. A
 * capture reads the attributes first, then the content signature, whose windows are placed by the
 * size from that first step. Comparing a recorded snapshot with a fresh one requires size, time
 * and signature to agree; file identifiers have a say only when the volume identifiers are equal
 * or both absent.
 */
#include "core/model/library/FileIdentitySnapshot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/base/HashCombine.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/files/io/FileReading.hpp"
#include "platform/files/volumes/VolumeIdentifier.hpp"

namespace veradon {

FileIdentitySnapshot FileIdentitySnapshot::capture(const FileURL& url) {
    return captureAttributes(url).withSignature(url);
}

FileIdentitySnapshot FileIdentitySnapshot::captureAttributes(const FileURL& url) {
    const FileStatus status = FileStatus::read(url.fsPath());
    if (!status.isRegularFile) throw FileError::readUnknown();
    FileIdentitySnapshot snapshot;
    // Looked up after the status read, so that a volume mounted in between is already seen.
    snapshot.volumeIdentifier = VolumeIdentifier::forFile(url.fsPath(), status.device);
    snapshot.fileResourceIdentifier = status.fileIdentifier();
    snapshot.fileSize = status.size;
    snapshot.modifiedAt = status.modifiedAt;
    return snapshot;
}

FileIdentitySnapshot FileIdentitySnapshot::withSignature(const FileURL& url) const {
    FileIdentitySnapshot snapshot = *this;
    // Uses the size recorded in this snapshot, not a fresh one: if the file has grown since the
    // attributes were read, the windows still lie where the recorded size puts them.
    snapshot.sampleSignature = sampledSignature(url, fileSize);
    return snapshot;
}

FileIdentitySnapshot FileIdentitySnapshot::relocated(const FileURL& url, const FileStatus& status) const {
    FileIdentitySnapshot moved = *this;
    moved.volumeIdentifier = VolumeIdentifier::forFile(url.fsPath(), status.device);
    moved.fileResourceIdentifier = status.fileIdentifier();
    return moved;
}

std::string FileIdentitySnapshot::sampledSignature(const FileURL& url, std::int64_t fileSize) {
    ReadableFile file(url.fsPath());
    const std::int64_t window = std::min(kSampleWindow, std::max<std::int64_t>(fileSize, 0));
    // The windows start at the beginning, the middle and the end of the file. For 100000 bytes the
    // window is 16384 and the rest 83616, which gives the offsets 0, 41808 and 83616, the last
    // window ending exactly at 100000.
    const std::int64_t rest = fileSize - window;
    std::vector<std::int64_t> offsets{0, std::max<std::int64_t>(0, rest / 2), std::max<std::int64_t>(0, rest)};
    std::sort(offsets.begin(), offsets.end());
    // Small files give equal offsets: up to 16384 bytes all three are 0, and a single window
    // covers the whole file.
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());

    Sha256 sha;
    // The size is part of the digest, so files of different sizes feed it different text even
    // where their windows agree. Changing this prefix or the separators changes the signatures,
    // and recorded snapshots would no longer match.
    sha.update("tessalin-file-identity-v1:" + numbers::decimal(fileSize) + ":");
    // On the stack, not zeroed: a rescan takes the signature of every file, and allocating and
    // zeroing a heap buffer for each was about a twelfth of the signature's cost.
    std::array<std::uint8_t, kSampleWindow> buffer;
    for (const std::int64_t offset : offsets) {
        const auto wanted = static_cast<std::size_t>(std::min(window, std::max<std::int64_t>(0, fileSize - offset)));
        const std::size_t count = file.readAt(static_cast<std::uint64_t>(offset), {buffer.data(), wanted});
        // The offset and the count actually read go in before the bytes, so a short read feeds the
        // digest differently from a full one.
        sha.update(numbers::decimal(offset) + ":" + numbers::decimal(static_cast<std::int64_t>(count)) + ":");
        // Only the bytes just read are hashed: beyond count the buffer holds leftovers of an
        // earlier window or was never set.
        sha.update(std::span<const std::uint8_t>(buffer.data(), count));
    }
    const auto digest = sha.finish();
    return base64::encode(std::span<const std::uint8_t>(digest.data(), digest.size()));
}

bool FileIdentitySnapshot::matches(const FileIdentitySnapshot& now) const {
    // Times less than a millisecond apart count as equal. The negated comparison also turns a NaN
    // time into a mismatch.
    if (fileSize != now.fileSize || !(std::fabs(modifiedAt - now.modifiedAt) < 0.001) ||
        sampleSignature != now.sampleSignature) {
        return false;
    }
    // Identifiers from different volumes (or from a volume that cannot be named now) say nothing
    // about each other's file numbers.
    if (volumeIdentifier.has_value() != now.volumeIdentifier.has_value()) return true;
    if (volumeIdentifier && *volumeIdentifier != *now.volumeIdentifier) return true;
    // The two cases are not symmetrical: a recording without a file identifier has nothing to hold
    // against the fresh one, but a recorded identifier that is gone now counts as a change.
    if (!fileResourceIdentifier) return true;
    if (!now.fileResourceIdentifier) return false;
    return *fileResourceIdentifier == *now.fileResourceIdentifier;
}

void to_json(Json& out, const FileIdentitySnapshot& s) {
    out = Json::object();
    if (s.volumeIdentifier) out["volumeIdentifier"] = *s.volumeIdentifier;
    if (s.fileResourceIdentifier) out["fileResourceIdentifier"] = *s.fileResourceIdentifier;
    out["fileSize"] = s.fileSize;
    out["modifiedAt"] = json::number(s.modifiedAt);
    out["sampleSignature"] = s.sampleSignature;
}

void from_json(const Json& in, FileIdentitySnapshot& s) {
    FileIdentitySnapshot decoded;
    decoded.volumeIdentifier = json::optionalString(in, "volumeIdentifier");
    decoded.fileResourceIdentifier = json::optionalString(in, "fileResourceIdentifier");
    decoded.fileSize = json::requireInt(in, "fileSize");
    decoded.modifiedAt = json::requireDouble(in, "modifiedAt");
    decoded.sampleSignature = json::requireString(in, "sampleSignature");
    s = std::move(decoded);
}

} // namespace veradon

// The exact time is hashed, while matches() tolerates a small difference. Two snapshots that match
// may therefore hash differently: the hash goes with operator==, not with matches().
std::size_t std::hash<veradon::FileIdentitySnapshot>::operator()(const veradon::FileIdentitySnapshot& s) const noexcept {
    return veradon::hashValues(s.volumeIdentifier, s.fileResourceIdentifier, s.fileSize, s.modifiedAt,
                               s.sampleSignature);
}
