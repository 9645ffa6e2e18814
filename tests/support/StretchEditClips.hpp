#pragma once

#include <filesystem>
#include <optional>

namespace veradon::test {

// Videos that differ from another only over a stretch: another edit of one source with its own
// ending or middle, and a slideshow with one photo swapped. H.264, 320×240, 10 frames per second.

// Another edit of `input`, re-encoded, in which the pictures from `fromSeconds` to `toSeconds` are
// graded darker: the same shot over the rest, something the other edit does not show over that
// stretch, and a change that darkens its pixels only. True on success.
bool makeEditWithOwnStretch(const std::filesystem::path& input, const std::filesystem::path& output,
                            double fromSeconds, double toSeconds);

// Another edit of `input`, re-encoded, in which the pictures from `fromSeconds` to `toSeconds` are
// other footage (a fractal zoom, its first frame at `fromSeconds`): another shot put in over the
// stretch, the length unchanged. True on success.
bool makeEditWithOtherFootage(const std::filesystem::path& input, const std::filesystem::path& output,
                              double fromSeconds, double toSeconds);

// A slideshow of `photos` still pictures (frames of a fractal zoom) shown for `secondsEach` seconds
// each; with `swapped`, the photo of that index (from 0) is another picture. True on success.
bool makeSlideshow(const std::filesystem::path& output, int photos, double secondsEach, std::optional<int> swapped);

} // namespace veradon::test
