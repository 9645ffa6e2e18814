#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veradon::base64 {

// Standard alphabet, padded, no line breaks.
std::string encode(std::span<const std::uint8_t> bytes);
std::string encode(std::string_view bytes);
// Strict: standard alphabet, correct padding, no white space; nullopt otherwise.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

} // namespace veradon::base64
