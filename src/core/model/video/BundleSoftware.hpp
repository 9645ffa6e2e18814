#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/base/EnumCodec.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The application that owns a media-library bundle; stored by its raw text, which is also the name
// shown.
enum class BundleSoftware { finalCutPro, iMovie, photos, iPhoto, aperture, davinciResolve };

template <>
struct EnumCodec<BundleSoftware> {
    static constexpr std::string_view description = "bundle software";
    static constexpr json::EnumName<BundleSoftware> names[] = {
        {BundleSoftware::finalCutPro, "Final Cut Pro"}, {BundleSoftware::iMovie, "iMovie"},
        {BundleSoftware::photos, "Photos"},             {BundleSoftware::iPhoto, "iPhoto"},
        {BundleSoftware::aperture, "Aperture"},         {BundleSoftware::davinciResolve, "DaVinci Resolve"},
    };
};

inline constexpr std::array<BundleSoftware, 6> kAllBundleSoftware = {
    BundleSoftware::finalCutPro, BundleSoftware::iMovie,   BundleSoftware::photos,
    BundleSoftware::iPhoto,      BundleSoftware::aperture, BundleSoftware::davinciResolve,
};

// The bundle folder extension of the application ("photoslibrary"), lower case, without the dot.
std::string_view bundleExtension(BundleSoftware software);
// The application whose bundle extension equals `extension` compared in lower case.
std::optional<BundleSoftware> bundleSoftware(std::string_view extension);

} // namespace veradon
