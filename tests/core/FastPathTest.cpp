#include "core/CodePage.h"
#include "core/LineBreaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

// The conversions work sixteen units at a time away from line breaks and one by one near them.
// Each is checked here against a plain loop that follows the rule byte by byte, on many texts
// whose breaks, high bytes and NULs fall at every offset of a chunk.

std::u16string decodeSlowly(const std::string& bytes)
{
    std::u16string chars;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            chars += u'\n';
            ++i;
        } else {
            chars += core::decodeByte(static_cast<unsigned char>(bytes[i]));
        }
    }
    return chars;
}

bool isBreak(char16_t ch) { return ch == core::kParagraphSeparator || ch == core::kLineSeparator; }

std::string encodeSlowly(const std::u16string& chars)
{
    std::string bytes;
    for (const char16_t ch : chars) {
        unsigned char byte = 0;
        if (isBreak(ch))
            bytes += "\r\n";
        else
            bytes += core::encodeChar(ch, byte) ? static_cast<char>(byte) : '?';
    }
    return bytes;
}

std::string normalizeSlowly(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Texts of every length up to 100 from a small alphabet that is mostly plain letters.
std::vector<std::string> sampleTexts()
{
    static const std::string alphabet
        = std::string("abcdefgh \r\n\r\n\xE1\xF5\xFB\x81\xFF") + std::string(1, '\0');
    std::mt19937 random(1250);
    std::vector<std::string> texts;
    for (std::size_t length = 0; length <= 100; ++length) {
        for (int variant = 0; variant < 20; ++variant) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i)
                text += random() % 4 != 0 ? static_cast<char>('a' + random() % 26)
                                          : alphabet[random() % alphabet.size()];
            texts.push_back(text);
        }
    }
    return texts;
}

TEST(FastPaths, DecodeAsTheRuleSays)
{
    for (const std::string& text : sampleTexts()) {
        const std::u16string expected = decodeSlowly(text);
        ASSERT_EQ(core::decodedLength(text), expected.size());
        std::u16string chars(expected.size(), u'\0');
        ASSERT_EQ(core::decodeText(text, chars.data()), expected.size());
        ASSERT_EQ(chars, expected) << text;
    }
}

TEST(FastPaths, EncodeAsTheRuleSays)
{
    for (const std::string& text : sampleTexts()) {
        std::u16string chars = decodeSlowly(text);
        // Both separators, the NUL mark and characters the code page lacks, among plain ones.
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (chars[i] == u'\n')
                chars[i] = i % 2 == 0 ? core::kParagraphSeparator : core::kLineSeparator;
            else if (chars[i] == u'h')
                chars[i] = u'\u4E2D';
        }
        const std::string expected = encodeSlowly(chars);
        ASSERT_EQ(core::encodedLength(chars), expected.size());
        ASSERT_EQ(core::encodeText(chars), expected);
    }
}

// The text area's characters for text, each break alternately one of the two separators.
std::u16string asTextAreaCharacters(const std::string& text)
{
    std::u16string chars = decodeSlowly(text);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == u'\n')
            chars[i] = i % 2 == 0 ? core::kParagraphSeparator : core::kLineSeparator;
    }
    return chars;
}

TEST(FastPaths, MatchAsDecodingSays)
{
    std::mt19937 random(1251);
    for (std::string text : sampleTexts()) {
        core::normalizeLineBreaks(text);
        const std::u16string chars = asTextAreaCharacters(text);
        ASSERT_EQ(core::matchEncoded(chars, text), text.size()) << text;
        // The characters match the start of longer bytes, and piece by piece as in one go.
        ASSERT_EQ(core::matchEncoded(chars, text + "tail\r\n"), text.size());
        std::size_t at = 0;
        for (std::size_t from = 0; from < chars.size();) {
            const std::size_t n = std::min<std::size_t>(chars.size() - from, random() % 40);
            const std::size_t used = core::matchEncoded(
                std::u16string_view(chars).substr(from, n), std::string_view(text).substr(at));
            ASSERT_NE(used, core::kNoMatch);
            at += used;
            from += n;
        }
        ASSERT_EQ(at, text.size());
        if (chars.empty())
            continue;
        // One character changed: to its byte's own value read as a character (which is another
        // character for the high bytes and NUL), to a separator, or to a plain letter.
        ASSERT_EQ(core::matchEncoded(chars, text.substr(0, text.size() - 1)), core::kNoMatch);
        const std::size_t i = random() % chars.size();
        const auto byte
            = static_cast<unsigned char>(text[core::encodeText(chars.substr(0, i)).size()]);
        for (const char16_t other :
            { static_cast<char16_t>(byte), core::kParagraphSeparator, u'z', u'\r', u'\n' }) {
            std::u16string changed = chars;
            changed[i] = other;
            const bool bothBreaks = isBreak(other) && isBreak(chars[i]);
            ASSERT_EQ(core::matchEncoded(changed, text),
                other == chars[i] || bothBreaks ? text.size() : core::kNoMatch)
                << text << " at " << i;
        }
    }
}

TEST(FastPaths, NormaliseAsTheRuleSays)
{
    for (const std::string& text : sampleTexts()) {
        const std::string expected = normalizeSlowly(text);
        ASSERT_EQ(core::missingBreakBytes(text), expected.size() - text.size());
        std::string normal = text;
        core::normalizeLineBreaks(normal);
        ASSERT_EQ(normal, expected);
    }
}

} // namespace
