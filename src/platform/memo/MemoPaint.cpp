// The text area's drawing.

#include "platform/memo/TMemo.h"

#include "platform/memo/DocumentFormat.h"
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace platform {

void TMemo::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    PaintStyle style;
    style.clip = event->rect();
    // The standard control kept the right margin clear of the selection of spaces that hang
    // past the row's edge.
    style.clip.setRight(std::min(style.clip.right(), viewport()->width() - kDocumentMargin + 1));
    painter.setClipRect(style.clip);
    painter.setPen(palette().text().color());
    const QPalette::ColorGroup group = m_hasFocus ? QPalette::Active : QPalette::Inactive;
    style.selected.setBackground(palette().brush(group, QPalette::Highlight));
    style.selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    // An input method that hid the caret hid it until its next event, with or without a preedit.
    style.drawCaret = m_hasFocus && m_caretOn && isEnabled() && !m_preeditCaretHidden;

    // Each line on the screen is drawn once, from its first row shown; rows that a preedit added
    // to its line push the lines below it down.
    const std::vector<core::ShownRow>& shown = m_view->shownRows();
    qreal pushed = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i == 0 || shown[i].row.line != shown[i - 1].row.line)
            pushed += paintLine(painter, shown, i, pushed, style);
    }
}

qreal TMemo::paintLine(QPainter& painter, const std::vector<core::ShownRow>& shown,
    std::size_t index, qreal pushed, const PaintStyle& style)
{
    const core::Row& row = shown[index].row;
    PlacedRow placed = placeRow(row, shown);
    qreal y = shown[index].y - placed.line.y() + pushed;
    if (index == 0 && placed.start < row.start) {
        // The standard control drew the top line from its start, so the row above the top row
        // shows what reaches down from it into the view (descenders, tall marks); placeRow laid
        // the top row out from there.
        placed.line = placed.layout->lineAt(0);
        y = shown[index].y - m_layouts.rowHeight();
    }
    const QPointF offset(0, y);
    // An input method's preedit is laid out in the caret's line, as the document laid it out in
    // the block: the rest of the line moves right and wraps with it.
    qreal added = 0;
    const std::unique_ptr<QTextLayout> withPreedit = preeditLayout(row.line, placed);
    if (withPreedit) {
        added = withPreedit->lineAt(withPreedit->lineCount() - 1).y()
            - placed.layout->lineAt(placed.layout->lineCount() - 1).y();
        placed.layout = withPreedit.get();
    }
    const auto textLength = static_cast<std::size_t>(placed.layout->text().size());
    const bool toLineEnd = placed.start + textLength == m_rows->lineLength(row.line);
    placed.layout->draw(&painter, offset,
        selectionRanges(row.line, placed.start, textLength, toLineEnd, style.selected), style.clip);
    if (!style.drawCaret)
        return added;
    if (withPreedit) {
        placed.layout->drawCursor(
            &painter, offset, placed.layout->preeditAreaPosition() + m_preeditCursor, 1);
        return added;
    }
    const std::size_t from = lineStart(row.line) + placed.start;
    const std::size_t caret = m_editor.caret();
    if (caret >= from && caret <= from + textLength && (toLineEnd || caret < from + textLength)
        && caret <= lineStart(row.line) + m_rows->lineLength(row.line))
        placed.layout->drawCursor(&painter, offset, static_cast<int>(caret - from), 1);
    return added;
}

// In characters from the start of the layout, as the standard control counted them from its
// block's start: a start before the layout stays negative, and past the line's end the selection
// holds its line break, one character.
QList<QTextLayout::FormatRange> TMemo::selectionRanges(std::size_t line, std::size_t start,
    std::size_t textLength, bool toLineEnd, const QTextCharFormat& format) const
{
    QList<QTextLayout::FormatRange> selections;
    const std::size_t selStart = m_editor.selectionStart();
    const std::size_t selEnd = m_editor.selectionEnd();
    if (selEnd <= selStart)
        return selections;
    const auto base = static_cast<std::ptrdiff_t>(m_store.charOffset(lineStart(line)))
        + static_cast<std::ptrdiff_t>(start);
    const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(m_store.charOffset(selStart)) - base;
    std::ptrdiff_t to = static_cast<std::ptrdiff_t>(m_store.charOffset(selEnd)) - base;
    const auto size = static_cast<std::ptrdiff_t>(textLength);
    if (!toLineEnd)
        to = std::min(to, size);
    const std::ptrdiff_t blockEnd = size + (toLineEnd ? 1 : 0);
    if (from < blockEnd && to > 0 && to > from) {
        QTextLayout::FormatRange range;
        // A start far before the layout is held at -2^30: still before it, and the range's
        // start and length (to - start) both stay within an int.
        range.start = static_cast<int>(std::max<std::ptrdiff_t>(from, -(1 << 30)));
        range.length = static_cast<int>(to - range.start);
        range.format = format;
        selections.append(range);
    }
    return selections;
}

} // namespace platform
