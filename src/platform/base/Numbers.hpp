#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veradon::numbers {

// Shortest text that reads back as the same double, in fixed notation, with ".0" added to whole
// values: 1700000000.0 -> "1700000000.0", 0.5 -> "0.5". Non-finite values give "nan"/"inf"/"-inf".
// Independent of the C locale.
std::string shortestDecimal(double value);

// Fixed notation with the given number of decimals ("30.500"), independent of the C locale.
std::string fixedDecimal(double value, int decimals);

// Decimal text of an integer, independent of the C locale.
std::string decimal(std::int64_t value);
std::string decimal(std::uint64_t value);

// Strict parsers of whole texts; nullopt on anything else (sign, spaces, overflow).
std::optional<std::int64_t> parseInt64(std::string_view text);
std::optional<std::uint64_t> parseUInt64(std::string_view text);
std::optional<double> parseDouble(std::string_view text);

// Half away from zero, saturated to the int64 range; NaN gives 0.
std::int64_t roundedInt64(double value);
// Truncated toward zero, saturated to the int64 range; NaN gives 0.
std::int64_t truncatedInt64(double value);

// Saturating arithmetic for values that come from outside (file sizes, pixel counts).
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);
std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b);

} // namespace veradon::numbers
