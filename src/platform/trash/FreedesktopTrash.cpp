#include "platform/trash/FreedesktopTrash.hpp"

#include <fcntl.h>
#include <gio/gio.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/Uuid.hpp"
#include "platform/files/DiskFull.hpp"
#include "platform/files/DurableFile.hpp"
#include "platform/files/FileDescriptor.hpp"
#include "platform/files/FileURL.hpp"
#include "platform/files/ItemMove.hpp"
#include "platform/files/PathText.hpp"
#include "platform/log/Log.hpp"
#include "platform/trash/TrashOperationError.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using FilePointer = std::unique_ptr<GFile, ObjectUnref>;
using InfoPointer = std::unique_ptr<GFileInfo, ObjectUnref>;
using ErrorPointer = std::unique_ptr<GError, ErrorFree>;

// GIO names an item's record "<its name in the trash>.trashinfo", writes it through a temporary
// "<record>.XXXXXX" (and leaves the record empty when that name is too long) and numbers a second
// item of one name ("clip.2.mov"); the record is rewritten here through "<record>.tmp-XXXXXX". A
// longer name is trashed under a shortened one, so that all of these stay valid names.
constexpr std::size_t kLongestNameForGio =
    pathText::kLongestName - std::string_view(".trashinfo.tmp-XXXXXX").size() - std::string_view(".99999").size();

// A GFile of GIO's own local file system, so no gvfs daemon is involved.
FilePointer localFile(const fs::path& path) {
    return FilePointer(g_vfs_get_file_for_path(g_vfs_get_local(), path.c_str()));
}

void trashWithGio(const fs::path& path) {
    const FilePointer file = localFile(path);
    GError* raw = nullptr;
    if (g_file_trash(file.get(), nullptr, &raw)) return;
    const ErrorPointer error(raw);
    const bool isGio = error && error->domain == G_IO_ERROR;
    const int code = isGio ? error->code : -1;
    std::string message = error ? error->message : "Unknown error moving to the trash";
    throw TrashOperationError(std::move(message), code, isGio && code == G_IO_ERROR_NOT_SUPPORTED,
                              isGio && code == G_IO_ERROR_NO_SPACE);
}

[[noreturn]] void fail(const fs::path& path, const std::error_code& error) {
    throw TrashOperationError("Unable to trash " + path.string() + ": " + error.message(),
                              g_io_error_from_errno(error.value()), false, isDiskFull(error.value()));
}

// Renames the item in its own folder to a shortened name that GIO can trash: the start of its name,
// a random mark and its extension, never replacing anything. Returns the new path.
fs::path renamedShorter(const fs::path& path) {
    const std::string name = path.filename().string();
    for (int attempt = 0;; ++attempt) {
        const fs::path shorter =
            path.parent_path() / pathText::markedName(name, "~" + Uuid::random().text().substr(0, 8), kLongestNameForGio);
        try {
            moveItemNoReplace(path, shorter);
            return shorter;
        } catch (const fs::filesystem_error& error) {
            if (error.code() != std::errc::file_exists || attempt == 8) fail(path, error.code());
        }
    }
}

// An item in a trash: its entry in "<trash>/files/" and its record "<trash>/info/<name>.trashinfo".
struct TrashedItem {
    fs::path entry;
    fs::path record;
};

// Where the item open as `item` is now, read from the descriptor; nothing when it is not where GIO
// puts an item.
std::optional<TrashedItem> trashedItem(const FileDescriptor& item) {
    std::error_code error;
    const fs::path now = fs::read_symlink("/proc/self/fd/" + std::to_string(item.get()), error);
    if (error || now.parent_path().filename() != "files") return std::nullopt;
    return TrashedItem{now, now.parent_path().parent_path() / "info" / (now.filename().string() + ".trashinfo")};
}

// The record's text; empty when it is missing or cannot be read.
std::string recordText(const fs::path& record) {
    gchar* raw = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(record.c_str(), &raw, &length, nullptr)) return {};
    std::string text(raw, length);
    g_free(raw);
    return text;
}

