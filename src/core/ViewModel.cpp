#include "core/ViewModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace core {

namespace {

    // Rows asked of the source in one call, so that a long move inside a long line never asks for
    // an unbounded list at once.
    constexpr std::size_t kBatch = 256;

    // The longest top line for which the fraction of a pixel after a change of width is worked
    // out as the standard control's (which wraps the whole line at the new width).
    constexpr std::size_t kStandardTopLine = std::size_t { 1 } << 20;

} // namespace

std::size_t RowSource::rowIndexOf(std::size_t line, std::size_t pos)
{
    std::vector<std::size_t> starts;
    rowsFrom(line, 0, lineLength(line) + 1, starts);
    const auto after = std::upper_bound(starts.begin(), starts.end(), pos);
    return static_cast<std::size_t>(after - starts.begin()) - 1;
}

std::size_t RowSource::rowCount(std::size_t line) { return rowIndexOf(line, lineLength(line)) + 1; }

std::size_t RowSource::rowStartAt(std::size_t line, std::size_t index)
{
    std::vector<std::size_t> starts;
    rowsFrom(line, 0, index + 1, starts);
    return starts.back();
}

std::size_t RowSource::rowCountUpTo(std::size_t line, std::size_t limit)
{
    std::vector<std::size_t> starts;
    rowsFrom(line, 0, limit, starts);
    return std::min(starts.size(), limit);
}

ViewModel::ViewModel(RowSource& source, std::function<Screen()> screen)
    : m_source(source)
    , m_screen(std::move(screen))
{
    settle();
}

// The rows that fit, and the rows the greatest top leaves, from the viewport's height.
void ViewModel::setPixels(const ViewPixels& pixels)
{
    // Before its first pixels the view has drawn nothing: its top row starts at its exact place.
    if (!std::exchange(m_hasPixels, true))
        m_topY = exactYFor(pixels, m_top);
    m_pixels = pixels;
    // A row is on the screen while the bottom of its text is above the viewport's bottom edge.
    std::size_t rows = 0;
    while (static_cast<double>(rows) * pixels.rowHeight + pixels.naturalHeight < pixels.height)
        ++rows;
    // The greatest top leaves the rows that fit above the last row's margin, less a pixel, as
    // the standard control's scroll range did; its page is that many rows too.
    const auto bottomRows = static_cast<std::size_t>(
        std::max(0.0, std::floor((pixels.height - 2 * pixels.margin - 1) / pixels.rowHeight)));
    setHeight(std::max<std::size_t>(rows, 1), std::max<std::size_t>(bottomRows, 1));
}

// A taller view has a smaller greatest top, so the top may have to come back to it.
void ViewModel::setHeight(std::size_t rows, std::size_t bottomRows)
{
    m_height = std::max<std::size_t>(rows, 1);
    m_bottomRows = std::clamp<std::size_t>(bottomRows, 1, m_height);
    m_top = clampTop(m_top);
    settle();
}

void ViewModel::setTop(TextPoint point)
{
    moveTop(clampedInto(point));
    settle();
}

void ViewModel::setPlace(TextPoint point, double topY)
{
    point.line = std::min(point.line, lastLine());
    point.offset = std::min(point.offset, m_source.lineLength(point.line));
    moveTop(clampedInto(rowStartOf(point)));
    m_shownTop = m_top;
    m_topY = std::abs(topY - exactY(m_top)) < 1 ? topY : exactY(m_top);
    settle();
}

void ViewModel::moveTop(TextPoint point)
{
    if (point != m_top)
        m_kept.reset();
    m_top = point;
}

TextPoint ViewModel::clampedInto(TextPoint point)
{
    point.line = std::min(point.line, lastLine());
    const std::size_t length = m_source.lineLength(point.line);
    if (point.offset >= length)
        point.offset = length == 0 ? 0 : m_source.rowStartOf(point.line, length);
    return clampTop(point);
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
        moveTop(up(m_top, static_cast<std::size_t>(-(rows + 1)) + 1));
    else if (rows > 0)
        moveTop(clampTop(down(m_top, static_cast<std::size_t>(rows))));
    settle();
}

