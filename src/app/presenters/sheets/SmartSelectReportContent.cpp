/*
 * Builds the complete text of the Smart Select report from a finished report and two figures about
 * the current selection. It is a pure conversion: the counts are formatted and put into sentences,
 * but nothing is selected or recounted here. The fixed rules come first, then a conditional rule
 * about groups left for review, and last a shortened list of protected folders. The order of the
 * entries is the order in which they are stored for display.
 */
#include "app/presenters/sheets/SmartSelectReportContent.hpp"

#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

SmartSelectReportContent SmartSelectReportContent::make(const SmartSelectionReport& report,
                                                        std::int64_t selectedFileCount, std::int64_t selectedBytes) {
    SmartSelectReportContent content;
    content.title = L10n::tr("How Smart Select decides");
    content.subtitle = L10n::tr("Nothing is deleted here. This only marks files for the Move to Trash button.");
    // The first two tiles come from the report and the last two from the arguments, so the
    // selected count need not equal the number of extra copies. Counts are written as plain
    // digits, while the bytes go through the file size formatter.
    content.metrics = {
        {L10n::tr("Duplicate groups"), std::to_string(report.groupCount)},
        {L10n::tr("Extra copies"), std::to_string(report.redundantFileCount)},
        {L10n::tr("Selected now"), std::to_string(selectedFileCount)},
        {L10n::tr("Space selected"), AppFormatters::fileSize(selectedBytes)},
    };
    content.rulesTitle = L10n::tr("Rules");
    // These five entries are added whatever the counts are, so a zero still gives a sentence such
    // as "0 files were skipped". The singular and plural texts are whole sentences because more
    // than the noun changes between them, as in "its folder is" and "their folder is".
    content.rules = {
        {"1.circle.fill", "green", L10n::tr("Keep one copy in each duplicate group"),
         L10n::plural("%d group with exact or same-video matches is included.",
                      "%d groups with exact or same-video matches are included.", report.exactOrSameGroupCount)},
        {"eye.fill", "orange", L10n::tr("Leave probable matches for review"),
         // Nothing to check: no advice to look at proof frames.
         report.probableFileCount == 0
             ? L10n::tr("No copies from probable matches were left unselected.")
             : L10n::plural("%d copy from probable matches was left unselected. Check its proof frames and select "
                            "it yourself if it is a copy.",
                            "%d copies from probable matches were left unselected. Check their proof frames and "
                            "select them yourself if they are copies.",
                            report.probableFileCount)},
        {"lock.fill", "secondary", L10n::tr("Respect protected folders"),
         L10n::plural("%d duplicate file was skipped because its folder is protected.",
                      "%d duplicate files were skipped because their folder is protected.", report.protectedFileCount)},
        {"tag.fill", "yellow", L10n::tr("Respect Finder tags"),
         L10n::plural("%d file was skipped because tags can mean someone intentionally organized it.",
                      "%d files were skipped because tags can mean someone intentionally organized them.",
                      report.taggedFileCount)},
        {"shippingbox.fill", "orange", L10n::tr("Respect app libraries and project bundles"),
         L10n::plural("%d file was skipped because bundle contents can belong to Photos, Final Cut Pro, iMovie, "
                      "Aperture, or DaVinci Resolve.",
                      "%d files were skipped because bundle contents can belong to Photos, Final Cut Pro, iMovie, "
                      "Aperture, or DaVinci Resolve.",
                      report.bundleFileCount)},
    };
    // The total number of groups left for review decides whether the sixth rule appears; the four
    // counts below only decide which sentences it holds. With a total of zero the list stays at
    // five rules.
    if (report.reviewGroupCount > 0) {
        // One sentence for each reason some group was left for, in the order the reasons are judged.
        const std::string reasons[] = {
            report.uncheckedGroupCount == 0
                ? std::string()
                : L10n::plural("%d group was left alone because the scan ran out of time on one of its videos. Scan "
                               "again to check it.",
                               "%d groups were left alone because the scan ran out of time on one of their videos. "
                               "Scan again to check them.",
                               report.uncheckedGroupCount),
            report.disagreeingGroupCount == 0
                ? std::string()
                : L10n::plural("%d group was left alone because some of its videos were found different from each other.",
                               "%d groups were left alone because some of their videos were found different from each other.",
                               report.disagreeingGroupCount),
            report.unsoundGroupCount == 0
                ? std::string()
                : L10n::plural("%d group was left alone because none of its videos is known to be intact.",
                               "%d groups were left alone because none of their videos is known to be intact.",
                               report.unsoundGroupCount),
            report.incompleteGroupCount == 0
                ? std::string()
                : L10n::plural("%d group was left alone because each of its videos lacks something another has: "
                               "a sound or subtitle track, intact pictures or a stretch of pictures.",
                               "%d groups were left alone because each of their videos lacks something another has: "
                               "a sound or subtitle track, intact pictures or a stretch of pictures.",
                               report.incompleteGroupCount),
        };
        // A reason with a zero count was stored as an empty string above, which marks it as not
        // applicable. The loop skips those and keeps the order of the array.
        std::string detail;
        for (const std::string& reason : reasons) {
            // The space goes in front of a sentence only when one is already there, so the text
            // has no leading, trailing or doubled space. With 2 unchecked groups, 0 disagreeing, 1
            // unsound and 0 incomplete, the result is the first sentence, one space and the third.
            // The parentheses are needed because + binds more tightly than the conditional
            // operator.
            if (!reason.empty()) detail += (detail.empty() ? "" : " ") + reason;
        }
        content.rules.push_back({"eye.fill", "orange", L10n::tr("Leave groups that need review alone"), detail});
    }
    // The heading is set even when no folder follows; the empty path list is what tells the view
    // to leave the section out.
    content.protectedFoldersTitle = L10n::tr("Protected folders found in this scan");
    // A std::set of std::string is already in byte order.
    for (const auto& path : report.protectedFolderPaths) {
        // The size is tested before adding, so the list never exceeds the limit: of nine folders
        // the first six are kept, and the other three are dropped without any note in the content.
        if (content.protectedFolderPaths.size() == kListedFolderLimit) break;
        content.protectedFolderPaths.push_back(path);
    }
    return content;
}

} // namespace veradon
