#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stop_token>
#include <sys/stat.h>
#include <unistd.h>

#include "app/fileops/comparison/FolderComparisonError.hpp"
#include "app/fileops/comparison/FolderComparisonService.hpp"
#include "app/fileops/FolderFixtures.hpp"
#include "app/fileops/merge/MergeJournalStore.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/trash/FreedesktopTrash.hpp"
#include "support/CapturedLog.hpp"
#include "support/ChildProcess.hpp"
#include "support/PrivateMounts.hpp"
#include "support/SpecialFiles.hpp"
#include "support/TempDir.hpp"
#include "support/UnprivilegedRun.hpp"

namespace veradon {
namespace {

using Kind = FolderComparisonError::Kind;
using State = std::map<std::string, std::string>;

FileURL folderURL(const std::filesystem::path& path) { return FileURL::fromPath(path, true); }

// Two folders to merge, "A" (incoming, merged away) into "B" (existing, the target):
//   A/new.mov        only in A                              -> moved in (operation 1)
//   A/sub/z.mov      B has sub/ with another file            -> moved into B/sub (operation 2)
//   A/x.mov          same content as B/x.mov, tagged Urgent  -> stays out; B/x.mov takes the tag
//   A/y.mov          other content than B/y.mov              -> moved in as "y (A).mov" (operation 3)
//   A/plain.mov      same as B/plain.mov (untagged), tagged Home
struct MergeFixture {
    test::TempDir dir;
    std::filesystem::path a = dir / "A";
    std::filesystem::path b = dir / "B";
    std::filesystem::path journals = dir / "journals";
    std::filesystem::path trash = dir / "trash";
    std::filesystem::path other = dir / "other"; // the other account's own folder, once shared

    MergeFixture() {
        dir.write("A/new.mov", "new");
        dir.write("A/sub/z.mov", "zzz");
        dir.write("A/x.mov", "same x");
        dir.write("A/y.mov", "source y");
        dir.write("A/plain.mov", "plain");
        dir.write("B/x.mov", "same x");
        dir.write("B/y.mov", "target y");
        dir.write("B/sub/w.mov", "www");
        dir.write("B/plain.mov", "plain");
        test::setTagEntries(a / "x.mov", {"Urgent\n6"});
        test::setTagEntries(a / "plain.mov", {"Home"});
        test::setTagEntries(b / "x.mov", {"Work"});
        std::filesystem::create_directories(trash);
    }

    FolderComparisonService service(FolderComparisonService::FaultInjector fault = {},
                                    FolderComparisonService::TrashHandler trashHandler = {},
                                    FolderComparisonService::RecoveryReporter reporter = {}) const {
        FolderComparisonService::Collaborators collaborators;
        collaborators.journalDirectory = journals;
        collaborators.faultInjector = std::move(fault);
        collaborators.recoveryReporter = std::move(reporter);
        const auto trashFolder = trash;
        collaborators.trashHandler =
            trashHandler ? std::move(trashHandler) : [trashFolder](const std::filesystem::path& item) {
                std::filesystem::rename(item, trashFolder / item.filename());
            };
        return FolderComparisonService(std::move(collaborators));
    }

    FolderMergeResult merge(const FolderComparisonService& s) const {
        return s.mergeFolders(s.compare(folderURL(a), folderURL(b)), FolderComparisonSide::existing);
    }

