/*
 * Builds one hash from the fields of a record: hashValues hashes each field with the matching
 * hashOf overload and folds the results into a running seed.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "platform/base/Date.hpp"

namespace veradon {

// Member-wise hashing of records: combines the hashes of the values in the order given.
inline void hashCombine(std::size_t& seed, std::size_t value) {
    // The shifts make the result depend on order, and the constant lets even a zero hash change a
    // zero seed.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Declared ahead of the bodies so that nested types, such as an optional vector, find each other's
// overloads.
template <typename T> std::size_t hashOf(const T& value);
template <typename T> std::size_t hashOf(const std::optional<T>& value);
template <typename T> std::size_t hashOf(const std::vector<T>& values);
template <typename T> std::size_t hashOf(const std::set<T>& values);
inline std::size_t hashOf(const Date& date) { return std::hash<double>{}(date.secondsSince2001()); }

template <typename T>
std::size_t hashOf(const T& value) {
    return std::hash<T>{}(value);
}

template <typename T>
std::size_t hashOf(const std::optional<T>& value) {
    return value ? hashOf(*value) ^ 0x5bd1e995U : 0x2545f491U;
}

template <typename T>
std::size_t hashOf(const std::vector<T>& values) {
    // Starting from the size mixes the element count into the hash.
    std::size_t seed = values.size();
    for (const auto& v : values) hashCombine(seed, hashOf(v));
    return seed;
}

template <typename T>
std::size_t hashOf(const std::set<T>& values) {
    // A set iterates in sorted order, so insertion order does not affect the hash.
    std::size_t seed = values.size();
    for (const auto& v : values) hashCombine(seed, hashOf(v));
    return seed;
}

template <typename... Ts>
std::size_t hashValues(const Ts&... values) {
    std::size_t seed = 0;
    (hashCombine(seed, hashOf(values)), ...);
    return seed;
}

} // namespace veradon
