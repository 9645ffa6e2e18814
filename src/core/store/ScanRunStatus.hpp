#pragma once

#include <string_view>

#include "platform/base/Json.hpp"

namespace veradon {

// The state of a recorded scan run, stored by its raw text. The application writes the first four;
// "failed" belongs to the stored vocabulary only.
enum class ScanRunStatus { running, completed, cancelled, abandoned, failed };

inline constexpr json::EnumName<ScanRunStatus> kScanRunStatusNames[] = {
    {ScanRunStatus::running, "running"},     {ScanRunStatus::completed, "completed"},
    {ScanRunStatus::cancelled, "cancelled"}, {ScanRunStatus::abandoned, "abandoned"},
    {ScanRunStatus::failed, "failed"},
};

inline std::string_view rawValue(ScanRunStatus status) { return json::enumName(status, kScanRunStatusNames); }

} // namespace veradon
