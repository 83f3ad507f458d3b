#include "core/LineCopy.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

// A line's copy edited as a string is: edits at its start (where the bytes before the edit move),
// at its end and in its middle, that grow it past its room and shrink it to nothing.
TEST(LineCopy, EditsAsAStringDoes)
{
    std::mt19937 random(3);
    for (const std::size_t size : { 0U, 1U, 5000U, 100000U }) {
        std::string expected;
        core::LineCopy copy;
        copy.reserve(size);
        for (std::size_t i = 0; i < size; ++i) {
            const char byte = static_cast<char>('a' + random() % 26);
            expected += byte;
            copy.append(std::string_view(&byte, 1));
        }
        ASSERT_EQ(copy.view(), expected);
        for (int step = 0; step < 3000; ++step) {
            const std::size_t pos = step % 5 == 0 ? 0
                : step % 5 == 1                   ? expected.size()
                                                  : random() % (expected.size() + 1);
            const std::size_t removed
                = std::min<std::size_t>(expected.size() - pos, random() % 4 == 0 ? 300 : 1);
            // Mostly typing, now and then a paste of many bytes, and deletions.
            const std::size_t length = step % 3 == 0 ? 0 : random() % 50 == 0 ? 20000 : 1;
            const std::string inserted(length, static_cast<char>('A' + step % 26));
            expected.replace(pos, removed, inserted);
            copy.replace(pos, removed, inserted);
            ASSERT_EQ(copy.size(), expected.size()) << "size " << size << ", step " << step;
            ASSERT_EQ(copy.view(), expected) << "size " << size << ", step " << step;
        }
        // Everything taken out.
        copy.replace(0, copy.size(), {});
        EXPECT_TRUE(copy.view().empty());
    }
}
