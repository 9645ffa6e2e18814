#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The error vocabulary of cleanups (declared as TrashService::TrashError). what() is the localized,
// user-readable description.
class TrashError : public std::runtime_error {
public:
    enum class Kind {
        selectedItemMissing,     // payload: the URL as the caller gave it
        folderUnavailable,       // payload: the folder's last path component
        selectedItemChanged,     // payload: the canonical file URL
        scanIdentityUnavailable, // payload: the canonical file URL
        protectedLocation,       // payload: the folder's name (or canonical path)
        retainedCopyUnavailable, // no payload
        receiptDiskFull,         // no payload: the disk of the receipts had no room
        trashDiskFull,           // payload: the URL of the item the trash could not record
        folderChanged,           // payload: the path of the folder that changed during the move
    };

    static TrashError selectedItemMissing(const FileURL& url) { return TrashError(Kind::selectedItemMissing, url, {}); }
    static TrashError folderUnavailable(std::string name) { return TrashError(Kind::folderUnavailable, {}, std::move(name)); }
    static TrashError selectedItemChanged(const FileURL& url) { return TrashError(Kind::selectedItemChanged, url, {}); }
    static TrashError scanIdentityUnavailable(const FileURL& url) {
        return TrashError(Kind::scanIdentityUnavailable, url, {});
    }
    static TrashError protectedLocation(std::string name) { return TrashError(Kind::protectedLocation, {}, std::move(name)); }
    static TrashError retainedCopyUnavailable() { return TrashError(Kind::retainedCopyUnavailable, {}, {}); }
    static TrashError receiptDiskFull() { return TrashError(Kind::receiptDiskFull, {}, {}); }
    static TrashError trashDiskFull(const FileURL& url) { return TrashError(Kind::trashDiskFull, url, {}); }
    static TrashError folderChanged(std::string path) { return TrashError(Kind::folderChanged, {}, std::move(path)); }

    Kind kind() const { return kind_; }
    // The text payload of folderUnavailable, protectedLocation and folderChanged.
    const std::string& name() const { return name_; }
    // The file the error concerns: the URL payload; nothing for the other cases.
    const std::optional<FileURL>& affectedFileURL() const { return url_; }

    bool operator==(const TrashError& other) const {
        return kind_ == other.kind_ && url_ == other.url_ && name_ == other.name_;
    }

private:
    TrashError(Kind kind, std::optional<FileURL> url, std::string name);

    Kind kind_;
    std::optional<FileURL> url_;
    std::string name_;
};

} // namespace veradon
