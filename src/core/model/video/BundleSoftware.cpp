/*
 * Translates applications to bundle folder extensions and back; the reverse lookup tests the
 * forward table's entries in turn.
 */
#include "core/model/video/BundleSoftware.hpp"

#include <string>

#include "platform/text/CaseMapping.hpp"

namespace veradon {

std::string_view bundleExtension(BundleSoftware software) {
    static constexpr std::string_view kExtensions[] = {"fcpbundle", "imovielibrary", "photoslibrary",
                                                       "photolibrary", "aplibrary", "dra"};
    // The enum value is the index, so the table keeps the enum's declaration order: photos is 2
    // and gives "photoslibrary".
    return kExtensions[static_cast<int>(software)];
}

std::optional<BundleSoftware> bundleSoftware(std::string_view extension) {
    const std::string lower = text::asciiLowercased(extension);
    for (auto software : kAllBundleSoftware) {
        if (lower == bundleExtension(software)) return software;
    }
    return std::nullopt;
}

} // namespace veradon
