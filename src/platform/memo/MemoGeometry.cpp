// The text area's rows on the screen and places in them: positions, rows, hit tests and
// rectangles.

#include "platform/memo/TMemo.h"

#include "platform/memo/DocumentFormat.h"
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

    // A line longer than this is laid out only a few rows past the bottom of the view.
    constexpr std::size_t kShortLine = 16384;

    // Rows laid out past the last one shown of a long line.
    constexpr std::size_t kRowsBeyond = 2;

} // namespace

std::size_t TMemo::lineStart(std::size_t line) const { return m_lines.store().lineStart(line); }

core::TextPoint TMemo::pointOf(std::size_t pos) const
{
    const core::TextStore& store = m_lines.store();
    const std::size_t line = store.lineOf(pos);
    return { line, std::min(pos, store.lineEnd(line)) - store.lineStart(line) };
}

std::size_t TMemo::positionOf(core::TextPoint point) const
{
    return lineStart(point.line) + point.offset;
}

// The rows on the screen are asked for many times per key; they are wrapped again only when
// the text, the top, the width, the height or the font changed.
const std::vector<TMemo::ShownRow>& TMemo::shownRows() const
{
    const ShownKey key { m_lines.store().revision(), m_view->top(), topRowY(), m_wrapWidth,
        viewport()->height(), m_layouts.rowHeight(), m_fontGeneration };
    if (!m_shownKey || !(*m_shownKey == key)) {
        m_shown = wrapShownRows();
        m_shownKey = key;
    }
    return m_shown;
}

std::vector<TMemo::ShownRow> TMemo::wrapShownRows() const
{
    std::vector<ShownRow> shown;
    const qreal bottom = viewport()->height();
    const qreal step = m_layouts.rowHeight();
    qreal y = topRowY();
    core::TextPoint at = m_view->top();
    std::vector<std::size_t> starts;
    while (y <= bottom) {
        const auto wanted = static_cast<std::size_t>((bottom - y) / step) + 1;
        m_rows->rowsFrom(at.line, at.offset, wanted + 1, starts);
        const std::size_t length = m_rows->lineLength(at.line);
        const bool lineEnds = starts.size() <= wanted;
        const std::size_t count = lineEnds ? starts.size() : wanted;
        for (std::size_t i = 0; i < count && y <= bottom; ++i) {
            const bool last = i + 1 == starts.size();
            shown.push_back({ { at.line, starts[i], last ? length : starts[i + 1], last }, y });
            y += step;
        }
        if (!lineEnds)
            at.offset = starts[wanted];
        else if (at.line + 1 >= m_rows->lineCount())
            break;
        else
            at = { at.line + 1, 0 };
    }
    return shown;
}

core::Row TMemo::rowOf(core::TextPoint point) const
{
    const std::size_t length = m_rows->lineLength(point.line);
    const std::size_t start = m_rows->rowStartOf(point.line, std::min(point.offset, length));
    std::vector<std::size_t> starts;
    m_rows->rowsFrom(point.line, start, 2, starts);
    const bool last = starts.size() < 2;
    return { point.line, start, last ? length : starts[1], last };
}

TMemo::PlacedRow TMemo::placeRow(const core::Row& row, const std::vector<ShownRow>& shown) const
{
    // The rows of a line on the screen share one layout from the first of them; any other row
    // gets one of its own. A long line is laid out only a few rows past the last row asked for.
    std::size_t start = row.start;
    std::size_t lastStart = row.start;
    bool onScreen = false;
    for (const ShownRow& each : shown) {
        if (each.row.line != row.line)
            continue;
        start = onScreen ? std::min(start, each.row.start) : each.row.start;
        lastStart = onScreen ? std::max(lastStart, each.row.start) : each.row.start;
        onScreen = true;
    }
    // A row far from the screen's rows of its line is laid out on its own; one among them or
    // near them shares their layout, however much of the line the screen shows.
    if (!onScreen || row.start + kShortLine < start || row.start > lastStart + kShortLine) {
        start = row.start;
        lastStart = row.start;
    } else {
        start = std::min(start, row.start);
        lastStart = std::max(lastStart, row.start);
    }
    // The screen's top row inside its line is laid out from the row above it, as the paint
    // draws it (see there), so that the caret's and the paint's questions share one layout.
    if (start > 0 && !shown.empty() && shown.front().row.line == row.line
        && shown.front().row.start == start)
        start = m_rows->rowStartOf(row.line, start - 1);
    const std::size_t length = m_rows->lineLength(row.line);
    std::size_t end = length;
    if (length > kShortLine) {
        std::vector<std::size_t> starts;
        m_rows->rowsFrom(row.line, lastStart, kRowsBeyond + 2, starts);
        if (starts.size() == kRowsBeyond + 2)
            end = starts.back();
    }
    PlacedRow placed;
    placed.layout = &m_layouts.layout(row.line, lineStart(row.line), start, end);
    placed.start = start;
    placed.end = end;
    placed.line = placed.layout->lineForTextPosition(static_cast<int>(row.start - start));
    if (!placed.line.isValid())
        placed.line = placed.layout->lineAt(placed.layout->lineCount() - 1);
    return placed;
}

