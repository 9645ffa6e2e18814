/*
 * Identifies a sampled frame, judges whether its picture says enough to compare, and stores it as
 * JSON. The gray and colour pictures are optional throughout: a missing one gets no key and reads
 * back as none.
 */
#include "core/model/fingerprint/FrameHash.hpp"

#include <charconv>

#include "core/base/HashCombine.hpp"
#include "platform/base/Numbers.hpp"

namespace veradon {
namespace {

// A 32-bit real written with its own shortest text (0.1f as 0.1, not 0.10000000149011612), so
// stored blobs stay short; reading the number back as a double and narrowing gives the same float.
Json floatNumber(float value) {
    // The shortest text of a float fits well within 32 characters, so the result's error code is
    // not looked at.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = value;
    std::from_chars(buffer, result.ptr, widened);
    return json::number(widened);
}

} // namespace

std::string FrameHash::id() const {
    // Truncation lets near positions share an id: 0.27001 and 0.27009 both give 2700 if the hashes
    // are equal.
    return numbers::decimal(numbers::truncatedInt64(position * 10000)) + "-" + numbers::decimal(hash);
}

bool FrameHash::isInformative() const {
    // Rules out nearly flat, black or white frames. A variance of exactly 18 passes, but a mean of
    // exactly 5 or 250 does not.
    return lumaVariance >= 18.0f && lumaMean > 5.0f && lumaMean < 250.0f;
}

bool FrameHash::hasGrayBytes() const { return grayBytes && grayBytes->size() == kGrayByteCount; }

// In a const method `->` only reads, so the frame keeps sharing its stored set.
bool FrameHash::hasColourBytes() const { return colourBytes && colourBytes->size() == kColourByteCount; }

void to_json(Json& out, const FrameHash& f) {
    out = Json::object();
    out["position"] = json::number(f.position);
    out["time"] = json::number(f.time);
    out["hash"] = f.hash;
    out["lumaMean"] = floatNumber(f.lumaMean);
    out["lumaVariance"] = floatNumber(f.lumaVariance);
    if (f.grayBytes) out["grayBytes"] = json::data(*f.grayBytes);
    // Reads the bytes, so writing a frame makes the pictures of its stored set.
    if (f.colourBytes) out["colourBytes"] = json::data(*f.colourBytes);
}

void from_json(const Json& in, FrameHash& f) {
    FrameHash decoded;
    decoded.position = json::requireDouble(in, "position");
    decoded.time = json::requireDouble(in, "time");
    decoded.hash = json::requireUInt64(in, "hash");
    decoded.lumaMean = json::requireFloat(in, "lumaMean");
    decoded.lumaVariance = json::requireFloat(in, "lumaVariance");
    decoded.grayBytes = json::optionalData(in, "grayBytes");
    decoded.colourBytes = json::optionalData(in, "colourBytes");
    f = std::move(decoded);
}

} // namespace veradon

std::size_t std::hash<veradon::FrameHash>::operator()(const veradon::FrameHash& f) const noexcept {
    // Covers the same fields as the defaulted equality, so equal frames hash alike; keep both in
    // step when adding one.
    return veradon::hashValues(f.position, f.time, f.hash, f.lumaMean, f.lumaVariance, f.grayBytes, f.colourBytes);
}
