#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QList>
#include <QUrl>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The main window's state as its rules read it.
struct ContentViewState {
    int groupCount = 0;
    bool isScanning = false;
    bool isPaused = false;
    bool hasCompletedScan = false;
    bool hasFolders = false;
    // A cleanup is prepared or runs, or a scan archive is exported, imported or restored.
    bool isBusy = false;
    bool isRestoringLastAnalysis = false;
    bool isImportingScanArchive = false;
    bool isDropTargeted = false;
    bool hasRecoverableScanRun = false;
    // The shown result lost its last group to a cleanup (until the next scan, import or reset).
    bool cleanupEmptiedResults = false;
    // What the scan of the shown result left out (ScanViewModel::scanWarning); empty when nothing.
    std::string scanWarning;
    // The loaded archive's matches no scan here has confirmed (ScanViewModel::unconfirmedArchiveMatches).
    std::int64_t unconfirmedArchiveMatches = 0;
};

// What the no-results screen says, under its symbol in its tint.
struct NoResultsTexts {
    std::string title;
    std::string message;
    std::string hint;
    std::string warning; // what the scan left out; empty when nothing
    std::string symbol;
    std::string tint;

    bool operator==(const NoResultsTexts&) const = default;
};

// One button of the main window's alerts; the roles are "plain", "destructive" and "cancel", and
// "copy" for a button that copies the alert's detail before it acts.
struct ContentAlertButton {
    enum class Action { showInFileManager, keep, ok, resumeScan, startOver, notNow, copyPath };
    Action action = Action::ok;
    std::string title;
    std::string role;

    bool operator==(const ContentAlertButton&) const = default;
};

// The main window's rules: which screen and overlay show, the toolbar's items and when they are
// enabled, the scan button's form, the sidebar's results line, the alerts, and the drops taken.
namespace content_view {

enum class DetailScreen { results, dashboard, noResults, start };
enum class Overlay { none, restore, importArchive, drop };

DetailScreen detailScreen(const ContentViewState& state);
Overlay overlay(const ContentViewState& state);

std::string scanButtonTitle(const ContentViewState& state);
std::string scanButtonSystemImage(const ContentViewState& state);
std::string scanButtonHelp(const ContentViewState& state);
// The sidebar's results line while no groups are listed.
std::string resultsEmptyTitle(const ContentViewState& state);
// After a scan without duplicates, after a cleanup moved the last duplicates away, or after a loaded
// scan archive whose matches no scan here has confirmed yet.
NoResultsTexts noResultsTexts(const ContentViewState& state);
// "3 groups of matching videos".
std::string resultsCountTitle(int groupCount);

bool showsNewAnalysis(const ContentViewState& state);
bool canStartNewAnalysis(const ContentViewState& state);
bool canChooseFolder(const ContentViewState& state);
bool canToggleScan(const ContentViewState& state);
bool showsStop(const ContentViewState& state);

// "Show in Finder" and "Keep" only when the error names a file, "Copy Path" when it offers a path
// (the alert shows it as its detail), then always "OK".
std::vector<ContentAlertButton> errorAlertButtons(bool errorNamesFile, bool offersPath = false);
// The resume prompt waits while a scan runs, the last analysis is restored or an archive imported.
bool showsResumeAlert(const ContentViewState& state);
std::vector<ContentAlertButton> resumeAlertButtons();

// The dropped URLs the window takes: local files that are folders, in the order given.
std::vector<FileURL> droppedFolders(const QList<QUrl>& urls);

} // namespace content_view

// Hides the sidebar once when results appear and brings it back when they are gone; in between the
// user's own toggle stands.
class SidebarCollapse {
public:
    enum class Visibility { automatic, detailOnly };

    void update(bool groupsAreEmpty);
    // The user showed or hid the sidebar by hand.
    void setVisibility(Visibility visibility) { visibility_ = visibility; }
    Visibility visibility() const { return visibility_; }
    bool didCollapseForResults() const { return didCollapse_; }

private:
    Visibility visibility_ = Visibility::automatic;
    bool didCollapse_ = false;
};

} // namespace veradon
