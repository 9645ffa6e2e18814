#pragma once

#include <string_view>

#include "platform/base/Json.hpp"

namespace veradon {

// The kind of an item in a folder, links not followed. Devices, pipes and sockets are `other`.
enum class ItemKind { directory, regularFile, symbolicLink, other };

inline constexpr json::EnumName<ItemKind> kItemKindNames[] = {
    {ItemKind::directory, "directory"},
    {ItemKind::regularFile, "regularFile"},
    {ItemKind::symbolicLink, "symbolicLink"},
    {ItemKind::other, "other"},
};

void to_json(Json& out, ItemKind kind);
void from_json(const Json& in, ItemKind& kind); // unknown text throws json::JsonError

} // namespace veradon