// A notch scrolls the system's lines a notch, never more than a page in one event; with Ctrl or
// Shift a page, whatever the turn.
void ViewModel::wheel(double notches, int linesPerNotch, bool byPage)
{
    const auto page = static_cast<std::ptrdiff_t>(m_bottomRows);
    const double rows = byPage ? notches * static_cast<double>(page) : linesPerNotch * notches;
    scrollBy(-std::clamp(static_cast<std::ptrdiff_t>(rows), -page, page));
}

// The top row sits below the document's margin at the very start; a top row that starts its
// line sits at the top edge; any other sits where the standard control put it, below the
// bottom of the text of the row above it, which leaves the fraction of a pixel between the
// natural height of a row and the whole pixels rows are spaced by.
double ViewModel::exactY(TextPoint top) const { return exactYFor(m_pixels, top); }

double ViewModel::exactYFor(const ViewPixels& pixels, TextPoint top)
{
    if (top == TextPoint {})
        return pixels.margin;
    if (top.offset == 0)
        return 0;
    return pixels.rowHeight - pixels.naturalHeight;
}

void ViewModel::settle()
{
    followTop();
    wrapShownRows();
}

// The standard control scrolled the pixels on the screen by whole pixels and kept the rest of
// the distance as the fraction of a pixel its rows then sat at, until a scroll of less than a
// pixel; so after a scroll the rows keep the fraction they had before. Without a visible,
// repainting view the top goes to its exact place.
void ViewModel::followTop()
{
    if (m_top == m_shownTop)
        return;
    const double exact = exactY(m_top);
    const double distance = exact - m_topY;
    // A top that stays in its row scrolls by less than a pixel, which the standard control did
    // not scroll but drew anew.
    bool sameRow = false;
    if (m_shownTop.line == m_top.line && m_shownTop.line < m_source.lineCount())
        sameRow = rowOf(m_top).holds(m_shownTop);
    if (!repainting() || (sameRow && std::abs(distance) < 1)) {
        m_topY = exact;
    } else {
        // Up the text the content moves down, and the fraction cut off goes toward zero.
        m_topY += m_top > m_shownTop ? std::ceil(distance) : std::floor(distance);
        if (std::abs(m_topY - exact) >= 1)
            m_topY = exact;
    }
    m_shownTop = m_top;
}

// Every row whose top is within the viewport, from the top row's y at whole-pixel steps.
void ViewModel::wrapShownRows()
{
    m_shown.clear();
    const double bottom = m_pixels.height;
    const double step = m_pixels.rowHeight;
    double y = m_topY;
    TextPoint at = m_top;
    while (y <= bottom) {
        const auto wanted = static_cast<std::size_t>((bottom - y) / step) + 1;
        m_source.rowsFrom(at.line, at.offset, wanted + 1, m_starts);
        const std::size_t length = m_source.lineLength(at.line);
        const bool lineEnds = m_starts.size() <= wanted;
        const std::size_t count = lineEnds ? m_starts.size() : wanted;
        for (std::size_t i = 0; i < count && y <= bottom; ++i) {
            const bool last = i + 1 == m_starts.size();
            m_shown.push_back(
                { { at.line, m_starts[i], last ? length : m_starts[i + 1], last }, y });
            y += step;
        }
        if (!lineEnds)
            at.offset = m_starts[wanted];
        else if (at.line + 1 >= m_source.lineCount())
            break;
        else
            at = { at.line + 1, 0 };
    }
}

