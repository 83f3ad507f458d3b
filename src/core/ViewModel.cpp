#include "core/ViewModel.h"

#include <algorithm>

namespace core {

namespace {

    // Rows asked of the source in one call, so that a long move inside a long line never asks for
    // an unbounded list at once.
    constexpr std::size_t kBatch = 256;

    // The caret in row at the place the view asks for, kept inside the row: before the row's end
    // unless the row ends its line, since that end is the start of the next row.
    TextPoint placeIn(const PlaceInRow& place, const Row& row)
    {
        const std::size_t end = row.lastOfLine || row.end == row.start ? row.end : row.end - 1;
        return { row.line, std::clamp(place(row), row.start, end) };
    }

} // namespace

ViewModel::ViewModel(RowSource& source)
    : m_source(source)
{
}

// A taller view has a smaller greatest top, so the top may have to come back to it.
void ViewModel::setHeight(std::size_t rows) { setHeight(rows, rows); }

void ViewModel::setHeight(std::size_t rows, std::size_t bottomRows)
{
    m_height = std::max<std::size_t>(rows, 1);
    m_bottomRows = std::clamp<std::size_t>(bottomRows, 1, m_height);
    m_top = clampTop(m_top);
}

void ViewModel::setTop(TextPoint point)
{
    point.line = std::min(point.line, lastLine());
    const std::size_t length = m_source.lineLength(point.line);
    if (point.offset >= length)
        point.offset = length == 0 ? 0 : m_source.rowStartOf(point.line, length);
    m_top = clampTop(point);
}

std::vector<Row> ViewModel::visibleRows()
{
    std::vector<Row> rows;
    collectRows(m_top, m_height, rows);
    return rows;
}

TextPoint ViewModel::greatestTop()
{
    const std::size_t line = lastLine();
    return up(rowStartOf({ line, m_source.lineLength(line) }), m_bottomRows - 1);
}

// With more than a screen of rows below point, point lies above the greatest top and the end of
// the text need not be wrapped back, which in a long last line would mean wrapping all of it.
// This holds because rows wrapped from a later start never end before those wrapped from an
// earlier one: the text's own rows from the row that holds point go on at least as far as the
// rows wrapped from point, so the greatest top is at least one of them further down.
TextPoint ViewModel::clampTop(TextPoint point)
{
    m_probe.clear();
    collectRows(point, m_bottomRows + 1, m_probe);
    return m_probe.size() > m_bottomRows ? point : std::min(point, greatestTop());
}

void ViewModel::scrollBy(std::ptrdiff_t rows)
{
    if (rows < 0)
        // Negated one short, so that even the least value does not overflow.
        m_top = up(m_top, static_cast<std::size_t>(-(rows + 1)) + 1);
    else if (rows > 0)
        m_top = clampTop(down(m_top, static_cast<std::size_t>(rows)));
}

void ViewModel::ensureVisible(TextPoint caret)
{
    caret.line = std::min(caret.line, lastLine());
    caret.offset = std::min(caret.offset, m_source.lineLength(caret.line));
    if (caret < m_top) {
        m_top = rowStartOf(caret);
        return;
    }
    // The rows on the screen and as many again below it: a caret among those is reached by
    // scrolling along the rows as shown, which keeps the rows of a top kept over a width change.
    std::vector<Row> rows;
    collectRows(m_top, 2 * m_height, rows);
    const std::size_t index = indexOf(rows, caret);
    if (index < m_height && index < rows.size())
        return;
    if (index < rows.size()) {
        // Rows wrapped from a kept top can end the text lower than the text's own rows do.
        const Row& row = rows[index + 1 - m_height];
        m_top = clampTop({ row.line, row.start });
        return;
    }
    m_top = up(rowStartOf(caret), m_height - 1);
}

// Qt's rule, measured: with the end of the text on the screen the caret goes to the last row and
// the view stays; otherwise the view moves down a page (at most to the greatest top) and the
// caret keeps its row on the screen. Either way the caret keeps its x.
TextPoint ViewModel::pageDown(TextPoint caret, const PlaceInRow& place)
{
    ensureVisible(caret);
    std::vector<Row> rows = visibleRows();
    const std::size_t index = std::min(indexOf(rows, caret), rows.size() - 1);
    const Row last = rows.back();
    if (last.line == lastLine() && last.lastOfLine)
        return placeIn(place, last);
    m_top = clampTop(down(m_top, m_height));
    rows = visibleRows();
    return placeIn(place, rows[std::min(index, rows.size() - 1)]);
}

// The mirror of pageDown: at the start of the text the caret goes to the first row; otherwise
// the view moves up a page (at most to the start) and the caret keeps its row on the screen.
TextPoint ViewModel::pageUp(TextPoint caret, const PlaceInRow& place)
{
    ensureVisible(caret);
    std::vector<Row> rows = visibleRows();
    const std::size_t index = std::min(indexOf(rows, caret), rows.size() - 1);
    if (m_top == TextPoint {})
        return placeIn(place, rows.front());
    m_top = up(m_top, m_height);
    rows = visibleRows();
    return placeIn(place, rows[std::min(index, rows.size() - 1)]);
}

// The top is not moved to the start of the row that now holds it: the view goes on showing the
// same text at its top left, and rows are wrapped from there until the view scrolls away. Only a
// top past the new greatest top moves, to that top.
void ViewModel::widthChanged() { setTop(m_top); }

void ViewModel::linesReplaced(std::size_t first, std::size_t removed, std::size_t inserted)
{
    if (m_top.line < first) {
        // Nothing above the top changed; only the greatest top may have.
    } else if (m_top.line >= first + removed) {
        m_top.line = m_top.line - removed + inserted;
    } else if (m_top.line > first || first > lastLine()) {
        m_top = { first, 0 };
    } else {
        m_top = rowStartOf({ first, std::min(m_top.offset, m_source.lineLength(first)) });
    }
    setTop(m_top);
}

TextPoint ViewModel::rowStartOf(TextPoint point)
{
    return { point.line, m_source.rowStartOf(point.line, point.offset) };
}

void ViewModel::collectRows(TextPoint from, std::size_t count, std::vector<Row>& out)
{
    TextPoint at = from;
    while (count > 0) {
        const std::size_t batch = std::min(count, kBatch);
        m_source.rowsFrom(at.line, at.offset, batch + 1, m_starts);
        const std::size_t length = m_source.lineLength(at.line);
        // Fewer starts than asked for: the line ends within them.
        const bool lineEnds = m_starts.size() <= batch;
        const std::size_t rows = lineEnds ? m_starts.size() : batch;
        for (std::size_t i = 0; i < rows; ++i) {
            const bool last = i + 1 == m_starts.size();
            out.push_back({ at.line, m_starts[i], last ? length : m_starts[i + 1], last });
        }
        count -= rows;
        if (!lineEnds)
            at.offset = m_starts[batch];
        else if (at.line == lastLine())
            return;
        else
            at = { at.line + 1, 0 };
    }
}

TextPoint ViewModel::down(TextPoint from, std::size_t count)
{
    TextPoint at = from;
    while (count > 0) {
        const std::size_t batch = std::min(count, kBatch);
        m_source.rowsFrom(at.line, at.offset, batch + 1, m_starts);
        if (m_starts.size() > batch) {
            at.offset = m_starts[batch];
            count -= batch;
            continue;
        }
        count -= m_starts.size() - 1;
        if (at.line == lastLine()) {
            at.offset = m_starts.back();
            break;
        }
        at = { at.line + 1, 0 };
        --count;
    }
    return at;
}

TextPoint ViewModel::up(TextPoint from, std::size_t count)
{
    TextPoint at = from;
    for (; count > 0; --count) {
        if (at.offset > 0) {
            at.offset = m_source.rowStartOf(at.line, at.offset - 1);
        } else if (at.line > 0) {
            --at.line;
            at.offset = m_source.rowStartOf(at.line, m_source.lineLength(at.line));
        } else {
            break;
        }
    }
    return at;
}

std::size_t ViewModel::indexOf(const std::vector<Row>& rows, TextPoint point)
{
    const auto found = std::find_if(
        rows.begin(), rows.end(), [point](const Row& row) { return row.holds(point); });
    return static_cast<std::size_t>(found - rows.begin());
}

} // namespace core
