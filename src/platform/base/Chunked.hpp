#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace veradon {

// The list cut into consecutive slices of `size` elements (the last one holds the rest); no slice
// for an empty list or a size of 0 or less.
template <typename T>
std::vector<std::vector<T>> chunked(const std::vector<T>& list, std::int64_t size) {
    std::vector<std::vector<T>> chunks;
    if (size <= 0 || list.empty()) return chunks;
    const auto step = static_cast<std::size_t>(size);
    chunks.reserve((list.size() + step - 1) / step);
    for (std::size_t start = 0; start < list.size(); start += step) {
        const std::size_t end = std::min(list.size(), start + std::min(step, list.size() - start));
        chunks.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(start),
                            list.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return chunks;
}

} // namespace veradon