// The standard control's rule, in pixels: a caret row above the top becomes the top row; one
// whose text reaches the bottom edge or lies below it comes up to the lowest place where the
// text of its row still ends above the bottom edge, counting the document's margin above the
// first line whenever the new top row is in the first line (even when that margin is scrolled
// away), and at most to the greatest top.
void ViewModel::ensureVisible(TextPoint caret)
{
    const Row row = rowOf(caret);
    const TextPoint top = m_top;
    const double bottom = m_pixels.height;
    const double step = m_pixels.rowHeight;
    const double natural = m_pixels.naturalHeight;
    // The caret's row is looked for on the screen and two rows beyond either edge: a row further
    // from the top is off the screen whichever way, and the rule below needs only which side.
    const std::optional<double> y = rowY(row, m_height + 2);
    if (y) {
        // First the standard control's check in whole pixels: the caret's rectangle, its top
        // rounded as the offset truncated toward zero left it, inside the viewport.
        const bool offsetNegative = top.offset == 0 && m_topY > 0;
        const double rectTop
            = (*y - m_topY) + (offsetNegative ? std::floor(m_topY) : std::ceil(m_topY));
        if (rectTop >= 0 && rectTop + step - 1 <= bottom - 1)
            return;
    }
    const bool caretAbove = TextPoint { row.line, row.end } < top
        || (row.line == top.line && row.start <= top.offset && top.offset > caret.offset);
    if (caretAbove || (y && *y + natural < bottom)) {
        if (caretAbove || *y < 0)
            setTop({ row.line, row.start });
        return;
    }
    // Up from the caret's row while the rows still fit: at most a screen and two rows.
    Row newTop = row;
    double reach = natural;
    for (std::size_t i = 0; i <= m_height + 2; ++i) {
        const std::optional<Row> above = rowAbove(newTop);
        if (!above)
            break;
        const double margin = above->line == 0 ? m_pixels.margin : 0;
        if (reach + step + margin > bottom)
            break;
        reach += step;
        newTop = *above;
    }
    setTop({ newTop.line, newTop.start });
}

// The caret brought into view, and the y it has on the screen taken unless it is where the last
// page key of a run left it.
void ViewModel::startPage(TextPoint caret)
{
    ensureVisible(caret);
    if (!m_pageY || m_pageCaret != caret)
        m_pageY = rowY(rowOf(caret), pageWalk()).value_or(0);
}

std::optional<TextPoint> ViewModel::pageDown(TextPoint caret, const PlaceInRow& place)
{
    startPage(caret);
    // The first row whose text reaches past the bottom, or the last row of a line that does not
    // fit with its spacing (and the margin below the last line of the text), comes to the top.
    const double bottom = m_pixels.height;
    const double step = m_pixels.rowHeight;
    std::optional<Row> found;
    double y = m_shown.empty() ? m_topY : m_shown.front().y;
    std::optional<Row> row;
    if (!m_shown.empty())
        row = m_shown.front().row;
    for (std::size_t i = 0; row && i <= pageWalk(); ++i) {
        const bool lastOfText = row->lastOfLine && row->line + 1 == m_source.lineCount();
        const double reach = row->lastOfLine ? y + step + (lastOfText ? m_pixels.margin : 0)
                                             : y + m_pixels.naturalHeight;
        if (reach > bottom) {
            found = row;
            break;
        }
        row = rowBelow(*row);
        y += step;
    }
    if (found)
        setTop({ found->line, found->start });
    return pageCaret(caret, true, !found, place);
}

std::optional<TextPoint> ViewModel::pageUp(TextPoint caret, const PlaceInRow& place)
{
    startPage(caret);
    // The row a screen's height above the top comes to the top.
    const bool atStart = m_top == TextPoint {};
    if (!atStart)
        scrollBy(-static_cast<std::ptrdiff_t>(
            std::floor((m_topY + m_pixels.height) / m_pixels.rowHeight)));
    return pageCaret(caret, false, atStart, place);
}

