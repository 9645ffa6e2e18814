#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/fileops/transfer/CleanupDestination.hpp"
#include "app/presenters/results/TrashAlertButton.hpp"
#include "app/session/cleanup/TrashConfirmation.hpp"

namespace veradon {

// The move confirmation alert of the results screen and the rule for asking at all. Each function
// takes the pending confirmation (none: nothing is pending).
namespace trash_confirmation_presentation {
// "Choose where to move the selected files" when the Trash cannot take the selection, else
// "Move selected items to Trash?".
std::string title(const std::optional<TrashConfirmation>& pending);
// The destructive button's title: "Move to NAS Recycle Bin" or "Move to Trash".
std::string actionTitle(const std::optional<TrashConfirmation>& pending);
// The lines of the message joined with line breaks; empty when nothing is pending. The counts and
// the safety line come first, then the recycle bins, then the notes on downgraded folders, earlier
// moves, tags, bundles and protected files.
std::string message(const std::optional<TrashConfirmation>& pending);
// The buttons in display order, each present only under its condition; empty when nothing is pending.
std::vector<TrashAlertButton> buttons(const std::optional<TrashConfirmation>& pending);
// The media bundle software of the selected videos, each once, in ascending text order, joined with ", ".
std::string bundleSoftwareNames(const TrashConfirmation& confirmation);
// Whether the move waits for the alert: the setting asks for it, or the confirmation needs it
// (a downgraded folder, a bundle video, or a selection the Trash cannot take).
bool asksBeforeMoving(bool confirmBeforeTrash, const TrashConfirmation& confirmation);
// Where the alert's move button sends the files: the recycle bins when the Trash cannot take the
// selection, else the Trash.
CleanupDestination destination(const TrashConfirmation& confirmation);
} // namespace trash_confirmation_presentation

} // namespace veradon
