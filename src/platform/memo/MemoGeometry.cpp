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

std::size_t TMemo::lineStart(std::size_t line) const { return m_store.lineStart(line); }

core::TextPoint TMemo::pointOf(std::size_t pos) const
{
    const core::TextStore& store = m_store;
    const std::size_t line = store.lineOf(pos);
    return { line, std::min(pos, store.lineEnd(line)) - store.lineStart(line) };
}

std::size_t TMemo::positionOf(core::TextPoint point) const
{
    return lineStart(point.line) + point.offset;
}

TMemo::PlacedRow TMemo::placeRow(
    const core::Row& row, const std::vector<core::ShownRow>& shown) const
{
    // The rows of a line on the screen share one layout from the first of them; any other row
    // gets one of its own. A long line is laid out only a few rows past the last row asked for.
    std::size_t start = row.start;
    std::size_t lastStart = row.start;
    bool onScreen = false;
    for (const core::ShownRow& each : shown) {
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
    placed.start = start;
    placed.end = end;
    // A layout cut a few rows past the rows asked for has those rows as one from the same start
    // that reaches further has them: the same items and the same breaks up to the cut, which
    // only the rows beyond could feel. So the walk of a page key up from below the screen, each
    // row a little nearer the top, lays the screen out once instead of once a row. (Without a
    // preedit, whose layout is made to the end asked for.)
    if (end < length && m_preedit.isEmpty()) {
        if (const QTextLayout* kept = m_layouts.keptReaching(row.line, start, end, placed.end))
            placed.layout = kept;
    }
    if (placed.layout == nullptr) {
        placed.end = end;
        placed.layout = &m_layouts.layout(row.line, lineStart(row.line), start, end);
    }
    placed.line = placed.layout->lineForTextPosition(static_cast<int>(row.start - start));
    if (!placed.line.isValid())
        placed.line = placed.layout->lineAt(placed.layout->lineCount() - 1);
    return placed;
}

qreal TMemo::xOf(core::TextPoint point) const
{
    const PlacedRow placed = placeRow(m_view->rowOf(point), m_view->shownRows());
    return placed.line.cursorToX(static_cast<int>(point.offset - placed.start));
}

std::size_t TMemo::positionInRow(const core::Row& row, qreal x) const
{
    const PlacedRow placed = placeRow(row, m_view->shownRows());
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
    const core::ViewModel::RowAtY at = m_view->rowAtY(point.y());
    if (at.aboveText)
        return 0;
    if (at.belowText || at.within >= m_layouts.naturalHeight())
        return positionOf({ at.row.line, at.row.end });
    return positionOf({ at.row.line, positionInRow(at.row, point.x()) });
}

std::size_t TMemo::positionAt(QPoint viewportPoint) const { return hitTest(viewportPoint); }

std::size_t TMemo::topPosition() const { return positionOf(m_view->top()); }

void TMemo::scrollRows(std::ptrdiff_t rows)
{
    m_view->scrollBy(rows);
    viewport()->update();
}

TMemo::ViewPlace TMemo::viewPlace() const { return { topPosition(), m_view->topY() }; }

void TMemo::setViewPlace(const ViewPlace& place)
{
    m_view->setPlace(pointOf(std::min(place.top, TextLength())), place.topY);
    viewport()->update();
}

void TMemo::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    // There are no scroll bars; the view model holds the top.
}

void TMemo::ensureCaretVisible() { m_view->ensureVisible(pointOf(m_editor.caret())); }

QRectF TMemo::positionRect(std::size_t pos) const
{
    const core::TextPoint point = pointOf(pos);
    const core::Row row = m_view->rowOf(point);
    const std::vector<core::ShownRow>& shown = m_view->shownRows();
    qreal y = 0;
    const auto found = std::find_if(shown.begin(), shown.end(),
        [&](const core::ShownRow& each) { return each.row.sameAs(row); });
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
    const core::Row row = m_view->rowOf(point);
    int width = 0;
    if (point.offset < row.end) {
        const PlacedRow placed = placeRow(row, m_view->shownRows());
        const qreal right
            = placed.line.cursorToX(static_cast<int>(point.offset + 1 - placed.start));
        if (point.offset + 1 < row.end)
            width = QRectF(right, at.y(), 1, at.height()).toRect().left() - caret.left();
        else
            width = static_cast<int>(std::lround(right - at.x()));
    }
    return { caret.left(), caret.top(), width, caret.height() };
}

core::Row TMemo::rowAt(std::size_t pos) const { return m_view->rowOf(pointOf(pos)); }

} // namespace platform
