#pragma once

namespace veradon {

// A rectangle of whole pixels, origin at the top-left corner of the picture.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelRect& other) const = default;
};

namespace image {

// The pixels of a picture of `width` × `height` covered by the cells [firstColumn, lastColumn] ×
// [firstRow, lastRow] (inclusive) of a `columns` × `rows` grid laid evenly over it. Each edge is
// computed in integers: near edges rounded down (floor(first · width / columns)), far edges rounded
// up (ceil((last + 1) · width / columns)), so the rectangle holds every pixel a cell touches.
// Cell indexes must satisfy 0 <= first <= last < count (std::invalid_argument otherwise).
PixelRect gridCellsRect(int width, int height, int columns, int rows, int firstColumn, int lastColumn, int firstRow,
                        int lastRow);

} // namespace image
} // namespace veradon
