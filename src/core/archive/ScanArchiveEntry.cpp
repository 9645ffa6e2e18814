/*
 * Carries an archive entry to JSON and back, compares it with a file's size and time, and produces
 * its asset for a new location. Writer and reader share their key names, so a change to one needs
 * the same change in the other. The three optional fields are the only keys the reader lets be
 * absent.
 */
#include "core/archive/ScanArchiveEntry.hpp"

#include <cmath>

#include "core/base/HashCombine.hpp"

namespace veradon {

VideoAsset ScanArchiveEntry::mappedAsset(const FileURL& url) const {
    // Works on a copy, so the entry keeps its archived location and can be mapped again.
    VideoAsset moved = asset;
    moved.url = url;
    moved.libraryStatus = status;
    moved.fingerprintVersion = fingerprintVersion;
    moved.isIgnored = isIgnored;
    moved.isProtected = isProtected;
    return moved;
}

bool ScanArchiveEntry::describesFile(std::int64_t size, double modifiedTime) const {
    // The bound is strict: with modifiedAt 100.0, a time of 100.0005 matches and 100.002 does not.
    // A NaN time never matches.
    return size == fileSize && std::fabs(modifiedTime - modifiedAt) < 0.001;
}

Json toJson(const ScanArchiveEntry& e) {
    Json out = Json::object();
    out["originalPath"] = e.originalPath;
    if (e.rootID) out["rootID"] = *e.rootID;
    if (e.relativePath) out["relativePath"] = *e.relativePath;
    out["asset"] = toJson(e.asset, JsonDateForm::iso8601);
    out["status"] = e.status;
    out["fingerprintVersion"] = e.fingerprintVersion;
    out["isIgnored"] = e.isIgnored;
    out["isProtected"] = e.isProtected;
    if (e.errorMessage) out["errorMessage"] = *e.errorMessage;
    out["fileSize"] = e.fileSize;
    out["modifiedAt"] = json::number(e.modifiedAt);
    return out;
}

ScanArchiveEntry scanArchiveEntryFromJson(const Json& in) {
    ScanArchiveEntry e;
    e.originalPath = json::requireString(in, "originalPath");
    e.rootID = json::optionalString(in, "rootID");
    e.relativePath = json::optionalString(in, "relativePath");
    e.asset = videoAssetFromJson(json::require(in, "asset"), JsonDateForm::iso8601);
    e.status = json::requireEnum<LibraryFileStatus>(in, "status");
    e.fingerprintVersion = json::requireInt(in, "fingerprintVersion");
    e.isIgnored = json::requireBool(in, "isIgnored");
    e.isProtected = json::requireBool(in, "isProtected");
    e.errorMessage = json::optionalString(in, "errorMessage");
    e.fileSize = json::requireInt(in, "fileSize");
    e.modifiedAt = json::requireDouble(in, "modifiedAt");
    return e;
}

} // namespace veradon

// Takes in the same fields that the defaulted operator== compares. A field left out of that
// comparison must not be hashed here, or equal entries could get different hashes.
std::size_t std::hash<veradon::ScanArchiveEntry>::operator()(const veradon::ScanArchiveEntry& e) const noexcept {
    return veradon::hashValues(e.originalPath, e.rootID, e.relativePath, e.asset, e.status, e.fingerprintVersion,
                               e.isIgnored, e.isProtected, e.errorMessage, e.fileSize, e.modifiedAt);
}
