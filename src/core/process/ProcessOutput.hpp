#pragma once

#include <string>

namespace veradon {

// Everything a program wrote, as bytes, when it ended with status 0.
struct ProcessOutput {
    std::string stdout;
    std::string stderr;

    bool operator==(const ProcessOutput&) const = default;
};

} // namespace veradon
