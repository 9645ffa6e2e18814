#pragma once

#include <optional>
#include <string_view>

#include "core/base/EnumCodec.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The stages a file of a scan run has reached, stored by raw text in scan_items.
enum class ScanItemStage { metadata, skipped, probe, fingerprint, exactHash, verification, grouped };

template <>
struct EnumCodec<ScanItemStage> {
    static constexpr std::string_view description = "scan item stage";
    static constexpr json::EnumName<ScanItemStage> names[] = {
        {ScanItemStage::metadata, "metadata"},       {ScanItemStage::skipped, "skipped"},
        {ScanItemStage::probe, "probe"},             {ScanItemStage::fingerprint, "fingerprint"},
        {ScanItemStage::exactHash, "exactHash"},     {ScanItemStage::verification, "verification"},
        {ScanItemStage::grouped, "grouped"},
    };
};

} // namespace veradon