// The position of the value of `key` ("Path=") in a record, and its end: the line feed after it;
// nothing when the line is missing or not ended.
std::optional<std::pair<std::size_t, std::size_t>> valueOf(std::string_view text, std::string_view key) {
    const std::string line = "\n" + std::string(key);
    const auto at = text.find(line);
    if (at == std::string_view::npos) return std::nullopt;
    const auto start = at + line.size();
    const auto end = text.find('\n', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::pair{start, end};
}

// A record a file manager can restore the item from: the group header, a path and a deletion date.
// GIO leaves a record empty when its disk is full, yet reports the item trashed.
bool isComplete(std::string_view text) {
    const auto path = valueOf(text, "Path=");
    const auto date = valueOf(text, "DeletionDate=");
    return text.starts_with("[Trash Info]\n") && path && path->second > path->first && date &&
           date->second > date->first;
}

// The record GIO writes for an item trashed from `original` now: its absolute path, the local time.
std::string freshRecord(const fs::path& original) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + url::percentEncodePath(original.string()) + "\nDeletionDate=" + date + "\n";
}

// The complete record `text` with the last component of its "Path=" line made `name`.
std::string withName(std::string text, const std::string& name) {
    const auto [valueStart, valueEnd] = *valueOf(text, "Path=");
    const auto slash = text.rfind('/', valueEnd);
    const auto nameStart = slash != std::string::npos && slash >= valueStart ? slash + 1 : valueStart;
    text.replace(nameStart, valueEnd - nameStart, url::percentEncodePath(name));
    return text;
}

// The item's record could not be written: the item goes back to `original` (never replacing
// anything) and its record goes; should the place be taken, the item stays in the trash.
[[noreturn]] void putBack(const TrashedItem& trashed, const fs::path& original, const std::error_code& failure) {
    const std::string what = "The trash record of " + original.string() + " could not be written: " + failure.message();
    const int code = g_io_error_from_errno(failure.value());
    try {
        moveItemNoReplace(trashed.entry, original);
    } catch (const fs::filesystem_error& error) {
        throw TrashOperationError(what + " (the item stays in the trash as " + trashed.entry.string() + ": " +
                                      error.code().message() + ")",
                                  code, false, isDiskFull(failure.value()), true);
    }
    std::error_code ignored;
    fs::remove(trashed.record, ignored);
    throw TrashOperationError(what + " (the item was put back)", code, false, isDiskFull(failure.value()));
}

// Checks the record of the item open as `item`, just trashed from `original` (under a shortened name
// when `shortened`), and writes it again when GIO left it incomplete; when that fails too, the item
// goes back (putBack). The record of an item trashed under a shortened name gets the original name
// in its "Path=" line, so it restores as it was; should that rewrite fail, it restores under the
// shortened name. An item that is not where GIO puts it is left as it is.
void completeRecord(const FileDescriptor& item, const fs::path& original, bool shortened) {
    const auto trashed = trashedItem(item);
    if (!trashed) {
        Log::error("trash", "The trash record of " + original.string() + " was not found to be checked");
        return;
    }
    const std::string text = recordText(trashed->record);
    if (isComplete(text)) {
        if (!shortened) return;
        try {
            replaceFileDurably(trashed->record, withName(text, original.filename().string()), 0600);
        } catch (const fs::filesystem_error& failure) {
            Log::error("trash", std::string("The trash record keeps the shortened name: ") + failure.what());
        }
        return;
    }
    Log::error("trash", "The trash record of " + original.string() + " is incomplete; it is written again");
    try {
        replaceFileDurably(trashed->record, freshRecord(original), 0600);
    } catch (const fs::filesystem_error& failure) {
        putBack(*trashed, original, failure.code());
    }
}

} // namespace

void FreedesktopTrash::moveToTrash(const fs::path& path) {
    const bool shortened = path.filename().string().size() > kLongestNameForGio;
    const fs::path trashed = shortened ? renamedShorter(path) : path;
    const FileDescriptor item(::open(trashed.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    try {
        trashWithGio(trashed);
    } catch (const TrashOperationError& error) {
        if (!shortened) throw;
        // The item takes its own name back, unless something has taken it meanwhile.
        try {
            moveItemNoReplace(trashed, path);
        } catch (const fs::filesystem_error&) {
            throw TrashOperationError(std::string(error.what()) + " (the item is now named " + trashed.string() + ")",
                                      error.gioCode(), error.isUnavailable(), error.isDiskFull());
        }
        throw;
    }
    if (item.isOpen()) completeRecord(item, path, shortened);
}

bool FreedesktopTrash::canTrash(const fs::path& path) {
    const FilePointer file = localFile(path);
    const InfoPointer info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH,
                                             G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
    if (!info) return false;
    return g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH);
}

} // namespace veradon
