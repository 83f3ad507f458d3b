#include "core/CodePage.h"

#include "core/LineBreaks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

    // Reverse table over the whole BMP: the byte each character is written as. A character the
    // code page lacks is "?", the NUL mark is 0, and both separators are the CR of their CR LF.
    struct EncodeTable {
        std::array<std::uint8_t, 65536> bytes {};
        EncodeTable()
        {
            bytes.fill(static_cast<std::uint8_t>('?'));
            for (std::size_t b = 1; b < 256; ++b)
                bytes[kDecode[b]] = static_cast<std::uint8_t>(b);
            bytes[kNulMark] = 0;
            bytes[kParagraphSeparator] = '\r';
            bytes[kLineSeparator] = '\r';
        }
    };

    const EncodeTable& encodeTable()
    {
        static const EncodeTable table;
        return table;
    }

    constexpr bool isSeparator(char16_t ch)
    {
        return ch == kParagraphSeparator || ch == kLineSeparator;
    }

    constexpr bool isHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }

    constexpr bool isLowSurrogate(char16_t ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

    // Whether the code page holds ch as a byte of its own (not so the NUL mark and the separators).
    bool holds(char16_t ch) noexcept
    {
        return ch != kNulMark && kDecode[encodeTable().bytes[ch]] == ch;
    }

} // namespace

char16_t decodeByte(unsigned char byte) noexcept { return kDecode[byte]; }

bool encodeChar(char16_t ch, unsigned char& byte) noexcept
{
    if (ch == kNulMark) {
        byte = 0;
        return true;
    }
    byte = encodeTable().bytes[ch];
    return kDecode[byte] == ch;
}

namespace {

    // The text is converted sixteen units at a time where it can be, and one by one around
    // line breaks; with SSE2 (every x86-64) a chunk takes a few instructions.
    constexpr std::ptrdiff_t kChunk = 16;

#if defined(__SSE2__)
    // Sixteen bytes, how many come before the first CR among them, and which of them are not
    // plain ASCII (the high bytes and NUL), whose characters only the table gives.
    struct ByteChunk {
        __m128i bytes;
        int beforeCr;
        unsigned odd;
    };

    ByteChunk scanBytes(const unsigned char* p) noexcept
    {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto crs
            = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\r'))));
        const auto odd = static_cast<unsigned>(
            _mm_movemask_epi8(x) | _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())));
        return { x, crs != 0 ? std::countr_zero(crs) : static_cast<int>(kChunk), odd };
    }

    // Decodes the bytes before the first CR among the next sixteen and returns their count: they
    // are widened at once, and the few that are not plain ASCII (high bytes and NUL) are then
    // looked up. It stores sixteen characters, so out must have room for them.
    std::ptrdiff_t decodeChunk(const unsigned char* p, char16_t* out) noexcept
    {
        const ByteChunk chunk = scanBytes(p);
        const int n = chunk.beforeCr;
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(chunk.bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(chunk.bytes, zero));
        const unsigned odd = chunk.odd & ((1U << n) - 1);
        // Most chunks of real text hold an accented letter or two; looking all of them up, with
        // no branch per letter, is quicker than finding the few.
        if (odd != 0) {
            for (int k = 0; k < n; ++k)
                out[k] = kDecode[p[k]];
        }
        return n;
    }

    // Encodes the characters before the first separator among the next sixteen and returns
    // their count: they are narrowed at once, and the few that are not plain ASCII (and NUL) are
    // then looked up. It stores sixteen bytes, so out must have room for them.
    std::ptrdiff_t encodeChunk(const char16_t* p, char* out) noexcept
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        const __m128i evenMask = _mm_set1_epi16(static_cast<short>(0xFFFE));
        const __m128i separator = _mm_set1_epi16(0x2028);
        const __m128i separators
            = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(a, evenMask), separator),
                _mm_cmpeq_epi16(_mm_and_si128(b, evenMask), separator));
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(separators));
        const int n = found != 0 ? std::countr_zero(found) : static_cast<int>(kChunk);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
        // A character c is plain ASCII when c - 1 < 0x7F, that is when (c - 1) saturating minus
        // 0x7E is zero.
        const __m128i one = _mm_set1_epi16(1);
        const __m128i limit = _mm_set1_epi16(0x7E);
        const __m128i zero = _mm_setzero_si128();
        const __m128i plainA = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(a, one), limit), zero);
        const __m128i plainB = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(b, one), limit), zero);
        auto odd = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(plainA, plainB)));
        odd &= (1U << n) - 1;
        if (odd != 0) {
            const auto& table = encodeTable().bytes;
            for (int k = 0; k < n; ++k)
                out[k] = static_cast<char>(table[p[k]]);
        }
        return n;
    }

    // Compares the bytes before the first CR among the next sixteen with as many characters and
    // returns their count, or -1 where they differ.
    std::ptrdiff_t matchChunk(const unsigned char* b, const char16_t* c) noexcept
    {
        const ByteChunk chunk = scanBytes(b);
        const int n = chunk.beforeCr;
        const unsigned lanes = (1U << n) - 1;
        const __m128i zero = _mm_setzero_si128();
        const __m128i lo = _mm_cmpeq_epi16(_mm_unpacklo_epi8(chunk.bytes, zero),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
        const __m128i hi = _mm_cmpeq_epi16(_mm_unpackhi_epi8(chunk.bytes, zero),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8)));
        const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
        if (((~same | chunk.odd) & lanes) == 0)
            return n;
        unsigned diff = 0;
        for (int k = 0; k < n; ++k)
            diff |= static_cast<unsigned>(kDecode[b[k]] ^ c[k]);
        return diff == 0 ? n : -1;
    }
