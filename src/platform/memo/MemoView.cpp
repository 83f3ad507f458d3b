// The text area's view: where its top is, the fraction of a pixel its rows are drawn at, and
// keeping the caret on the screen.

#include "platform/memo/TMemo.h"

#include "platform/memo/DocumentFormat.h"
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

    // The longest top line for which the fraction of a pixel after a change of width is worked
    // out as the standard control's (which wraps the whole line at the new width).
    constexpr std::size_t kStandardTopLine = std::size_t { 1 } << 20;

} // namespace

// The view keeps the text at its top across a change of width, where the standard control kept
// the number of the top row within its line; the fraction of a pixel its rows were drawn at
// then stayed with it through the scrolls that followed. So the fraction is worked out as the
// standard control's, for the top line it had, when that line's rows are known: it lies within
// a screen of the end (where the standard control's scroll range had laid its rows out) and is
// at most kStandardTopLine long, so that a width change deep inside a longer line still wraps
// only the screen.
std::optional<TMemo::StandardTop> TMemo::standardTopBeforeWidthChange() const
{
    if (m_wrapWidth <= 0 || !viewport()->isVisible())
        return std::nullopt;
    const core::TextPoint top = m_view->top();
    if (m_rows->lineLength(top.line) > kStandardTopLine)
        return std::nullopt;
    return StandardTop { top.line, rowIndexInLine(top), exactTopY() - topRowY() };
}

std::size_t TMemo::rowsOfLine(std::size_t line) const
{
    return rowIndexInLine({ line, m_rows->lineLength(line) }) + 1;
}

// The standard control's scroll bar held the top's row number, and a number past its greatest
// top after the change took the top there: a scroll from the offset of that row number in the
// line as it now wraps (the line's start when the line has fewer rows now) to the greatest top,
// by whole pixels toward zero, the rest kept as its fraction. Otherwise it kept the fraction it
// had. Only the fraction is taken, the view keeps its own top; the rows are drawn at that
// fraction from where the standard control's top row would be.
void TMemo::followStandardFraction(const StandardTop& before)
{
    const std::size_t bottomRows = m_view->bottomRows();
    std::size_t after = 0;
    std::vector<std::size_t> starts;
    for (std::size_t line = before.line + 1; line < m_rows->lineCount() && after < bottomRows;
         ++line) {
        m_rows->rowsFrom(line, 0, bottomRows - after, starts);
        after += std::max<std::size_t>(starts.size(), 1);
    }
    if (after >= bottomRows)
        return;
    const qreal step = m_layouts.rowHeight();
    const qreal natural = m_layouts.naturalHeight();
    // Where a top at a row of a line sits exactly, and the standard control's offset for it
    // counted from the line's start: the bottom of the row above (none when the line has fewer
    // rows), the margin above the text at its start.
    const auto exactAt = [&](std::size_t line, std::size_t row) {
        if (row > 0)
            return step - natural;
        return line == 0 ? qreal { kDocumentMargin } : qreal { 0 };
    };
    const auto offsetAt = [&](std::size_t line, std::size_t row, std::size_t rowsOfIt) {
        if (row > 0 && row <= rowsOfIt)
            return static_cast<qreal>(row - 1) * step + natural;
        return line == 0 && row == 0 ? -qreal { kDocumentMargin } : qreal { 0 };
    };
    const std::size_t rows = rowsOfLine(before.line);
    qreal standardY = exactAt(before.line, before.row) - before.fraction;
    if ((before.line > 0 || before.row > 0) && before.row + bottomRows > rows + after) {
        const core::TextPoint greatest = m_view->greatestTop();
        const std::size_t row = rowIndexInLine(greatest);
        // From the start of the old top's line to the start of the greatest top's.
        qreal between = 0;
        for (std::size_t line = std::min(greatest.line, before.line);
             line < std::max(greatest.line, before.line); ++line)
            between += static_cast<qreal>(rowsOfLine(line)) * step;
        if (greatest.line < before.line)
            between = -between;
        const qreal distance = -between + offsetAt(before.line, before.row, rows) + before.fraction
            - offsetAt(greatest.line, row, rowsOfLine(greatest.line));
        const qreal whole = std::trunc(distance);
        const qreal fraction
            = viewport()->updatesEnabled() && whole != 0 ? distance - whole : qreal { 0 };
        standardY = exactAt(greatest.line, row) - fraction;
    }
    // The view's own top, drawn at the standard control's fraction.
    const qreal exact = exactTopY();
    m_topY = exact + (standardY - exact - std::trunc(standardY - exact));
    m_shownTop = m_view->top();
}