    // The merge's staging folder beside the target (empty when there is none).
    std::filesystem::path stagingFolder() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename().string().starts_with(".tessalin-merge-")) return entry.path();
        }
        return {};
    }

    // What another user of a shared folder may do: rename the staging folder away and put a link
    // of its name in its place.
    std::filesystem::path swapStagingForLink(const std::filesystem::path& aim) const {
        const auto staging = stagingFolder();
        std::filesystem::rename(staging, dir / "renamed-away");
        std::filesystem::create_directory_symlink(aim, staging);
        return staging;
    }

    // Opens the folder holding both to another account, which may then create and rename entries in
    // it (mode 0777, no sticky bit) and keeps its own things in `other`. The check run as that
    // account says "ready"; no output (with the reason) when no other account can run.
    test::UnprivilegedRun shareWithOtherAccount() const {
        std::filesystem::create_directories(other);
        const auto run = test::runAsOrdinaryUser(other, [] { return std::string("ready"); });
        if (run.output) std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
        return run;
    }
    // Runs `body` as the other account: its output, or why it could not run.
    std::string asOtherAccount(const std::function<std::string()>& body) const {
        const auto run = test::runAsOrdinaryUser(other, body);
        return run.output.value_or("<could not run> " + run.whyNot);
    }

    // The names of the journals (a merge's lock file may stay beside a journal it left).
    std::vector<std::string> journalFiles() const {
        std::vector<std::string> names;
        for (const auto& file : MergeJournalStore(journals).journalFiles()) names.push_back(file.filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

using test::comparisonFailure;

TEST(FolderMerge, MovesWhatTheTargetLacksCarriesTagsAndTrashesTheSource) {
    MergeFixture f;
    const auto result = f.merge(f.service());

    EXPECT_EQ(result.targetFolder.path(), f.b.string());
    EXPECT_EQ(result.removedFolder.path(), f.a.string());
    EXPECT_EQ(result.movedFileCount, 3);
    EXPECT_EQ(result.renamedConflictCount, 1);
    const auto state = test::folderState(f.b);
    EXPECT_EQ(state.at("new.mov"), "file:new");
    EXPECT_EQ(state.at("sub/z.mov"), "file:zzz");
    EXPECT_EQ(state.at("sub/w.mov"), "file:www");
    EXPECT_EQ(state.at("y.mov"), "file:target y");
    EXPECT_EQ(state.at("y (A).mov"), "file:source y");
    EXPECT_EQ(test::tagEntries(f.b / "x.mov"), (std::vector<std::string>{"Urgent\n6", "Work"}));
    EXPECT_EQ(test::tagEntries(f.b / "plain.mov"), (std::vector<std::string>{"Home"}));
    EXPECT_FALSE(std::filesystem::exists(f.a));
    EXPECT_EQ(test::namesIn(f.trash), std::vector<std::string>{"A"}) << "the Trash takes it under its own name";
    EXPECT_EQ(test::namesIn(f.dir.path()), (std::vector<std::string>{"B", "journals", "trash"}));
    EXPECT_TRUE(f.journalFiles().empty());
}

TEST(FolderMerge, AFaultAtAnyCheckpointLeavesBothFoldersAndTheirTagsAsTheyWere) {
    std::vector<MergeCheckpoint> checkpoints;
    {
        MergeFixture dryRun;
        dryRun.merge(dryRun.service([&](const MergeCheckpoint& c) { checkpoints.push_back(c); }));
    }
    std::vector<MergeCheckpoint> expected;
    for (int n = 1; n <= 3; ++n) { // each file is copied in one piece
        expected.push_back(MergeCheckpoint::copying(n));
        expected.push_back(MergeCheckpoint::staged(n));
    }
    for (int n = 1; n <= 3; ++n) {
        expected.push_back(MergeCheckpoint::moved(n));
        expected.push_back(MergeCheckpoint::committed(n));
    }
    for (int n = 1; n <= 2; ++n) expected.push_back(MergeCheckpoint::tagged(n));
    expected.push_back(MergeCheckpoint::sourceQuarantined());
    expected.push_back(MergeCheckpoint::trashing());
    ASSERT_EQ(checkpoints, expected);

    for (const auto& checkpoint : checkpoints) {
        SCOPED_TRACE(testing::Message() << "checkpoint " << static_cast<int>(checkpoint.kind) << " "
                                        << checkpoint.number);
        MergeFixture f;
        const State a = test::folderState(f.a);
        const State b = test::folderState(f.b);
        const auto service = f.service([&](const MergeCheckpoint& c) {
            if (c == checkpoint) throw std::runtime_error("injected fault");
        });
        const auto error = comparisonFailure([&] { f.merge(service); });
        EXPECT_EQ(error.kind(), Kind::mergeRolledBack);
        EXPECT_EQ(error.payload(), "injected fault");
        EXPECT_EQ(test::folderState(f.a), a);
        EXPECT_EQ(test::folderState(f.b), b);
        EXPECT_EQ(test::namesIn(f.dir.path()), (std::vector<std::string>{"A", "B", "journals", "trash"}));
        EXPECT_TRUE(f.journalFiles().empty());
        EXPECT_TRUE(test::namesIn(f.trash).empty());
    }
}

// A cancel while a large file is being copied into the staging folder stops that copy within a piece
// (the next piece is never copied) and rolls the merge back: both folders as they were, no staging
// folder, no journal, nothing in the Trash.
TEST(FolderMerge, ACancelWithinALargeFilesCopyStopsItThereAndRollsBack) {
    MergeFixture f;
    std::filesystem::resize_file(f.dir.write("A/big.mov", ""), 32u << 20); // sparse: many pieces
    const State a = test::folderState(f.a);
    const State b = test::folderState(f.b);
    std::stop_source cancel;
    std::vector<MergeCheckpoint> copyingBig;
    const auto service = f.service([&](const MergeCheckpoint& c) {
        if (c.kind != MergeCheckpoint::Kind::copying || c.number != 1) return; // big.mov is copied first
        copyingBig.push_back(c);
        cancel.request_stop();
    });
    const auto comparison = service.compare(folderURL(f.a), folderURL(f.b));
    const cancellation::Scope scope(cancel.get_token());
    const auto error =
        comparisonFailure([&] { service.mergeFolders(comparison, FolderComparisonSide::existing); });

    EXPECT_EQ(copyingBig.size(), 1u) << "the copy stops after the piece during which the cancel came";
    EXPECT_EQ(error.kind(), Kind::mergeRolledBack);
    EXPECT_EQ(error.payload(), CancellationError().what());
    EXPECT_EQ(test::folderState(f.a), a);
    EXPECT_EQ(test::folderState(f.b), b);
    EXPECT_EQ(test::namesIn(f.dir.path()), (std::vector<std::string>{"A", "B", "journals", "trash"}));
    EXPECT_TRUE(f.journalFiles().empty());
    EXPECT_TRUE(test::namesIn(f.trash).empty());
}

TEST(FolderMerge, TrashOutcomesDecideBetweenRollbackAndSuccess) {
    {
        SCOPED_TRACE("a failing trash rolls everything back");
        MergeFixture f;
        const State a = test::folderState(f.a);
        const State b = test::folderState(f.b);
        const auto error = comparisonFailure([&] {
            f.merge(f.service({}, [](const std::filesystem::path&) { throw std::runtime_error("no trash here"); }));
        });
        EXPECT_EQ(error.kind(), Kind::mergeRolledBack);
        EXPECT_EQ(std::string(error.what()),
                  "The merge could not be completed and all changes were rolled back: no trash here");
        EXPECT_EQ(test::folderState(f.a), a);
        EXPECT_EQ(test::folderState(f.b), b);
        EXPECT_TRUE(f.journalFiles().empty());
    }
    {
        SCOPED_TRACE("a trash that took the folder and then failed counts as done");
        MergeFixture f;
        const auto result = f.merge(f.service({}, [&](const std::filesystem::path& item) {
            std::filesystem::rename(item, f.trash / item.filename());
            throw std::runtime_error("reported late");
        }));
        EXPECT_EQ(result.movedFileCount, 3);
        EXPECT_FALSE(std::filesystem::exists(f.a));
        EXPECT_EQ(test::namesIn(f.dir.path()), (std::vector<std::string>{"B", "journals", "trash"}));
        EXPECT_TRUE(f.journalFiles().empty());
    }
}

TEST(FolderMerge, AnUnpluggedSourceIsNeverReportedAsSuccess) {
    MergeFixture f;
    const State a = test::folderState(f.a);
    const State b = test::folderState(f.b);
    const auto unplugged = f.dir / "unplugged";
    // The source's disk goes away in the middle of the commits.
    const auto service = f.service([&](const MergeCheckpoint& c) {
        if (c == MergeCheckpoint::committed(1)) {
            std::filesystem::rename(f.a, unplugged);
            throw std::runtime_error("input/output error");
        }
    });
    const auto error = comparisonFailure([&] { f.merge(service); });
    EXPECT_EQ(error.kind(), Kind::folderChanged);
    EXPECT_EQ(error.payload(), "A");
    // The journal stays, and so do the staged copies it needs to undo the merge.
    ASSERT_EQ(f.journalFiles().size(), 1u);

    // While the source is away, comparing its target keeps failing instead of discarding the journal.
    f.dir.write("other/o.mov", "o");
    EXPECT_EQ(comparisonFailure([&] { service.compare(folderURL(f.b), folderURL(f.dir / "other")); }).kind(),
              Kind::folderChanged);
    ASSERT_EQ(f.journalFiles().size(), 1u);

    // Plugged back in, the next comparison rolls the merge back.
    std::filesystem::rename(unplugged, f.a);
    f.service().compare(folderURL(f.a), folderURL(f.b));
    EXPECT_EQ(test::folderState(f.a), a);
    EXPECT_EQ(test::folderState(f.b), b);
    EXPECT_TRUE(f.journalFiles().empty());
    EXPECT_EQ(test::namesIn(f.dir.path()), (std::vector<std::string>{"A", "B", "journals", "other", "trash"}));
}

TEST(FolderMerge, NeverReplacesAnItemThatAppearsInTheTarget) {
    MergeFixture f;
    const State a = test::folderState(f.a);
    const auto service = f.service([&](const MergeCheckpoint& c) {
        if (c == MergeCheckpoint::committed(1)) f.dir.write("B/sub/z.mov", "intruder");
    });
    const auto error = comparisonFailure([&] { f.merge(service); });
    EXPECT_EQ(error.kind(), Kind::mergeRolledBack);
    EXPECT_EQ(error.payload(), FolderComparisonError(Kind::folderChanged, "B").what());
    EXPECT_EQ(test::folderState(f.b / "sub").at("z.mov"), "file:intruder");
    EXPECT_FALSE(std::filesystem::exists(f.b / "new.mov"));
    EXPECT_EQ(test::folderState(f.a), a);
    EXPECT_TRUE(f.journalFiles().empty());
}

TEST(FolderMerge, FollowsTheTargetsLetterCaseRules) {
    struct Case {
        bool caseSensitive;
        std::vector<std::string> expectedTarget;
    };
    const std::vector<Case> cases = {
        {false, {"CLIP (A).mov", "Sub", "Sub/w.mov", "Sub/y.mov", "clip.mov"}},
        {true, {"CLIP.mov", "Sub", "Sub/w.mov", "clip.mov", "sub", "sub/y.mov"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caseSensitive);
        test::TempDir dir;
        dir.write("A/sub/y.mov", "y");
        dir.write("A/CLIP.mov", "new clip");
        dir.write("B/Sub/w.mov", "w");
        dir.write("B/clip.mov", "old clip");
        FolderComparisonService::Collaborators collaborators;
        collaborators.journalDirectory = dir / "journals";
        collaborators.caseSensitivity = [&](const std::filesystem::path&) { return c.caseSensitive; };
        collaborators.trashHandler = [](const std::filesystem::path& item) { std::filesystem::remove_all(item); };
        const FolderComparisonService service(std::move(collaborators));
        service.mergeFolders(service.compare(folderURL(dir / "A"), folderURL(dir / "B")),
                             FolderComparisonSide::existing);
        std::vector<std::string> target;
        for (const auto& [path, description] : test::folderState(dir / "B")) target.push_back(path);
        EXPECT_EQ(target, c.expectedTarget);
    }
}

TEST(FolderMerge, ARollbackThatWouldReplaceSomethingStopsAndKeepsItsJournal) {
    MergeFixture f;
    std::filesystem::path intruder;
    const auto service = f.service([&](const MergeCheckpoint& c) {
        if (c != MergeCheckpoint::committed(1)) return;
        // Something takes the staged place of the item just moved into the target.
        for (const auto& entry : std::filesystem::directory_iterator(f.dir.path())) {
            if (entry.path().filename().string().starts_with(".tessalin-merge-"))
                intruder = entry.path() / "payload/new.mov";
        }
        std::ofstream(intruder) << "intruder";
        throw std::runtime_error("injected fault");
    });
    const auto error = comparisonFailure([&] { f.merge(service); });
    EXPECT_EQ(error.kind(), Kind::recoveryRequired);
    EXPECT_EQ(error.payload(), intruder.parent_path().parent_path().string());
    EXPECT_EQ(test::folderState(f.b).at("new.mov"), "file:new");
    EXPECT_EQ(test::folderState(intruder.parent_path()).at("new.mov"), "file:intruder");
    EXPECT_EQ(f.journalFiles().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(f.a / "x.mov"));
}

TEST(FolderMerge, RefusesBeforeWritingAnything) {
    MergeFixture f;
    ::mkfifo((f.a / "sub/pipe").c_str(), 0600);
    const auto service = f.service();
    const auto comparison = service.compare(folderURL(f.a), folderURL(f.b));
    const auto unsupported =
        comparisonFailure([&] { service.mergeFolders(comparison, FolderComparisonSide::existing); });
    EXPECT_EQ(unsupported.kind(), Kind::unsupportedItem);
    EXPECT_EQ(unsupported.payload(), "sub/pipe");
    EXPECT_FALSE(std::filesystem::exists(f.journals));

    // The target may hold such items; the home folder is never merged away.
    f.dir.write("home-side/h.mov", "h");
    const auto home = std::filesystem::path(std::getenv("HOME"));
    FolderComparisonResult intoOther = service.compare(folderURL(home), folderURL(f.dir / "home-side"));
    const auto protectedHome =
        comparisonFailure([&] { service.mergeFolders(intoOther, FolderComparisonSide::existing); });
    EXPECT_EQ(protectedHome.kind(), Kind::protectedFolder);
    EXPECT_EQ(protectedHome.payload(), home.filename().string());
}

TEST(FolderMerge, RecoveryRefusesJournalsWhosePathsLeaveTheirPlace) {
    MergeFixture f;
    f.dir.write("decoy/keep.mov", "keep");
    const auto id = Uuid::random();
    const std::string idText = id.text();
    auto journalFor = [&](const std::string& staging, const std::string& quarantine, const std::string& operationPath) {
        Json journal = {{"id", idText},
                        {"sourcePath", f.a.string()},
                        {"targetPath", f.b.string()},
                        {"stagingPath", staging},
                        {"quarantinePath", quarantine},
                        {"phase", "committing"},
                        {"operations", Json::array({{{"sourceRelativePath", operationPath},
                                                     {"destinationRelativePath", operationPath},
                                                     {"kind", "directory"},
                                                     {"fileCount", 1}}})},
                        {"committedOperationIndices", Json::array({0})},
                        {"tagBackups", Json::array()}};
        return journal.dump(2);
    };
    const std::string goodStaging = (f.dir / (".tessalin-merge-" + idText)).string();
    const std::string goodQuarantine = (f.dir / (".tessalin-source-" + idText + "-A")).string();
    struct Case {
        const char* name;
        std::string fileName;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"staging elsewhere", idText + ".json", journalFor((f.dir / "decoy").string(), goodQuarantine, "new.mov")},
        {"quarantine elsewhere", idText + ".json", journalFor(goodStaging, (f.dir / "decoy").string(), "new.mov")},
        {"operation leaving the target", idText + ".json", journalFor(goodStaging, goodQuarantine, "../decoy")},
        {"file named after another id", Uuid::random().text() + ".json",
         journalFor(goodStaging, goodQuarantine, "new.mov")},
        {"readable first record, damaged step", idText + ".json",
         json::dump(json::parse(journalFor(goodStaging, goodQuarantine, "new.mov"))) + "\n{ not json\n{}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(f.journals);
        const auto file = f.journals / c.fileName;
        std::ofstream(file) << c.text;
        const auto error = comparisonFailure([&] { f.service().compare(folderURL(f.a), folderURL(f.b)); });
        EXPECT_EQ(error.kind(), Kind::recoveryRequired);
        EXPECT_EQ(error.payload(), file.string());
        EXPECT_EQ(test::folderState(f.dir / "decoy"), (State{{"keep.mov", "file:keep"}}));
        EXPECT_TRUE(std::filesystem::exists(f.b / "x.mov"));
        std::filesystem::remove(file);
    }
}

TEST(FolderMerge, AChildKilledBetweenAMoveAndItsJournalSaveIsRolledBackByTheNextComparison) {
    MergeFixture f;
    const State a = test::folderState(f.a);
    const State b = test::folderState(f.b);
    // A journal of two other folders stays untouched by the recovery.
    const std::string otherId = Uuid::random().text();
    f.dir.write("P/p.mov", "p");
    f.dir.write("Q/q.mov", "q");
    MergeJournal unrelated;
    unrelated.id = *Uuid::parse(otherId);
    unrelated.sourcePath = (f.dir / "P").string();
    unrelated.targetPath = (f.dir / "Q").string();
    unrelated.stagingPath = (f.dir / (".tessalin-merge-" + otherId)).string();
    unrelated.quarantinePath = (f.dir / (".tessalin-source-" + otherId + "-P")).string();
    MergeJournalStore(f.journals).save(unrelated);

    test::ChildProcess child(test::helperProgram("veradon-merge-child"),
                             {f.a.string(), f.b.string(), f.journals.string(), "2"});
    ASSERT_EQ(child.readLine(), "moved");
    ::kill(child.pid(), SIGKILL);
    EXPECT_EQ(child.wait(), 128 + SIGKILL);

    // On disk: operation 2 (sub/z.mov) sits in the target while the journal still calls it pending.
    ASSERT_EQ(f.journalFiles().size(), 2u);
    MergeJournal interrupted;
    for (const auto& file : MergeJournalStore(f.journals).journalFiles()) {
        auto journal = MergeJournalStore::read(file);
        if (journal.id != unrelated.id) interrupted = journal;
    }
    EXPECT_EQ(interrupted.phase, JournalPhase::committing);
    EXPECT_EQ(interrupted.committedOperationIndices, std::vector<int>{0});
    EXPECT_EQ(interrupted.pendingOperationIndex, 1);
    EXPECT_TRUE(std::filesystem::exists(f.b / "sub/z.mov"));

    f.service().compare(folderURL(f.b), folderURL(f.a));
    EXPECT_EQ(test::folderState(f.a), a);
    EXPECT_EQ(test::folderState(f.b), b);
    EXPECT_FALSE(std::filesystem::exists(interrupted.stagingPath));
    EXPECT_EQ(f.journalFiles(), std::vector<std::string>{otherId + ".json"});
}

TEST(FolderMerge, RefusesATargetAtTheTopOfAMountedVolume) {
    test::TempDir dir;
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::ScratchVolume volume(dir / "volume");
    dir.write("source/a.mov", "a");
    FolderComparisonService::Collaborators collaborators;
    collaborators.journalDirectory = dir / "journals";
    const FolderComparisonService service(std::move(collaborators));
    const auto comparison = service.compare(folderURL(dir / "source"), folderURL(volume.path()));
    const auto error = comparisonFailure([&] { service.mergeFolders(comparison, FolderComparisonSide::existing); });
    EXPECT_EQ(error.kind(), Kind::targetIsVolumeRoot);
    EXPECT_TRUE(std::filesystem::exists(dir / "source/a.mov"));
    EXPECT_FALSE(std::filesystem::exists(dir / "journals"));
}

} // namespace
} // namespace veradon

namespace veradon {
namespace {

TEST(FolderMerge, ASourceDiskUnmountedMidwayIsReportedAsDisconnected) {
    test::TempDir dir;
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    // A private /mnt for this namespace only, with a disk mounted in it.
    test::ScratchVolume mnt("/mnt", "size=64m");
    const std::string diskName = "VeradonDisk";
    test::ScratchVolume disk("/mnt/" + diskName, "size=64m");
    const auto source = disk.path() / "Holiday";
    std::filesystem::create_directories(source);
    std::ofstream(source / "a.mov") << "a";
    std::ofstream(source / "b.mov") << "b";
    dir.write("Library/keep.mov", "keep");

    FolderComparisonService::Collaborators collaborators;
    collaborators.journalDirectory = dir / "journals";
    collaborators.trashHandler = [](const std::filesystem::path& item) { std::filesystem::remove_all(item); };
    collaborators.faultInjector = [&](const MergeCheckpoint& c) {
        if (c == MergeCheckpoint::committed(1)) {
            disk.unmount();
            throw std::runtime_error("input/output error");
        }
    };
    const FolderComparisonService service(std::move(collaborators));
    const auto comparison = service.compare(FileURL::fromPath(source, true), FileURL::fromPath(dir / "Library", true));
    const auto error =
        test::comparisonFailure([&] { service.mergeFolders(comparison, FolderComparisonSide::existing); });
    EXPECT_EQ(error.kind(), FolderComparisonError::Kind::volumeUnavailable);
    EXPECT_EQ(error.payload(), diskName);
    // Not a success: the journal and the staged copy it needs are kept for the disk's return.
    EXPECT_EQ(test::namesIn(dir / "journals").size(), 1u);
    const auto journal = MergeJournalStore::read(MergeJournalStore(dir / "journals").journalFiles().at(0));
    EXPECT_EQ(journal.phase, JournalPhase::committing);
    EXPECT_TRUE(std::filesystem::exists(journal.stagingPath));
}

} // namespace
} // namespace veradon

namespace veradon {
namespace {

TEST(FolderMerge, AFourThousandFileMergeWritesItsJournalInProportion) {
    test::TempDir dir;
    constexpr int kFiles = 4000;
    for (int i = 0; i < kFiles; ++i) dir.write("A/clip-" + std::to_string(i) + ".mov", "clip " + std::to_string(i));
    dir.write("B/keep.mov", "kept");
    std::uint64_t journalBytes = 0;
    FolderComparisonService::Collaborators collaborators;
    collaborators.journalDirectory = dir / "journals";
    collaborators.trashHandler = [](const std::filesystem::path& item) { std::filesystem::remove_all(item); };
    collaborators.journalWriteObserver = [&](std::uint64_t bytes) { journalBytes += bytes; };
    const FolderComparisonService service(std::move(collaborators));
    const auto result = service.mergeFolders(service.compare(folderURL(dir / "A"), folderURL(dir / "B")),
                                             FolderComparisonSide::existing);
    EXPECT_EQ(result.movedFileCount, kFiles);
    EXPECT_EQ(test::namesIn(dir / "B").size(), static_cast<std::size_t>(kFiles + 1));
    EXPECT_GT(journalBytes, 0u);
    EXPECT_LT(journalBytes, 50u * 1000 * 1000) << "rewriting the journal per step wrote about 8.5 GB here";
}

TEST(FolderMerge, TheFolderLeavesForTheTrashUnderItsOwnName) {
    // The sandbox's own Trash (XDG_DATA_HOME points into the test's throwaway home).
    const std::filesystem::path trash = containerPaths::homeTrash();
    ASSERT_TRUE(trash.string().starts_with(test::sandboxRoot().string()));
    test::TempDir dir;
    const std::string name = dir.path().filename().string() + " Trip copy";
    std::vector<std::string> trashed;
    for (const char* parent : {"one", "two"}) {
        SCOPED_TRACE(parent);
        const auto source = dir / parent / name;
        dir.write(std::string(parent) + "/" + name + "/" + parent + ".mov", parent);
        dir.write("Trip/keep.mov", "kept");
        FolderComparisonService::Collaborators collaborators;
        collaborators.journalDirectory = dir / "journals";
        std::filesystem::path handed;
        collaborators.trashHandler = [&](const std::filesystem::path& item) {
            handed = item;
            FreedesktopTrash::moveToTrash(item);
        };
        const FolderComparisonService service(std::move(collaborators));
        service.mergeFolders(service.compare(folderURL(source), folderURL(dir / "Trip")), FolderComparisonSide::existing);
        EXPECT_EQ(handed, source) << "no quarantine name";
        EXPECT_FALSE(std::filesystem::exists(source));
        EXPECT_EQ(test::namesIn(dir / parent), std::vector<std::string>{}) << "nothing hidden stays behind";
    }
    for (const auto& entry : test::namesIn(trash / "files")) {
        if (entry.starts_with(dir.path().filename().string())) trashed.push_back(entry);
    }
    // The second folder of the same name is numbered by the Trash, not renamed by the merge.
    ASSERT_EQ(trashed.size(), 2u);
    EXPECT_EQ(trashed[0], name);
    EXPECT_TRUE(trashed[1].starts_with(name) && trashed[1] != name) << trashed[1];
    const std::string info = test::readFile(trash / "info" / (name + ".trashinfo"));
    EXPECT_NE(info.find("Path="), std::string::npos);
    EXPECT_NE(info.find("Trip%20copy"), std::string::npos) << "restored to its own place: " << info;
    EXPECT_EQ(info.find("tessalin"), std::string::npos) << info;
    EXPECT_EQ(test::folderState(trash / "files" / name), (State{{"one.mov", "file:one"}}));
}

TEST(FolderMerge, LongNamesMergeAndTheFolderLeavesForTheTrash) {
    const std::filesystem::path trash = containerPaths::homeTrash();
    ASSERT_TRUE(trash.string().starts_with(test::sandboxRoot().string()));
    test::TempDir dir;
    // 250 bytes each: a conflicting file name, and the source folder's name (its quarantine name and
    // the label of the renamed conflict grow from it).
    const std::string run = dir.path().filename().string();
    const std::string folder = run + std::string(250 - run.size(), 'f');
    const std::string clip = std::string(246, 'c') + ".mov";
    dir.write(folder + "/" + clip, "source take");
    dir.write("Trip/" + clip, "target take");
    FolderComparisonService::Collaborators collaborators;
    collaborators.journalDirectory = dir / "journals";
    collaborators.trashHandler = [](const std::filesystem::path& item) { FreedesktopTrash::moveToTrash(item); };
    const FolderComparisonService service(std::move(collaborators));

    const auto result = service.mergeFolders(service.compare(folderURL(dir / folder), folderURL(dir / "Trip")),
                                             FolderComparisonSide::existing);

    EXPECT_EQ(result.renamedConflictCount, 1);
    const std::string renamed = std::string(184, 'c') + " (" + folder.substr(0, 64) + ").mov";
    EXPECT_EQ(test::folderState(dir / "Trip"), (State{{clip, "file:target take"}, {renamed, "file:source take"}}));
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"Trip", "journals"}));
    std::vector<std::string> records;
    for (const auto& entry : std::filesystem::directory_iterator(trash / "info")) {
        const std::string info = test::readFile(entry.path());
        if (info.find("\nPath=" + (dir / folder).string() + "\n") != std::string::npos) records.push_back(info);
    }
    EXPECT_EQ(records.size(), 1u) << "the Trash restores it under its own name";
}

