// The text area's input methods: the preedit shown at the caret, commits and what the input
// method asks.

#include "platform/memo/TMemo.h"

#include "platform/memo/CodePageText.h"
#include <QInputMethodEvent>
#include <QTextLayout>
#include <algorithm>

namespace platform {

namespace {

    // The input method's formats of a preedit of length characters, in order of their starts,
    // with the gaps between them and the rest of the preedit in ranges of the text's own format.
    QList<QTextLayout::FormatRange> preeditFormatsOf(
        const QList<QInputMethodEvent::Attribute>& attributes, int length)
    {
        QList<QTextLayout::FormatRange> formats;
        for (const QInputMethodEvent::Attribute& attribute : attributes) {
            if (attribute.type != QInputMethodEvent::TextFormat)
                continue;
            const QTextCharFormat format
                = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            if (!format.isValid())
                continue;
            QTextLayout::FormatRange range;
            range.start = attribute.start;
            range.length = attribute.length;
            range.format = format;
            const auto after = std::upper_bound(formats.begin(), formats.end(), range.start,
                [](int start, const QTextLayout::FormatRange& each) { return start < each.start; });
            formats.insert(after, range);
        }
        int from = 0;
        for (auto it = formats.begin(); it != formats.end(); ++it) {
            const QTextLayout::FormatRange range = *it;
            if (range.start > from) {
                QTextLayout::FormatRange gap;
                gap.start = from;
                gap.length = range.start - from;
                it = formats.insert(it, gap) + 1;
            }
            from = range.start + range.length;
        }
        if (from < length) {
            QTextLayout::FormatRange rest;
            rest.start = from;
            rest.length = length - from;
            formats.append(rest);
        }
        return formats;
    }

} // namespace

void TMemo::inputMethodEvent(QInputMethodEvent* event)
{
    const bool input = !event->commitString().isEmpty() || event->preeditString() != m_preedit
        || event->replacementLength() > 0;
    if (input)
        inputMethodInput(*event);
    // A selection the input method asks for, in characters of the caret's line.
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Selection)
            selectInLine(attribute.start, attribute.length);
    }
    if (input)
        m_preedit = event->preeditString();
    // The caret inside the preedit and whether it is shown, and the formats of its characters.
    m_preeditCursor = static_cast<int>(event->preeditString().size());
    m_preeditCaretHidden = false;
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = attribute.start;
            m_preeditCaretHidden = attribute.length == 0;
        }
    }
    m_preeditFormats = preeditFormatsOf(event->attributes(), static_cast<int>(m_preedit.size()));
    // The control took the caret's x after every event, so Up and Down go from there.
    rememberX();
    viewport()->update();
    event->accept();
    // Only an event that brings nothing at all leaves the view where it is.
    if (!event->preeditString().isEmpty() || !event->commitString().isEmpty()
        || !event->attributes().isEmpty())
        ensureCaretVisible();
    updateMicroFocus();
}

// As the standard control took it: an event that brings text, changes the preedit or replaces
// characters removes the selection first, all in one undo step with the commit.
void TMemo::inputMethodInput(const QInputMethodEvent& event)
{
    if (!m_editor.hasSelection() && event.commitString().isEmpty()
        && event.replacementLength() <= 0)
        return;
    const std::string bytes = inputBytes(event.commitString());
    runEdit([&] {
        m_editor.inputMethodEdit(bytes, event.replacementStart(),
            static_cast<std::size_t>(std::max(event.replacementLength(), 0)));
    });
}

void TMemo::selectInLine(int start, int length)
{
    // As the standard control's cursor went there: a position outside the text leaves that end
    // where it was.
    const core::TextStore& store = m_store;
    const auto lineFirst = static_cast<std::ptrdiff_t>(
        store.charOffset(store.lineStart(store.lineOf(m_editor.caret()))));
    const auto total = static_cast<std::ptrdiff_t>(store.charOffset(store.size()));
    std::size_t anchor = m_editor.anchor();
    std::size_t caret = m_editor.caret();
    const std::ptrdiff_t from = lineFirst + start;
    if (from >= 0 && from <= total) {
        anchor = store.bytePos(static_cast<std::size_t>(from));
        caret = anchor;
    }
    const std::ptrdiff_t to = from + length;
    if (to >= 0 && to <= total)
        caret = store.bytePos(static_cast<std::size_t>(to));
    m_editor.select(anchor, caret);
    caretMoved(false);
}

void TMemo::clearPreedit()
{
    // Whether the caret is hidden stays as the input method's last event left it.
    m_preedit.clear();
    m_preeditCursor = 0;
    m_preeditFormats.clear();
}

std::unique_ptr<QTextLayout> TMemo::preeditLayout(std::size_t line, const PlacedRow& placed) const
{
    const std::size_t caret = m_editor.caret();
    const std::size_t from = lineStart(line) + placed.start;
    if (m_preedit.isEmpty() || caret < from || caret > lineStart(line) + placed.end)
        return nullptr;
    const auto at = static_cast<int>(caret - from);
    QList<QTextLayout::FormatRange> formats = m_preeditFormats;
    for (QTextLayout::FormatRange& range : formats)
        range.start += at;
    return m_layouts.preeditLayout(
        lineStart(line), placed.start, placed.end, at, m_preedit, formats);
}

QRectF TMemo::inputCaretRect() const
{
    // Where the standard control answered: inside a preedit at its caret, on the row of the
    // line laid out with it that holds that caret.
    const QRectF plain = positionRect(m_editor.caret());
    if (m_preeditCursor == 0)
        return plain;
    const core::Row row = m_view->rowOf(pointOf(m_editor.caret()));
    const PlacedRow placed = placeRow(row, m_view->shownRows());
    const std::unique_ptr<QTextLayout> layout = preeditLayout(row.line, placed);
    if (!layout)
        return plain;
    const int at = layout->preeditAreaPosition() + m_preeditCursor;
    const QTextLine line = layout->lineForTextPosition(at);
    if (!line.isValid())
        return plain;
    return { line.cursorToX(at), plain.y() + line.y() - placed.line.y(), plain.width(),
        line.height() };
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The surrounding text is a window around the caret within its line, never the whole text.
    constexpr std::size_t kWindow = 1024;
    const core::TextStore& store = m_store;
    const std::size_t caret = m_editor.caret();
    const std::size_t line = store.lineOf(caret);
    const std::size_t from = std::max(store.lineStart(line), caret > kWindow ? caret - kWindow : 0);
    const std::size_t to = std::min(store.lineEnd(line), caret + kWindow);
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImHints:
    case Qt::ImInputItemClipRectangle:
        return QAbstractScrollArea::inputMethodQuery(query);
    case Qt::ImReadOnly:
        return false;
    case Qt::ImCursorRectangle:
        return inputCaretRect();
    case Qt::ImAnchorRectangle:
        return m_editor.hasSelection() ? positionRect(m_editor.anchor()) : inputCaretRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return static_cast<int>(caret - from);
    case Qt::ImAnchorPosition: {
        const std::size_t anchor = std::clamp(m_editor.anchor(), from, to);
        return static_cast<int>(anchor - from);
    }
    case Qt::ImSurroundingText:
        return decodedText(store, from, to - from);
    case Qt::ImCurrentSelection: {
        const std::size_t start = std::max(m_editor.selectionStart(), from);
        const std::size_t end = std::min(m_editor.selectionEnd(), to);
        return end > start ? decodedText(store, start, end - start) : QString();
    }
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace platform
