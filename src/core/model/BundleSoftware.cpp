/*
 * Maps bundle software to and from names, JSON and file extensions; text and JSON share one name
 * table, so changing an entry there affects both.
 */
#include "core/model/BundleSoftware.hpp"

#include <string>

#include "core/base/EnumJson.hpp"

namespace veradon {

std::string_view rawValue(BundleSoftware software) { return json::enumName(software, kBundleSoftwareNames); }

std::optional<BundleSoftware> parseBundleSoftware(std::string_view rawText) {
    return json::enumFromName(rawText, kBundleSoftwareNames);
}

std::string_view bundleExtension(BundleSoftware software) {
    // Indexed by the enum's numeric value: keep this list in the enum's order and add an entry
    // with each new enumerator, or the lookup reads past the end.
    static constexpr std::string_view kExtensions[] = {"fcpbundle", "imovielibrary", "photoslibrary",
                                                       "photolibrary", "aplibrary", "dra"};
    return kExtensions[static_cast<int>(software)];
}

std::optional<BundleSoftware> bundleSoftware(std::string_view extension) {
    // Makes "DRA" match "dra"; entries have no dot, so ".dra" gives none.
    const std::string lower = asciiLowercased(extension);
    for (auto software : kAllBundleSoftware) {
        if (lower == bundleExtension(software)) return software;
    }
    return std::nullopt;
}

void to_json(Json& out, BundleSoftware software) { json::enumToJson(out, software, kBundleSoftwareNames); }

void from_json(const Json& in, BundleSoftware& software) {
    software = json::enumFromJson(in, kBundleSoftwareNames, "bundle software");
}

} // namespace veradon
