#pragma once

#include <optional>
#include <string_view>

#include "platform/base/Json.hpp"

namespace veradon {

// The stages a file of a scan run has reached, stored by raw text in scan_items.
enum class ScanItemStage { metadata, skipped, probe, fingerprint, exactHash, verification, grouped };

inline constexpr json::EnumName<ScanItemStage> kScanItemStageNames[] = {
    {ScanItemStage::metadata, "metadata"},       {ScanItemStage::skipped, "skipped"},
    {ScanItemStage::probe, "probe"},             {ScanItemStage::fingerprint, "fingerprint"},
    {ScanItemStage::exactHash, "exactHash"},     {ScanItemStage::verification, "verification"},
    {ScanItemStage::grouped, "grouped"},
};

inline std::string_view rawValue(ScanItemStage stage) { return json::enumName(stage, kScanItemStageNames); }

// The stage whose raw text equals `text` exactly; nullopt for any other text.
inline std::optional<ScanItemStage> parseScanItemStage(std::string_view text) {
    return json::enumFromName(text, kScanItemStageNames);
}

} // namespace veradon