// The top row sits below the document's margin at the very start; a top row that starts its
// line sits at the top edge; any other sits where the standard control put it, below the
// bottom of the text of the row above it, which leaves the fraction of a pixel between the
// natural height of a row and the whole pixels rows are spaced by.
qreal TMemo::exactTopY() const { return exactY(m_view->top()); }

qreal TMemo::exactY(core::TextPoint top) const
{
    if (top == core::TextPoint {})
        return kDocumentMargin;
    if (top.offset == 0)
        return 0;
    return m_layouts.rowHeight() - m_layouts.naturalHeight();
}

// The standard control scrolled the pixels on the screen by whole pixels and kept the rest of
// the distance as the fraction of a pixel its rows then sat at, until a scroll of less than a
// pixel; so after a scroll the rows keep the fraction they had before. Without a visible,
// repainting view the top goes to its exact place.
void TMemo::syncTop() const
{
    const core::TextPoint top = m_view->top();
    if (top == m_shownTop)
        return;
    const qreal exact = exactTopY();
    const qreal distance = exact - m_topY;
    // A top that stays in its row scrolls by less than a pixel, which the standard control did
    // not scroll but drew anew.
    bool sameRow = false;
    if (m_shownTop.line == top.line && m_shownTop.line < m_rows->lineCount()) {
        const core::Row row = rowOf(top);
        sameRow = m_shownTop.offset >= row.start
            && (m_shownTop.offset < row.end || (row.lastOfLine && m_shownTop.offset == row.end));
    }
    if (!viewport()->updatesEnabled() || !viewport()->isVisible()
        || (sameRow && std::abs(distance) < 1)) {
        m_topY = exact;
    } else {
        // Up the text the content moves down, and the fraction cut off goes toward zero.
        m_topY += top > m_shownTop ? std::ceil(distance) : std::floor(distance);
        if (std::abs(m_topY - exact) >= 1)
            m_topY = exact;
    }
    m_shownTop = top;
}

qreal TMemo::topRowY() const
{
    syncTop();
    return m_topY;
}

std::size_t TMemo::topPosition() const { return positionOf(m_view->top()); }

void TMemo::scrollRows(std::ptrdiff_t rows)
{
    m_view->scrollBy(rows);
    syncTop();
    viewport()->update();
}

void TMemo::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    // There are no scroll bars; the view model holds the top.
}

// The standard control's rule, in pixels: a caret row above the top becomes the top row; one
// whose text reaches the bottom edge or lies below it comes up to the lowest place where the
// text of its row still ends above the bottom edge, counting the document's margin above the
// first line whenever the new top row is in the first line (even when that margin is scrolled
// away), and at most to the greatest top.
void TMemo::ensureCaretVisible()
{
    const core::TextPoint caret = pointOf(m_editor.caret());
    const core::Row row = rowOf(caret);
    const core::TextPoint top = m_view->top();
    const qreal bottom = viewport()->height();
    const qreal step = m_layouts.rowHeight();
    const qreal natural = m_layouts.naturalHeight();
    const std::optional<qreal> y = rowY(row, m_view->height() + 2);
    if (y) {
        // First the standard control's check in whole pixels: the caret's rectangle, its top
        // rounded as the offset truncated toward zero left it, inside the viewport.
        const qreal topY = topRowY();
        const bool offsetNegative = top.offset == 0 && topY > 0;
        const qreal rectTop = (*y - topY) + (offsetNegative ? std::floor(topY) : std::ceil(topY));
        if (rectTop >= 0 && rectTop + step - 1 <= bottom - 1)
            return;
    }
    const bool caretAbove = core::TextPoint { row.line, row.end } < top
        || (row.line == top.line && row.start <= top.offset && top.offset > caret.offset);
    if (caretAbove || (y && *y + natural < bottom)) {
        if (caretAbove || *y < 0) {
            m_view->setTop({ row.line, row.start });
            syncTop();
        }
        return;
    }
    core::Row newTop = row;
    qreal reach = natural;
    for (std::size_t i = 0; i <= m_view->height() + 2; ++i) {
        const std::optional<core::Row> above = rowAbove(newTop);
        if (!above)
            break;
        const qreal margin = above->line == 0 ? kDocumentMargin : 0;
        if (reach + step + margin > bottom)
            break;
        reach += step;
        newTop = *above;
    }
    m_view->setTop({ newTop.line, newTop.start });
    syncTop();
}

} // namespace platform
