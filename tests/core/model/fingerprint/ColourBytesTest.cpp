#include <gtest/gtest.h>

#include "core/model/fingerprint/ColourBytes.hpp"

using namespace veradon;

namespace {

// A picture of its own is written as its own; an empty value is none.
TEST(ColourBytes, OwnPicturesAreCopiedOnWrite) {
    ColourBytes picture(ColourBytes::Bytes{1, 2, 3});
    const ColourBytes copy = picture;
    picture->push_back(4);
    EXPECT_EQ(copy, (ColourBytes::Bytes{1, 2, 3}));
    EXPECT_EQ(picture.size(), 4u);
    EXPECT_FALSE(ColourBytes().has_value());
    EXPECT_EQ(ColourBytes(), std::nullopt);
    EXPECT_NE(ColourBytes(), copy);
}

// A stored picture is made with its set on first read; writing to it takes it as its own and leaves
// the set's picture for the others.
TEST(ColourBytes, AStoredPictureIsMadeOnFirstReadAndTakenOnWrite) {
    int made = 0;
    auto set = std::make_shared<const ColourPictures>(
        2, [&made] {
            ++made;
            return std::vector<GrayBytes>{GrayBytes(GrayBytes::Bytes{10}), GrayBytes(GrayBytes::Bytes{20})};
        },
        std::make_shared<const std::vector<std::uint8_t>>(16));
    ColourBytes first(set, 0);
    const ColourBytes second(set, 1);
    EXPECT_TRUE(first.has_value());
    EXPECT_EQ(made, 0);
    EXPECT_EQ(first.heldBytes(), 8u);
    EXPECT_EQ(second, (ColourBytes::Bytes{20}));
    EXPECT_EQ(made, 1);
    first->push_back(11);
    EXPECT_EQ(first.storedSet(), nullptr);
    EXPECT_EQ(first, (ColourBytes::Bytes{10, 11}));
    EXPECT_EQ(ColourBytes(set, 0), (ColourBytes::Bytes{10}));
    EXPECT_EQ(made, 1);

    // Sets made from equal bytes hold equal pictures: compared, neither is made. Sets from other
    // bytes compare by their pictures.
    int madeAgain = 0;
    const auto make = [&madeAgain](std::uint8_t firstByte) {
        return [&madeAgain, firstByte] {
            ++madeAgain;
            return std::vector<GrayBytes>{GrayBytes(GrayBytes::Bytes{firstByte}), GrayBytes(GrayBytes::Bytes{20})};
        };
    };
    const auto source = [](std::uint8_t byte) { return std::make_shared<const std::vector<std::uint8_t>>(4, byte); };
    const auto read = std::make_shared<const ColourPictures>(2, make(10), source(1));
    const auto readAgain = std::make_shared<const ColourPictures>(2, make(10), source(1));
    EXPECT_EQ(ColourBytes(read, 0), ColourBytes(readAgain, 0));
    EXPECT_EQ(madeAgain, 0);
    EXPECT_NE(ColourBytes(read, 0), ColourBytes(readAgain, 1));
    EXPECT_EQ(madeAgain, 2);
    const auto other = std::make_shared<const ColourPictures>(2, make(11), source(2));
    EXPECT_NE(ColourBytes(read, 0), ColourBytes(other, 0));
    EXPECT_EQ(ColourBytes(read, 1), ColourBytes(other, 1));

    // A set whose making fails, or makes too few, gives empty pictures.
    const auto failing = std::make_shared<const ColourPictures>(
        2, []() -> std::vector<GrayBytes> { throw std::runtime_error("damaged"); }, nullptr);
    const auto short1 = std::make_shared<const ColourPictures>(
        2, [] { return std::vector<GrayBytes>{GrayBytes(GrayBytes::Bytes{1})}; }, nullptr);
    for (const auto& broken : {failing, short1}) {
        const ColourBytes picture(broken, 1);
        EXPECT_TRUE(picture.has_value());
        EXPECT_EQ(picture.size(), 0u);
    }
}

} // namespace
