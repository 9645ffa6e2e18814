/*
 * Checks typed access to JSON values, and the writing of numbers, bytes and enumeration names.
 * Reading is strict: a missing key, a wrong type or a value that does not fit throws instead of
 * being converted. Infinite and undefined numbers are refused on the way in and on the way out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/Json.hpp"

using namespace veradon;
using json::JsonError;

TEST(Json, RequiredKeysAndTypes) {
    const Json doc = json::parse(R"({"i": 5, "r": 5.7, "b": true, "s": "x", "n": null, "u": 18446744073709551615})");
    EXPECT_EQ(json::requireInt(doc, "i"), 5);
    EXPECT_THROW(json::requireInt(doc, "r"), JsonError);   // no truncation
    EXPECT_DOUBLE_EQ(json::requireDouble(doc, "i"), 5.0); // integers read as reals
    EXPECT_TRUE(json::requireBool(doc, "b"));
    EXPECT_THROW(json::requireBool(doc, "i"), JsonError);
    EXPECT_THROW(json::requireString(doc, "missing"), JsonError);
    EXPECT_THROW(json::requireString(doc, "n"), JsonError);
    // An optional value is empty both for null and for a missing key, but a value of the wrong
    // type still throws, so a mistake in the data is not taken for absence.
    EXPECT_FALSE(json::optionalString(doc, "n"));
    EXPECT_FALSE(json::optionalString(doc, "missing"));
    EXPECT_THROW(json::optionalString(doc, "i"), JsonError);
    EXPECT_EQ(json::requireUInt64(doc, "u"), std::numeric_limits<std::uint64_t>::max());
    // The largest unsigned value is over the signed maximum of 9223372036854775807, so it must
    // throw and not wrap to -1.
    EXPECT_THROW(json::requireInt(doc, "u"), JsonError);
    EXPECT_THROW(json::requireUInt64(json::parse(R"({"u": -1})"), "u"), JsonError);
}

TEST(Json, ReadsOnlyNumbersThatStayFiniteInTheirType) {
    // The largest float is about 3.4028e38, so 3.4e38 still fits while 1e300 fits only a double.
    const Json doc = json::parse(R"({"big": 1e300, "small": 3.5, "edge": 3.4e38})");
    EXPECT_EQ(json::requireDouble(doc, "big"), 1e300);
    EXPECT_THROW(json::parse(R"({"huge": 1e400})"), JsonError); // never becomes infinity
    // Built in memory because parsing refuses such a number, which leaves the getters' own check
    // to be tried.
    const Json infinite = {{"huge", std::numeric_limits<double>::infinity()}};
    EXPECT_THROW(json::requireDouble(infinite, "huge"), JsonError);
    EXPECT_THROW(json::optionalDouble(infinite, "huge"), JsonError);
    EXPECT_THROW(json::requireFloat(doc, "big"), JsonError); // no float holds it
    EXPECT_EQ(json::requireFloat(doc, "small"), 3.5f);
    EXPECT_EQ(json::requireFloat(doc, "edge"), 3.4e38f);
    // Called again to read the message, which must name the key so that the bad field can be
    // found.
    try {
        json::requireFloat(doc, "big");
    } catch (const JsonError& error) {
        EXPECT_NE(std::string(error.what()).find("\"big\""), std::string::npos) << error.what();
    }
}

TEST(Json, RefusesNonFiniteNumbers) {
    EXPECT_THROW(json::number(std::numeric_limits<double>::infinity()), JsonError);
    Json doc;
    // The bad number lies inside an array inside an object, so the check before writing has to go
    // through the whole tree.
    doc["nested"] = Json::array({1.0, std::nan("")});
    EXPECT_THROW(json::dump(doc), JsonError);
}

TEST(Json, WritesSortedKeysAndShortestDoubles) {
    Json doc;
    // Added before "a" to show that the output is sorted. The ".0" keeps a whole double
    // recognisable as a real number.
    doc["b"] = 1700000000.0;
    doc["a"] = 0.1;
    EXPECT_EQ(json::dump(doc), R"({"a":0.1,"b":1700000000.0})");
}

TEST(Json, DataIsStrictBase64) {
    const std::vector<std::uint8_t> bytes{0, 1, 2, 250};
    Json doc;
    doc["d"] = json::data(bytes);
    EXPECT_EQ(json::requireData(doc, "d"), bytes);
    // Three characters are not a full base64 group; the padded form would be "AAE=".
    EXPECT_THROW(json::requireData(json::parse(R"({"d": "AAE"})"), "d"), JsonError);
}

enum class Colour { red, green };
// Names are matched exactly, including case, and the same table serves reading and writing.
constexpr json::EnumName<Colour> kColourNames[] = {{Colour::red, "red"}, {Colour::green, "green"}};

TEST(Json, EnumerationsByCaseName) {
    EXPECT_EQ(json::requireEnum(json::parse(R"({"c": "green"})"), "c", kColourNames), Colour::green);
    EXPECT_THROW(json::requireEnum(json::parse(R"({"c": "Green"})"), "c", kColourNames), JsonError);
    EXPECT_STREQ(json::enumName(Colour::red, kColourNames), "red");
}
