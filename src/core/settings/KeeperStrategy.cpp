/*
 * Maps the keeper strategy chosen in the settings to the policy that applies it, and to the title
 * and detail texts that describe it. The three functions are independent switches without shared
 * state, so a new strategy needs a case in each.
 */
#include "core/settings/KeeperStrategy.hpp"

namespace veradon {

KeeperPolicy keeperPolicy(KeeperStrategy strategy, const std::vector<std::string>& preferredFolders) {
    switch (strategy) {
    case KeeperStrategy::smart: return KeeperPolicy::smart();
    case KeeperStrategy::largest: return KeeperPolicy::keepLargest();
    case KeeperStrategy::newest: return KeeperPolicy::keepNewest();
    case KeeperStrategy::highestResolution: return KeeperPolicy::keepHighestResolution();
    case KeeperStrategy::preferredFolders:
        // Without folders there is no priority to apply. The other strategies ignore the folder
        // list.
        return preferredFolders.empty() ? KeeperPolicy::smart() : KeeperPolicy::keepFolderPriority(preferredFolders);
    case KeeperStrategy::exactOnly: return KeeperPolicy::exactOnly();
    }
    // Reached only by a value outside the enumerators. With no default label, compilers can warn
    // when a new one lacks a case.
    return KeeperPolicy::smart();
}

std::string_view titleKey(KeeperStrategy strategy) {
    switch (strategy) {
    case KeeperStrategy::smart: return "Smart quality score";
    case KeeperStrategy::largest: return "Keep largest file";
    case KeeperStrategy::newest: return "Keep newest file";
    case KeeperStrategy::highestResolution: return "Keep highest resolution";
    case KeeperStrategy::preferredFolders: return "Prefer selected folders";
    case KeeperStrategy::exactOnly: return "Auto-select exact duplicates only";
    }
    // An empty view, not a key, for a value outside the enumerators.
    return {};
}

std::string_view detailKey(KeeperStrategy strategy) {
    switch (strategy) {
    case KeeperStrategy::smart: return "Keeps protected, tagged, outside-bundle, higher-quality copies first.";
    case KeeperStrategy::largest: return "Keeps the largest file in each duplicate group.";
    case KeeperStrategy::newest: return "Keeps the most recently modified or created copy.";
    case KeeperStrategy::highestResolution: return "Keeps the copy with the most pixels, then the largest file.";
    case KeeperStrategy::preferredFolders: return "Keeps copies from your preferred folders before other copies.";
    case KeeperStrategy::exactOnly: return "Smart Select acts only on byte-for-byte duplicate groups.";
    }
    return {};
}

} // namespace veradon
