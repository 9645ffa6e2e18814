/*
 * Tests showing files and folders in the desktop's file manager over D-Bus, with xdg-open as the
 * fallback. A stub service on the session bus records calls and can answer with an error, while a
 * script placed first on PATH logs what the fallback was asked to open. Each test picks which of
 * the two is present or working, makes the calls, then compares both records with the expected
 * percent-encoded URIs. The opener runs detached, so its log is polled, whereas the stub's calls
 * are read directly.
 */
#include <gtest/gtest.h>

#include <sdbus-c++/sdbus-c++.h>


#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/desktop/FreedesktopFileManager.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// A file manager on the test's private session bus: owns org.freedesktop.FileManager1, records
// every call, and answers with an error when told to.
class FileManagerStub {
public:
    struct Call {
        std::string method;
        std::vector<std::string> uris;
        std::string startupID;
    };

    // Both methods are registered before finishRegistration, and the event loop starts last, so no
    // request can arrive at a half-built object. Handlers then run on the loop's thread, not on
    // the test's.
    explicit FileManagerStub(bool fails = false) : fails_(fails) {
        connection_ = sdbus::createSessionBusConnection(FreedesktopFileManager::kServiceName);
        object_ = sdbus::createObject(*connection_, FreedesktopFileManager::kObjectPath);
        for (const char* method : {"ShowItems", "ShowFolders"}) {
            object_->registerMethod(method).onInterface(FreedesktopFileManager::kInterface).implementedAs(
                [this, name = std::string(method)](const std::vector<std::string>& uris, const std::string& startupID) {
                    {
                        // The call is recorded before the error is thrown, so refused calls count
                        // as well. The lock covers the list alone and is released before the
                        // throw.
                        std::lock_guard lock(mutex_);
                        calls_.push_back({name, uris, startupID});
                    }
                    // sdbus-c++ turns an sdbus::Error thrown by a handler into an error reply, so
                    // the caller sees a failed call and not a silent service.
                    if (fails_) throw sdbus::Error("org.freedesktop.DBus.Error.Failed", "no window today");
                });
        }
        object_->finishRegistration();
        connection_->enterEventLoopAsync();
    }
    ~FileManagerStub() {
        // The loop has to stop first. mutex_ and calls_ are declared after the connection and so
        // destroyed before it, and a handler still running would touch dead members.
        connection_->leaveEventLoop();
        object_.reset();
    }

    // Returns a copy made under the lock, so the caller can examine it while the loop thread goes
    // on recording.
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    bool fails_;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// A stand-in `xdg-open` first on PATH that appends its arguments, one per line, to a file, and a
// line "--" after them once they are all written.
class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path bin = dir.path() / "bin";
        fs::create_directories(bin);
        const fs::path opener = bin / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\n{ printf '%s\\n' \"$@\"; echo --; } >> '" << openedLog().string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        // The script's folder comes first, so a lookup by name finds it before an installed
        // xdg-open.
        path = std::make_unique<test::ScopedEnvironmentVariable>("PATH", (bin.string() + ":/usr/bin:/bin").c_str());
        // The space, the percent sign and the two-byte é in the item's name all need escaping in a
        // URI: "clips 100%" becomes "clips%20100%25", and é becomes "%C3%A9".
        folder = dir.path() / "clips 100%";
        fs::create_directories(folder);
        item = folder / "caf\xC3\xA9 one.mp4";
        std::ofstream(item) << "video";
    }

    fs::path openedLog() const { return dir.path() / "opened.txt"; }
    // The arguments of every run of the opener (it is started detached) once one run has written
    // them whole; nothing when none ran within `wait`.
    std::vector<std::string> opened(std::chrono::milliseconds wait = test::kPatience) const {
        const auto complete = [&] {
            const std::string text = test::readFile(openedLog());
            return text.ends_with("--\n");
        };
        std::vector<std::string> lines;
        // Waiting for the closing "--" avoids reading a half-written log. Running out of time
        // gives an empty list, which is also how tests check that the opener did not run.
        if (!test::pollUntil(complete, wait)) return lines;
        std::ifstream in(openedLog());
        for (std::string line; std::getline(in, line);) {
            if (line != "--") lines.push_back(line);
        }
        return lines;
    }
    static bool fileManagerCanBeStarted() {
        auto connection = sdbus::createSessionBusConnection();
        auto bus = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        std::vector<std::string> names;
        // Activatable names are services the bus can launch on demand. Calling one would start it
        // even though nobody owns the name yet.
        bus->callMethod("ListActivatableNames").onInterface("org.freedesktop.DBus").storeResultsTo(names);
        return std::find(names.begin(), names.end(), FreedesktopFileManager::kServiceName) != names.end();
    }

