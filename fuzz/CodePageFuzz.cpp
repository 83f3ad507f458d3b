#include "Check.h"
#include "core/CodePage.h"
#include "core/LineBreaks.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Each byte shows as its own character and encodes back to itself, whatever the byte.
void checkBytesSurvive(std::string_view bytes)
{
    std::u16string chars;
    chars.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const char16_t ch = core::decodeByte(byte);
        unsigned char back = 0;
        IRKA_FUZZ_CHECK(core::encodeChar(ch, back));
        IRKA_FUZZ_CHECK(back == byte);
        IRKA_FUZZ_CHECK(ch != core::kLineSeparator && ch != core::kParagraphSeparator);
        chars.push_back(ch);
    }
    IRKA_FUZZ_CHECK(core::encodedLength(chars) == bytes.size());
    IRKA_FUZZ_CHECK(core::encodeText(chars) == bytes);
}

// A normal text decodes with one '\n' per CR LF; with the '\n' shown as the text area's block
// separators it encodes back to the same bytes.
void checkNormalTextSurvives(std::string text)
{
    core::normalizeLineBreaks(text);
    std::u16string chars(core::decodedLength(text), u'\0');
    IRKA_FUZZ_CHECK(core::decodeText(text, chars.data()) == chars.size());
    for (char16_t& ch : chars) {
        if (ch == u'\n')
            ch = core::kParagraphSeparator;
    }
    IRKA_FUZZ_CHECK(core::encodedLength(chars) == text.size());
    IRKA_FUZZ_CHECK(core::encodeText(chars) == text);
}

// Encoding any characters gives bytes whose characters encode back identically; a character the
// code page holds is kept, any other is "?", a separator is CR LF.
void checkEncode(std::u16string_view chars)
{
    const std::string bytes = core::encodeText(chars);
    IRKA_FUZZ_CHECK(bytes.size() == core::encodedLength(chars));
    std::size_t at = 0;
    for (const char16_t ch : chars) {
        unsigned char byte = 0;
        if (ch == core::kLineSeparator || ch == core::kParagraphSeparator) {
            IRKA_FUZZ_CHECK(bytes.compare(at, 2, "\r\n") == 0);
            at += 2;
            continue;
        }
        if (core::encodeChar(ch, byte)) {
            IRKA_FUZZ_CHECK(static_cast<unsigned char>(bytes[at]) == byte);
            IRKA_FUZZ_CHECK(core::decodeByte(byte) == ch);
        } else {
            IRKA_FUZZ_CHECK(bytes[at] == '?');
        }
        ++at;
    }
    IRKA_FUZZ_CHECK(at == bytes.size());

    std::u16string shown;
    for (const char c : bytes)
        shown.push_back(core::decodeByte(static_cast<unsigned char>(c)));
    IRKA_FUZZ_CHECK(core::encodeText(shown) == bytes);
}

bool isHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }

bool isLowSurrogate(char16_t ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

// Filtered input holds nothing the text area must not receive, keeps what it may, gives one "?"
// for each character it cannot keep (a pair of surrogates is one), and filtering it again
// changes nothing.
void checkFilter(std::u16string_view chars)
{
    const std::u16string filtered = core::filterInput(chars);
    IRKA_FUZZ_CHECK(filtered.size() <= chars.size());
    for (const char16_t ch : filtered) {
        unsigned char byte = 0;
        IRKA_FUZZ_CHECK(ch != u'\0' && ch != u'\r');
        IRKA_FUZZ_CHECK(ch != core::kLineSeparator && ch != core::kParagraphSeparator);
        IRKA_FUZZ_CHECK(ch != core::kNulMark);
        IRKA_FUZZ_CHECK(core::encodeChar(ch, byte));
    }
    IRKA_FUZZ_CHECK(core::filterInput(filtered) == filtered);

    const std::size_t nul = chars.find(u'\0');
    const std::u16string_view kept = chars.substr(0, nul);
    std::size_t out = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        IRKA_FUZZ_CHECK(out < filtered.size());
        const char16_t ch = kept[i];
        unsigned char byte = 0;
        if (ch == u'\r' || ch == u'\n') {
            IRKA_FUZZ_CHECK(filtered[out] == u'\n');
            if (ch == u'\r' && i + 1 < kept.size() && kept[i + 1] == u'\n')
                ++i;
        } else if (ch != core::kNulMark && core::encodeChar(ch, byte)) {
            IRKA_FUZZ_CHECK(filtered[out] == ch);
        } else {
            IRKA_FUZZ_CHECK(filtered[out] == u'?');
            // A pair of surrogates is one character, so one "?" for both.
            if (isHighSurrogate(ch) && i + 1 < kept.size() && isLowSurrogate(kept[i + 1]))
                ++i;
        }
        ++out;
    }
    IRKA_FUZZ_CHECK(out == filtered.size());
}

} // namespace

// The input read as bytes goes through the decoding direction, and read as UTF-16 code units
// through the encoding direction and the input filter.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkBytesSurvive(bytes);
    checkNormalTextSurvives(std::string(bytes));

    std::u16string chars(size / 2, u'\0');
    std::memcpy(chars.data(), data, chars.size() * sizeof(char16_t));
    checkEncode(chars);
    checkFilter(chars);
    return 0;
}
