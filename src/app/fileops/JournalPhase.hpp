#pragma once

#include "platform/base/Json.hpp"

namespace veradon {

// How far a merge got, in order.
enum class JournalPhase { staging, staged, committing, committed, sourceQuarantined, completed };

inline constexpr json::EnumName<JournalPhase> kJournalPhaseNames[] = {
    {JournalPhase::staging, "staging"},
    {JournalPhase::staged, "staged"},
    {JournalPhase::committing, "committing"},
    {JournalPhase::committed, "committed"},
    {JournalPhase::sourceQuarantined, "sourceQuarantined"},
    {JournalPhase::completed, "completed"},
};

void to_json(Json& out, JournalPhase phase);
void from_json(const Json& in, JournalPhase& phase); // unknown text throws json::JsonError

} // namespace veradon
