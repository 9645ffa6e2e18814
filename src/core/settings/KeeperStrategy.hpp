#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/EnumCodec.hpp"
#include "core/model/matching/KeeperPolicy.hpp"

namespace veradon {

// The keeper choice of the settings ("settings.keeperStrategy.v1", stored by its raw value).
enum class KeeperStrategy { smart, largest, newest, highestResolution, preferredFolders, exactOnly };

template <>
struct EnumCodec<KeeperStrategy> {
    static constexpr std::string_view description = "keeper strategy";
    static constexpr json::EnumName<KeeperStrategy> names[] = {
        {KeeperStrategy::smart, "smart"},
        {KeeperStrategy::largest, "largest"},
        {KeeperStrategy::newest, "newest"},
        {KeeperStrategy::highestResolution, "highestResolution"},
        {KeeperStrategy::preferredFolders, "preferredFolders"},
        {KeeperStrategy::exactOnly, "exactOnly"},
    };
};

inline constexpr std::array<KeeperStrategy, 6> kAllKeeperStrategies = {
    KeeperStrategy::smart,           KeeperStrategy::largest,          KeeperStrategy::newest,
    KeeperStrategy::highestResolution, KeeperStrategy::preferredFolders, KeeperStrategy::exactOnly};

// The keeper policy of the strategy; `preferredFolders` gives keepFolderPriority with the folders,
// or smart when the list is empty.
KeeperPolicy keeperPolicy(KeeperStrategy strategy, const std::vector<std::string>& preferredFolders);

// Keys for L10n::tr ("Smart quality score", "Keeps protected, tagged, ...", ...).
std::string_view titleKey(KeeperStrategy strategy);
std::string_view detailKey(KeeperStrategy strategy);

} // namespace veradon
