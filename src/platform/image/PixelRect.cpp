/*
 * Turns a block of grid cells into a pixel rectangle by solving each axis separately as a
 * half-open span.
 */
#include "platform/image/PixelRect.hpp"

#include <cstdint>
#include <stdexcept>

namespace veradon::image {

namespace {

struct Span {
    int begin;
    int end;
};

Span coveredSpan(int length, int cells, int first, int last) {
    if (length < 0 || cells <= 0 || first < 0 || first > last || last >= cells) {
        throw std::invalid_argument("grid cells out of range");
    }
    const std::int64_t begin = std::int64_t{first} * length / cells;
    // Adding cells - 1 rounds the division up. With length 10, 3 cells and only cell 1, begin is
    // 10 / 3 = 3 and end is 22 / 3 = 7, so pixels 3 to 6 are covered; pixel 3 also belongs to cell
    // 0.
    const std::int64_t end = (std::int64_t{last + 1} * length + cells - 1) / cells;
    return {static_cast<int>(begin), static_cast<int>(end)};
}

} // namespace

PixelRect gridCellsRect(int width, int height, int columns, int rows, int firstColumn, int lastColumn, int firstRow,
                        int lastRow) {
    const Span x = coveredSpan(width, columns, firstColumn, lastColumn);
    const Span y = coveredSpan(height, rows, firstRow, lastRow);
    return {x.begin, y.begin, x.end - x.begin, y.end - y.begin};
}

} // namespace veradon::image