TEST(FolderMerge, AMergeStoppedWhileItsFolderHasItsNameBackIsRolledBackByTheNextComparison) {
    MergeFixture f;
    const State a = test::folderState(f.a);
    const State b = test::folderState(f.b);
    test::ChildProcess child(test::helperProgram("veradon-merge-child"),
                             {f.a.string(), f.b.string(), f.journals.string(), "trashing"});
    ASSERT_EQ(child.readLine(), "trashing");
    ::kill(child.pid(), SIGKILL);
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
    ASSERT_EQ(f.journalFiles().size(), 1u);
    EXPECT_EQ(MergeJournalStore::read(MergeJournalStore(f.journals).journalFiles()[0]).phase,
              JournalPhase::sourceQuarantined);
    EXPECT_TRUE(std::filesystem::exists(f.a / "x.mov")) << "the folder is at its own place, not quarantined";

    f.service().compare(folderURL(f.a), folderURL(f.b));
    EXPECT_EQ(test::folderState(f.a), a);
    EXPECT_EQ(test::folderState(f.b), b);
    EXPECT_TRUE(f.journalFiles().empty());
    EXPECT_EQ(test::namesIn(f.dir.path()), (std::vector<std::string>{"A", "B", "journals", "trash"}));
}

TEST(FolderMerge, RecoveryLooksOnlyAtJournalsOfTheFoldersItCompares) {
    MergeFixture f;
    const State a = test::folderState(f.a);
    std::filesystem::create_directories(f.journals);
    // Unreadable: it cannot tell which folders it concerns.
    const auto garbage = f.dir.write("journals/" + Uuid::random().text() + ".json", "\x01\x02 not a journal");
    // Damaged, but naming two other folders: left to their comparison.
    MergeJournal other;
    other.id = Uuid::random();
    other.sourcePath = (f.dir / "P").string();
    other.targetPath = (f.dir / "Q").string();
    other.stagingPath = (f.dir / MergeJournal::stagingFolderName(other.id)).string();
    other.quarantinePath = (f.dir / MergeJournal::quarantineFolderName(other.id, "P")).string();
    const auto damaged =
        f.dir.write("journals/" + other.id.text() + ".json", MergeJournalStore::firstRecord(other) + "{ torn\n{}\n");
    // What a merge killed during a whole write leaves: a temporary file beside no journal.
    const auto temporary = f.dir.write("journals/" + Uuid::random().text() + ".json.tmp-Ab12Cd", "{\"id\":");

    test::CapturedLog log;
    f.service().compare(folderURL(f.a), folderURL(f.b));
    EXPECT_EQ(test::folderState(f.a), a);
    EXPECT_FALSE(std::filesystem::exists(garbage));
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_TRUE(std::filesystem::exists(damaged));
    std::vector<std::string> setAside;
    for (const auto& name : test::namesIn(f.journals)) {
        if (name.starts_with(garbage.filename().string() + ".unreadable-")) setAside.push_back(name);
    }
    EXPECT_EQ(setAside.size(), 1u) << "kept for a look by hand, out of every recovery's way";
    EXPECT_EQ(log.count("Set aside the unreadable merge journal " + garbage.string()), 1);

    // The folders the damaged journal names cannot be compared until it is dealt with.
    f.dir.write("P/p.mov", "p");
    f.dir.write("Q/q.mov", "q");
    const auto refused = test::comparisonFailure([&] { f.service().compare(folderURL(f.dir / "P"), folderURL(f.dir / "Q")); });
    EXPECT_EQ(refused.kind(), Kind::recoveryRequired);
    EXPECT_EQ(refused.payload(), damaged.string());
}

