/*
 * Lists the stages of a merge in order and pairs each with the text that stands for it in a stored
 * journal.
 */
#pragma once

#include "core/base/EnumCodec.hpp"

namespace veradon {

// How far a merge got, in order.
enum class JournalPhase { staging, staged, committing, committed, sourceQuarantined, completed };

template <>
struct EnumCodec<JournalPhase> {
    static constexpr std::string_view description = "journal phase";
    // Journals already on disk hold these strings, so a renamed one no longer matches them.
    static constexpr json::EnumName<JournalPhase> names[] = {
        {JournalPhase::staging, "staging"},
        {JournalPhase::staged, "staged"},
        {JournalPhase::committing, "committing"},
        {JournalPhase::committed, "committed"},
        {JournalPhase::sourceQuarantined, "sourceQuarantined"},
        {JournalPhase::completed, "completed"},
    };
};

} // namespace veradon
