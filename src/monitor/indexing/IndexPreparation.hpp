#pragma once

#include <cstdint>

#include "core/model/video/VideoAsset.hpp"

namespace veradon {

class VideoScanner;

// Preparing one library file ahead of time so that the one-file check never decodes library files.
namespace IndexPreparation {

// Gives the asset its probe fingerprint (stored ones are reused), then the fast (stage bit 2) and
// verification (bit 4) fingerprints asked for, and marks it probe-ready; returns the asset as it
// now stands in the store. A file that can never have a probe fingerprint is only marked. A file
// found too dark is marked through its stored dark state. Throws the scanner's other errors, and
// CancellationError when the task is cancelled before the marking.
VideoAsset prepareVisualFingerprintsForIndex(const VideoScanner& scanner, const VideoAsset& asset,
                                             std::int32_t stages);

} // namespace IndexPreparation

} // namespace veradon
