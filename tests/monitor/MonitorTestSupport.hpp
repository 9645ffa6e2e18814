/*
 * Builds a throwaway library on disk that tests fill with roots, files and fingerprint rows. Roots
 * and rows are written through the store under test, while a separate SQLite connection to the
 * same file reads results back or alters rows directly. The usual order is addRoot, then writeFile
 * below that root, then saveRow, which copies size and date from the file on disk. Changing the
 * file after saveRow therefore makes its row out of date, which some tests do on purpose.
 */
#pragma once

// A temporary library for the agent's tests: a database, roots with real bookmark data, small files
// and fingerprint rows written through the store.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <fcntl.h>

#include <cmath>

#include "core/model/library/LibraryRoot.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"
#include "core/store/FingerprintStore.hpp"
#include "support/StoreTestSupport.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/paths/Bookmark.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "support/TempDir.hpp"

namespace veradon::test {

class MonitorLibrary {
public:
    // The canonical folder has symbolic links resolved, so paths built from it compare equal to
    // resolved ones. The store opens the database before the inspector does, following the order
    // of the members below.
    MonitorLibrary()
        : folder_(std::filesystem::canonical(dir_.path())),
          store_(std::make_shared<FingerprintStore>(folder_ / "db" / "fingerprints.sqlite")),
          inspector_(folder_ / "db" / "fingerprints.sqlite") {}

    const std::filesystem::path& folder() const { return folder_; }
    std::shared_ptr<FingerprintStore> store() const { return store_; }
    FingerprintStore& db() const { return *store_; }
    // A second connection for reading rows back and for writes behind the store's back.
    SQLiteDatabase& raw() { return inspector_; }
    std::string value(const std::string& sql) { return valueOf(inspector_, sql); }
    std::vector<std::string> rows(const std::string& sql) { return rowsOf(inspector_, sql); }

    // A root over a new folder `name` with real bookmark data.
    LibraryRoot addRoot(const std::string& name, bool comparisonEnabled = true,
                        LibraryMonitoringChoice choice = LibraryMonitoringChoice::included) {
        const auto path = folder_ / name;
        std::filesystem::create_directories(path);
        LibraryRoot root;
        // A random id keeps roots apart even when two are made with the same name.
        root.id = Uuid::random().text();
        root.bookmarkData = makeBookmarkData(path);
        root.displayName = name;
        root.path = path.string();
        root.monitorEnabled = choice != LibraryMonitoringChoice::excluded;
        root.comparisonEnabled = comparisonEnabled;
        store_->upsertLibraryRoot(root);
        // The root has to be stored before this, since the setter finds it by id. A choice that is
        // neither included nor excluded skips both setters and keeps just what the upsert wrote.
        if (choice == LibraryMonitoringChoice::excluded) store_->setLibraryRootMonitorEnabled(false, root.id);
        if (choice == LibraryMonitoringChoice::included) store_->setLibraryRootMonitorEnabled(true, root.id);
        // Read back, so the caller gets the root as the store holds it, not the struct filled in
        // above.
        return *store_->libraryRoot(root.id);
    }

    // A file of `size` bytes filled with `fill`, with a fixed modification time.
    FileURL writeFile(const std::string& relative, std::int64_t size, char fill = 'x', double modifiedAt = 1.7e9) {
        const auto path = folder_ / relative;
        std::filesystem::create_directories(path.parent_path());
        {
            // The inner block closes the stream before the time is set; a flush at a later close
            // would replace the fixed time with the current one.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            const std::string bytes(static_cast<std::size_t>(size), fill);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        setModified(path, modifiedAt);
        return FileURL(path.string());
    }

    // Sets access and modification time alike, to the nanosecond. 1.7e9 + 0.001 splits into
    // 1700000000 whole seconds and about one million nanoseconds. Expects a time from 1970 on, as
    // the fraction must not be negative.
    static void setModified(const std::filesystem::path& path, double seconds) {
        const auto whole = static_cast<time_t>(seconds);
        const auto nanoseconds = static_cast<long>(std::llround((seconds - static_cast<double>(whole)) * 1e9));
        const timespec times[2] = {{whole, nanoseconds}, {whole, nanoseconds}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }

    // A cache row for an existing file, as a scan would have written it.
    VideoAsset saveRow(const FileURL& url, double duration, LibraryFileStatus status = LibraryFileStatus::metadataOK,
                       std::int64_t fingerprintVersion = 6) {
        // The file must exist by now: its real size and date go into the row, so the row counts as
        // current until the file changes.
        const FileStatus file = FileStatus::read(url.fsPath());
        VideoAsset asset;
        asset.url = url;
        asset.metadata.duration = duration;
        asset.metadata.codec = "h264";
        asset.metadata.fileSize = file.size;
        asset.metadata.contentModificationDate = file.modificationDate();
        // The id is derived from the URL and the metadata, so the metadata has to be complete
        // first.
        asset.id = VisualFingerprintExtractor::assetID(url, asset.metadata);
        asset.fastFingerprint = VisualFingerprint::empty(duration);
        asset.libraryStatus = status;
        asset.fingerprintVersion = fingerprintVersion;
        store_->save(asset, std::nullopt);
        return asset;
    }

private:
    // Declared first because folder_ is computed from it and both connections open files inside
    // it; being destroyed last, it outlives them.
    TempDir dir_;
    std::filesystem::path folder_;
    std::shared_ptr<FingerprintStore> store_;
    SQLiteDatabase inspector_;
};

} // namespace veradon::test
