#include "core/CodePage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

using namespace std::string_literals;

namespace {

TEST(CodePage, HighHalfMatchesIconvAndUnassignedBytesKeepTheirValue)
{
    std::ifstream table(IRKA_CP1250_TABLE);
    ASSERT_TRUE(table.is_open());
    std::string line;
    int rows = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string byteHex, charHex;
        fields >> byteHex >> charHex;
        const auto byte = static_cast<unsigned char>(std::stoi(byteHex, nullptr, 16));
        // A row such as "81 -" marks a byte with no character, which must decode to its own value,
        // here U+0081.
        const char16_t expected = charHex == "-"
            ? char16_t { byte }
            : static_cast<char16_t>(std::stoi(charHex, nullptr, 16));
        EXPECT_EQ(core::decodeByte(byte), expected) << "byte " << byteHex;
        ++rows;
    }
    // Without this count an empty or shortened table would pass with few comparisons or none.
    EXPECT_EQ(rows, 128);
}

TEST(CodePage, EveryByteRoundTrips)
{
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        // This start value fails the comparison for every byte but 255 if encodeChar returns true
        // without writing.
        unsigned char back = 0xFF;
        ASSERT_TRUE(core::encodeChar(core::decodeByte(byte), back)) << b;
        EXPECT_EQ(back, byte) << b;
    }
    EXPECT_EQ(core::decodeByte(0), core::kNulMark);
    EXPECT_EQ(core::decodeByte('A'), u'A');
}

TEST(CodePage, TextDecodesCrLfToOneBreakAndEncodesSeparatorsBack)
{
    // Bytes of "tűz" and a no-break space in Windows-1250, per iconv.
    const std::string bytes = "t\xFBz\r\n\xA0\x00x\r\n"s;
    // The ten bytes become eight characters, as each CR LF counts once; the buffer needs its size
    // before decodeText writes into it.
    std::u16string chars(core::decodedLength(bytes), u'\0');
    chars.resize(core::decodeText(bytes, chars.data()));
    EXPECT_EQ(chars, u"t\u0171z\n\u00A0\u2400x\n");

    const std::u16string raw = u"t\u0171z\u2029\u00A0\u2400x\u2028";
    EXPECT_EQ(core::encodeText(raw), bytes);
}

TEST(CodePage, CharactersOutsideTheCodePageEncodeAsQuestionMarks)
{
    EXPECT_EQ(core::encodeText(u"a\u4E2Db\u00E8"), "a?b?"); // U+00E8 is not in Windows-1250.
    unsigned char byte = 0;
    EXPECT_FALSE(core::encodeChar(u'\u4E2D', byte));
}

struct InputCase {
    const char* name;
    std::u16string in;
    std::u16string out;
};

// Listings and failures name the case instead of dumping the bytes of the struct.
void PrintTo(const InputCase& row, std::ostream* out) { *out << row.name; }

class FilterInput : public testing::TestWithParam<InputCase> { };

TEST_P(FilterInput, MapsLikeTheTextArea)
{
    EXPECT_EQ(core::filterInput(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterInput,
    testing::Values(InputCase { "Plain", u"plain", u"plain" },
        InputCase { "HungarianLetters", u"\u0151\u0171\u00E1",
            u"\u0151\u0171\u00E1" }, // Hungarian letters pass.
        InputCase { "OutsideTheCodePage", u"a\u4E2Db", u"a?b" },
        // U+1F642 comes as a pair of surrogates and is one character: one "?".
        InputCase { "BeyondTheFirstPlane", u"a\U0001F642\U0001F642b", u"a??b" },
        // A surrogate without its other half is one character the code page lacks; a high one
        // before a pair, or a low one before a high one, pairs with nothing.
        InputCase { "LoneSurrogates", u"\xD83Dx\xDE42", u"?x?" },
        InputCase { "HighSurrogateBeforeAPair", u"\xD83D\xD83D\xDE42", u"??" },
        InputCase { "LowBeforeHigh", u"\xDE42\xD83D", u"??" },
        InputCase {
            "EndsAtNul", std::u16string(u"ab\0cd", 5), u"ab" }, // Text ends at its first NUL.
        InputCase { "LineBreaks", u"a\r\nb\rc\nd", u"a\nb\nc\nd" },
        InputCase { "Separators", u"a\u2028b\u2029c",
            u"a?b?c" }, // Separators are no line breaks in a file.
        InputCase { "NulMark", u"\u2400", u"?" }, // The NUL mark cannot be typed.
        InputCase { "NoBreakSpaceAndTab", u"\u00A0\t", u"\u00A0\t" }),
    [](const testing::TestParamInfo<InputCase>& row) { return std::string(row.param.name); });

} // namespace
