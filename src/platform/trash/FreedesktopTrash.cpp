#include "platform/trash/FreedesktopTrash.hpp"

#include <fcntl.h>
#include <gio/gio.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/Uuid.hpp"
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
    throw TrashOperationError(std::move(message), code, isGio && code == G_IO_ERROR_NOT_SUPPORTED);
}

[[noreturn]] void fail(const fs::path& path, const std::error_code& error) {
    throw TrashOperationError("Unable to trash " + path.string() + ": " + error.message(),
                              g_io_error_from_errno(error.value()), false);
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

// Gives the record of the item open as `item`, trashed under a shortened name, its original `name`:
// the last component of its "Path=" line. The record of "<trash>/files/<name in the trash>" is
// "<trash>/info/<name in the trash>.trashinfo"; where the item is now is read from the descriptor.
// Left as GIO wrote it when the item is not where GIO puts it or the record cannot be rewritten: the
// item is in the trash either way, and restores under the shortened name.
void giveRecordTheOriginalName(const FileDescriptor& item, const std::string& name) {
    std::error_code error;
    const fs::path now = fs::read_symlink("/proc/self/fd/" + std::to_string(item.get()), error);
    if (error || now.parent_path().filename() != "files") return;
    const fs::path record = now.parent_path().parent_path() / "info" / (now.filename().string() + ".trashinfo");
    gchar* raw = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(record.c_str(), &raw, &length, nullptr)) return;
    std::string text(raw, length);
    g_free(raw);
    const auto line = text.find("\nPath=");
    if (line == std::string::npos) return;
    const auto valueStart = line + 6;
    const auto valueEnd = std::min(text.find('\n', valueStart), text.size());
    const auto slash = text.rfind('/', valueEnd);
    const auto nameStart = slash != std::string::npos && slash >= valueStart ? slash + 1 : valueStart;
    text.replace(nameStart, valueEnd - nameStart, url::percentEncodePath(name));
    try {
        replaceFileDurably(record, text, 0600);
    } catch (const fs::filesystem_error& failure) {
        // The item stays in the trash; only its record keeps the shortened name.
        Log::error("trash", std::string("The trash record keeps the shortened name: ") + failure.what());
    }
}

} // namespace

void FreedesktopTrash::moveToTrash(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.size() <= kLongestNameForGio) return trashWithGio(path);

    const fs::path shorter = renamedShorter(path);
    const FileDescriptor item(::open(shorter.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    try {
        trashWithGio(shorter);
    } catch (const TrashOperationError& error) {
        // The item takes its own name back, unless something has taken it meanwhile.
        try {
            moveItemNoReplace(shorter, path);
        } catch (const fs::filesystem_error&) {
            throw TrashOperationError(std::string(error.what()) + " (the item is now named " + shorter.string() + ")",
                                      error.gioCode(), error.isUnavailable());
        }
        throw;
    }
    if (item.isOpen()) giveRecordTheOriginalName(item, name);
}

bool FreedesktopTrash::canTrash(const fs::path& path) {
    const FilePointer file = localFile(path);
    const InfoPointer info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH,
                                             G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
    if (!info) return false;
    return g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH);
}

} // namespace veradon
