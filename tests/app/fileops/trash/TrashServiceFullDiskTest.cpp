// Trash runs on a small file system that fills: the home folder, the data folder with its Trash and
// the receipts on one tmpfs (where only the home Trash is used), in a private mount
// namespace. Needs root; skipped elsewhere.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/fileops/CleanupFixtures.hpp"
#include "app/fileops/trash/TrashService.hpp"
#include "core/base/ErrorDescription.hpp"
#include "platform/files/handles/FileDescriptor.hpp"
#include "platform/files/paths/FileURL.hpp"
#include "support/PrivateMounts.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Takes all the free space of the file system of `folder` but `room` bytes, in one file.
void fillLeaving(const fs::path& folder, std::uint64_t room) {
    struct statvfs stats {};
    ASSERT_EQ(::statvfs(folder.c_str(), &stats), 0);
    const std::uint64_t free = static_cast<std::uint64_t>(stats.f_bavail) * stats.f_frsize;
    ASSERT_GT(free, room);
    const FileDescriptor filler(::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(filler.isOpen());
    ASSERT_EQ(::fallocate(filler.get(), 0, 0, static_cast<off_t>(free - room)), 0);
}

// The value of `key` ("Path=") in a trash record; empty when the line is missing.
std::string valueOf(const std::string& record, const std::string& key) {
    const auto at = record.find("\n" + key);
    if (at == std::string::npos) return {};
    const auto start = at + 1 + key.size();
    return record.substr(start, record.find('\n', start) - start);
}

// Today's failure, with 200 kB left: of 64 items moved, 16 had an empty Trash record (no file
// manager can restore them), the receipt was torn and no longer parsed, and the message was the raw
// "filesystem error: write: No space left on device". Every moved item must have a complete record,
// every file must be at its place or in the Trash, the receipt must parse and list what moved, and
// the run must stop with the message of a full disk.
TEST(TrashServiceFullDisk, ATrashRunOnADiskThatFillsKeepsEveryRecordAndAReceiptThatParses) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    const fs::path root = test::sandboxRoot();
    for (const std::uint64_t room : {200 * 1024, 400 * 1024, 800 * 1024}) {
        SCOPED_TRACE(room);
        // Over the sandbox, so that HOME and XDG_DATA_HOME lie on it.
        test::ScratchVolume volume(root, "size=12m");
        fs::create_directories(root / "home/Clips");
        fs::create_directories(root / "data");
        std::vector<FileURL> files;
        for (int i = 0; i < 300; ++i) {
            const fs::path file = root / "home/Clips" / (std::to_string(1000 + i) + ".mov");
            std::ofstream(file) << std::string(8 * 1024 - 4, 'v') << 1000 + i;
            files.push_back(FileURL::fromPath(file));
        }
        fillLeaving(root, room);

        const TrashService service(FileURL::fromPath(root / "data/receipts", true));
        const auto prepared = service.prepareCleanupSelection(test::expectations(files), {}, {}, {});
        std::vector<FileURL> moved;
        std::optional<FileURL> receiptURL;
        try {
            service.movePreparedCleanupSelection(prepared);
            ADD_FAILURE() << "the run did not stop";
        } catch (const BatchFailure& failure) {
            moved = failure.completed().assetURLs;
            receiptURL = failure.completed().receiptURL;
            const std::string message = failure.what();
            EXPECT_TRUE(message == TrashError::trashDiskFull(failure.failedURL()).what() ||
                        message == TrashError::receiptDiskFull().what())
                << message;
            EXPECT_TRUE(fs::exists(failure.failedURL().fsPath())) << "the item it stopped at is in its place";
        }
        EXPECT_GT(moved.size(), 0u);

        const fs::path trash = root / "data/Trash";
        std::set<std::string> inTrash;
        for (const auto& entry : fs::directory_iterator(trash / "files")) inTrash.insert(entry.path().filename().string());
        std::set<std::string> recorded;
        for (const auto& entry : fs::directory_iterator(trash / "info")) {
            const std::string name = entry.path().filename().string();
            ASSERT_TRUE(name.ends_with(".trashinfo")) << "a temporary file left: " << name;
            const std::string record = test::readFile(entry.path());
            const std::string item = entry.path().stem().string();
            EXPECT_EQ(valueOf(record, "Path="), url::percentEncodePath((root / "home/Clips" / item).string()))
                << item << ": " << record;
            EXPECT_FALSE(valueOf(record, "DeletionDate=").empty()) << item << ": " << record;
            recorded.insert(item);
        }
        EXPECT_EQ(recorded, inTrash) << "one record per item in the Trash";
        std::set<std::string> movedNames;
        for (const auto& url : moved) movedNames.insert(url.lastPathComponent());
        EXPECT_EQ(movedNames, inTrash) << "the report lists what moved";
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string name = files[i].lastPathComponent();
            const fs::path place = inTrash.contains(name) ? trash / "files" / name : files[i].fsPath();
            ASSERT_TRUE(fs::exists(place)) << name << " is lost";
            EXPECT_EQ(fs::file_size(place), 8u * 1024) << name;
        }

        ASSERT_TRUE(receiptURL);
        const auto receipt = test::storedReceipt(*receiptURL); // throws when it does not parse
        std::set<std::string> movedInReceipt;
        for (const auto& entry : receipt.entries) {
            if (entry.state == CleanupOperationJournal::kMoved) movedInReceipt.insert(FileURL(entry.source).lastPathComponent());
        }
        EXPECT_EQ(movedInReceipt, inTrash) << "the receipt lists what moved";
    }
}

