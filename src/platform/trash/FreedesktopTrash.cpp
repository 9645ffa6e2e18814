#include "platform/trash/FreedesktopTrash.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/trash/TrashOperationError.hpp"

namespace veradon {
namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using FilePointer = std::unique_ptr<GFile, ObjectUnref>;
using InfoPointer = std::unique_ptr<GFileInfo, ObjectUnref>;
using ErrorPointer = std::unique_ptr<GError, ErrorFree>;

// A GFile of GIO's own local file system, so no gvfs daemon is involved.
FilePointer localFile(const std::filesystem::path& path) {
    return FilePointer(g_vfs_get_file_for_path(g_vfs_get_local(), path.c_str()));
}

} // namespace

void FreedesktopTrash::moveToTrash(const std::filesystem::path& path) {
    const FilePointer file = localFile(path);
    GError* raw = nullptr;
    if (g_file_trash(file.get(), nullptr, &raw)) return;
    const ErrorPointer error(raw);
    const bool isGio = error && error->domain == G_IO_ERROR;
    const int code = isGio ? error->code : -1;
    std::string message = error ? error->message : "Unknown error moving to the trash";
    throw TrashOperationError(std::move(message), code, isGio && code == G_IO_ERROR_NOT_SUPPORTED);
}

bool FreedesktopTrash::canTrash(const std::filesystem::path& path) {
    const FilePointer file = localFile(path);
    const InfoPointer info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH,
                                             G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
    if (!info) return false;
    return g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH);
}

} // namespace veradon
