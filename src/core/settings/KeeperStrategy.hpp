#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/KeeperPolicy.hpp"

namespace veradon {

// The keeper choice of the settings ("settings.keeperStrategy.v1", stored by its raw value).
enum class KeeperStrategy { smart, largest, newest, highestResolution, preferredFolders, exactOnly };

inline constexpr std::array<KeeperStrategy, 6> kAllKeeperStrategies = {
    KeeperStrategy::smart,           KeeperStrategy::largest,          KeeperStrategy::newest,
    KeeperStrategy::highestResolution, KeeperStrategy::preferredFolders, KeeperStrategy::exactOnly};

std::string_view rawValue(KeeperStrategy strategy);
std::optional<KeeperStrategy> parseKeeperStrategy(std::string_view text); // exact, case-sensitive

// The keeper policy of the strategy; `preferredFolders` gives keepFolderPriority with the folders,
// or smart when the list is empty.
KeeperPolicy keeperPolicy(KeeperStrategy strategy, const std::vector<std::string>& preferredFolders);

// Keys for L10n::tr ("Smart quality score", "Keeps protected, tagged, ...", ...).
std::string_view titleKey(KeeperStrategy strategy);
std::string_view detailKey(KeeperStrategy strategy);

} // namespace veradon
