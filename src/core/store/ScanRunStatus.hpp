#pragma once

#include <string_view>

#include "core/base/EnumCodec.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The state of a recorded scan run, stored by its raw text. The application writes the first four;
// "failed" belongs to the stored vocabulary only.
enum class ScanRunStatus { running, completed, cancelled, abandoned, failed };

template <>
struct EnumCodec<ScanRunStatus> {
    static constexpr std::string_view description = "scan run status";
    static constexpr json::EnumName<ScanRunStatus> names[] = {
        {ScanRunStatus::running, "running"},     {ScanRunStatus::completed, "completed"},
        {ScanRunStatus::cancelled, "cancelled"}, {ScanRunStatus::abandoned, "abandoned"},
        {ScanRunStatus::failed, "failed"},
    };
};

} // namespace veradon
