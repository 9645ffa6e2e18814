#pragma once

namespace veradon::test {

// A full disk under SQLite, in this process only: while switched on, every write SQLite makes to a
// file (database, write-ahead log, journal, temporary file) fails with SQLITE_FULL, the answer the
// operating system's ENOSPC gives; reads go on as before. While an object lives, connections opened
// after its construction go through it (it is SQLite's default file layer); the disk starts with
// room and `fill` makes it full. Going away, it frees the disk and gives the default back.
// Connections opened through it keep working, as on a disk with room.
class FullDiskVfs {
public:
    FullDiskVfs();
    ~FullDiskVfs();
    FullDiskVfs(const FullDiskVfs&) = delete;
    FullDiskVfs& operator=(const FullDiskVfs&) = delete;

    void fill();  // from now on, writes fail
    void clear(); // room again
    bool isFull() const;
    // Writes refused since construction.
    int refusedWrites() const;
};

} // namespace veradon::test
