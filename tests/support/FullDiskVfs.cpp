/*
 * Wraps SQLite's default file layer so that writes can be made to fail on demand. The constructor
 * registers a copy of that layer whose open is replaced; a file opened through it gets a copy of
 * its method table whose write is replaced, and that write checks one process-wide flag. Other
 * file operations go straight to the wrapped layer's own functions.
 */
#include "support/FullDiskVfs.hpp"

#include <sqlite3.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace veradon::test {
namespace {

std::atomic<bool> diskFull{false};
std::atomic<int> refused{0};

// The file layer this one wraps, and for every set of file methods it handed out the copy whose
// write is replaced, both ways. The copies live as long as the process: open files point at them.
struct Layer {
    std::mutex mutex;
    sqlite3_vfs* wrapped = nullptr;
    sqlite3_vfs vfs{};
    std::map<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>> copies;
    std::map<const sqlite3_io_methods*, const sqlite3_io_methods*> originals;
};

// Never deleted, so SQLite and files still open at exit keep valid pointers into it.
Layer& layer() {
    static Layer* const instance = new Layer();
    return *instance;
}

int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    const sqlite3_io_methods* original = nullptr;
    {
        // The lock covers only the lookup; the disk write itself runs outside it.
        Layer& l = layer();
        std::lock_guard lock(l.mutex);
        original = l.originals.at(file->pMethods);
    }
    if (diskFull) {
        ++refused;
        return SQLITE_FULL;
    }
    return original->xWrite(file, data, amount, offset);
}

int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    Layer& l = layer();
    const int code = l.wrapped->xOpen(l.wrapped, name, file, flags, outFlags);
    // No methods means that the open failed and there is nothing to wrap.
    if (!file->pMethods) return code;
    std::lock_guard lock(l.mutex);
    auto& copy = l.copies[file->pMethods];
    if (!copy) {
        copy = std::make_unique<sqlite3_io_methods>(*file->pMethods);
        copy->xWrite = write;
        l.originals[copy.get()] = file->pMethods;
    }
    file->pMethods = copy.get();
    return code;
}

} // namespace

FullDiskVfs::FullDiskVfs() {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    // Looked up once: while this layer is the default, a second lookup would find it, and open
    // would call itself.
    if (!l.wrapped) {
        if (sqlite3_initialize() != SQLITE_OK) throw std::runtime_error("sqlite3_initialize failed");
        l.wrapped = sqlite3_vfs_find(nullptr);
        if (!l.wrapped) throw std::runtime_error("no default SQLite file layer");
        l.vfs = *l.wrapped;
        l.vfs.zName = "veradon-test-full-disk";
        l.vfs.pNext = nullptr;
        l.vfs.xOpen = open;
    }
    diskFull = false;
    refused = 0;
    if (sqlite3_vfs_register(&l.vfs, 1) != SQLITE_OK) throw std::runtime_error("sqlite3_vfs_register failed");
}

FullDiskVfs::~FullDiskVfs() {
    diskFull = false;
    // Makes the wrapped layer the default again but leaves this one registered, as connections
    // opened through it still use it.
    sqlite3_vfs_register(layer().wrapped, 1);
}

void FullDiskVfs::fill() { diskFull = true; }
void FullDiskVfs::clear() { diskFull = false; }
bool FullDiskVfs::isFull() const { return diskFull; }
int FullDiskVfs::refusedWrites() const { return refused; }

} // namespace veradon::test
