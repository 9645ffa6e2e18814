#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/incoming/IncomingDirectoryGroup.hpp"
#include "core/incoming/IncomingDuplicateEvent.hpp"

namespace veradon {

// What the review window shows of the incoming duplicates: the folder groups reduced to a search
// text, and the chosen folder and event, held as identifiers only. A stored identifier may name
// something that no longer exists: the look-ups fall back to the first folder and its first event,
// and `repair` makes both identifiers name something shown again.
struct IncomingReviewSelection {
    std::optional<std::string> directoryID;
    std::optional<std::string> eventID;

    // The groups whose events match `searchText`, each reduced to its matching events, in order;
    // a text of blanks only keeps everything. The needle is the whole text lower-cased (blanks
    // kept) and a plain substring of the new file's name, folder or whole path, or of a matched
    // file's name, folder or whole path.
    static std::vector<IncomingDirectoryGroup> filtered(const std::vector<IncomingDirectoryGroup>& groups,
                                                        std::string_view searchText);

    // The folder with `directoryID` among `groups`, else the first one; nothing when there is none.
    const IncomingDirectoryGroup* selectedDirectory(const std::vector<IncomingDirectoryGroup>& groups) const;
    // The event with `eventID` in the selected folder, else its first event.
    const IncomingDuplicateEvent* selectedEvent(const std::vector<IncomingDirectoryGroup>& groups) const;
    // Keeps an identifier that names a shown folder (and an event of the selected folder); replaces
    // any other by the first folder and that folder's first event, or by nothing.
    void repair(const std::vector<IncomingDirectoryGroup>& groups);
    // Chooses a folder: the event selection moves to its first event.
    void chooseDirectory(const std::vector<IncomingDirectoryGroup>& groups, std::optional<std::string> id);

    bool operator==(const IncomingReviewSelection&) const = default;
};

} // namespace veradon
