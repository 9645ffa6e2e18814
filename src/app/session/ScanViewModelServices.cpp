#include "app/session/ScanViewModelServices.hpp"

#include "app/session/scan/CallingThreadExecutor.hpp"
#include "app/session/folders/FolderStoreSource.hpp"
#include "core/matching/MatchEngine.hpp"
#include "core/media/ThumbnailProofService.hpp"
#include "core/media/VideoContentExtractorFactory.hpp"
#include "core/pipeline/ScanPipeline.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/store/ProofThumbnailStore.hpp"

namespace veradon {

std::shared_ptr<AuthorizedFolderSource> ScanViewModel::Services::defaultFolderSource(DefaultsSuite& defaults) {
    return std::make_shared<FolderStoreSource>(defaults);
}

void ScanViewModel::Services::build(const ScanViewModelEnvironment& environment) {
    extractor = environment.extractor ? environment.extractor : VideoContentExtractorFactory::makeDefault();
    scanner = std::make_shared<VideoScanner>(store, extractor);
    proofService = std::make_shared<ThumbnailProofService>(std::make_shared<const ProofThumbnailStore>(), extractor);
    if (environment.scanRunner) {
        runner = environment.scanRunner;
        return;
    }
    // The pipeline hands each event to the handler on the scan thread itself (the handler feeds the
    // model's event channel), so the scan never waits for the main thread per event.
    runner = [scanner = scanner](const ScanSession& session, const ScanPipeline::EventHandler& events,
                                 const ScanPipeline::PauseGateWait& pause) {
        CallingThreadExecutor sameThread;
        ScanPipeline pipeline(*scanner, MatchEngine{}, sameThread);
        return pipeline.run(session, events, pause);
    };
}

} // namespace veradon