qreal TMemo::xOf(core::TextPoint point) const
{
    const PlacedRow placed = placeRow(rowOf(point), shownRows());
    return placed.line.cursorToX(static_cast<int>(point.offset - placed.start));
}

std::size_t TMemo::positionInRow(const core::Row& row, qreal x) const
{
    const PlacedRow placed = placeRow(row, shownRows());
    const int at = placed.line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    return placed.start + static_cast<std::size_t>(std::max(at, 0));
}

// The standard control's hit test: rows follow each other from the top row at whole-pixel
// steps, the bottom of a row's text a fraction of a pixel above the next row. A point on a
// row's text finds the position at its x; a point below a row's text and above the next row
// finds the start of the next row (the end of the line after a line's last row); a point above
// the first row of the text finds its start, one below the last row its end.
std::size_t TMemo::hitTest(QPointF point) const
{
    const std::vector<ShownRow>& shown = shownRows();
    const qreal step = m_layouts.rowHeight();
    const qreal first = shown.empty() ? topRowY() : shown.front().y;
    const double index = std::floor((point.y() - first) / step);
    const qreal within = point.y() - first - index * step;
    core::Row row;
    if (index < 0) {
        // Above the view: up along the text's rows.
        core::TextPoint at = m_view->top();
        if (at == core::TextPoint {})
            return 0;
        const auto rowsUp = static_cast<std::size_t>(-index);
        for (std::size_t i = 0; i < rowsUp; ++i) {
            if (at.offset > 0)
                at.offset = m_rows->rowStartOf(at.line, at.offset - 1);
            else if (at.line > 0)
                at = { at.line - 1,
                    m_rows->rowStartOf(at.line - 1, m_rows->lineLength(at.line - 1)) };
            else
                return 0;
        }
        row = rowOf(at);
    } else if (static_cast<std::size_t>(index) < shown.size()) {
        row = shown[static_cast<std::size_t>(index)].row;
    } else if (!shown.empty()) {
        // Below the view: down along the rows from the last one shown.
        row = shown.back().row;
        const auto rowsDown = static_cast<std::size_t>(index) + 1 - shown.size();
        for (std::size_t i = 0; i < rowsDown; ++i) {
            if (!row.lastOfLine)
                row = rowOf({ row.line, row.end });
            else if (row.line + 1 < m_rows->lineCount())
                row = rowOf({ row.line + 1, 0 });
            else
                return positionOf({ row.line, row.end });
        }
    }
    if (within >= m_layouts.naturalHeight())
        return positionOf({ row.line, row.end });
    return positionOf({ row.line, positionInRow(row, point.x()) });
}

std::size_t TMemo::positionAt(QPoint viewportPoint) const { return hitTest(viewportPoint); }

QRectF TMemo::positionRect(std::size_t pos) const
{
    const core::TextPoint point = pointOf(pos);
    const core::Row row = rowOf(point);
    const std::vector<ShownRow>& shown = shownRows();
    qreal y = 0;
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const ShownRow& each) {
        return each.row.line == row.line && each.row.start == row.start;
    });
    if (found != shown.end())
        y = found->y;
    else if (shown.empty()
        || point < core::TextPoint { shown.front().row.line, shown.front().row.start })
        y = -m_layouts.rowHeight();
    else
        y = viewport()->height();
    const PlacedRow placed = placeRow(row, shown);
    const qreal x = placed.line.cursorToX(static_cast<int>(point.offset - placed.start));
    return { x, y, 1, m_layouts.rowHeight() };
}

