/*
 * Sorts bytes into classes through a table built once, and finds word stops within a stretch of
 * one line by scanning runs of equal class. The stops are put together from a forward and a
 * backward skip, which read from a window of at most 4096 bytes. That window is refilled from the
 * store when a position falls outside it, so even a query can change the object. The start-of-word
 * move reuses the previous stop, and the double-click range joins the start and end moves.
 */
#include "core/Words.h"

#include "core/CodePage.h"

#include <algorithm>
#include <string_view>

namespace core {
namespace {

    constexpr bool isSpaceChar(char16_t ch)
    {
        return ch == u' ' || (ch >= u'\t' && ch <= u'\r') || ch == u'\u0085' || ch == u'\u00A0'
            || ch == u'\u1680' || (ch >= u'\u2000' && ch <= u'\u200A') || ch == u'\u2028'
            || ch == u'\u2029' || ch == u'\u202F' || ch == u'\u205F' || ch == u'\u3000';
    }

    constexpr bool isSeparatorChar(char16_t ch)
    {
        constexpr std::u16string_view separators = u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\";
        return separators.find(ch) != std::u16string_view::npos;
    }

} // namespace

const CharClasses& charClasses() noexcept
{
    static const CharClasses table = [] {
        CharClasses classes {};
        for (std::size_t byte = 0; byte < classes.size(); ++byte) {
            // The class goes by the decoded character, so bytes above 127 count as the code page
            // has them.
            const char16_t ch = decodeByte(static_cast<unsigned char>(byte));
            classes[byte] = isSpaceChar(ch) ? CharClass::Space
                : isSeparatorChar(ch)       ? CharClass::Separator
                                            : CharClass::Word;
        }
        return classes;
    }();
    return table;
}

WordScan::WordScan(const TextStore& store, std::size_t begin, std::size_t end) noexcept
    : m_store(store)
    , m_begin(begin)
    , m_end(end)
{
}

CharClass WordScan::at(std::size_t pos) noexcept
{
    hold(pos, false);
    return classOfWindowByte(pos - m_windowStart);
}

// The first position from pos on whose byte is not of kind, or the line's end.
std::size_t WordScan::skipForward(std::size_t pos, CharClass kind) noexcept
{
    while (pos < m_end) {
        hold(pos, false);
        const auto* const first = reinterpret_cast<const unsigned char*>(m_window.data());
        const unsigned char* const last = first + m_windowSize;
        const CharClass* const classes = m_classes.data();
        const unsigned char* at = first + (pos - m_windowStart);
        while (at != last && classes[*at] == kind)
            ++at;
        pos = m_windowStart + static_cast<std::size_t>(at - first);
        // A stop short of the window's end is a byte of another class; at the window's end the run
        // may go on, so the next window is loaded.
        if (at != last)
            break;
    }
    return pos;
}

// The first position of the run of bytes of kind that ends at pos, or pos itself.
std::size_t WordScan::skipBackward(std::size_t pos, CharClass kind) noexcept
{
    while (pos > m_begin) {
        // The scan reads the byte before pos, so that is the one held; pos itself may lie one past
        // the window.
        hold(pos - 1, true);
        const auto* const first = reinterpret_cast<const unsigned char*>(m_window.data());
        const CharClass* const classes = m_classes.data();
        const unsigned char* at = first + (pos - m_windowStart);
        while (at != first && classes[at[-1]] == kind)
            --at;
        pos = m_windowStart + static_cast<std::size_t>(at - first);
        if (at != first)
            break;
    }
    return pos;
}

// In "foo, bar" the stop after 0 is 3, as no space follows the word, and the stop after 3 is 5,
// over the comma and the space.
std::size_t WordScan::nextWordStop(std::size_t pos) noexcept
{
    const CharClass kind = at(pos);
    if (kind != CharClass::Space)
        pos = skipForward(pos, kind);
    return skipForward(pos, CharClass::Space);
}

std::size_t WordScan::previousWordStop(std::size_t pos) noexcept
{
    pos = skipBackward(pos, CharClass::Space);
    if (pos == m_begin)
        return pos;
    return skipBackward(
        pos, at(pos - 1) == CharClass::Separator ? CharClass::Separator : CharClass::Word);
}

std::optional<std::size_t> WordScan::startOfWord(std::size_t pos) noexcept
{
    // Comes before the test for the end: in an empty stretch both hold, and pos - 1 would lie
    // outside it.
    if (pos == m_begin)
        return std::nullopt;
    if (pos == m_end) {
        if (at(pos - 1) != CharClass::Word)
            return std::nullopt;
        return previousWordStop(pos);
    }
    // In "ab cd" offset 3 looks back from 4 and stays at 3, while offset 2, the space, looks back
    // from 3 and goes to 0.
    return previousWordStop(pos + 1);
}

std::optional<std::size_t> WordScan::endOfWord(std::size_t pos) noexcept
{
    if (pos >= m_end)
        return std::nullopt;
    const CharClass kind = at(pos);
    if (kind == CharClass::Space)
        return std::nullopt;
    return skipForward(pos, kind);
}

TextRange WordScan::wordAt(std::size_t pos) noexcept
{
    const std::size_t start = startOfWord(pos).value_or(pos);
    const std::size_t end = endOfWord(start).value_or(start);
    return { start, end - start };
}

// Makes the window hold pos: one that ends at pos for a scan backwards, one that starts there
// for a scan forwards.
void WordScan::hold(std::size_t pos, bool backwards) noexcept
{
    if (pos >= m_windowStart && pos < m_windowStart + m_windowSize)
        return;
    // With m_begin 0, a scan back from 9999 copies from 5904, but one from 100 copies from 0,
    // where the subtraction would wrap.
    const std::size_t start = backwards && pos + 1 > m_begin + kWindow ? pos + 1 - kWindow
        : backwards                                                    ? m_begin
                                                                       : pos;
    m_windowStart = start;
    // Needs start below m_end: at m_end nothing is copied, and past it the difference wraps.
    m_windowSize = std::min(kWindow, m_end - start);
    m_store.copy(start, m_windowSize, m_window.data());
}

std::size_t rowEndStop(
    const TextStore& store, std::size_t start, std::size_t end, bool lastOfLine) noexcept
{
    if (lastOfLine || end == start)
        return end;
    // Steps back one byte at most: a row [0, 7) ending in two spaces gives 6, and one broken
    // inside a word keeps its end.
    return classOf(store.at(end - 1)) == CharClass::Space ? end - 1 : end;
}

} // namespace core