// The caret after a page key: row by row, at the x it keeps, to the first row at or past the y
// it had on the screen before the first of the run of page keys; with the end (the start) of the
// text on the screen (toEdge) to the last (the first) row.
std::optional<TextPoint> ViewModel::pageCaret(
    TextPoint caret, bool down, bool toEdge, const PlaceInRow& place)
{
    const std::size_t limit = pageWalk();
    const double lastY = *m_pageY;
    const double step = m_pixels.rowHeight;
    TextPoint at = caret;
    bool moved = false;
    // The caret's row is found on the screen once; each step then moves it by a row.
    std::optional<double> y;
    for (std::size_t i = 0; i <= limit; ++i) {
        const std::optional<TextPoint> next = rowStep(at, down, place);
        if (!next)
            break;
        at = *next;
        moved = true;
        if (toEdge)
            continue;
        if (!y)
            y = rowY(rowOf(at), limit);
        else
            *y += down ? step : -step;
        if (!y || (down ? *y >= lastY : *y <= lastY))
            break;
    }
    m_pageCaret = moved ? at : caret;
    // The caret's row then comes into view, as after any move.
    ensureVisible(m_pageCaret);
    if (!moved)
        return std::nullopt;
    return at;
}

std::optional<TextPoint> ViewModel::rowStep(TextPoint caret, bool down, const PlaceInRow& place)
{
    const Row from = rowOf(caret);
    const std::optional<Row> target = down ? rowBelow(from) : rowAbove(from);
    if (!target)
        return std::nullopt;
    return TextPoint { target->line, place(*target) };
}

// The view keeps the text at its top across a change of width, where the standard control kept
// the number of the top row within its line; the fraction of a pixel its rows were drawn at
// then stayed with it through the scrolls that followed. So the fraction is worked out as the
// standard control's, for the top line it had, when that line's rows are known: it lies within
// a screen of the end (where the standard control's scroll range had laid its rows out) and is
// at most kStandardTopLine long, so that a width change deep inside a longer line still wraps
// only the screen.
void ViewModel::widthChanging()
{
    m_beforeWidthChange.reset();
    if (m_pixels.width <= 0 || !screen().visible)
        return;
    if (m_source.lineLength(m_top.line) > kStandardTopLine)
        return;
    m_beforeWidthChange = StandardTop { m_top.line, rowIndexInLine(m_top), exactY(m_top) - m_topY };
}

// Every row the view shows is one of the text's own rows at the new width, so the top goes to
// the start of the row that holds the text it showed at its top left (at most to the new
// greatest top). That text, not the row start it went to, is what the next change of width
// starts from: otherwise each change would move the top to a row start at or before the last,
// and a drag of the window's edge would carry the top up its line. The move to the row's start
// is no scroll: the rows keep the fraction of a pixel they were drawn at.
void ViewModel::widthChanged()
{
    const TextPoint kept = m_kept.value_or(m_top);
    const std::size_t line = std::min(kept.line, lastLine());
    const TextPoint start = rowStartOf({ line, std::min(kept.offset, m_source.lineLength(line)) });
    if (start != m_top) {
        const double fraction = exactY(m_top) - m_topY;
        m_top = start;
        m_shownTop = start;
        m_topY = exactY(start) - fraction;
    }
    m_top = clampedInto(m_top);
    m_kept = kept;
    if (const std::optional<StandardTop> before = std::exchange(m_beforeWidthChange, {}))
        followStandardFraction(*before);
    settle();
}

std::size_t ViewModel::rowsOfLine(std::size_t line)
{
    return rowIndexInLine({ line, m_source.lineLength(line) }) + 1;
}

