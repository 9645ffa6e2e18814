/*
 * Gives scan progress its status line and its JSON form. One table of key and member pairs drives
 * both writing and reading of the plain counters, while the optional fields and the file names are
 * handled one by one. Optional fields are written only when set, so an unset value stays distinct
 * from 0 or an empty list.
 */
#include "core/model/progress/ScanProgress.hpp"

#include <utility>

#include "core/base/Localization.hpp"

namespace veradon {
namespace {

// The sixteen counters of rows 1 to 16 and probableGroups: always written, required when read.
using Counter = std::int64_t ScanProgress::*;
// Couples a JSON key with a pointer to the member it stands for, so that p.*counter.member reaches
// the right field of any progress value.
struct CounterKey {
    const char* key;
    Counter member;
};
// A counter added here is both written and required on reading, so progress stored without its key
// no longer decodes.
constexpr CounterKey kCounters[] = {
    {"discoveredVideos", &ScanProgress::discoveredVideos},
    {"analyzedVideos", &ScanProgress::analyzedVideos},
    {"exactPrefilterVideos", &ScanProgress::exactPrefilterVideos},
    {"exactPrefilteredVideos", &ScanProgress::exactPrefilteredVideos},
    {"exactHashVideos", &ScanProgress::exactHashVideos},
    {"exactHashedVideos", &ScanProgress::exactHashedVideos},
    {"visualProbeVideos", &ScanProgress::visualProbeVideos},
    {"visualProbedVideos", &ScanProgress::visualProbedVideos},
    {"visualCandidateVideos", &ScanProgress::visualCandidateVideos},
    {"visualFingerprintedVideos", &ScanProgress::visualFingerprintedVideos},
    {"screeningVideos", &ScanProgress::screeningVideos},
    {"screenedVideos", &ScanProgress::screenedVideos},
    {"candidateVideos", &ScanProgress::candidateVideos},
    {"fingerprintedVideos", &ScanProgress::fingerprintedVideos},
    {"candidatePairs", &ScanProgress::candidatePairs},
    {"verifiedPairs", &ScanProgress::verifiedPairs},
    {"probableGroups", &ScanProgress::probableGroups},
};

} // namespace

std::string ScanProgress::statusText() const {
    // A set currentFile wins over the phase. It can also hold a step text instead of a file name,
    // which is then shown as it stands.
    if (!currentFile.empty()) return currentFile;
    if (!phase) return L10n::tr("Ready");
    switch (*phase) {
    case ScanPhase::indexLibrary:
        // Until the first video is discovered the phase reads as searching; from one video on it
        // reads as checking metadata.
        return L10n::tr(discoveredVideos == 0 ? "Finding videos" : "Checking metadata");
    case ScanPhase::findDuplicates:
        return L10n::tr("Preparing match candidates");
    case ScanPhase::verifyMatches:
        return L10n::tr("Preparing verification");
    }
    // Reached only when the phase holds a value outside the enum's cases.
    return L10n::tr("Ready");
}

void to_json(Json& out, const ScanProgress& p) {
    out = Json::object();
    for (const auto& counter : kCounters) out[counter.key] = p.*counter.member;
    if (p.verificationAssetVideos) out["verificationAssetVideos"] = *p.verificationAssetVideos;
    if (p.verificationAssetsPrepared) out["verificationAssetsPrepared"] = *p.verificationAssetsPrepared;
    out["currentFile"] = p.currentFile;
    // An empty but set list is written as an empty array, which from_json reads back as a set
    // list.
    if (p.activeFiles) out["activeFiles"] = Json(*p.activeFiles);
    if (p.phase) out["phase"] = *p.phase;
}

void from_json(const Json& in, ScanProgress& p) {
    // Decodes into a local value and assigns at the end, so a missing key or wrong type that
    // throws midway leaves p unchanged.
    ScanProgress decoded;
    for (const auto& counter : kCounters) decoded.*counter.member = json::requireInt(in, counter.key);
    decoded.verificationAssetVideos = json::optionalInt(in, "verificationAssetVideos");
    decoded.verificationAssetsPrepared = json::optionalInt(in, "verificationAssetsPrepared");
    decoded.currentFile = json::requireString(in, "currentFile");
    if (json::has(in, "activeFiles")) {
        std::vector<std::string> files;
        for (const auto& file : json::requireArray(in, "activeFiles")) files.push_back(json::asString(file));
        decoded.activeFiles = std::move(files);
    }
    if (json::has(in, "phase")) decoded.phase = json::requireEnum<ScanPhase>(in, "phase");
    p = std::move(decoded);
}

} // namespace veradon
