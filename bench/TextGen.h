#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Generated text for the benchmarks: words of Hungarian-like bytes in Windows-1250, broken into
// lines of a given length with a given break, so every run sees the same bytes.
namespace bench {

// Makes about `size` bytes of lines of `lineLength` characters (0: one line) ended by `lineBreak`.
inline std::string makeText(std::size_t size, std::size_t lineLength, std::string_view lineBreak)
{
    // Letters by rough Hungarian frequency; about one in twelve is accented, given here as the
    // Windows-1250 bytes of á (0xE1), é (0xE9), ő (0xF5), ű (0xFB), ö, ü, í and ó.
    static constexpr std::string_view kLetters = "eeeaaaattlllnnnkkoosszmrigyvbdhjfcup";
    static constexpr std::string_view kAccented = "\xe1\xe9\xe1\xe9\xf5\xfb\xf6\xfc\xed\xf3";
    std::string text;
    text.reserve(size + lineBreak.size());
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245U + 12345U;
        return seed >> 16;
    };
    std::size_t column = 0;
    while (text.size() < size) {
        if (lineLength != 0 && column >= lineLength) {
            text += lineBreak;
            column = 0;
            continue;
        }
        const bool space = column > 0 && next() % 7 == 0;
        if (space)
            text += ' ';
        else if (next() % 12 == 0)
            text += kAccented[next() % kAccented.size()];
        else
            text += kLetters[next() % kLetters.size()];
        ++column;
    }
    return text;
}

// Makes a line of `size` random letters a-z with no space: one word, every row of it broken
// inside the word.
inline std::string makeWord(std::size_t size)
{
    std::string text(size, 'a');
    std::uint32_t seed = 54321;
    for (char& letter : text) {
        seed = seed * 1103515245U + 12345U;
        letter = static_cast<char>('a' + (seed >> 16) % 26);
    }
    return text;
}

} // namespace bench
