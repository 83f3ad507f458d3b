#pragma once

#include "core/TextStore.h"

#include <array>
#include <cstddef>
#include <optional>

// The words of the text area as the standard control's word moves see them, and the stops of
// those moves: one rule for the keys, the mouse and assistive tools alike.
namespace core {

// How a byte counts, by the character it decodes to: white space as Unicode's "isSpace" has it
// (tab, vertical tab, form feed, space, no-break space in this code page), a fixed list of
// punctuation that ends a word (every ASCII punctuation mark but "_", the backslash included),
// and everything else, letters of every language, digits, "_", the other punctuation of the code
// page and the NUL mark included, a part of a word.
enum class CharClass : unsigned char { Word, Space, Separator };

// The class of every byte, made on first use.
using CharClasses = std::array<CharClass, 256>;
const CharClasses& charClasses() noexcept;

inline CharClass classOf(char byte) noexcept
{
    return charClasses()[static_cast<unsigned char>(byte)];
}

// The word stops within a stretch [begin, end) of one line: the whole line, or a window of it that
// then counts as the line (its ends are the line's ends to every answer). The bytes are read
// through a window copied out of the store, so that a scan across a long line descends the
// store's tree once a window rather than once a byte.
class WordScan {
public:
    WordScan(const TextStore& store, std::size_t begin, std::size_t end) noexcept;

    // The next word stop after pos (< end) within the line: over a run of separators or over the
    // rest of a word, then over the white space after it (Ctrl+Right).
    std::size_t nextWordStop(std::size_t pos) noexcept;
    // The previous word stop before pos (> begin) within the line: back over white space, then
    // over a run of separators or over a word (Ctrl+Left).
    std::size_t previousWordStop(std::size_t pos) noexcept;
    // Where the standard control's start-of-word move takes pos, or nothing where it does not
    // move: at the line's start, and at its end after white space or a separator. Inside the
    // line it looks from the character after pos, so that a caret on the first letter of a word
    // stays and one on white space goes back to the word before it.
    std::optional<std::size_t> startOfWord(std::size_t pos) noexcept;
    // Where the standard control's end-of-word move takes pos, or nothing where it does not
    // move: at the line's end and on white space.
    std::optional<std::size_t> endOfWord(std::size_t pos) noexcept;
    // The word a double click at pos selects: from the start-of-word move (pos itself where it
    // does not move) to the end-of-word move from there (empty where that does not move).
    TextRange wordAt(std::size_t pos) noexcept;

private:
    static constexpr std::size_t kWindow = 4096;

    CharClass at(std::size_t pos) noexcept;
    std::size_t skipForward(std::size_t pos, CharClass kind) noexcept;
    std::size_t skipBackward(std::size_t pos, CharClass kind) noexcept;
    CharClass classOfWindowByte(std::size_t index) const noexcept
    {
        return m_classes[static_cast<unsigned char>(m_window[index])];
    }
    void hold(std::size_t pos, bool backwards) noexcept;

    const TextStore& m_store;
    const CharClasses& m_classes = charClasses();
    std::size_t m_begin;
    std::size_t m_end;
    std::size_t m_windowStart = 0;
    std::size_t m_windowSize = 0;
    std::array<char, kWindow> m_window {};
};

// Where End puts the caret in the row [start, end) of the text: a wrapped row (one that is not
// its line's last) ends after the white space it broke at, and End stops before that space; the
// last row of a line ends at the line's end.
std::size_t rowEndStop(
    const TextStore& store, std::size_t start, std::size_t end, bool lastOfLine) noexcept;

} // namespace core
