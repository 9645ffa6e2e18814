/*
 * Converts in both directions through one name table, so written text reads back unchanged.
 */
#include "app/fileops/ItemKind.hpp"

#include "core/base/EnumJson.hpp"

namespace veradon {

void to_json(Json& out, ItemKind kind) { json::enumToJson(out, kind, kItemKindNames); }
void from_json(const Json& in, ItemKind& kind) { kind = json::enumFromJson(in, kItemKindNames, "item kind"); }

} // namespace veradon
