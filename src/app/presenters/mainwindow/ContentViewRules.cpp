/*
 * Pure decisions for the main window: each function reads a ContentViewState snapshot, or its few
 * arguments, and returns a screen, a text, a flag or a button list without keeping anything. Where
 * several conditions hold at once, the order of the checks settles which one wins, so reordering
 * them changes what is shown. The texts are looked up through L10n at each call. SidebarCollapse
 * alone remembers something between calls, and droppedFolders alone asks the file system.
 */
#include "app/presenters/mainwindow/ContentViewRules.hpp"

#include <filesystem>
#include <system_error>

#include "app/presenters/results/ResultsHeaderContent.hpp"
#include "core/base/Localization.hpp"

namespace veradon {
namespace content_view {

// Groups come first, so a scan that has already found 2 groups shows them while it still runs.
// hasCompletedScan is read only when no scan runs, so a rescan without groups shows the dashboard
// even if the flag is still set.
DetailScreen detailScreen(const ContentViewState& s) {
    if (s.groupCount > 0) return DetailScreen::results;
    if (s.isScanning) return DetailScreen::dashboard;
    if (s.hasCompletedScan) return DetailScreen::noResults;
    return DetailScreen::start;
}

// One overlay at a time: a folder dragged over the window during a restore or an import leaves
// that overlay in place.
Overlay overlay(const ContentViewState& s) {
    if (s.isRestoringLastAnalysis) return Overlay::restore;
    if (s.isImportingScanArchive) return Overlay::importArchive;
    if (s.isDropTargeted) return Overlay::drop;
    return Overlay::none;
}

std::string scanButtonTitle(const ContentViewState& s) {
    if (!s.isScanning) return L10n::tr("Start Scan");
    return L10n::tr(s.isPaused ? "Resume Scan" : "Pause Scan");
}

// Idle and paused share the play symbol, since a press starts or resumes; isPaused counts only
// while isScanning is set.
std::string scanButtonSystemImage(const ContentViewState& s) {
    return s.isScanning && !s.isPaused ? "pause.fill" : "play.fill";
}

std::string scanButtonHelp(const ContentViewState& s) {
    if (!s.isScanning) return L10n::tr("Start scanning the selected folders.");
    return L10n::tr(s.isPaused ? "Resume the paused scan." : "Pause the current scan.");
}

// Cleanup is tested before unconfirmed matches, the same order as in noResultsTexts, so the
// sidebar and the screen name the same outcome when both apply.
std::string resultsEmptyTitle(const ContentViewState& s) {
    if (s.isScanning) return L10n::tr(s.isPaused ? "Paused" : "Scanning...");
    if (s.hasCompletedScan && s.cleanupEmptiedResults) return L10n::tr("Cleanup finished");
    if (s.hasCompletedScan && s.unconfirmedArchiveMatches > 0) return L10n::tr("Matches not confirmed yet");
    return L10n::tr(s.hasCompletedScan ? "No duplicate videos found" : "No matches");
}

NoResultsTexts noResultsTexts(const ContentViewState& s) {
    if (s.cleanupEmptiedResults) {
        return {L10n::tr("Cleanup finished"),
                L10n::tr("The selected copies were moved. No duplicate groups are left in these results."),
                L10n::tr("You can scan again to look for other duplicates."), s.scanWarning, "checkmark.seal.fill",
                "green"};
    }
    // No scan here found these files free of duplicates: the archive's matches were left out because
    // only a scan on this computer may decide them (visual ones, and exact ones whose files changed).
    if (s.unconfirmedArchiveMatches > 0) {
        // The count only picks the singular or plural sentence of the hint; neither form prints
        // it. The number is passed to the message above instead.
        return {L10n::tr("Matches not confirmed yet"),
                results_header::unconfirmedArchiveMatches(s.unconfirmedArchiveMatches),
                L10n::plural("Until a scan on this computer confirms it, it is not shown as a group and no file is "
                             "offered for removal.",
                             "Until a scan on this computer confirms them, they are not shown as groups and no file is "
                             "offered for removal.",
                             s.unconfirmedArchiveMatches),
                s.scanWarning, "questionmark.circle", "orange"};
    }
    return {L10n::tr("No duplicate videos found"),
            L10n::tr("The scan finished, but the selected path did not produce any duplicate groups."),
            L10n::tr("You can scan another folder or adjust the scan settings and run it again."), s.scanWarning,
            "checkmark.seal.fill", "green"};
}

std::string resultsCountTitle(int groupCount) {
    return L10n::plural("%d group of matching videos", "%d groups of matching videos", std::int64_t{groupCount});
}

bool showsNewAnalysis(const ContentViewState& s) { return s.hasCompletedScan || s.groupCount > 0; }
bool canStartNewAnalysis(const ContentViewState& s) { return !s.isBusy; }
bool canChooseFolder(const ContentViewState& s) { return !s.isBusy; }
// A running scan can be paused even with no folders listed; folders are needed only to start one.
// isBusy blocks both.
bool canToggleScan(const ContentViewState& s) { return !s.isBusy && (s.isScanning || s.hasFolders); }
bool showsStop(const ContentViewState& s) { return s.isScanning; }

// The order built here is the order returned: with both flags set it is showInFileManager, keep,
// copyPath, ok.
std::vector<ContentAlertButton> errorAlertButtons(bool errorNamesFile, bool offersPath) {
    using Action = ContentAlertButton::Action;
    std::vector<ContentAlertButton> buttons;
    if (errorNamesFile) {
        buttons.push_back({Action::showInFileManager, L10n::tr("Show in Finder"), "plain"});
        buttons.push_back({Action::keep, L10n::tr("Keep"), "plain"});
    }
    if (offersPath) buttons.push_back({Action::copyPath, L10n::tr("Copy Path"), "copy"});
    buttons.push_back({Action::ok, L10n::tr("OK"), "plain"});
    return buttons;
}

bool showsResumeAlert(const ContentViewState& s) {
    return s.hasRecoverableScanRun && !s.isScanning && !s.isRestoringLastAnalysis && !s.isImportingScanArchive;
}

std::vector<ContentAlertButton> resumeAlertButtons() {
    using Action = ContentAlertButton::Action;
    return {{Action::resumeScan, L10n::tr("Resume Scan"), "plain"},
            {Action::startOver, L10n::tr("Start Over"), "destructive"},
            {Action::notNow, L10n::tr("Not Now"), "cancel"}};
}

std::vector<FileURL> droppedFolders(const QList<QUrl>& urls) {
    std::vector<FileURL> folders;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const std::filesystem::path path(url.toLocalFile().toStdString());
        // With an error_code, is_directory returns false instead of throwing, so a path that is
        // gone or unreadable is skipped and the remaining URLs are still tried.
        std::error_code error;
        if (!path.is_absolute() || !std::filesystem::is_directory(path, error)) continue;
        // Normalizing works on the text alone: "/a/b/../c" becomes "/a/c" without resolving links.
        // Folders dropped twice stay twice in the list.
        folders.push_back(FileURL::fromPath(path.lexically_normal(), true));
    }
    return folders;
}

} // namespace content_view

// Empty results rearm the collapse and show the sidebar, even if the user had hidden it.
void SidebarCollapse::update(bool groupsAreEmpty) {
    if (groupsAreEmpty) {
        didCollapse_ = false;
        visibility_ = Visibility::automatic;
        return;
    }
    // Later updates with groups stop here. After update(false) hides the sidebar and the user
    // reopens it, another update(false) leaves it open; only update(true) followed by
    // update(false) hides it again.
    if (didCollapse_) return;
    visibility_ = Visibility::detailOnly;
    didCollapse_ = true;
}

} // namespace veradon
