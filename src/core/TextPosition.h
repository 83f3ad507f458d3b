#pragma once

#include <cstddef>

// Places in the text as the view sees it. A byte position (std::size_t, named pos) counts the
// bytes of the whole text with its CR LF breaks; a TextPoint names a line (the bytes between two
// breaks) and a byte offset within it; a Row is a stretch of one line's bytes on one row of the
// screen. Character offsets, which count a CR LF pair as one, are only the assistive tools'.
namespace core {

// A place in the text: a line and a byte offset within it.
struct TextPoint {
    std::size_t line = 0;
    std::size_t offset = 0;

    // Ordered by line, then offset. Written out rather than as a defaulted <=>, whose comparisons
    // with the literal 0 clang-tidy 14 takes for a null pointer.
    friend constexpr bool operator==(const TextPoint&, const TextPoint&) = default;
    friend constexpr bool operator<(const TextPoint& a, const TextPoint& b)
    {
        return a.line != b.line ? a.line < b.line : a.offset < b.offset;
    }
    friend constexpr bool operator>(const TextPoint& a, const TextPoint& b) { return b < a; }
    friend constexpr bool operator<=(const TextPoint& a, const TextPoint& b) { return !(b < a); }
    friend constexpr bool operator>=(const TextPoint& a, const TextPoint& b) { return !(a < b); }
};

// One row: bytes [start, end) of a line. The last row of a line also holds the caret position at
// the line's end.
struct Row {
    std::size_t line = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    bool lastOfLine = false;

    bool holds(TextPoint point) const
    {
        return point.line == line && point.offset >= start
            && (point.offset < end || (lastOfLine && point.offset == end));
    }
    // The same row: the same stretch of the same line.
    bool sameAs(const Row& other) const { return other.line == line && other.start == start; }
};

} // namespace core
