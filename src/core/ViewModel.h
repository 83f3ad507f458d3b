#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace core {

// A place in the text: a line (the bytes between CR LF breaks) and a byte offset within it.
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

// The rows of the text at the view's current width, as the row engine and the store give them.
class RowSource {
public:
    RowSource() = default;
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;
    virtual ~RowSource() = default;

    // At least one: an empty text is one empty line.
    virtual std::size_t lineCount() const = 0;
    virtual std::size_t lineLength(std::size_t line) const = 0;
    // Puts into out (cleared first) the starts of up to max rows of the line beginning at from,
    // which is taken as a row start, so the first entry is from; max is at least 1.
    virtual void rowsFrom(
        std::size_t line, std::size_t from, std::size_t max, std::vector<std::size_t>& out)
        = 0;
    // The start of the row that holds offset pos of the line; the end of the line belongs to its
    // last row.
    virtual std::size_t rowStartOf(std::size_t line, std::size_t pos) = 0;
};

// One row on the screen: bytes [start, end) of a line. The last row of a line also holds the
// caret position at the line's end.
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
};

// Where the caret lands in a row it moves into vertically: the offset within the line at the x
// the caret keeps, between the row's start and end. The view measures the x.
using PlaceInRow = std::function<std::size_t(const Row&)>;

// The vertical position of a view without scroll bars over wrapped text. The top is held as a
// line and the start of the top row within it, never as a count of rows from the start, so every
// operation costs time by the rows on the screen (and by the rows it is asked to move), not by
// the size of the text: nothing here needs the number of rows of the whole text.
class ViewModel {
public:
    explicit ViewModel(RowSource& source);

    // The number of whole rows the view shows, at least 1. The top stays unless it would pass
    // the greatest top.
    void setHeight(std::size_t rows);
    // The same, with the rows the greatest top leaves from the text's last row to the top
    // (at most rows, at least 1): the standard control let its view scroll until only the rows
    // that fit above its bottom margin were left, one row fewer than it shows at some heights.
    void setHeight(std::size_t rows, std::size_t bottomRows);
    std::size_t height() const { return m_height; }
    std::size_t bottomRows() const { return m_bottomRows; }

    TextPoint top() const { return m_top; }
    // Puts the top at point, taken as a row start (clamped into the text and to the greatest top;
    // the end of a line that is not empty stands for its last row).
    void setTop(TextPoint point);

    // The rows on the screen from the top down: height() of them, fewer at the end of the text.
    std::vector<Row> visibleRows();
    // The greatest top: the one that puts the last row of the text on the view's bottom row, or
    // the start when the whole text fits. Found by wrapping back from the end.
    TextPoint greatestTop();

    // Scrolls by rows (negative: towards the start), as the wheel does; the caret stays.
    void scrollBy(std::ptrdiff_t rows);
    // Scrolls the least that puts the caret's row on the screen: a row below the view comes to
    // the bottom row, one above it to the top row.
    void ensureVisible(TextPoint caret);
    // PageDown and PageUp: returns the caret's new place; see the definitions.
    TextPoint pageDown(TextPoint caret, const PlaceInRow& place);
    TextPoint pageUp(TextPoint caret, const PlaceInRow& place);
    // The width, and with it every row, changed: the top stays at the text it showed.
    void widthChanged();
    // Lines [first, first + removed) of the text were replaced by inserted lines; the source
    // already holds the new text. A top below them moves with its line. A top in line first goes
    // to the start of the row that now holds it, since an edit in the top row can move where that
    // row starts; a top in a line that went away goes to the start of line first.
    void linesReplaced(std::size_t first, std::size_t removed, std::size_t inserted);

private:
    std::size_t lastLine() const { return m_source.lineCount() - 1; }
    // The start of the row that holds point.
    TextPoint rowStartOf(TextPoint point);
    // point, or the greatest top where point would pass it.
    TextPoint clampTop(TextPoint point);
    // Appends to out up to count rows from the row starting at from.
    void collectRows(TextPoint from, std::size_t count, std::vector<Row>& out);
    // The row start count rows below from, or the last row's start if the text ends first.
    TextPoint down(TextPoint from, std::size_t count);
    // The row start count rows above from, or the start of the text.
    TextPoint up(TextPoint from, std::size_t count);
    // The index of the row of rows that holds point, or rows.size().
    static std::size_t indexOf(const std::vector<Row>& rows, TextPoint point);

    RowSource& m_source;
    std::size_t m_height = 1;
    std::size_t m_bottomRows = 1;
    TextPoint m_top;
    std::vector<std::size_t> m_starts;
    std::vector<Row> m_probe;
};

} // namespace core