TEST(FolderMerge, AComparisonWhileAMergeRunsLeavesItsJournalAlone) {
    MergeFixture f;
    int comparisons = 0;
    const auto service = f.service([&](const MergeCheckpoint& c) {
        if (c != MergeCheckpoint::committed(2)) return;
        // The journal of the running merge names both folders; a recovery now must not undo it.
        f.service().compare(folderURL(f.a), folderURL(f.b));
        ++comparisons;
        EXPECT_EQ(f.journalFiles().size(), 1u);
    });
    const auto result = f.merge(service);
    EXPECT_EQ(comparisons, 1);
    EXPECT_EQ(result.movedFileCount, 3);
    EXPECT_EQ(test::folderState(f.b).at("new.mov"), "file:new");
    EXPECT_FALSE(std::filesystem::exists(f.a));
    EXPECT_TRUE(f.journalFiles().empty());
    EXPECT_TRUE(test::namesIn(f.journals).empty()) << "no lock or temporary file stays";
}

TEST(FolderMerge, NamesThatAreNotUtf8MergeAndRollBack) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "rolled back" : "merged");
        MergeFixture f;
        f.dir.write("A/take \xFF.mov", "odd name");
        f.dir.write("A/caf\xE9/inner.mov", "inner");
        const State a = test::folderState(f.a);
        const State b = test::folderState(f.b);
        std::vector<std::string> journaled;
        const auto service = f.service([&](const MergeCheckpoint& c) {
            if (c != MergeCheckpoint::committed(1)) return;
            for (const auto& operation : MergeJournalStore::read(MergeJournalStore(f.journals).journalFiles().at(0)).operations)
                journaled.push_back(operation.destinationRelativePath);
            if (fail) throw std::runtime_error("injected fault");
        });
        if (fail) {
            EXPECT_EQ(test::comparisonFailure([&] { f.merge(service); }).kind(), Kind::mergeRolledBack);
            EXPECT_EQ(test::folderState(f.a), a);
            EXPECT_EQ(test::folderState(f.b), b);
        } else {
            f.merge(service);
            EXPECT_EQ(test::folderState(f.b).at("take \xFF.mov"), "file:odd name");
            EXPECT_EQ(test::folderState(f.b).at("caf\xE9/inner.mov"), "file:inner");
        }
        std::sort(journaled.begin(), journaled.end());
        EXPECT_TRUE(std::binary_search(journaled.begin(), journaled.end(), "take \xFF.mov")) << "journaled exactly";
        EXPECT_TRUE(std::binary_search(journaled.begin(), journaled.end(), "caf\xE9")) << "journaled exactly";
        EXPECT_TRUE(f.journalFiles().empty());
    }
}

} // namespace
} // namespace veradon