    test::TempDir dir;
    std::unique_ptr<test::ScopedEnvironmentVariable> path;
    fs::path folder;
    fs::path item;
    // Built from dir, which must stay declared above it because members are initialised in
    // declaration order. The temporary folder's own path goes in unescaped, so it must hold no
    // character that needs encoding. A folder's URI ends with a slash.
    const std::string folderURI = "file://" + (dir.path() / "clips%20100%25/").string();
    const std::string itemURI = folderURI + "caf%C3%A9%20one.mp4";
};

TEST_F(FileManagerTest, TheFileManagerShowsTheItemOrTheFolderByItsEncodedURI) {
    FileManagerStub stub;
    FreedesktopFileManager manager;
    EXPECT_TRUE(manager.showItem(item));
    EXPECT_TRUE(manager.showFolder(folder));
    const auto calls = stub.calls();
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].method, "ShowItems");
    EXPECT_EQ(calls[0].uris, std::vector<std::string>{itemURI});
    EXPECT_EQ(calls[0].startupID, "");
    EXPECT_EQ(calls[1].method, "ShowFolders");
    EXPECT_EQ(calls[1].uris, std::vector<std::string>{folderURI});
    // A window in which a run of the opener would show (load can hide it, never invent it).
    EXPECT_TRUE(opened(std::chrono::milliseconds(300)).empty()) << "the opener ran although the file manager answered";
}

TEST_F(FileManagerTest, WithoutAnAnswerTheOpenerGetsTheFolder) {
    struct Case {
        const char* name;
        bool showFolder;
        std::string expected;
    };
    // Both rows expect the same URI: the opener is given the item's parent folder, not the item,
    // which it would open in a player or viewer.
    const std::vector<Case> cases = {{"an item opens its parent folder", false, folderURI},
                                     {"a folder opens itself", true, folderURI}};
    FileManagerStub stub(/*fails=*/true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the finished log of the previous pass would satisfy opened() at once,
        // before the new detached run had written anything.
        fs::remove(openedLog());
        FreedesktopFileManager manager;
        EXPECT_TRUE(c.showFolder ? manager.showFolder(folder) : manager.showItem(item));
        EXPECT_EQ(opened(), std::vector<std::string>{c.expected});
    }
    // One bus call per pass shows that the file manager was asked first each time and that the
    // opener followed its error.
    EXPECT_EQ(stub.calls().size(), 2U);
}

TEST_F(FileManagerTest, WithNoFileManagerOnTheBusTheOpenerGetsTheFolder) {
    // A startable file manager would answer the call, and the fallback under test would never run.
    if (fileManagerCanBeStarted()) GTEST_SKIP() << "a file manager could be started on this bus";
    FreedesktopFileManager manager;
    EXPECT_TRUE(manager.showItem(item));
    EXPECT_EQ(opened(), std::vector<std::string>{folderURI});
}

TEST_F(FileManagerTest, WithNeitherAFileManagerNorAWorkingOpenerNothingShowsAndTheCallerIsTold) {
    FileManagerStub stub(/*fails=*/true);
    // An opener that finds no program for folders ends with xdg-open's "no program" status.
    const fs::path failing = dir.path() / "failing-bin";
    fs::create_directories(failing);
    // The script uses an absolute interpreter path and shell built-ins, so it still runs when PATH
    // holds nothing but its own folder.
    std::ofstream(failing / "xdg-open") << "#!/bin/sh\necho no method available for opening \"$1\" >&2\nexit 3\n";
    fs::permissions(failing / "xdg-open", fs::perms::owner_all);
    const fs::path empty = dir.path() / "empty-bin";
    fs::create_directories(empty);
    struct Case {
        const char* name;
        fs::path bin;
    };
    const Case cases[] = {{"no opener", empty}, {"an opener that fails", failing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fixture's PATH for this pass, which takes the recording opener out of
        // reach.
        test::ScopedEnvironmentVariable opener("PATH", c.bin.string().c_str());
        FreedesktopFileManager manager;
        // Starts as true so that the check for false proves a returned answer and not an untouched
        // variable.
        bool shown = true;
        EXPECT_NO_THROW(shown = manager.showItem(item));
        EXPECT_FALSE(shown);
        EXPECT_FALSE(manager.showFolder(folder));
    }
    // Two cases with two calls each: the bus is tried every time, even after earlier failures.
    EXPECT_EQ(stub.calls().size(), 4U);
    EXPECT_TRUE(opened(std::chrono::milliseconds(200)).empty());
}

} // namespace
} // namespace veradon
