#include "core/CodePage.h"

#include <array>
#include <cstdint>

namespace core {
namespace {

    // Bytes 0x80-0xFF of Windows-1250. Unassigned bytes keep their own value (a C1 control).
    constexpr std::array<char16_t, 128> kHighHalf = {
        0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, // 80
        0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, // 88
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
        0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, // 98
        0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, // A0
        0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, // A8
        0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
        0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, // B8
        0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, // C0
        0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, // C8
        0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, // D0
        0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, // D8
        0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, // E0
        0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, // E8
        0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, // F0
        0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, // F8
    };

    constexpr std::array<char16_t, 256> makeDecodeTable()
    {
        std::array<char16_t, 256> table {};
        table[0] = kNulMark;
        for (std::size_t i = 1; i < 128; ++i)
            table[i] = static_cast<char16_t>(i);
        for (std::size_t i = 0; i < 128; ++i)
            table[128 + i] = kHighHalf[i];
        return table;
    }

    constexpr std::array<char16_t, 256> kDecode = makeDecodeTable();

    // Reverse table over the whole BMP. 0 marks "no byte", except for the NUL mark, which is
    // checked before the table is consulted.
    struct EncodeTable {
        std::array<std::uint8_t, 65536> bytes {};
        EncodeTable()
        {
            for (std::size_t b = 1; b < 256; ++b)
                bytes[kDecode[b]] = static_cast<std::uint8_t>(b);
        }
    };

    const EncodeTable& encodeTable()
    {
        static const EncodeTable table;
        return table;
    }

    constexpr bool isSeparator(char16_t ch) { return ch == kParagraphSeparator || ch == kLineSeparator; }

} // namespace

char16_t decodeByte(unsigned char byte) noexcept { return kDecode[byte]; }

bool encodeChar(char16_t ch, unsigned char& byte) noexcept
{
    if (ch == kNulMark) {
        byte = 0;
        return true;
    }
    byte = encodeTable().bytes[ch];
    return byte != 0;
}

std::size_t decodedLength(std::string_view bytes) noexcept
{
    std::size_t pairs = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        pairs += static_cast<std::size_t>(bytes[i] == '\r' && bytes[i + 1] == '\n');
    return bytes.size() - pairs;
}

std::size_t decodeText(std::string_view bytes, char16_t* out) noexcept
{
    char16_t* const start = out;
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
            *out++ = u'\n';
            ++i;
        } else {
            *out++ = kDecode[byte];
        }
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t encodedLength(std::u16string_view chars) noexcept
{
    std::size_t separators = 0;
    for (const char16_t ch : chars)
        separators += static_cast<std::size_t>(isSeparator(ch));
    return chars.size() + separators;
}

std::size_t encodeText(std::u16string_view chars, char* out) noexcept
{
    const auto& table = encodeTable().bytes;
    char* const start = out;
    for (const char16_t ch : chars) {
        if (isSeparator(ch)) {
            *out++ = '\r';
            *out++ = '\n';
        } else if (ch == kNulMark) {
            *out++ = '\0';
        } else {
            const std::uint8_t byte = table[ch];
            *out++ = byte != 0 ? static_cast<char>(byte) : '?';
        }
    }
    return static_cast<std::size_t>(out - start);
}

std::string encodeText(std::u16string_view chars)
{
    std::string bytes(encodedLength(chars), '\0');
    bytes.resize(encodeText(chars, bytes.data()));
    return bytes;
}

std::u16string filterInput(std::u16string_view chars)
{
    const auto& table = encodeTable().bytes;
    std::u16string result;
    result.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char16_t ch = chars[i];
        if (ch == u'\0')
            break;
        if (ch == u'\r') {
            result.push_back(u'\n');
            if (i + 1 < chars.size() && chars[i + 1] == u'\n')
                ++i;
        } else if (ch == u'\n') {
            result.push_back(u'\n');
        } else {
            result.push_back(table[ch] != 0 ? ch : u'?');
        }
    }
    return result;
}

} // namespace core