namespace veradon {
namespace {

// Something named like a journal that is no regular file holds up no comparison: it is never
// opened for a wait or read without end, and is set aside as an unreadable journal is.
TEST(FolderMerge, AFifoOrADeviceNamedLikeAJournalIsSetAsideUnread) {
    for (const auto& c : test::specialFiles()) {
        SCOPED_TRACE(c.name);
        MergeFixture f;
        const auto journal = f.journals / (Uuid::random().text() + ".json");
        std::filesystem::create_directories(f.journals);
        c.make(journal);
        test::CapturedLog log;
        EXPECT_TRUE(test::endsWithoutAWriter(journal, [&] { f.service().compare(folderURL(f.a), folderURL(f.b)); }));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(journal)));
        EXPECT_EQ(log.count("Set aside the unreadable merge journal " + journal.string()), 1);
        EXPECT_TRUE(f.journalFiles().empty());
    }
}

} // namespace
} // namespace veradon

namespace veradon {
namespace {

const std::string kTargetDiskFull =
    "The disk holding B is full, so the merge stopped and all changes were rolled back. Free some space and try "
    "again.";
const std::string kDataDiskFull =
    "The disk holding Veradon's data is full, so the merge stopped and all changes were rolled back. Free some "
    "space and try again.";

// A disk that fills is said in words: which disk, that nothing changed, what to do; never the raw
// system text naming the merge's own working folder.
TEST(FolderMerge, ADiskThatFillsStopsTheMergeWithAMessageInWords) {
    const struct {
        const char* name;
        int errorNumber;
        bool journal; // the failing write is the journal's, else the staged copy's
        std::string message;
    } cases[] = {
        {"the target's disk has no room", ENOSPC, false, kTargetDiskFull},
        {"the target's disk is over quota", EDQUOT, false, kTargetDiskFull},
        {"the journal's disk has no room", ENOSPC, true, kDataDiskFull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MergeFixture f;
        const State a = test::folderState(f.a);
        const State b = test::folderState(f.b);
        const auto service = f.service([&](const MergeCheckpoint& checkpoint) {
            if (checkpoint != MergeCheckpoint::staged(2)) return;
            const std::error_code full(c.errorNumber, std::generic_category());
            if (c.journal) throw std::filesystem::filesystem_error("write", f.journals / "merge.json", full);
            throw std::filesystem::filesystem_error("copy", f.a / "sub/z.mov", f.dir / ".tessalin-merge-x/payload/z.mov", full);
        });
        const auto error = comparisonFailure([&] { f.merge(service); });
        EXPECT_EQ(std::string(error.what()), c.message);
        EXPECT_EQ(test::folderState(f.a), a);
        EXPECT_EQ(test::folderState(f.b), b);
        EXPECT_TRUE(f.journalFiles().empty());
    }
}

TEST(FolderMerge, ATargetDiskTooSmallForTheCopyRollsBackAndSaysTheDiskIsFull) {
    test::TempDir dir;
    VERADON_RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    test::ScratchVolume disk(dir / "disk", "size=1m");
    dir.write("A/big.mov", std::string(3 * 1024 * 1024, 'v'));
    dir.write("A/small.mov", "small");
    std::filesystem::create_directories(disk.path() / "B");
    std::ofstream(disk.path() / "B/keep.mov") << "kept";
    const State a = test::folderState(dir / "A");

    FolderComparisonService::Collaborators collaborators;
    collaborators.journalDirectory = dir / "journals";
    collaborators.trashHandler = [](const std::filesystem::path& item) { std::filesystem::remove_all(item); };
    const FolderComparisonService service(std::move(collaborators));
    const auto comparison = service.compare(folderURL(dir / "A"), folderURL(disk.path() / "B"));
    const auto error = comparisonFailure([&] { service.mergeFolders(comparison, FolderComparisonSide::existing); });
    EXPECT_EQ(std::string(error.what()), kTargetDiskFull);
    EXPECT_EQ(test::folderState(dir / "A"), a);
    EXPECT_EQ(test::folderState(disk.path() / "B"), (State{{"keep.mov", "file:kept"}}));
    EXPECT_EQ(test::namesIn(disk.path()), std::vector<std::string>{"B"}) << "the working folder is gone";
    EXPECT_TRUE(test::namesIn(dir / "journals").empty());
}

} // namespace
} // namespace veradon

namespace veradon {
namespace {

using Reason = MergeRecoveryReport::Reason;

// "A" holds a batch folder the target lacks (moved in whole) and a file it lacks (moved in alone):
//   A/Import-only/batch-00/{one,two,three}.mov, A/new.mov, A/x.mov (B has it too: it stays out)
struct InterruptedMerge : MergeFixture {
    std::vector<MergeRecoveryReport> reports;

    InterruptedMerge() {
        for (const char* name : {"one", "two", "three"})
            dir.write(std::string("A/Import-only/batch-00/") + name + ".mov", name);
        for (const char* name : {"y.mov", "sub/z.mov", "plain.mov"}) std::filesystem::remove(a / name);
        std::filesystem::remove(a / "sub");
        std::filesystem::remove(b / "y.mov");
    }

    // Runs the real merge in a child process and kills it at `point` (see veradon-merge-child).
    void killMergeAt(const std::string& point) {
        test::ChildProcess child(test::helperProgram("veradon-merge-child"),
                                 {a.string(), b.string(), journals.string(), point});
        const bool staging = point.starts_with("staged");
        ASSERT_EQ(child.readLine(), point == "trashing"            ? "trashing"
                                    : point.starts_with("tagged") ? "tagged"
                                    : staging                     ? "staged"
                                                                  : "moved");
        ::kill(child.pid(), SIGKILL);
        ASSERT_EQ(child.wait(), 128 + SIGKILL);
        ASSERT_EQ(journalFiles().size(), 1u);
        ASSERT_EQ(std::filesystem::exists(b / "Import-only/batch-00/one.mov"), !staging) << "moved in before the kill";
    }

    void recover() {
        service({}, {}, [&](const MergeRecoveryReport& report) { reports.push_back(report); })
            .compare(folderURL(a), folderURL(b));
    }