// Whole pixels as the standard control gave them: its caret's rectangle in fractions rounded
// to the nearest pixel (QRectF::toRect), one pixel wide and as high as a row.
QRect TMemo::caretRect() const { return positionRect(m_editor.caret()).toRect(); }

// Where the caret before the character would stand, as high as its row, reaching to where the
// caret after it would stand on that row, each rounded as the caret is: characters next to each
// other on a row touch without a gap or an overlap. The last character of a row reaches by its
// own advance, rounded; a line break and the end of the text have no width.
QRect TMemo::characterRect(std::size_t pos) const
{
    const QRectF at = positionRect(pos);
    const QRect caret = at.toRect();
    const core::TextPoint point = pointOf(pos);
    const core::Row row = rowOf(point);
    int width = 0;
    if (point.offset < row.end) {
        const PlacedRow placed = placeRow(row, shownRows());
        const qreal right
            = placed.line.cursorToX(static_cast<int>(point.offset + 1 - placed.start));
        if (point.offset + 1 < row.end)
            width = QRectF(right, at.y(), 1, at.height()).toRect().left() - caret.left();
        else
            width = static_cast<int>(std::lround(right - at.x()));
    }
    return { caret.left(), caret.top(), width, caret.height() };
}

// Which row of its line point is on, counted from the line's first row.
std::size_t TMemo::rowIndexInLine(core::TextPoint point) const
{
    return m_rows->rowIndexOf(point.line, point.offset);
}

// How many rows to is below from (negative: above), walking at most a few screens.
std::optional<qreal> TMemo::rowDistance(core::TextPoint from, core::TextPoint to) const
{
    const bool down = to > from;
    core::Row at = rowOf(down ? from : to);
    const core::TextPoint target = down ? to : from;
    const std::size_t limit = 4 * m_view->height() + m_topRowIndex + 8;
    for (std::size_t i = 0; i <= limit; ++i) {
        if (core::TextPoint { at.line, at.start } >= target)
            return down ? static_cast<qreal>(i) : -static_cast<qreal>(i);
        const std::optional<core::Row> next = rowBelow(at);
        if (!next)
            return std::nullopt;
        at = *next;
    }
    return std::nullopt;
}

std::optional<core::Row> TMemo::rowBelow(const core::Row& row) const
{
    if (!row.lastOfLine)
        return rowOf({ row.line, row.end });
    if (row.line + 1 < m_rows->lineCount())
        return rowOf({ row.line + 1, 0 });
    return std::nullopt;
}

std::optional<core::Row> TMemo::rowAbove(const core::Row& row) const
{
    if (row.start > 0)
        return rowOf({ row.line, row.start - 1 });
    if (row.line > 0)
        return rowOf({ row.line - 1, m_rows->lineLength(row.line - 1) });
    return std::nullopt;
}

std::optional<qreal> TMemo::rowY(const core::Row& row, std::size_t limit) const
{
    for (const ShownRow& shown : shownRows()) {
        if (shown.row.line == row.line && shown.row.start == row.start)
            return shown.y;
    }
    const core::TextPoint top = m_view->top();
    const core::Row topRow = rowOf(top);
    const qreal first = topRowY();
    const qreal step = m_layouts.rowHeight();
    const core::TextPoint wanted { row.line, row.start };
    if (wanted >= core::TextPoint { topRow.line, top.offset }) {
        // Down from the top row, which after a change of width may start inside a row.
        core::Row at = topRow;
        at.start = top.offset;
        for (std::size_t i = 0; i <= limit; ++i) {
            if (at.line == row.line && at.start == row.start)
                return first + static_cast<qreal>(i) * step;
            const std::optional<core::Row> next = rowBelow(at);
            if (!next)
                return std::nullopt;
            at = *next;
        }
        return std::nullopt;
    }
    core::Row at = topRow;
    for (std::size_t i = 1; i <= limit; ++i) {
        const std::optional<core::Row> previous = rowAbove(at);
        if (!previous)
            return std::nullopt;
        at = *previous;
        if (at.line == row.line && at.start == row.start)
            return first - static_cast<qreal>(i) * step;
    }
    return std::nullopt;
}

} // namespace platform
