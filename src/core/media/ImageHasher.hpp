#pragma once

#include <optional>
#include <vector>

#include "core/media/ImageHashResult.hpp"
#include "core/model/fingerprint/BarCrop.hpp"
#include "platform/image/Bitmap.hpp"
#include "platform/image/Dct32.hpp"
#include "platform/image/PixelRect.hpp"

namespace veradon {

// Turns one decoded frame into its perceptual hash, its 32 × 32 gray picture, that picture's luma
// mean and variance, and a 16 × 16 colour picture of the same part of the frame. Black bars are cut
// away first, so a video with and without letterbox or pillarbox bars yields nearly the same
// picture. Every step is exact integer arithmetic up to the
// DCT, whose sums have a fixed order: the same frame gives the same result on every machine.
// Thread-safe: after construction the hasher only reads its DCT table.
class ImageHasher {
public:
    static constexpr int kPictureSize = 32;
    static constexpr int kProbeSize = 64;
    // Each cell of the colour picture covers 2 × 2 pixels of the gray one. At this size a ball 16
    // pixels across in a 320 × 240 frame still fills half a cell or more, while the picture costs
    // half the gray one's bytes.
    static constexpr int kColourSize = kPictureSize / 2;

    ImageHasher() = default;

    // Throws VisualFingerprintError::imageCouldNotBeRead when the gray picture cannot be made
    // (an empty bitmap).
    ImageHashResult phash(const Bitmap& image) const;
    // As above, with the frame cut to the cells `bars` of a 64 × 64 grid laid over it (the video's
    // bars, judged over its frames by VideoBars) instead of to the bars this frame alone shows.
    ImageHashResult phash(const Bitmap& image, const BarCrop& bars) const;

    // The image's 64 × 64 gray probe, on which bars are told: the gray picture, area-averaged to the
    // probe whatever the aspect ratio. Empty for an empty image.
    static Bitmap barProbe(const Bitmap& image);

    // The image as a gray picture of the given size: luma per source pixel, then the area-average
    // resize, stretched to the size whatever the aspect ratio. Throws
    // VisualFingerprintError::imageCouldNotBeRead for an empty image or a size outside
    // 1...Bitmap::kMaxDimension.
    static std::vector<std::uint8_t> grayscaleBytes(const Bitmap& image, int width, int height);

    // The image without its black bars, or nothing when it is to be hashed as it is: judged on a
    // 64 × 64 gray probe, rows and columns whose mean is at most 10 at the edges are bars; the crop
    // happens only when more than half of each direction remains and at least one direction loses
    // more than 2 %.
    static std::optional<Bitmap> cropBlackBars(const Bitmap& image);

    // Where the picture of a gray frame lies inside black bars, to its pixel: from the first to the
    // last row and column whose mean exceeds 10, as the bars are told on the probe. Nothing when no
    // row or column does (a black frame), or when half of a direction or less remains (a dark
    // picture with a bright patch, which tells nothing of bars).
    static std::optional<PictureBounds> pictureBounds(const Bitmap& gray);

private:
    // The hash of `image` (whose gray picture is `gray`), cut to `rect` when there is one.
    ImageHashResult hashed(const Bitmap& image, const Bitmap& gray, const std::optional<PixelRect>& rect) const;

    Dct32 dct_;
};

} // namespace veradon