// The standard control's scroll bar held the top's row number, and a number past its greatest
// top after the change took the top there: a scroll from the offset of that row number in the
// line as it now wraps (the line's start when the line has fewer rows now) to the greatest top,
// by whole pixels toward zero, the rest kept as its fraction. Otherwise it kept the fraction it
// had. Only the fraction is taken, the view keeps its own top; the rows are drawn at that
// fraction from where the standard control's top row would be.
void ViewModel::followStandardFraction(const StandardTop& before)
{
    std::size_t after = 0;
    std::vector<std::size_t> starts;
    for (std::size_t line = before.line + 1; line < m_source.lineCount() && after < m_bottomRows;
         ++line) {
        m_source.rowsFrom(line, 0, m_bottomRows - after, starts);
        after += std::max<std::size_t>(starts.size(), 1);
    }
    if (after >= m_bottomRows)
        return;
    const double step = m_pixels.rowHeight;
    const double natural = m_pixels.naturalHeight;
    // Where a top at a row of a line sits exactly, and the standard control's offset for it
    // counted from the line's start: the bottom of the row above (none when the line has fewer
    // rows), the margin above the text at its start.
    const auto exactAt = [&](std::size_t line, std::size_t row) {
        if (row > 0)
            return step - natural;
        return line == 0 ? m_pixels.margin : 0.0;
    };
    const auto offsetAt = [&](std::size_t line, std::size_t row, std::size_t rowsOfIt) {
        if (row > 0 && row <= rowsOfIt)
            return static_cast<double>(row - 1) * step + natural;
        return line == 0 && row == 0 ? -m_pixels.margin : 0.0;
    };
    const std::size_t rows = rowsOfLine(before.line);
    double standardY = exactAt(before.line, before.row) - before.fraction;
    if ((before.line > 0 || before.row > 0) && before.row + m_bottomRows > rows + after) {
        const TextPoint greatest = greatestTop();
        const std::size_t row = rowIndexInLine(greatest);
        // From the start of the old top's line to the start of the greatest top's.
        double between = 0;
        for (std::size_t line = std::min(greatest.line, before.line);
             line < std::max(greatest.line, before.line); ++line)
            between += static_cast<double>(rowsOfLine(line)) * step;
        if (greatest.line < before.line)
            between = -between;
        const double distance = -between + offsetAt(before.line, before.row, rows) + before.fraction
            - offsetAt(greatest.line, row, rowsOfLine(greatest.line));
        const double whole = std::trunc(distance);
        const double fraction = screen().updatesEnabled && whole != 0 ? distance - whole : 0.0;
        standardY = exactAt(greatest.line, row) - fraction;
    }
    // The view's own top, drawn at the standard control's fraction.
    const double exact = exactY(m_top);
    m_topY = exact + (standardY - exact - std::trunc(standardY - exact));
    m_shownTop = m_top;
}

void ViewModel::editing() { m_topRowIndex = rowIndexInLine(m_top); }

// A top below the replaced lines moves with its line; a top in a line that went away goes to the
// start of line first (at most the greatest top). A top in a line edited within keeps the number
// of its row, as the standard control's did (see keepTopInEditedLine). A top whose line number
// is past the text's end now goes to the greatest top, drawn there exactly.
void ViewModel::linesReplaced(std::size_t first, std::size_t removed, std::size_t inserted)
{
    const TextPoint top = m_top;
    // The fraction of a pixel the standard control's offset held beyond the top row's place.
    const double fraction = exactY(top) - m_topY;
    // An edit ends a run of changes of width: the next one starts from the top as it is.
    m_kept.reset();
    if (m_top.line < first) {
        // Nothing above the top changed; only the greatest top may have.
    } else if (m_top.line >= first + removed) {
        m_top.line = m_top.line - removed + inserted;
    } else if (m_top.line > first || first > lastLine()) {
        m_top = { first, 0 };
    } else {
        m_top = rowStartOf({ first, std::min(m_top.offset, m_source.lineLength(first)) });
    }
    m_top = clampedInto(m_top);
    if (top.line == first && removed > 0 && inserted > 0) {
        keepTopInEditedLine(first, fraction);
    } else if (top.line >= m_source.lineCount()) {
        // The standard control held its top line by number, and that number was gone: its
        // scroll range took the top to the greatest top and drew it there exactly, without a
        // scroll; a move of the top from there scrolls as any other.
        m_shownTop = greatestTop();
        m_topY = exactY(m_shownTop);
    }
    settle();
}

