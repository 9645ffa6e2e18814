#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/model/fingerprint/VisualFingerprint.hpp"

namespace veradon {

// How the cache stores a visual fingerprint: a compact binary record, the numbers in little-endian
// order. The gray pictures follow the frames as one losslessly compressed section, made into the
// frames' pictures as the record is read; the colour pictures follow as another, which a decoded
// fingerprint keeps as it is until a frame's colour is first read (ColourPictures). Records written
// before those sections hold their pictures in their frames as raw bytes, and still decode. A
// verification fingerprint samples the fast one's points again, so its record names each frame it
// shares with the row's fast fingerprint by index instead of holding it twice. Rows written as JSON
// text (before this record) still decode, to the same fingerprint they always gave.
//
// Plain functions of their arguments; safe from any thread.
class FingerprintBlob {
public:
    // The record of `fingerprint`; each of its frames equal to a frame of `shared` (the same row's
    // fast fingerprint) is stored as a reference to that frame.
    static std::vector<std::uint8_t> encode(const VisualFingerprint& fingerprint,
                                            const VisualFingerprint* shared = nullptr);

    // The fingerprint of a record or of older JSON text. A record that refers to shared frames needs
    // the fingerprint it was encoded against. Throws json::JsonError when the bytes are neither, when
    // they end early, or when a reference does not find its frame in `shared`.
    static VisualFingerprint decode(std::span<const std::uint8_t> bytes, const VisualFingerprint* shared = nullptr);

    // decode() with the shared fingerprint given as its stored bytes, decoded only when the record
    // refers to it.
    static VisualFingerprint decode(std::span<const std::uint8_t> bytes,
                                    std::optional<std::span<const std::uint8_t>> sharedBytes);

    // Whether the bytes are older JSON text rather than a record.
    static bool isText(std::span<const std::uint8_t> bytes);
    // Whether a record refers to frames of another fingerprint (false for JSON text).
    static bool refersToShared(std::span<const std::uint8_t> bytes);
};

} // namespace veradon
