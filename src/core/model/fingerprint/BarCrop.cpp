/*
 * Writes a bar crop as four named cell indices and reads it back, refusing one that does not fit
 * the grid.
 */
#include "core/model/fingerprint/BarCrop.hpp"

#include <cstdint>

namespace veradon {

void to_json(Json& out, const BarCrop& c) {
    out = Json{{"firstRow", c.firstRow}, {"lastRow", c.lastRow}, {"firstColumn", c.firstColumn}, {"lastColumn", c.lastColumn}};
}

void from_json(const Json& in, BarCrop& c) {
    const auto cell = [&](const char* key) { return json::requireInt(in, key); };
    // One row or column (first equal to last) is allowed; 63 is the largest index, so {10, 64}
    // fails.
    const auto inGrid = [](std::int64_t first, std::int64_t last) { return 0 <= first && first <= last && last < BarCrop::kGridSize; };
    const std::int64_t firstRow = cell("firstRow");
    const std::int64_t lastRow = cell("lastRow");
    const std::int64_t firstColumn = cell("firstColumn");
    const std::int64_t lastColumn = cell("lastColumn");
    if (!inGrid(firstRow, lastRow) || !inGrid(firstColumn, lastColumn)) throw json::JsonError("bar crop lies outside the grid");
    // Narrowed only after the check: 4294967296 cast to int first could pass as 0.
    c = BarCrop{static_cast<int>(firstRow), static_cast<int>(lastRow), static_cast<int>(firstColumn),
                static_cast<int>(lastColumn)};
}

} // namespace veradon