// The standard control kept the number of the top row: an edit in the top line keeps the top on
// the row of the same number from that line's start, as the line now wraps, at the fraction of a
// pixel its offset held. A number past the line's rows left only that fraction, at the line's
// start. A top that then had to move (the text grew shorter than the view) scrolled from there
// in whole pixels toward zero.
void ViewModel::keepTopInEditedLine(std::size_t line, double fraction)
{
    const double step = m_pixels.rowHeight;
    Row row = rowOf({ line, 0 });
    std::size_t rowsOfIt = 1;
    std::size_t walked = 0;
    if (m_topRowIndex > 0) {
        // The rows of the line itself are known by number; the walk goes on past its last.
        walked = std::min(m_topRowIndex, m_source.rowCountUpTo(line, m_topRowIndex + 1) - 1);
        row = rowOf({ line, m_source.rowStartAt(line, walked) });
        rowsOfIt = walked + 1;
    }
    for (; walked < m_topRowIndex; ++walked) {
        const std::optional<Row> next = rowBelow(row);
        if (!next)
            break;
        if (next->line == line)
            ++rowsOfIt;
        row = *next;
    }
    TextPoint reference { row.line, row.start };
    double referenceY = step - m_pixels.naturalHeight - fraction;
    // A top row number past the line's rows is no row of it, even where its start is.
    bool past = false;
    if (m_topRowIndex == 0) {
        referenceY = (line == 0 ? m_pixels.margin : 0) - fraction;
    } else if (m_topRowIndex > rowsOfIt) {
        reference = { line, 0 };
        referenceY = -fraction;
        past = true;
    }
    m_top = clampedInto(reference);
    m_shownTop = m_top;
    m_topY = referenceY;
    if (m_top != reference || past) {
        const std::optional<double> at = rowDistance(reference, m_top);
        const double from = referenceY + at.value_or(0) * step;
        const double scrolled = exactY(m_top) - from;
        m_topY = from + std::trunc(scrolled);
    }
    m_topRowIndex = rowIndexInLine(m_top);
}

// A new text puts the top at the start. The standard control kept its fraction of a pixel when
// the top was there already; from inside the first line it kept what the whole pixels toward
// zero left of it; from any other line it drew the start at its exact place.
void ViewModel::textReset()
{
    const TextPoint oldTop = m_top;
    const double fraction = exactY(m_top) - m_topY;
    m_kept.reset();
    m_top = clampedInto({});
    m_shownTop = m_top;
    if (!repainting() || oldTop.line > 0) {
        m_topY = m_pixels.margin;
    } else if (oldTop.offset > 0) {
        const double scrolled = m_pixels.margin + fraction;
        m_topY = m_pixels.margin - (scrolled - std::trunc(scrolled));
    }
    settle();
}

TextPoint ViewModel::rowStartOf(TextPoint point)
{
    return { point.line, m_source.rowStartOf(point.line, point.offset) };
}

Row ViewModel::rowOf(TextPoint point)
{
    const std::size_t length = m_source.lineLength(point.line);
    const std::size_t start = m_source.rowStartOf(point.line, std::min(point.offset, length));
    m_source.rowsFrom(point.line, start, 2, m_starts);
    const bool last = m_starts.size() < 2;
    return { point.line, start, last ? length : m_starts[1], last };
}

std::optional<Row> ViewModel::rowBelow(const Row& row)
{
    if (!row.lastOfLine)
        return rowOf({ row.line, row.end });
    if (row.line + 1 < m_source.lineCount())
        return rowOf({ row.line + 1, 0 });
    return std::nullopt;
}