#else
    std::ptrdiff_t matchChunk(const unsigned char* b, const char16_t* c) noexcept
    {
        std::ptrdiff_t n = 0;
        for (; n < kChunk && b[n] != '\r'; ++n) {
            if (kDecode[b[n]] != c[n])
                return -1;
        }
        return n;
    }

    std::ptrdiff_t decodeChunk(const unsigned char* p, char16_t* out) noexcept
    {
        std::ptrdiff_t n = 0;
        for (; n < kChunk && p[n] != '\r'; ++n)
            out[n] = kDecode[p[n]];
        return n;
    }

    std::ptrdiff_t encodeChunk(const char16_t* p, char* out) noexcept
    {
        const auto& table = encodeTable().bytes;
        std::ptrdiff_t n = 0;
        for (; n < kChunk && !isSeparator(p[n]); ++n)
            out[n] = static_cast<char>(table[p[n]]);
        return n;
    }
#endif

} // namespace

std::size_t decodedLength(std::string_view bytes) noexcept
{
    return bytes.size() - crLfPairs(bytes);
}

std::size_t decodeText(std::string_view bytes, char16_t* out) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    char16_t* const start = out;
    while (p < end) {
        // At least 2 * kChunk bytes left decode to at least kChunk characters, room for a chunk.
        if (end - p >= 2 * kChunk) {
            const std::ptrdiff_t n = decodeChunk(p, out);
            p += n;
            out += n;
            if (n == kChunk)
                continue;
        }
        if (*p == '\r' && p + 1 < end && p[1] == '\n') {
            *out++ = u'\n';
            p += 2;
        } else {
            *out++ = kDecode[*p++];
        }
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t encodedLength(std::u16string_view chars) noexcept
{
    std::size_t separators = 0;
    for (const char16_t ch : chars)
        separators += static_cast<std::size_t>((ch & 0xFFFEU) == 0x2028U);
    return chars.size() + separators;
}

std::size_t encodeText(std::u16string_view chars, char* out) noexcept
{
    const auto& table = encodeTable().bytes;
    const char16_t* p = chars.data();
    const char16_t* const end = p + chars.size();
    char* const start = out;
    while (p < end) {
        if (end - p >= kChunk) {
            const std::ptrdiff_t n = encodeChunk(p, out);
            p += n;
            out += n;
            if (n == kChunk)
                continue;
        }
        const char16_t ch = *p++;
        *out++ = static_cast<char>(table[ch]);
        if (isSeparator(ch))
            *out++ = '\n';
    }
    return static_cast<std::size_t>(out - start);
}

std::string encodeText(std::u16string_view chars)
{
    std::string bytes(encodedLength(chars), '\0');
    bytes.resize(encodeText(chars, bytes.data()));
    return bytes;
}

std::size_t matchEncoded(std::u16string_view chars, std::string_view bytes) noexcept
{
    const char16_t* c = chars.data();
    const char16_t* const cEnd = c + chars.size();
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* b = begin;
    const auto* const bEnd = begin + bytes.size();
    while (c < cEnd) {
        // The bytes up to the next CR among sixteen must decode to the characters: plain ASCII
        // bytes are compared widened, all at once, and a chunk with any other byte is compared
        // through the table, with no branch per unit.
        if (cEnd - c >= kChunk && bEnd - b >= kChunk) {
            const std::ptrdiff_t n = matchChunk(b, c);
            if (n < 0)
                return kNoMatch;
            c += n;
            b += n;
            if (n == kChunk)
                continue;
        }
        if (isSeparator(*c)) {
            if (bEnd - b < 2 || b[0] != '\r' || b[1] != '\n')
                return kNoMatch;
            b += 2;
        } else {
            if (b == bEnd || kDecode[*b] != *c || (*b == '\r' && b + 1 < bEnd && b[1] == '\n'))
                return kNoMatch;
            ++b;
        }
        ++c;
    }
    return static_cast<std::size_t>(b - begin);
}

std::u16string filterInput(std::u16string_view chars)
{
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
            result.push_back(holds(ch) ? ch : u'?');
            // A character beyond the first 65536 comes as a pair of surrogates: it is one
            // character the code page lacks, so one "?". A lone surrogate is one "?" of its own.
            if (isHighSurrogate(ch) && i + 1 < chars.size() && isLowSurrogate(chars[i + 1]))
                ++i;
        }
    }
    return result;
}

} // namespace core
