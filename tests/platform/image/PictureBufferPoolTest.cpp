#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/image/PictureBufferPool.hpp"

namespace veradon {
namespace {

std::vector<std::uint8_t> bufferOf(std::size_t capacity) {
    std::vector<std::uint8_t> bytes(capacity / 2, 7); // half full, as a used picture's may be
    bytes.reserve(capacity);
    return bytes;
}

// A picture is made in the smallest kept buffer that holds it without growing, emptied first, and
// not in one of more than twice its size; one that no kept buffer suits gets new memory and leaves
// the kept ones for later.
TEST(PictureBufferPool, TakesTheSmallestKeptBufferThatHoldsThePicture) {
    PictureBufferPool pool(1 << 20);
    std::vector<const std::uint8_t*> memory;
    for (const std::size_t capacity : {1000u, 3000u, 2000u}) {
        std::vector<std::uint8_t> bytes = bufferOf(capacity);
        memory.push_back(bytes.data());
        pool.give(std::move(bytes));
    }
    EXPECT_EQ(pool.keptBytes(), 6000u);

    for (const std::size_t size : {4000u, 400u}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> bytes = pool.take(size);
        EXPECT_GE(bytes.capacity(), size);
        EXPECT_EQ(pool.keptBytes(), 6000u);
    }

    struct Case {
        std::size_t size;
        std::size_t given; // index into `memory`
    };
    for (const Case c : {Case{1500, 2}, Case{1000, 0}, Case{1500, 1}}) {
        SCOPED_TRACE(c.size);
        const std::vector<std::uint8_t> bytes = pool.take(c.size);
        EXPECT_EQ(bytes.data(), memory[c.given]);
        EXPECT_TRUE(bytes.empty());
        EXPECT_GE(bytes.capacity(), c.size);
    }
    EXPECT_EQ(pool.keptBytes(), 0u);
}

// Past its capacity the pool lets the buffers it has kept longest go, and never keeps one larger
// than its capacity or one without memory; cleared, it keeps none.
TEST(PictureBufferPool, KeepsNoMoreThanItsCapacity) {
    PictureBufferPool pool(5000);
    std::vector<const std::uint8_t*> memory;
    for (int i = 0; i < 3; ++i) {
        std::vector<std::uint8_t> bytes = bufferOf(2000);
        memory.push_back(bytes.data());
        pool.give(std::move(bytes));
    }
    EXPECT_EQ(pool.keptBytes(), 4000u);
    pool.give(bufferOf(6000));
    pool.give({});
    EXPECT_EQ(pool.keptBytes(), 4000u);

    std::vector<const std::uint8_t*> taken{pool.take(2000).data(), pool.take(2000).data()};
    std::sort(taken.begin(), taken.end());
    std::vector<const std::uint8_t*> newest{memory[1], memory[2]};
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(taken, newest);
    EXPECT_EQ(pool.keptBytes(), 0u);

    pool.give(bufferOf(2000));
    pool.clear();
    EXPECT_EQ(pool.keptBytes(), 0u);
}

} // namespace
} // namespace veradon