    std::vector<MergeRecoveryReport::KeptItem> kept() const {
        if (reports.size() != 1) return {};
        auto items = reports[0].kept;
        std::sort(items.begin(), items.end(),
                  [](const auto& x, const auto& y) { return x.relativePath < y.relativePath; });
        return items;
    }
};

// After a crash the user goes on working: saves a clip into the batch folder the merge moved in,
// edits a moved clip, and deletes source copies because the target has them now. The recovery
// takes back only the merge's own unchanged copies whose originals the source still holds.
TEST(FolderMergeRecovery, KeepsWhatTheUserSavedEditedOrLeftAsTheOnlyCopyAfterAKilledMerge) {
    for (const std::string point : {"2", "trashing"}) {
        SCOPED_TRACE("killed at " + point);
        InterruptedMerge f;
        State expected = test::folderState(f.b);
        f.killMergeAt(point);
        f.dir.write("B/Import-only/batch-00/my new video.mp4", "saved since");
        f.dir.write("B/Import-only/batch-00/two.mov", "edited since");
        std::filesystem::remove(f.a / "new.mov");
        std::filesystem::remove(f.a / "Import-only/batch-00/one.mov");

        f.recover();

        expected.insert({{"Import-only", "folder"},
                         {"Import-only/batch-00", "folder"},
                         {"Import-only/batch-00/my new video.mp4", "file:saved since"},
                         {"Import-only/batch-00/one.mov", "file:one"},
                         {"Import-only/batch-00/two.mov", "file:edited since"},
                         {"new.mov", "file:new"}});
        EXPECT_EQ(test::folderState(f.b), expected);
        EXPECT_EQ(test::folderState(f.a / "Import-only"), (State{{"batch-00", "folder"},
                                                                 {"batch-00/three.mov", "file:three"},
                                                                 {"batch-00/two.mov", "file:two"}}));
        EXPECT_TRUE(test::namesIn(f.trash).empty());
        EXPECT_TRUE(f.journalFiles().empty());
        EXPECT_EQ(test::namesIn(f.dir.path()), (std::vector<std::string>{"A", "B", "journals", "trash"}));

        ASSERT_EQ(f.reports.size(), 1u);
        EXPECT_EQ(f.reports[0].outcome, MergeRecoveryReport::Outcome::rolledBack);
        EXPECT_EQ(f.kept(), (std::vector<MergeRecoveryReport::KeptItem>{
                                {"Import-only/batch-00/my new video.mp4", Reason::added},
                                {"Import-only/batch-00/one.mov", Reason::lastCopy},
                                {"Import-only/batch-00/two.mov", Reason::changed},
                                {"new.mov", Reason::lastCopy}}));
        const std::string message = f.reports[0].message();
        EXPECT_NE(message.find("Left in " + f.b.string() + " because they were added since the merge: "
                               "Import-only/batch-00/my new video.mp4"),
                  std::string::npos)
            << message;
    }
}

TEST(FolderMergeRecovery, AKilledMergeWithoutLaterChangesIsUndoneCleanly) {
    InterruptedMerge f;
    const State a = test::folderState(f.a);
    const State b = test::folderState(f.b);
    f.killMergeAt("trashing");
    f.recover();
    EXPECT_EQ(test::folderState(f.a), a);
    EXPECT_EQ(test::folderState(f.b), b);
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_TRUE(f.reports[0].isClean());
    EXPECT_EQ(f.reports[0].message(), "A merge of " + f.a.string() + " into " + f.b.string() +
                                          " was interrupted. Veradon undid it: both folders are as they were before "
                                          "the merge.");
}

// After a crash the user retags a file whose tags the merge had united and deletes another: the
// recovery keeps the user's tags and says so, while a file whose tags are still the merge's gets its
// own back. The same when the crash came right after the retagged file's tag write, before the
// journal recorded it.
TEST(FolderMergeRecovery, TagsChangedSinceTheMergeStayAndTheMergesOwnAreTakenBack) {
    // The tag writes go in path order: also.mov, gone.mov, x.mov.
    for (const std::string point : {"trashing", "tagged-3"}) {
        SCOPED_TRACE("killed at " + point);
        InterruptedMerge f;
        for (const char* name : {"also.mov", "gone.mov"}) {
            f.dir.write(std::string("A/") + name, name);
            f.dir.write(std::string("B/") + name, name);
            test::setTagEntries(f.a / name, {"Home"});
        }
        f.killMergeAt(point);
        ASSERT_EQ(test::tagEntries(f.b / "also.mov"), std::vector<std::string>{"Home"}) << "tagged by the merge";
        ASSERT_EQ(test::tagEntries(f.b / "x.mov"), (std::vector<std::string>{"Urgent\n6", "Work"})) << "tagged by the merge";
        test::setTagEntries(f.b / "x.mov", {"Mine"});
        std::filesystem::remove(f.b / "gone.mov");

        f.recover();

        EXPECT_EQ(test::tagEntries(f.b / "x.mov"), std::vector<std::string>{"Mine"});
        EXPECT_TRUE(test::tagEntries(f.b / "also.mov").empty());
        ASSERT_EQ(f.reports.size(), 1u);
        EXPECT_EQ(f.reports[0].keptTags, std::vector<std::string>{"x.mov"});
        EXPECT_TRUE(f.kept().empty());
        const std::string message = f.reports[0].message();
        EXPECT_NE(message.find("Tags left as they are in " + f.b.string() + " because they changed since the merge: x.mov"),
                  std::string::npos)
            << message;
    }
}

// The user saves into a folder the running merge has just moved in, and the merge then fails: its
// rollback keeps the new clip where it is and says so after the cause.
TEST(FolderMergeRecovery, AFailedMergeKeepsWhatWasSavedIntoAMovedFolderMeanwhile) {
    InterruptedMerge f;
    const State a = test::folderState(f.a);
    const auto service = f.service([&](const MergeCheckpoint& c) {
        if (c != MergeCheckpoint::committed(2)) return;
        f.dir.write("B/Import-only/batch-00/late.mov", "saved meanwhile");
        throw std::runtime_error("injected fault");
    });
    const auto error = comparisonFailure([&] { f.merge(service); });
    EXPECT_EQ(error.kind(), Kind::mergeRolledBack);
    EXPECT_EQ(error.payload(), "injected fault\nA merge of " + f.a.string() + " into " + f.b.string() +
                                   " was interrupted. Veradon undid what it could and deleted nothing else.\nLeft in " +
                                   f.b.string() + " because they were added since the merge: Import-only/batch-00/late.mov");
    EXPECT_EQ(test::folderState(f.b / "Import-only"), (State{{"batch-00", "folder"},
                                                             {"batch-00/late.mov", "file:saved meanwhile"}}));
    EXPECT_FALSE(std::filesystem::exists(f.b / "new.mov"));
    EXPECT_EQ(test::folderState(f.a), a);
    EXPECT_TRUE(f.journalFiles().empty());
    EXPECT_TRUE(test::namesIn(f.trash).empty());
}

// A journal written before the merge kept its proofs cannot show that anything is still the
// merge's own: nothing of it is deleted. What it moved stays in the target; its staged copies go
// to the Trash.
TEST(FolderMergeRecovery, AJournalWithoutProofsDeletesNothing) {
    InterruptedMerge f;
    const State a = test::folderState(f.a);
    f.killMergeAt("1");
    {
        const auto file = MergeJournalStore(f.journals).journalFiles().at(0);
        MergeJournal journal = MergeJournalStore::read(file);
        ASSERT_FALSE(journal.itemProofs.empty());
        journal.itemProofs.clear();
        std::filesystem::remove(file);
        MergeJournalStore(f.journals).save(journal);
    }
    f.recover();
    EXPECT_EQ(test::folderState(f.a), a);
    EXPECT_EQ(test::folderState(f.b / "Import-only"), (State{{"batch-00", "folder"},
                                                             {"batch-00/one.mov", "file:one"},
                                                             {"batch-00/three.mov", "file:three"},
                                                             {"batch-00/two.mov", "file:two"}}));
    EXPECT_EQ(test::folderState(f.trash), (State{{"new.mov", "file:new"}})) << "the staged copy of the second move";
    EXPECT_TRUE(f.journalFiles().empty());
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.kept(), (std::vector<MergeRecoveryReport::KeptItem>{{"Import-only", Reason::unproven}}));
    EXPECT_EQ(f.reports[0].trashed, std::vector<std::string>{"new.mov"});
}

} // namespace
} // namespace veradon


