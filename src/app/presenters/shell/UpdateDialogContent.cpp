/*
 * Maps one snapshot of an update to everything the dialog displays, and translates button actions
 * to and from the names used by the views. Each phase fills in just the fields it needs; the
 * others keep their defaults, such as a progress of -1 for an indeterminate bar. Nothing is
 * started or stopped here, as the buttons merely carry an action.
 */
#include "app/presenters/shell/UpdateDialogContent.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

namespace {

using Phase = UpdateCheckStatus::Phase;
using Action = UpdateDialogContent::Action;

// Both lookups below use this one table, so the two directions cannot disagree. A new action needs
// a row here and a larger array size.
constexpr std::array<std::pair<Action, const char*>, 5> kActionNames = {{
    {Action::cancel, "cancel"},
    {Action::close, "close"},
    {Action::retry, "retry"},
    {Action::installOnQuit, "installOnQuit"},
    {Action::installAndRelaunch, "installAndRelaunch"},
}};

// The default flag comes before the enabled flag, so a button that may be disabled has to state
// both.
UpdateDialogContent::Button button(Action action, const char* title, bool isDefault = false, bool enabled = true) {
    return {action, L10n::tr(title), enabled, isDefault};
}

// Caps the count at the largest signed value; without this, a larger unsigned count would turn
// negative in the cast.
std::int64_t bytes(std::uint64_t count) { return static_cast<std::int64_t>(std::min<std::uint64_t>(count, INT64_MAX)); }

} // namespace

UpdateDialogContent UpdateDialogContent::make(const Facts& facts) {
    const UpdateCheckStatus& status = facts.status;
    UpdateDialogContent content;
    switch (status.phase) {
    case Phase::idle:
        content.title = L10n::tr("Software Update");
        content.message = L10n::tr("Check whether a newer version of Veradon is available.");
        content.buttons = {button(Action::close, "Close"), button(Action::retry, "Check Now", true)};
        break;
    case Phase::checking:
        content.title = L10n::tr("Checking for updates…");
        content.showsProgress = true;
        content.buttons = {button(Action::cancel, "Cancel")};
        break;
    case Phase::upToDate:
        content.title = L10n::tr("Veradon is up to date.");
        content.message = L10n::format("Version %@ is the newest version available.", {facts.currentVersion});
        content.buttons = {button(Action::close, "OK", true)};
        break;
    case Phase::downloading:
        content.title = L10n::format("Veradon %@ is available.", {status.version});
        content.message = L10n::tr("Downloading the update…");
        content.notes = status.notes;
        content.showsProgress = true;
        // A total of zero means there is nothing to divide by, so the bar stays indeterminate and
        // the progress text empty. With 30 of 40 bytes the progress is 0.75; receiving more than
        // the total is held at 1.
        if (status.total > 0) {
            content.progress = std::clamp(static_cast<double>(status.received) / static_cast<double>(status.total), 0.0, 1.0);
            content.progressText = L10n::format("%@ of %@", {AppFormatters::fileSize(bytes(status.received)),
                                                             AppFormatters::fileSize(bytes(status.total))});
        }
        content.buttons = {button(Action::cancel, "Cancel")};
        break;
    case Phase::ready:
        content.title = L10n::format("Veradon %@ is ready to install.", {status.version});
        // A reported problem takes precedence over the waiting message, and the waiting message
        // over the general advice.
        if (facts.problem) {
            content.message = *facts.problem;
        } else if (facts.isWaitingToInstall) {
            content.message = L10n::tr("The update will install after active scans and file operations finish.");
        } else {
            content.message = L10n::tr("Install it now and relaunch Veradon, or it installs when you quit.");
        }
        content.notes = status.notes;
        // While an installation is waiting, relaunching is disabled so that it cannot be requested
        // again, but installing on quit stays available. A problem alone disables neither button.
        content.buttons = {button(Action::installOnQuit, "Install on Quit"),
                           button(Action::installAndRelaunch, "Install and Relaunch", true, !facts.isWaitingToInstall)};
        break;
    case Phase::failed:
        content.title = L10n::tr("The update did not complete.");
        // The failure text is shown as the status gives it, with no lookup here.
        content.message = status.failure;
        content.buttons = {button(Action::close, "Close"), button(Action::retry, "Retry", true)};
        break;
    }
    return content;
}

// An action without a row in the table gives an empty name.
std::string UpdateDialogContent::actionName(Action action) {
    for (const auto& [candidate, name] : kActionNames) {
        if (candidate == action) return name;
    }
    return {};
}

// The comparison is exact, including case, and an unknown name gives no action, so the caller must
// handle an empty result.
std::optional<UpdateDialogContent::Action> UpdateDialogContent::actionNamed(const std::string& name) {
    for (const auto& [action, candidate] : kActionNames) {
        if (name == candidate) return action;
    }
    return std::nullopt;
}

} // namespace veradon
