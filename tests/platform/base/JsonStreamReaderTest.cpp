// Reading JSON with memory bounded by what each value can hold, with small limits so that the
// fixtures stay small.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/JsonStreamReader.hpp"

namespace veradon {
namespace {

// In order: 16 for one text or key, 8 characters for a number, 4 levels of nesting, 12 values and
// 40 for the text of one element. The values limit applies to what the document keeps and,
// separately, to each streamed element.
constexpr JsonStreamReader::Limits kSmall{16, 8, 4, 12, 40};

// The reader comes from the caller because the lists to stream must be registered on it before the
// read starts.
Json readText(const std::string& text, JsonStreamReader& reader) {
    std::stringbuf buffer(text);
    return reader.read(buffer);
}

TEST(JsonStreamReader, StreamedListsAreHandedOverElementByElementAndLeftEmpty) {
    JsonStreamReader reader(kSmall);
    std::vector<std::string> seen;
    // The callback gets positions that start at 1, and it runs during the read, before the
    // document is returned.
    reader.streamList({"items"}, [&](std::int64_t position, Json& element) {
        seen.push_back(std::to_string(position) + ":" + element.dump());
    });
    // A path of two keys reaches a list inside a nested object. Its positions start again at 1,
    // apart from those of the first list.
    reader.streamList({"result", "files"}, [&](std::int64_t position, Json& element) {
        seen.push_back("file" + std::to_string(position) + ":" + element.dump());
    });
    // Each element alone stays within the limits that the whole list would break.
    const Json document = readText(R"({"name":"x","items":[{"a":[1,2,3]},7,"s",[true,null]],)"
                                   R"("result":{"files":[{"b":1},{"b":2}],"when":3},"other":[[1]]})",
                                   reader);
    // Calls follow the order of the text, so both lists can share one log: all of the first list
    // comes before the second.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:{\"a\":[1,2,3]}", "2:7", "3:\"s\"", "4:[true,null]", "file1:{\"b\":1}",
                                              "file2:{\"b\":2}"}));
    // Streamed lists stay in the document as empty arrays, so their keys are still there. The list
    // under "other" was not registered and is kept whole.
    EXPECT_EQ(document, Json::parse(R"({"name":"x","items":[],"result":{"files":[],"when":3},"other":[[1]]})"));
}

TEST(JsonStreamReader, AValueLargerThanItsKindCanHoldRefusesTheText) {
    // Containers count as values: an object, its list and 11 numbers make 13, over 12. Twenty
    // streamed numbers pass because each is counted alone. Text is measured as written: 8 letters
    // and five two-character escapes make 18, over 16, though they decode to 13. The three strings
    // of 16, 16 and 10 each fit, but their sum of 42 is over the 40 for one element.
    const struct {
        const char* name;
        std::string text;
        const char* message; // empty: accepted
    } cases[] = {
        {"a string at the limit", R"({"s":")" + std::string(16, 'a') + R"("})", ""},
        {"a string over the limit", R"({"s":")" + std::string(17, 'a') + R"("})", "a text longer than"},
        {"escapes count as text", R"({"s":")" + std::string(8, 'a') + R"(\"\"\"\"\""})", "a text longer than"},
        {"a key over the limit", R"({")" + std::string(17, 'k') + R"(":1})", "a text longer than"},
        {"a number at the limit", R"({"n":12345678})", ""},
        {"a number over the limit", R"({"n":123456789})", "a number written with more than 8"},
        {"nesting at the limit", R"([[[[]]]])", ""},
        {"nesting over the limit", R"([[[[[]]]]])", "more than 4 levels"},
        {"too many values kept", R"({"a":[1,2,3,4,5,6,7,8,9,10,11]})", "The file holds more than 12 values"},
        {"too many values in one element", R"({"items":[[1,2,3,4,5,6,7,8,9,10,11,12,13]]})", "An item of the file holds more than 12"},
        {"too much text in one element", R"({"items":[["aaaaaaaaaaaaaaaa","bbbbbbbbbbbbbbbb","cccccccccc"]]})",
         "An item of the file holds more than"},
        {"many small elements", R"({"items":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]})", ""},
        {"malformed", R"({"items":[1,2)", "parse error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonStreamReader reader(kSmall);
        // The list is registered for every case, so only texts with an "items" key use the limits
        // for one element; the others are measured as kept values.
        reader.streamList({"items"}, [](std::int64_t, Json&) {});
        if (!*c.message) {
            EXPECT_NO_THROW(readText(c.text, reader));
            continue;
        }
        try {
            readText(c.text, reader);
            ADD_FAILURE() << "accepted";
        } catch (const json::JsonError& error) {
            // Only a part of the message is compared, enough to tell which limit refused the text.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// The reader parses the text itself; it accepts and refuses what the JSON library does, with the
// same values and number kinds.
TEST(JsonStreamReader, ReadsTextAsTheJsonLibraryDoes) {
    // The long integers sit on both sides of the 64-bit limits: 18446744073709551615 is the
    // largest unsigned value and the next one no longer fits, and likewise at the signed minimum.
    // The text with three leading bytes starts with a whole UTF-8 byte order mark; the last one
    // has only two of them.
    const std::string texts[] = {
        R"({"a":[1,-2,3.5,-0.25,1e3,2E-2,0,-0,true,false,null,"",{}],"b":{"c":[]}})",
        " \t\r\n{ \n\"k\" :\t[ 1 , 2 ]\r\n}\n ",
        "\xEF\xBB\xBF[1]",
        R"(["a\"b\\c\/d\b\f\n\r\t","\u00e9\u20AC\ud83d\ude00","\u0000"])",
        "[\"caf\xC3\xA9 \xE2\x82\xAC\"]",
        "[18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]",
        "[1e-400,123456789012345678901234567890]",
        "42",
        R"("text")",
        // Refused:
        "",
        "   ",
        "[1,2",
        "[1,]",
        "[,1]",
        R"({"a" 1})",
        R"({"a":1,})",
        R"({1:2})",
        "[1 2]",
        "[true false]",
        "{} {}",
        "[tru]",
        "[nul]",
        "[01]",
        "[1.]",
        "[.5]",
        "[1e]",
        "[+1]",
        "[-]",
        "[1e400]",
        "[\"a\tb\"]",
        R"(["\x"])",
        R"(["\u12"])",
        R"(["\ud83d"])",
        "[\"\xC3\"]",
        "[\"\xFF\"]",
        R"(["open)",
        "\xEF\xBB[1]",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        // The default limits apply here, as the small ones would refuse the 30-digit number for
        // its length before the two parsers could be compared.
        JsonStreamReader reader;
        std::optional<Json> expected;
        try {
            // The library's own answer decides what is expected of the reader, so the comparison
            // holds for any text added to the list.
            expected = json::parse(text);
        } catch (const json::JsonError&) {
        }
        if (!expected) {
            EXPECT_THROW(readText(text, reader), json::JsonError);
            continue;
        }
        const Json read = readText(text, reader);
        EXPECT_EQ(read, *expected);
        // Numbers of different kinds can compare equal, such as 1 and 1.0, but they are written
        // differently, so the texts are compared as well.
        EXPECT_EQ(read.dump(), expected->dump()); // number kinds too
    }
}

} // namespace
} // namespace veradon
