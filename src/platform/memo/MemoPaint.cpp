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
    QRect clip = event->rect();
    // The standard control kept the right margin clear of the selection of spaces that hang
    // past the row's edge.
    clip.setRight(std::min(clip.right(), viewport()->width() - kDocumentMargin + 1));
    painter.setClipRect(clip);
    painter.setPen(palette().text().color());

    const QPalette::ColorGroup group = m_hasFocus ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    const std::size_t selStart = m_editor.selectionStart();
    const std::size_t selEnd = m_editor.selectionEnd();
    const std::size_t caret = m_editor.caret();
    // An input method that hid the caret hid it until its next event, with or without a preedit.
    const bool drawCaret = m_hasFocus && m_caretOn && isEnabled() && !m_preeditCaretHidden;

    const std::vector<core::ShownRow>& shown = m_view->shownRows();
    // How far rows that a preedit added to its line push the lines below it down.
    qreal pushed = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i > 0 && shown[i].row.line == shown[i - 1].row.line)
            continue;
        const core::Row& row = shown[i].row;
        PlacedRow placed = placeRow(row, shown);
        qreal y = shown[i].y - placed.line.y() + pushed;
        if (i == 0 && placed.start < row.start) {
            // The standard control drew the top line from its start, so the row above the top
            // row shows what reaches down from it into the view (descenders, tall marks);
            // placeRow laid the top row out from there.
            placed.line = placed.layout->lineAt(0);
            y = shown[i].y - m_layouts.rowHeight();
        }
        const QPointF offset(0, y);
        // An input method's preedit is laid out in the caret's line, as the document laid it
        // out in the block: the rest of the line moves right and wraps with it.
        const std::unique_ptr<QTextLayout> withPreedit = preeditLayout(row.line, placed);
        if (withPreedit) {
            pushed += withPreedit->lineAt(withPreedit->lineCount() - 1).y()
                - placed.layout->lineAt(placed.layout->lineCount() - 1).y();
            placed.layout = withPreedit.get();
        }
        const std::size_t from = lineStart(row.line) + placed.start;
        const std::size_t length = m_rows->lineLength(row.line);
        const auto textLength = static_cast<std::size_t>(placed.layout->text().size());
        const bool toLineEnd = placed.start + textLength == length;
        QList<QTextLayout::FormatRange> selections;
        if (selEnd > selStart) {
            // In characters from the start of the layout, as the standard control counted them
            // from its block's start: a start before the layout stays negative, and past the
            // line's end the selection holds its line break, one character.
            const core::TextStore& store = m_store;
            const auto base = static_cast<std::ptrdiff_t>(store.charOffset(lineStart(row.line)))
                + static_cast<std::ptrdiff_t>(placed.start);
            const std::ptrdiff_t start
                = static_cast<std::ptrdiff_t>(store.charOffset(selStart)) - base;
            std::ptrdiff_t end = static_cast<std::ptrdiff_t>(store.charOffset(selEnd)) - base;
            const auto size = static_cast<std::ptrdiff_t>(textLength);
            if (!toLineEnd)
                end = std::min(end, size);
            const std::ptrdiff_t blockEnd = size + (toLineEnd ? 1 : 0);
            if (start < blockEnd && end > 0 && end > start) {
                QTextLayout::FormatRange range;
                // A start far before the layout, which in a big text may lie beyond an int's
                // range, is clamped to -2^30: still before the layout, so the row is selected
                // from its start, and far enough from the int's limits that neither the start
                // nor the length (end - start, end at most the layout's length + 1) overflows.
                range.start = static_cast<int>(std::max<std::ptrdiff_t>(start, -(1 << 30)));
                range.length = static_cast<int>(end - range.start);
                range.format = selected;
                selections.append(range);
            }
        }
        placed.layout->draw(&painter, offset, selections, clip);
        const std::size_t lineFirst = lineStart(row.line);
        if (withPreedit) {
            if (drawCaret)
                placed.layout->drawCursor(
                    &painter, offset, placed.layout->preeditAreaPosition() + m_preeditCursor, 1);
            continue;
        }
        if (drawCaret && caret >= from && caret <= from + textLength
            && (toLineEnd || caret < from + textLength) && caret <= lineFirst + length) {
            placed.layout->drawCursor(&painter, offset, static_cast<int>(caret - from), 1);
        }
    }
}

} // namespace platform
