/*
 * Checks the rewriting of line breaks to CR LF and the measuring of the longest line. Each table
 * row is run through one parameterised test, which compares the predicted growth, the new text and
 * the returned flag.
 */
#include "core/LineBreaks.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace std::string_literals;

namespace {

struct BreakCase {
    const char* name;
    std::string in;
    std::string out;
};

// Listings and failures name the case instead of dumping the bytes of the struct.
void PrintTo(const BreakCase& row, std::ostream* out) { *out << row.name; }

class Normalize : public testing::TestWithParam<BreakCase> { };

TEST_P(Normalize, GivesCrLfBreaks)
{
    const BreakCase& c = GetParam();
    // No row's out is shorter than its in, so the unsigned difference can't wrap; for Lf it is 6 -
    // 4 = 2.
    EXPECT_EQ(core::missingBreakBytes(c.in), c.out.size() - c.in.size());
    std::string text = c.in;
    const bool changed = core::normalizeLineBreaks(text);
    EXPECT_EQ(text, c.out);
    EXPECT_EQ(changed, c.in != c.out);
}

// In Mixed, "\n\r\n\r" reads as \n, \r\n, \r: three breaks, so four bytes become six. The s suffix
// keeps what follows the NUL.
INSTANTIATE_TEST_SUITE_P(Cases, Normalize,
    testing::Values(BreakCase { "Empty", "", "" }, BreakCase { "NoBreaks", "abc", "abc" },
        BreakCase { "Lf", "a\nb\n", "a\r\nb\r\n" }, BreakCase { "Cr", "a\rb", "a\r\nb" },
        BreakCase { "CrLf", "a\r\nb", "a\r\nb" }, BreakCase { "LfCr", "a\n\rb", "a\r\n\r\nb" },
        BreakCase { "LoneFinalCr", "a\r", "a\r\n" }, BreakCase { "CrCrLf", "\r\r\n", "\r\n\r\n" },
        BreakCase { "Mixed", "\n\r\n\r", "\r\n\r\n\r\n" },
        BreakCase { "NulKept", "a\0\nb"s, "a\0\r\nb"s }),
    [](const testing::TestParamInfo<BreakCase>& row) { return std::string(row.param.name); });

TEST(Normalize, LeavesNormalTextUncopied)
{
    std::string text = "one\r\ntwo\r\n";
    // Taken before the call, so that a replaced buffer shows as another address.
    const char* before = text.data();
    EXPECT_FALSE(core::normalizeLineBreaks(text));
    EXPECT_EQ(text.data(), before);
}

TEST(LongestLine, IgnoresTheBreaks)
{
    EXPECT_EQ(core::longestLine(""), 0u);
    EXPECT_EQ(core::longestLine("abc"), 3u);
    // Lines of 2, 4 and 1 bytes give 4.
    EXPECT_EQ(core::longestLine("ab\r\nabcd\r\na"), 4u);
    EXPECT_EQ(core::longestLine("\r\n\r\n"), 0u);
}

} // namespace
