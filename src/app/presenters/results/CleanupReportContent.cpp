/*
 * Maps a finished cleanup report to the texts, lists and button states of its sheet. Optional
 * parts are filled only when the report has something for them. The two flags passed in affect
 * nothing but the button, spinner and dismissal states at the end.
 */
#include "app/presenters/results/CleanupReportContent.hpp"

#include "core/base/Localization.hpp"

namespace veradon {

CleanupReportContent CleanupReportContent::make(const CleanupReport& report, bool offersAlternative,
                                                bool isPreparingAlternative) {
    CleanupReportContent content;
    content.title = L10n::tr("Cleanup result");
    // The requested count chooses the wording, so 1 moved of 5 still uses the plural form.
    content.countLine = L10n::plural("Moved %d of %d selected video.", "Moved %d of %d selected videos.",
                                     report.requestedCount, {report.movedCount, report.requestedCount});
    if (report.movedFolderCount >= 1) {
        content.folderLine = L10n::plural("%d folder moved to Trash.", "%d folders moved to Trash.", report.movedFolderCount);
    }
    // Message and note are set together, so the note never appears without a failure.
    if (report.failureMessage) {
        content.failureMessage = *report.failureMessage;
        content.failureNote = L10n::tr("Files that were not moved remain selected. Review the result before trying again.");
    }
    // Guidance and paths are filled under the same condition; without collection folders both
    // lists stay empty.
    if (!report.collectionURLs.empty()) {
        content.collectionGuidance = {
            L10n::tr("The files are in the folders below. You can remove them in Finder or manage the NAS Recycle Bin "
                     "in its administration interface. For manual recovery, use the original paths recorded in the "
                     "receipt."),
            L10n::tr("To free space, go to the parent folder and delete the entire Veradon collection, or empty the "
                     "NAS Recycle Bin in File Station."),
        };
        for (const FileURL& url : report.collectionURLs) content.collectionPaths.push_back(url.path());
    }
    for (const FileURL& url : report.receiptURLs) {
        content.receipts.push_back({L10n::tr("Show Move Receipt") + " — " + url.lastPathComponent(), url.path()});
    }
    // When offered, the alternative stays visible during preparation but is disabled and shows the
    // spinner. When not offered, all three flags are false.
    content.showsAlternative = offersAlternative;
    content.alternativeEnabled = offersAlternative && !isPreparingAlternative;
    content.showsAlternativeSpinner = offersAlternative && isPreparingAlternative;
    // Done and dismissal are blocked by the preparation even when no alternative is offered.
    content.doneEnabled = !isPreparingAlternative;
    content.canDismiss = !isPreparingAlternative;
    return content;
}

} // namespace veradon
