/*
 * Tests a key-value store kept as a JSON object in one file, with several instances or processes
 * open on it at once. Most tests write through one instance and read through another on the same
 * path, which shows what reached the disk and not just what the writer remembers. Others plant a
 * damaged, special or unreadable file first, then check what a read returns, what a write does and
 * which files lie in the folder afterwards. Each test works in its own temporary folder, so counts
 * of set-aside copies start at zero.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/defaults/DefaultsSuite.hpp"
#include "support/CapturedLog.hpp"
#include "support/ChildProcess.hpp"
#include "support/SpecialFiles.hpp"
#include "support/TempDir.hpp"
#include "support/UnprivilegedRun.hpp"

namespace veradon {
namespace {

// Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened gives
// an empty string, the same as an empty file.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Lists the siblings whose names start with the file's own name plus ".corrupt-", such as
// "suite.json.corrupt-" and any ending. The order is unspecified, and the parent folder must
// exist, or the directory iterator throws.
std::vector<std::filesystem::path> corruptCopies(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(file.filename().string() + ".corrupt-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Runs two writer processes at the same time, prefixes "one" and "two", and waits for both.
void runTwoWriters(const std::filesystem::path& file, int count, const char* mode) {
    const auto writer = [&](const char* prefix) {
        return test::ChildProcess(test::helperProgram("defaults_writer"), {file.string(), prefix, std::to_string(count), mode});
    };
    // Both children are created before the first wait so that their writes can overlap. Waiting
    // for one before creating the other would run them in turn and test no contention.
    test::ChildProcess one = writer("one");
    test::ChildProcess two = writer("two");
    // A failed ASSERT returns from this helper alone, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(one.wait(), 0);
    ASSERT_EQ(two.wait(), 0);
}

TEST(DefaultsSuite, TypedReadsConvertLikeThePlatformDefaults) {
    test::TempDir dir;
    DefaultsSuite suite(dir / "suite.json");
    // One stored value with the answer expected from each typed read. An empty text means that the
    // value has no string form, as with lists and objects.
    struct Case {
        const char* key;
        Json value;
        bool boolean;
        std::int64_t integer;
        double real;
        std::optional<std::string> text;
    };
    // Texts are read as numbers from their leading part: "  -12abc" skips the blanks and stops at
    // the letter, giving -12. "1.5e2x" is 1 as an integer, which ends at the point, but 150 as a
    // real. Twenty nines exceed 64 bits and clamp to INT64_MAX. Reals are cut toward zero, so
    // -2.75 gives -2.
    const Case cases[] = {
        {"bool.true", true, true, 1, 1.0, "1"},
        {"bool.false", false, false, 0, 0.0, "0"},
        {"int", 42, true, 42, 42.0, "42"},
        {"int.zero", 0, false, 0, 0.0, "0"},
        {"real", 2.75, true, 2, 2.75, "2.75"},
        {"real.negative", -2.75, true, -2, -2.75, "-2.75"},
        {"real.whole", 3.0, true, 3, 3.0, "3"},
        {"text.yes", "YES", true, 0, 0.0, "YES"},
        {"text.true", "true", true, 0, 0.0, "true"},
        {"text.no", "no", false, 0, 0.0, "no"},
        {"text.number", "  -12abc", true, -12, -12.0, "  -12abc"},
        {"text.zeros", "007", true, 7, 7.0, "007"},
        {"text.zero", "0", false, 0, 0.0, "0"},
        {"text.real", "1.5e2x", true, 1, 150.0, "1.5e2x"},
        {"text.huge", "99999999999999999999", true, INT64_MAX, 1e20, "99999999999999999999"},
        {"list", Json::array({"a"}), false, 0, 0.0, std::nullopt},
        {"object", Json::object({{"a", 1}}), false, 0, 0.0, std::nullopt},
    };
    for (const auto& c : cases) ASSERT_TRUE(suite.set(c.key, c.value)) << c.key;
    // A second instance has none of the first one's memory, so these answers come from values that
    // went through the file.
    DefaultsSuite fresh(dir / "suite.json");
    for (const auto& c : cases) {
        EXPECT_EQ(fresh.boolean(c.key), c.boolean) << c.key;
        EXPECT_EQ(fresh.integer(c.key), c.integer) << c.key;
        EXPECT_DOUBLE_EQ(fresh.real(c.key), c.real) << c.key;
        EXPECT_EQ(fresh.string(c.key), c.text) << c.key;
        EXPECT_EQ(fresh.object(c.key), c.value) << c.key;
    }
    EXPECT_FALSE(fresh.boolean("missing"));
    EXPECT_EQ(fresh.integer("missing"), 0);
    EXPECT_EQ(fresh.string("missing"), std::nullopt);
    EXPECT_EQ(fresh.object("missing"), std::nullopt);
}

TEST(DefaultsSuite, StringListsMustHoldOnlyTexts) {
    test::TempDir dir;
    DefaultsSuite suite(dir / "suite.json");
    ASSERT_TRUE(suite.set("texts", Json::array({"b", "a"})));
    // One element that is not a text makes the whole list unavailable. It is neither skipped nor
    // converted, although a number read by string() would be.
    ASSERT_TRUE(suite.set("mixed", Json::array({"a", 1})));
    ASSERT_TRUE(suite.set("text", "a"));
    EXPECT_EQ(suite.stringList("texts"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(suite.stringList("mixed"), std::nullopt);
    EXPECT_EQ(suite.stringList("text"), std::nullopt);
    EXPECT_EQ(suite.stringList("missing"), std::nullopt);
}

TEST(DefaultsSuite, RegisteredDefaultsAnswerOnlyForKeysNeverWrittenAndStayInMemory) {
    test::TempDir dir;
    DefaultsSuite suite(dir / "suite.json");
    // "name" is then written and "flag" is not, so the two keys show a stored value winning over a
    // registered one and a registered one filling a gap.
    suite.registerDefaults({{"flag", true}, {"name", "fallback"}});
    ASSERT_TRUE(suite.set("name", "stored"));
    EXPECT_TRUE(suite.boolean("flag"));
    EXPECT_EQ(suite.string("name"), "stored");
    // storedObject looks past the registered defaults, so it tells "never written" apart from
    // "written with the same value".
    EXPECT_EQ(suite.storedObject("flag"), std::nullopt);

    ASSERT_TRUE(suite.set("flag", false));
    EXPECT_FALSE(suite.boolean("flag"));
    // Removal takes away the stored false and uncovers the registered true again. Storing false is
    // therefore not the same as removing the key.
    ASSERT_TRUE(suite.remove("flag"));
    EXPECT_TRUE(suite.boolean("flag"));

    EXPECT_EQ(DefaultsSuite(dir / "suite.json").storedValues(), (Json{{"name", "stored"}}));
}

TEST(DefaultsSuite, SeesAnotherWritersChangeAfterTheRefreshInterval) {
    test::TempDir dir;
    DefaultsSuite reader(dir / "suite.json");
    DefaultsSuite writer(dir / "suite.json");
    // Reading before the write makes the reader look at the file while the key is still absent, so
    // the later answer has to come from a refresh.
    EXPECT_EQ(reader.string("language"), std::nullopt);
    ASSERT_TRUE(writer.set("language", "italian"));
    std::this_thread::sleep_for(DefaultsSuite::kRefreshInterval + std::chrono::milliseconds(50));
    EXPECT_EQ(reader.string("language"), "italian");

    ASSERT_TRUE(writer.set("language", "german"));
    // No sleep here: synchronize must show the new value without waiting for the interval to pass.
    reader.synchronize();
    EXPECT_EQ(reader.string("language"), "german");
}

TEST(DefaultsSuite, WritesMergeWithWhatAnotherInstanceWroteMeanwhile) {
    test::TempDir dir;
    DefaultsSuite first(dir / "suite.json");
    DefaultsSuite second(dir / "suite.json");
    ASSERT_TRUE(first.set("a", 1));
    EXPECT_EQ(second.object("a"), Json(1)); // second's memory now holds {a}
    ASSERT_TRUE(first.set("b", 2));
    ASSERT_TRUE(second.set("c", 3)); // must not write back its stale copy without "b"
    EXPECT_EQ(DefaultsSuite(dir / "suite.json").storedValues(), (Json{{"a", 1}, {"b", 2}, {"c", 3}}));
}

TEST(DefaultsSuite, TwoProcessesWritingDifferentKeysLoseNeither) {
    test::TempDir dir;
    const auto file = dir / "suite.json";
    constexpr int kCount = 40;
    ASSERT_NO_FATAL_FAILURE(runTwoWriters(file, kCount, "set"));
    DefaultsSuite suite(file);
    const Json values = suite.storedValues();
    // Each process writes 40 keys of its own, so 80 must remain. If one writer saved a copy read
    // before the other's write, keys would vanish and the count would fall short.
    EXPECT_EQ(values.size(), 2u * kCount);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(suite.integer("one." + std::to_string(i)), i);
        EXPECT_EQ(suite.integer("two." + std::to_string(i)), i);
    }
    EXPECT_TRUE(corruptCopies(file).empty());
}

TEST(DefaultsSuite, ModifyIsOneReadModifyWriteAcrossProcesses) {
    test::TempDir dir;
    const auto file = dir / "suite.json";
    constexpr int kCount = 25;
    ASSERT_NO_FATAL_FAILURE(runTwoWriters(file, kCount, "append"));
    const auto list = DefaultsSuite(file).stringList("shared.list");
    ASSERT_TRUE(list.has_value());
    // Both processes append to the same key, 25 entries each. A size of 50 shows that no append
    // was lost, and 50 distinct entries show that none was stored twice.
    EXPECT_EQ(list->size(), 2u * kCount);
    EXPECT_EQ(std::set<std::string>(list->begin(), list->end()).size(), 2u * kCount);
}

TEST(DefaultsSuite, CorruptFileIsMovedAsideNotOverwritten) {
    // Three kinds of damage: JSON cut off in the middle, valid JSON whose top level is not an
    // object, and bytes that are not valid UTF-8.
    for (const std::string contents : {"{\"settings.language.v1\": \"ital", "[1, 2]", "\xff\xfe"}) {
        test::TempDir dir;
        const auto file = dir.write("suite.json", contents);
        DefaultsSuite suite(file);
        EXPECT_EQ(suite.object("settings.language.v1"), std::nullopt);
        auto aside = corruptCopies(file);
        // Exactly one copy, so constructing the suite and reading from it do not set the file
        // aside twice.
        ASSERT_EQ(aside.size(), 1u) << contents;
        EXPECT_EQ(readText(aside.front()), contents);
        EXPECT_FALSE(std::filesystem::exists(file));

        // A corrupt file met by a write is kept too, and the write goes to a fresh file.
        dir.write("suite.json", contents);
        ASSERT_TRUE(suite.set("fresh", true));
        // The second copy needs a name of its own. Reusing the first name would overwrite the
        // earlier evidence and leave the count at 1.
        EXPECT_EQ(corruptCopies(file).size(), 2u);
        EXPECT_EQ(DefaultsSuite(file).storedValues(), (Json{{"fresh", true}}));
    }
}

// What is not a regular file of a settings file's size is never read: it is set aside as a corrupt
// file is, with a log line, and a write goes to a fresh file.
TEST(DefaultsSuite, AFifoADeviceOrAnOversizedFileIsSetAsideUnread) {
    // The padding is blanks inside an array, so the text is well-formed JSON and a parse would
    // succeed. Its size alone is the reason to set it aside.
    const std::string oversized = "{\"big\": [" + std::string(9 * 1024 * 1024, ' ') + "1]}";
    std::vector<test::PathMaker> cases = test::specialFiles();
    cases.push_back({"a folder", [](const std::filesystem::path& file) { std::filesystem::create_directories(file / "inside"); }});
    cases.push_back({"a 9 MiB object", [&](const std::filesystem::path& file) { std::ofstream(file) << oversized; }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto file = dir / "suite.json";
        c.make(file);
        test::CapturedLog log;
        // Starts with a value so that the nullopt below proves the callback ran and assigned its
        // result.
        std::optional<Json> value = Json("unset");
        // A plain blocking open of a FIFO waits until a writer appears, so a read that opened the
        // path carelessly would hang here instead of failing.
        EXPECT_TRUE(test::endsWithoutAWriter(file, [&] { value = DefaultsSuite(file).object("big"); }));
        EXPECT_EQ(value, std::nullopt);
        EXPECT_EQ(log.count("could not be read and was moved to"), 1);
        EXPECT_EQ(corruptCopies(file).size(), 1u);
        // symlink_status does not follow links, so a link left behind counts even when its target
        // is missing. The pass ends here in that case, because the maker below expects a free
        // path.
        if (std::filesystem::exists(std::filesystem::symlink_status(file))) {
            ADD_FAILURE() << "left in place";
            continue;
        }

        c.make(file);
        DefaultsSuite suite(file);
        EXPECT_TRUE(test::endsWithoutAWriter(file, [&] { EXPECT_TRUE(suite.set("fresh", true)); }));
        EXPECT_EQ(corruptCopies(file).size(), 2u);
        EXPECT_EQ(DefaultsSuite(file).storedValues(), (Json{{"fresh", true}}));
    }
}

TEST(DefaultsSuite, AFailedWriteReportsFalseAndChangesNothing) {
    test::TempDir dir;
    // A regular file takes the place of the parent folder, so no path below it can be created.
    dir.write("blocked", "a file where the folder should be");
    DefaultsSuite suite(dir / "blocked" / "suite.json");
    EXPECT_FALSE(suite.set("key", 1));
    // The refused value must not linger in memory either, or this instance would answer with
    // something that was never saved.
    EXPECT_EQ(suite.object("key"), std::nullopt);

    DefaultsSuite good(dir / "suite.json");
    // JSON has no form for NaN. The refusal has to come before the file is created, as the next
    // check shows.
    EXPECT_FALSE(good.set("nan", Json(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_FALSE(std::filesystem::exists(dir / "suite.json"));
}

// A settings file that is there but cannot be read is not corrupt: it is reported, never taken for an
// empty one, never moved aside and never replaced by a write. The write says why it failed.
TEST(DefaultsSuite, AnUnreadableFileIsReportedAndNeverReplaced) {
    test::TempDir dir;
    const std::string contents = "{\"kept\": true}\n";
    const auto file = dir.write("suite.json", contents);
    std::filesystem::permissions(file, std::filesystem::perms::none);
    // Permission bits do not stop root from reading, so the steps run as an ordinary user and
    // return their findings as one string for comparison.
    VERADON_OUTPUT_AS_ORDINARY_USER(output, dir.path(), [&] {
        DefaultsSuite suite(file);
        std::string seen = suite.readError() ? "read error" : "no read error";
        seen += suite.object("kept") ? ", kept read" : ", kept unread";
        seen += suite.set("other", 1) ? ", written" : ", refused";
        seen += suite.lastWriteError() ? " with a reason" : " without a reason";
        return seen;
    });
    EXPECT_EQ(output, "read error, kept unread, refused with a reason");
    // Gives the owner read access back so that the test itself can compare the bytes.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    EXPECT_EQ(readText(file), contents);
    EXPECT_TRUE(corruptCopies(file).empty());
}

TEST(DefaultsSuite, AReadableOrMissingFileHasNoReadErrorAndAWriteClearsTheLastWriteError) {
    test::TempDir dir;
    DefaultsSuite suite(dir / "suite.json");
    EXPECT_EQ(suite.readError(), nullptr);
    // Provokes a failure first, since a null error after the good write proves nothing unless one
    // was set before.
    EXPECT_FALSE(suite.set("nan", Json(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_NE(suite.lastWriteError(), nullptr);
    EXPECT_TRUE(suite.set("key", 1));
    EXPECT_EQ(suite.lastWriteError(), nullptr);
    EXPECT_EQ(suite.readError(), nullptr);
}

} // namespace
} // namespace veradon
