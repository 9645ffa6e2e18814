#pragma once

#include <string_view>

#include "core/base/EnumCodec.hpp"

namespace veradon {

// The kind of an item in a folder, links not followed. Devices, pipes and sockets are `other`.
enum class ItemKind { directory, regularFile, symbolicLink, other };

template <>
struct EnumCodec<ItemKind> {
    static constexpr std::string_view description = "item kind";
    static constexpr json::EnumName<ItemKind> names[] = {
        {ItemKind::directory, "directory"},
        {ItemKind::regularFile, "regularFile"},
        {ItemKind::symbolicLink, "symbolicLink"},
        {ItemKind::other, "other"},
    };
};

} // namespace veradon