std::optional<Row> ViewModel::rowAbove(const Row& row)
{
    if (row.start > 0)
        return rowOf({ row.line, row.start - 1 });
    if (row.line > 0)
        return rowOf({ row.line - 1, m_source.lineLength(row.line - 1) });
    return std::nullopt;
}

std::size_t ViewModel::rowIndexInLine(TextPoint point)
{
    return m_source.rowIndexOf(point.line, point.offset);
}

std::optional<double> ViewModel::rowY(const Row& row, std::size_t limit)
{
    for (const ShownRow& shown : m_shown) {
        if (shown.row.sameAs(row))
            return shown.y;
    }
    const Row topRow = rowOf(m_top);
    const double step = m_pixels.rowHeight;
    const TextPoint wanted { row.line, row.start };
    if (wanted >= TextPoint { topRow.line, topRow.start }) {
        Row at = topRow;
        for (std::size_t i = 0; i <= limit; ++i) {
            if (at.sameAs(row))
                return m_topY + static_cast<double>(i) * step;
            const std::optional<Row> next = rowBelow(at);
            if (!next)
                return std::nullopt;
            at = *next;
        }
        return std::nullopt;
    }
    Row at = topRow;
    for (std::size_t i = 1; i <= limit; ++i) {
        const std::optional<Row> previous = rowAbove(at);
        if (!previous)
            return std::nullopt;
        at = *previous;
        if (at.sameAs(row))
            return m_topY - static_cast<double>(i) * step;
    }
    return std::nullopt;
}

std::optional<double> ViewModel::rowDistance(TextPoint from, TextPoint to)
{
    const bool downwards = to > from;
    Row at = rowOf(downwards ? from : to);
    const TextPoint target = downwards ? to : from;
    // A few screens and the top row's number in its line: the most an edit in the top line can
    // move the top away from the row it kept.
    const std::size_t limit = 4 * m_height + m_topRowIndex + 8;
    for (std::size_t i = 0; i <= limit; ++i) {
        if (TextPoint { at.line, at.start } >= target)
            return downwards ? static_cast<double>(i) : -static_cast<double>(i);
        const std::optional<Row> next = rowBelow(at);
        if (!next)
            return std::nullopt;
        at = *next;
    }
    return std::nullopt;
}

// The standard control's rows follow each other from the top row at whole-pixel steps, the
// bottom of a row's text a fraction of a pixel above the next row.
ViewModel::RowAtY ViewModel::rowAtY(double y)
{
    const double step = m_pixels.rowHeight;
    const double first = m_shown.empty() ? m_topY : m_shown.front().y;
    const double index = std::floor((y - first) / step);
    RowAtY found;
    found.within = y - first - index * step;
    if (index < 0) {
        // Above the view: up along the text's rows.
        TextPoint at = m_top;
        if (at == TextPoint {}) {
            found.aboveText = true;
            return found;
        }
        const auto rowsUp = static_cast<std::size_t>(-index);
        for (std::size_t i = 0; i < rowsUp; ++i) {
            if (at.offset > 0) {
                at.offset = m_source.rowStartOf(at.line, at.offset - 1);
            } else if (at.line > 0) {
                at = { at.line - 1,
                    m_source.rowStartOf(at.line - 1, m_source.lineLength(at.line - 1)) };
            } else {
                found.aboveText = true;
                return found;
            }
        }
        found.row = rowOf(at);
    } else if (static_cast<std::size_t>(index) < m_shown.size()) {
        found.row = m_shown[static_cast<std::size_t>(index)].row;
    } else if (!m_shown.empty()) {
        // Below the view: down along the rows from the last one shown.
        found.row = m_shown.back().row;
        const auto rowsDown = static_cast<std::size_t>(index) + 1 - m_shown.size();
        for (std::size_t i = 0; i < rowsDown; ++i) {
            const std::optional<Row> next = rowBelow(found.row);
            if (!next) {
                found.belowText = true;
                return found;
            }
            found.row = *next;
        }
    }
    return found;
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

} // namespace core