namespace veradon {
namespace {

// Files of the user's outside both merged folders, where a link put at the staging folder's name
// points. Nothing of them may move.
struct Decoy {
    std::filesystem::path root;
    explicit Decoy(std::filesystem::path at) : root(std::move(at)) {
        for (const char* name : {"tax-2023.pdf", "thesis.odt", "photos/kid.jpg"}) {
            std::filesystem::create_directories((root / name).parent_path());
            std::ofstream(root / name) << name;
        }
    }
};

// Where the link at `path` points; empty when there is no link.
std::filesystem::path linkAim(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::read_symlink(path, error);
}

std::string leftStagingLine(const std::filesystem::path& staging) {
    return staging.string() + " is not the merge's own working folder, so Veradon left it as it is and moved "
                              "nothing through it.";
}

// A merge dies after both its moves; another user of the folder beside the target renames the staging
// folder away and puts in its place a link to the user's other files (or the home folder), a folder
// of their own, or another folder of the user's renamed from beside it. The recovery at launch leaves that in place, moves and trashes nothing
// through it, leaves what the merge moved in where it is, and says so.
TEST(FolderMergeRecovery, AStagingFolderSwappedAfterACrashIsLeftAloneAndNamed) {
    const auto home = std::filesystem::path(std::getenv("HOME"));
    enum class Put { linkToDecoy, linkToHome, foreignFolder, usersOtherFolder };
    for (const Put put : {Put::linkToDecoy, Put::linkToHome, Put::foreignFolder, Put::usersOtherFolder}) {
        SCOPED_TRACE(static_cast<int>(put));
        InterruptedMerge f;
        const State a = test::folderState(f.a);
        const State b = test::folderState(f.b);
        const std::filesystem::path decoyAt = put == Put::linkToHome
                                                  ? home / ("Documents-" + f.dir.path().filename().string())
                                                  : f.dir / "Documents";
        const Decoy decoy(decoyAt);
        f.killMergeAt("2");
        std::filesystem::path staging;
        if (put == Put::foreignFolder || put == Put::usersOtherFolder) {
            staging = f.stagingFolder();
            std::filesystem::rename(staging, f.dir / "renamed-away");
            std::filesystem::rename(decoy.root, staging);
            if (put == Put::foreignFolder) {
                ASSERT_EQ(::chown(staging.c_str(), 4242, 4242), 0);
            }
        } else {
            staging = f.swapStagingForLink(put == Put::linkToHome ? home : decoy.root);
        }
        const State outside = test::folderState(put == Put::linkToHome ? home : staging);

        const auto failures = f.service({}, {}, [&](const MergeRecoveryReport& report) { f.reports.push_back(report); })
                                  .recoverAllPendingTransactions();

        EXPECT_TRUE(failures.empty());
        EXPECT_EQ(test::folderState(put == Put::linkToHome ? home : staging), outside) << "nothing moved through it";
        if (put == Put::foreignFolder || put == Put::usersOtherFolder) {
            EXPECT_EQ(std::filesystem::symlink_status(staging).type(), std::filesystem::file_type::directory);
        } else {
            EXPECT_EQ(linkAim(staging), put == Put::linkToHome ? home : decoy.root);
        }
        EXPECT_TRUE(test::namesIn(f.trash).empty());
        EXPECT_EQ(test::folderState(f.a), a);
        // What the merge moved in (the source's batch folder and new file) stays: nothing of it can go
        // back through the staging folder.
        State expected = b;
        for (const auto& item : a) {
            if (item.first == "new.mov" || item.first.starts_with("Import-only")) expected.insert(item);
        }
        EXPECT_EQ(expected.size(), b.size() + 6);
        EXPECT_EQ(test::folderState(f.b), expected);
        EXPECT_TRUE(f.journalFiles().empty());
        ASSERT_EQ(f.reports.size(), 1u);
        EXPECT_EQ(f.reports[0].leftStagingPath, staging.string());
        EXPECT_EQ(f.kept(), (std::vector<MergeRecoveryReport::KeptItem>{
                                {"Import-only/batch-00/one.mov", Reason::noStaging},
                                {"Import-only/batch-00/three.mov", Reason::noStaging},
                                {"Import-only/batch-00/two.mov", Reason::noStaging},
                                {"new.mov", Reason::noStaging}}));
        const std::string message = f.reports[0].message();
        EXPECT_NE(message.find("Left in " + f.b.string() + " because the merge's working folder could not be used: "),
                  std::string::npos)
            << message;
        EXPECT_TRUE(message.ends_with("\n" + leftStagingLine(staging))) << message;
        if (put == Put::linkToHome) std::filesystem::remove_all(decoy.root);
    }
}

// A merge dies once the Trash has taken its source, and a link takes its staging folder's place: the
// clean-up after the finished merge leaves the link and what it points at alone, and says so.
TEST(FolderMergeRecovery, TheCleanUpAfterAFinishedMergeLeavesALinkAtItsStagingFolderAlone) {
    InterruptedMerge f;
    const Decoy decoy(f.dir / "Documents");
    const State decoyState = test::folderState(decoy.root);
    f.killMergeAt("trashing");
    std::filesystem::rename(f.a, f.trash / "A");
    const auto staging = f.swapStagingForLink(decoy.root);

    const auto failures = f.service({}, {}, [&](const MergeRecoveryReport& report) { f.reports.push_back(report); })
                              .recoverAllPendingTransactions();

    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(test::folderState(decoy.root), decoyState);
    EXPECT_EQ(linkAim(staging), decoy.root);
    EXPECT_EQ(test::namesIn(f.trash), std::vector<std::string>{"A"});
    EXPECT_TRUE(f.journalFiles().empty());
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.reports[0].outcome, MergeRecoveryReport::Outcome::finished);
    EXPECT_EQ(f.reports[0].message(), "A merge of " + f.a.string() + " into " + f.b.string() +
                                          " was interrupted after it had finished. Veradon cleaned up after it.\n" +
                                          leftStagingLine(staging));
}

// The staging folder is swapped for a link to the user's other files while the merge runs: while it
// copies, between its moves, or before a fault after its moves. The merge stops, its rollback moves
// and trashes nothing through the link, and the failure says what stayed and why.
TEST(FolderMergeRecovery, AStagingFolderSwappedDuringTheMergeFailsItWithoutReachingThroughTheLink) {
    struct Case {
        const char* name;
        MergeCheckpoint swapAt;
        bool faultToo; // the merge fails there as well; otherwise its next step finds the swap
        std::vector<std::string> movedIn; // tops of what the merge moved in before it stopped
        const char* unchecked; // the items whose copies stay in the folder renamed away, with the journal
    };
    const std::vector<Case> cases = {
        {"while copying", MergeCheckpoint::staged(1), false, {}, "Import-only, new.mov"},
        {"between the moves", MergeCheckpoint::committed(1), false, {"Import-only"}, "new.mov"},
        {"before a fault after the moves", MergeCheckpoint::tagged(1), true, {"Import-only", "new.mov"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InterruptedMerge f;
        const State a = test::folderState(f.a);
        const State b = test::folderState(f.b);
        const Decoy decoy(f.dir / "Documents");
        const State decoyState = test::folderState(decoy.root);
        std::filesystem::path staging;
        const auto service = f.service([&](const MergeCheckpoint& checkpoint) {
            if (checkpoint != c.swapAt) return;
            staging = f.swapStagingForLink(decoy.root);
            if (c.faultToo) throw std::runtime_error("injected fault");
        });

        const auto error = comparisonFailure([&] { f.merge(service); });

        EXPECT_EQ(error.kind(), Kind::mergeRolledBack);
        const std::string payload = error.payload();
        EXPECT_TRUE(payload.starts_with(c.faultToo ? "injected fault\n"
                                                   : FolderComparisonError(Kind::folderChanged, "B").what() +
                                                         std::string("\n")))
            << payload;
        EXPECT_TRUE(payload.ends_with("\n" + leftStagingLine(staging))) << payload;
        EXPECT_EQ(test::folderState(decoy.root), decoyState);
        EXPECT_EQ(linkAim(staging), decoy.root);
        EXPECT_TRUE(test::namesIn(f.trash).empty());
        EXPECT_EQ(test::folderState(f.a), a);
        State target = test::folderState(f.b);
        for (const auto& top : c.movedIn) {
            EXPECT_TRUE(std::filesystem::exists(f.b / top)) << top << " stays where the merge put it";
            std::erase_if(target, [&](const auto& item) { return item.first == top || item.first.starts_with(top + "/"); });
        }
        EXPECT_EQ(target, b) << "nothing else changed in the target";
        const std::string unchecked = c.unchecked;
        EXPECT_EQ(f.journalFiles().size(), unchecked.empty() ? 0u : 1u);
        if (!unchecked.empty()) {
            EXPECT_NE(payload.find("because its working folder was moved from " + staging.string() + " to " +
                                   (f.dir / "renamed-away").string() +
                                   ", where they stay; the merge's record is kept to check them later: " + unchecked),
                      std::string::npos)
                << payload;
        }
    }
}

// A merge into a folder where others may create and rename entries (mode 0777, no sticky bit) dies
// after its first move, with "new.mov" still staged; the user then edits that file in the source. As
// the next launch's recovery hands the staged copy (the only copy of the file's earlier content) to
// the real Trash, another account renames the staging folder away and puts in its place a link to a
// folder of its own whose "payload" leads into the source. The Trash takes neither the user's edit
// nor anything else of the user's, the staged copy is not deleted, and the report says where it is.
TEST(FolderMergeRecovery, AStagingFolderTakenAsTheLaunchTrashesACopyLosesNeitherTheEditNorTheCopy) {
    InterruptedMerge f;
    const auto shared = f.shareWithOtherAccount();
    if (!shared.output) GTEST_SKIP() << shared.whyNot;
    ASSERT_EQ(*shared.output, "ready");
    const std::filesystem::path& other = f.other;
    f.killMergeAt("1");
    const auto staging = f.stagingFolder();
    ASSERT_EQ(test::readFile(staging / "payload/new.mov"), "new") << "staged, not yet moved";
    f.dir.write("A/new.mov", "edited since");

    std::optional<std::string> swap;
    const auto trash = [&](const std::filesystem::path& item) {
        if (!swap) {
            swap = f.asOtherAccount([&] {
                std::filesystem::rename(staging, f.dir / "renamed-away");
                std::filesystem::create_directories(other / "decoy");
                std::filesystem::create_directory_symlink(f.a, other / "decoy/payload");
                std::filesystem::create_directory_symlink(other / "decoy", staging);
                return std::string("swapped");
            });
        }
        FreedesktopTrash::moveToTrash(item);
    };
    const auto failures =
        f.service({}, trash, [&](const MergeRecoveryReport& report) { f.reports.push_back(report); })
            .recoverAllPendingTransactions();
    ASSERT_EQ(swap, "swapped");

    EXPECT_EQ(test::readFile(f.a / "new.mov"), "edited since") << "the user's edit stays in place";
    const auto homeTrash = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Trash/files";
    EXPECT_FALSE(std::filesystem::exists(homeTrash) && !std::filesystem::is_empty(homeTrash))
        << "the Trash took nothing";
    EXPECT_EQ(test::readFile(f.dir / "renamed-away/payload/new.mov"), "new") << "the staged copy is kept";
    EXPECT_EQ(linkAim(staging), other / "decoy") << "the link is left as it is";
    EXPECT_TRUE(failures.empty());
    ASSERT_EQ(f.reports.size(), 1u);
    const auto& report = f.reports[0];
    EXPECT_TRUE(report.trashed.empty());
    EXPECT_EQ(report.notTrashed, std::vector<std::string>{"new.mov"});
    EXPECT_EQ(report.leftStagingPath, staging.string());
    EXPECT_EQ(report.stagingLocation, (f.dir / "renamed-away").string());
    const std::string message = report.message();
    EXPECT_NE(message.find("Copies whose originals " + f.a.string() + " no longer holds stay in the merge's working "
                           "folder, now at " + (f.dir / "renamed-away").string() + ", because its name led elsewhere "
                           "when they were to go to the Trash: new.mov"),
              std::string::npos)
        << message;
    EXPECT_TRUE(message.ends_with("\n" + leftStagingLine(staging))) << message;
    EXPECT_EQ(f.journalFiles().size(), 1u) << "kept while copies are out of reach";
}

// The Trash refuses a staged copy whose original the source no longer holds: the copy is back at its
// place in the staging folder, nothing else is left there, and the journal stays for a later try.
TEST(FolderMergeRecovery, ACopyTheTrashRefusesStaysAtItsPlaceWithTheJournal) {
    InterruptedMerge f;
    f.killMergeAt("1");
    const auto staging = f.stagingFolder();
    f.dir.write("A/new.mov", "edited since");
    const auto refusing = [](const std::filesystem::path&) { throw std::runtime_error("the Trash is full"); };

    const auto failures = f.service({}, refusing).recoverAllPendingTransactions();

    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].kind(), Kind::recoveryRequired);
    EXPECT_EQ(test::readFile(staging / "payload/new.mov"), "new");
    EXPECT_EQ(test::namesIn(staging), std::vector<std::string>{"payload"});
    EXPECT_EQ(test::readFile(f.a / "new.mov"), "edited since");
    EXPECT_EQ(f.journalFiles().size(), 1u);
}

// A merge into a folder where others may create and rename entries (mode 0777, no sticky bit) dies
// once both its items are staged; the user then edits "new.mov" in the source, so the staged copy
// holds the only copy of its earlier content. Another account renames the staging folder away; in
// the second case the folder is then removed. The next launch does not call the merge undone: it
// moves and trashes nothing, keeps the journal, and names the copies it could not check and where
// the folder was last seen. Once the other account renames the folder back, the launch after that
// checks the copies: the only copy of the earlier content goes to the Trash and the journal goes.
TEST(FolderMergeRecovery, AWorkingFolderRenamedAwayOrRemovedAfterACrashKeepsItsJournalAndIsNamed) {
    const auto homeTrash = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    // What the Trash holds, by name (other tests of this program may have left things there).
    const auto trashed = [&] {
        std::set<std::string> names;
        if (std::filesystem::exists(homeTrash / "files")) {
            for (const auto& entry : std::filesystem::directory_iterator(homeTrash / "files"))
                names.insert(entry.path().filename().string());
        }
        return names;
    };
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "renamed away");
        InterruptedMerge f;
        const auto shared = f.shareWithOtherAccount();
        if (!shared.output) GTEST_SKIP() << shared.whyNot;
        ASSERT_EQ(*shared.output, "ready");
        const State b = test::folderState(f.b);
        f.killMergeAt("staged-2");
        const auto staging = f.stagingFolder();
        ASSERT_EQ(test::readFile(staging / "payload/new.mov"), "new") << "staged, not moved";
        f.dir.write("A/new.mov", "edited since");
        const State a = test::folderState(f.a);
        const State staged = test::folderState(staging);
        const auto away = f.dir / "renamed-away";
        const auto trashedBefore = trashed();
        const auto renameAsOtherAccount = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
            return f.asOtherAccount([&] {
                std::filesystem::rename(from, to);
                return std::string("renamed");
            });
        };
        ASSERT_EQ(renameAsOtherAccount(staging, away), "renamed");
        if (removed) std::filesystem::remove_all(away);
        const auto launch = [&] {
            f.reports.clear();
            return f.service({}, [](const std::filesystem::path& item) { FreedesktopTrash::moveToTrash(item); },
                             [&](const MergeRecoveryReport& report) { f.reports.push_back(report); })
                .recoverAllPendingTransactions();
        };

        EXPECT_TRUE(launch().empty());

        EXPECT_EQ(test::folderState(f.a), a) << "the user's edit stays";
        EXPECT_EQ(test::folderState(f.b), b);
        EXPECT_EQ(trashed(), trashedBefore) << "nothing went to the Trash";
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(staging)));
        if (!removed) {
            EXPECT_EQ(test::folderState(away), staged) << "the copies stay where the folder is";
        }
        EXPECT_EQ(f.journalFiles().size(), 1u) << "the journal stays";
        ASSERT_EQ(f.reports.size(), 1u);
        EXPECT_EQ(f.reports[0].unchecked, (std::vector<std::string>{"Import-only", "new.mov"}));
        EXPECT_EQ(f.reports[0].stagingLocation, removed ? std::string() : away.string());
        const std::string where = removed ? "is no longer at " + staging.string() + " and was not found beside it"
                                          : "was moved from " + staging.string() + " to " + away.string() +
                                                ", where they stay";
        EXPECT_EQ(f.reports[0].message(),
                  "A merge of " + f.a.string() + " into " + f.b.string() +
                      " was interrupted. Veradon undid what it could and deleted nothing else.\nVeradon could not "
                      "check the merge's copies of these items of " + f.a.string() + " because its working folder " +
                      where + "; the merge's record is kept to check them later: Import-only, new.mov");

        if (removed) {
            // Nothing comes back: every launch still says so.
            EXPECT_TRUE(launch().empty());
            EXPECT_EQ(f.journalFiles().size(), 1u);
            ASSERT_EQ(f.reports.size(), 1u);
            EXPECT_EQ(f.reports[0].unchecked, (std::vector<std::string>{"Import-only", "new.mov"}));
            continue;
        }
        ASSERT_EQ(renameAsOtherAccount(away, staging), "renamed");

        EXPECT_TRUE(launch().empty());

        EXPECT_EQ(test::folderState(f.a), a);
        EXPECT_EQ(test::folderState(f.b), b);
        std::vector<std::string> added;
        std::ranges::set_difference(trashed(), trashedBefore, std::back_inserter(added));
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(test::readFile(homeTrash / "files" / added[0]), "new") << "the only copy of the earlier content";
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(staging)));
        EXPECT_TRUE(f.journalFiles().empty());
        ASSERT_EQ(f.reports.size(), 1u);
        EXPECT_TRUE(f.reports[0].unchecked.empty());
        EXPECT_EQ(f.reports[0].trashed, std::vector<std::string>{"new.mov"});
        std::filesystem::remove(homeTrash / "files" / added[0]);
        std::filesystem::remove(homeTrash / "info" / (added[0] + ".trashinfo"));
    }
}

