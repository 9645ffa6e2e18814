#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veradon {

// A UUID: version 4 when made here (from getrandom), written upper-case with hyphens, parsed
// case-insensitively.
class Uuid {
public:
    Uuid() = default; // the nil UUID
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    static Uuid random();
    // Accepts the 36-character hyphenated form in either case; nullopt otherwise.
    static std::optional<Uuid> parse(std::string_view text);

    std::string text() const; // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace veradon