// The disk holding the receipts fills while the Trash has room: no item moves that the receipt cannot
// record, the receipt keeps what it recorded, and the message names the data disk. With no room at
// all the receipt cannot even be made, and nothing moves.
TEST(TrashServiceFullDisk, AFullReceiptDiskStopsTheRunBeforeTheItemsItCannotRecord) {
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::CleanupTree tree;
    std::vector<FileURL> files;
    for (int i = 0; i < 70; ++i) files.push_back(tree.file("Clips/" + std::to_string(1000 + i) + ".mov"));
    fs::create_directories(tree / "Trash");
    const auto folderTrash = [&](const FileURL& item) -> std::optional<FileURL> {
        fs::rename(item.fsPath(), tree / "Trash" / item.lastPathComponent());
        return std::nullopt;
    };
    test::ScratchVolume volume(tree / "Data", "size=1m");
    const TrashService service(FileURL::fromPath(volume.path() / "receipts", true), folderTrash);
    try {
        service.moveToTrash(files, {}, [&](const FileURL& item) {
            if (item == files[64]) fillLeaving(volume.path(), 0);
        });
        ADD_FAILURE() << "the run did not stop";
    } catch (const BatchFailure& failure) {
        EXPECT_EQ(failure.completed().assetURLs, std::vector(files.begin(), files.begin() + 64));
        EXPECT_EQ(std::string(failure.what()), TrashError::receiptDiskFull().what());
        EXPECT_NE(std::string(failure.what()).find("The disk holding Veradon's data is full"), std::string::npos);
        const auto receipt = test::storedReceipt(*failure.completed().receiptURL);
        EXPECT_EQ(receipt.entries.size(), 128u);
    }
    for (std::size_t i = 64; i < files.size(); ++i) EXPECT_TRUE(fs::exists(files[i].fsPath())) << i;

    fs::remove_all(volume.path() / "receipts");
    fs::remove(volume.path() / "filler");
    fillLeaving(volume.path(), 0);
    try {
        service.moveToTrash({files[64]}, {}, {});
        ADD_FAILURE() << "moved without a receipt";
    } catch (const TrashError& error) {
        EXPECT_EQ(error.kind(), TrashError::Kind::receiptDiskFull);
    }
    EXPECT_TRUE(fs::exists(files[64].fsPath()));
}

} // namespace
} // namespace veradon