// The target lies in a folder where others may create and rename entries (mode 0777, no sticky bit).
// Right after the merge's first move into it, another account renames it away and puts a folder of
// its own in its place, with "sub" inside, open to all; after the next move it would take whatever
// landed there. The merge moves nothing more, nothing of the user's reaches the other account, and
// the rollback takes the first move back out of the real target, wherever it now is.
TEST(FolderMerge, ATargetTakenByAnotherAccountMidMergeReceivesNothing) {
    MergeFixture f;
    const auto shared = f.shareWithOtherAccount();
    if (!shared.output) GTEST_SKIP() << shared.whyNot;
    ASSERT_EQ(*shared.output, "ready");
    const std::filesystem::path& other = f.other;
    const State a = test::folderState(f.a);
    const State b = test::folderState(f.b);
    const auto asOtherAccount = [&](const std::function<std::string()>& body) { return f.asOtherAccount(body); };
    std::string swap;
    const auto service = f.service([&](const MergeCheckpoint& checkpoint) {
        if (checkpoint == MergeCheckpoint::committed(1)) {
            swap = asOtherAccount([&] {
                std::filesystem::rename(f.b, f.dir / "B-away");
                std::filesystem::create_directories(f.b / "sub");
                std::filesystem::permissions(f.b, std::filesystem::perms::all);
                std::filesystem::permissions(f.b / "sub", std::filesystem::perms::all);
                return std::string("swapped");
            });
        } else if (checkpoint == MergeCheckpoint::committed(2)) {
            asOtherAccount([&] {
                std::filesystem::rename(f.b, other / "taken");
                return std::string("taken");
            });
        }
    });

    const auto error = comparisonFailure([&] { f.merge(service); });

    ASSERT_EQ(swap, "swapped");
    EXPECT_EQ(test::folderState(other), State{}) << "nothing reached the other account";
    EXPECT_EQ(test::folderState(f.b), (State{{"sub", "folder"}})) << "nothing reached the other account";
    EXPECT_EQ(error.kind(), Kind::mergeRolledBack);
    EXPECT_EQ(error.payload(), FolderComparisonError(Kind::folderChanged, "B").what());
    EXPECT_EQ(test::folderState(f.dir / "B-away"), b) << "the first move was taken back out of the real target";
    EXPECT_EQ(test::folderState(f.a), a);
    EXPECT_EQ(f.stagingFolder(), std::filesystem::path());
    EXPECT_TRUE(f.journalFiles().empty());
}

// A link the user keeps in a merged folder is an item like any other: moved as the link itself,
// taken back as the link itself, and never followed, even when it points at a folder outside.
TEST(FolderMerge, TheUsersOwnLinksAreMovedAndTakenBackAsLinks) {
    for (const bool fault : {false, true}) {
        SCOPED_TRACE(fault ? "rolled back" : "merged");
        MergeFixture f;
        const Decoy decoy(f.dir / "Documents");
        std::filesystem::create_directory_symlink(decoy.root, f.a / "docs");
        std::filesystem::create_directories(f.a / "sub");
        std::filesystem::create_symlink("z.mov", f.a / "sub/z-link.mov");
        const State a = test::folderState(f.a);
        const State b = test::folderState(f.b);
        const State decoyState = test::folderState(decoy.root);
        const auto service = f.service([&](const MergeCheckpoint& checkpoint) {
            if (fault && checkpoint == MergeCheckpoint::trashing()) throw std::runtime_error("injected fault");
        });
        if (fault) {
            EXPECT_EQ(comparisonFailure([&] { f.merge(service); }).kind(), Kind::mergeRolledBack);
            EXPECT_EQ(test::folderState(f.a), a);
            EXPECT_EQ(test::folderState(f.b), b);
        } else {
            f.merge(service);
            EXPECT_EQ(std::filesystem::read_symlink(f.b / "docs"), decoy.root);
            EXPECT_EQ(std::filesystem::read_symlink(f.b / "sub/z-link.mov"), "z.mov");
        }
        EXPECT_EQ(test::folderState(decoy.root), decoyState);
        EXPECT_TRUE(f.journalFiles().empty());
        EXPECT_TRUE(f.stagingFolder().empty());
    }
}

} // namespace
} // namespace veradon
