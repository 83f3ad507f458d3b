#include "platform/memo/MemoAccessible.h"

#include "core/CodePage.h"
#include "core/Editor.h"
#include "core/Words.h"
#include "platform/TFont.h"
#include "platform/memo/CodePageText.h"
#include "platform/memo/TMemo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>
#include <string>

namespace platform {

namespace {

    // How far the boundary queries read around an offset. A screen reader asks them on every
    // caret move, so they read a window of the line, never the whole text: a word is looked for
    // this many bytes each way, a sentence gets this much context each way.
    constexpr std::size_t kWordReach = 65536;
    constexpr std::size_t kSentenceReach = 4096;
    // The accessible value is the whole text only up to this size.
    constexpr std::size_t kValueLimit = std::size_t { 1 } << 20;

    // Text from an assistive tool passes the code page as typed text does, except that the line
    // and paragraph separators are line breaks: the standard control's cursor put them into its
    // document as breaks, which read back as CR LF, where typed or pasted ones became "?".
    std::string encode(const QString& text)
    {
        QString chars = text;
        chars.replace(QChar(core::kLineSeparator), QLatin1Char('\n'));
        chars.replace(QChar(core::kParagraphSeparator), QLatin1Char('\n'));
        return inputBytes(chars);
    }

    // A range of character offsets.
    struct Span {
        std::size_t start = 0;
        std::size_t end = 0;
    };

    class MemoAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
    public:
        explicit MemoAccessible(TMemo& memo)
            : QAccessibleWidget(&memo, QAccessible::EditableText)
        {
        }

        void* interface_cast(QAccessible::InterfaceType type) override
        {
            if (type == QAccessible::TextInterface)
                return static_cast<QAccessibleTextInterface*>(this);
            if (type == QAccessible::EditableTextInterface)
                return static_cast<QAccessibleEditableTextInterface*>(this);
            return QAccessibleWidget::interface_cast(type);
        }

        QAccessible::State state() const override
        {
            QAccessible::State state = QAccessibleWidget::state();
            state.selectableText = true;
            state.multiLine = true;
            state.editable = true;
            return state;
        }

        QString text(QAccessible::Text type) const override
        {
            if (type != QAccessible::Value)
                return QAccessibleWidget::text(type);
            if (store().size() > kValueLimit)
                return {};
            return decodedText(store(), 0, store().size());
        }

        void setText(QAccessible::Text type, const QString& text) override
        {
            if (type != QAccessible::Value) {
                QAccessibleWidget::setText(type, text);
                return;
            }
            replaceChars({ 0, count() }, text);
        }

        void selection(int selectionIndex, int* startOffset, int* endOffset) const override
        {
            *startOffset = 0;
            *endOffset = 0;
            const core::Editor& editor = memo().editor();
            if (selectionIndex != 0 || !editor.hasSelection())
                return;
            *startOffset = toInt(charOf(editor.selectionStart()));
            *endOffset = toInt(charOf(editor.selectionEnd()));
        }

        int selectionCount() const override { return memo().editor().hasSelection() ? 1 : 0; }

        void addSelection(int startOffset, int endOffset) override
        {
            setSelection(0, startOffset, endOffset);
        }

        void removeSelection(int selectionIndex) override
        {
            if (selectionIndex != 0)
                return;
            const std::size_t caret = memo().editor().caret();
            memo().setSelection(caret, caret);
        }

        void setSelection(int selectionIndex, int startOffset, int endOffset) override
        {
            if (selectionIndex != 0)
                return;
            const Cursor cursor = cursorFor(startOffset, endOffset);
            memo().setSelection(byteOf(cursor.anchor), byteOf(cursor.position));
        }

        int cursorPosition() const override { return toInt(charOf(memo().editor().caret())); }

        void setCursorPosition(int position) override
        {
            if (!isValidOffset(position))
                return;
            const std::size_t pos = byteOf(static_cast<std::size_t>(position));
            memo().setSelection(pos, pos);
        }

        QString text(int startOffset, int endOffset) const override
        {
            const Cursor cursor = cursorFor(startOffset, endOffset);
            return textOf(cursor.span());
        }

        QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
            int* startOffset, int* endOffset) const override
        {
            const std::size_t at = offsetOrCaret(offset);
            Span span = boundaryAt(at, boundaryType);
            if (span.start > 0)
                span = boundaryAt(span.start - 1, boundaryType);
            return answer(span, startOffset, endOffset);
        }

        // The boundary at the end of the one at offset. A row that ends its line ends before the
        // line break, which belongs to no row, so the row after it is the one after the break:
        // a screen reader reading row after row reaches the next line instead of the same row.
        QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
            int* startOffset, int* endOffset) const override
        {
            const Span span = boundaryAt(offsetOrCaret(offset), boundaryType);
            std::size_t next = span.end;
            if (boundaryType == QAccessible::LineBoundary && next < count()
                && byteOf(next) == store().lineEnd(store().lineOf(byteOf(next))))
                ++next;
            return answer(boundaryAt(next, boundaryType), startOffset, endOffset);
        }

        QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
            int* startOffset, int* endOffset) const override
        {
            return answer(boundaryAt(offsetOrCaret(offset), boundaryType), startOffset, endOffset);
        }

        int characterCount() const override { return toInt(count()); }

        // The character's place on the screen: its row and its x from the view, its width as the
        // standard control gives it, the advance of the character alone in the font (none for a
        // line break).
        QRect characterRect(int offset) const override
        {
            if (!isValidOffset(offset) || static_cast<std::size_t>(offset) == count())
                return {};
            const auto at = static_cast<std::size_t>(offset);
            const std::size_t pos = byteOf(at);
            const QRect place = memo().characterRect(pos);
            const QString ch = decodedText(store(), pos, byteOf(at + 1) - pos);
            const int width = QFontMetrics(memo().font()).horizontalAdvance(ch);
            return { memo().viewport()->mapToGlobal(place.topLeft()),
                QSize(width, place.height()) };
        }

        int offsetAtPoint(const QPoint& point) const override
        {
            const QPoint local = memo().viewport()->mapFromGlobal(point);
            if (!memo().viewport()->rect().contains(local))
                return -1;
            // The click position is the caret position nearest the point; the character under
            // the point is the one after it or the one before it.
            const std::size_t pos = memo().positionAt(local);
            const std::size_t at = charOf(pos);
            if (at < count() && memo().characterRect(pos).contains(local))
                return toInt(at);
            if (at > 0) {
                const std::size_t before = byteOf(at - 1);
                if (memo().characterRect(before).contains(local))
                    return toInt(at - 1);
            }
            return -1;
        }

        void scrollToSubstring(int startIndex, int endIndex) override
        {
            if (!isValidOffset(startIndex) || !isValidOffset(endIndex))
                return;
            scrollTo(byteOf(static_cast<std::size_t>(std::min(startIndex, endIndex))));
        }

        QString attributes(int offset, int* startOffset, int* endOffset) const override;

        void deleteText(int startOffset, int endOffset) override
        {
            replaceChars(cursorFor(startOffset, endOffset).span(), {});
        }

        void insertText(int offset, const QString& text) override
        {
            replaceChars(cursorFor(offset, offset).span(), text);
        }

        void replaceText(int startOffset, int endOffset, const QString& text) override
        {
            replaceChars(cursorFor(startOffset, endOffset).span(), text);
        }

    private:
        // The standard control answers through a copy of its cursor moved to the offsets asked:
        // an offset outside the text leaves that copy where it was.
        struct Cursor {
            std::size_t anchor = 0;
            std::size_t position = 0;
            Span span() const { return { std::min(anchor, position), std::max(anchor, position) }; }
        };

        TMemo& memo() const { return *static_cast<TMemo*>(widget()); }
        const core::TextStore& store() const { return memo().editor().store(); }
        std::size_t count() const { return store().charOffset(store().size()); }
        std::size_t charOf(std::size_t pos) const { return store().charOffset(pos); }
        std::size_t byteOf(std::size_t offset) const { return store().bytePos(offset); }
        static int toInt(std::size_t offset)
        {
            return static_cast<int>(std::min<std::size_t>(offset, INT_MAX));
        }

        bool isValidOffset(int offset) const
        {
            return offset >= 0 && static_cast<std::size_t>(offset) <= count();
        }

        std::size_t offsetOrCaret(int offset) const
        {
            return isValidOffset(offset) ? static_cast<std::size_t>(offset)
                                         : charOf(memo().editor().caret());
        }

        Cursor cursorFor(int anchor, int position) const
        {
            const core::Editor& editor = memo().editor();
            Cursor cursor { charOf(editor.anchor()), charOf(editor.caret()) };
            if (isValidOffset(anchor)) {
                cursor.anchor = static_cast<std::size_t>(anchor);
                cursor.position = cursor.anchor;
            }
            if (isValidOffset(position))
                cursor.position = static_cast<std::size_t>(position);
            return cursor;
        }

        QString textOf(Span span) const
        {
            const std::size_t from = byteOf(span.start);
            return decodedText(store(), from, byteOf(span.end) - from);
        }

        QString answer(Span span, int* startOffset, int* endOffset) const
        {
            *startOffset = toInt(span.start);
            *endOffset = toInt(span.end);
            return textOf(span);
        }

        Span bytesToChars(std::size_t from, std::size_t to) const
        {
            return { charOf(from), charOf(to) };
        }

        Span boundaryAt(std::size_t offset, QAccessible::TextBoundaryType type) const;
        Span wordAt(std::size_t pos, std::size_t lineStart, std::size_t lineEnd) const;
        Span sentenceAt(std::size_t pos, std::size_t lineStart, std::size_t lineEnd) const;
        Span rowAt(std::size_t pos, std::size_t lineStart) const;
        void replaceChars(Span span, const QString& text);
        void scrollTo(std::size_t pos);
    };

    Span MemoAccessible::boundaryAt(std::size_t offset, QAccessible::TextBoundaryType type) const
    {
        const std::size_t total = count();
        if (type == QAccessible::NoBoundary)
            return { 0, total };
        if (type == QAccessible::CharBoundary)
            return { offset, std::min(offset + 1, total) };
        const std::size_t pos = byteOf(offset);
        const std::size_t line = store().lineOf(pos);
        const std::size_t lineStart = store().lineStart(line);
        const std::size_t lineEnd = store().lineEnd(line);
        switch (type) {
        case QAccessible::WordBoundary:
            return wordAt(pos, lineStart, lineEnd);
        case QAccessible::SentenceBoundary:
            return sentenceAt(pos, lineStart, lineEnd);
        case QAccessible::LineBoundary:
            return rowAt(pos, lineStart);
        default:
            return bytesToChars(lineStart, lineEnd);
        }
    }

    Span MemoAccessible::wordAt(std::size_t pos, std::size_t lineStart, std::size_t lineEnd) const
    {
        const std::size_t from = pos - std::min(pos - lineStart, kWordReach);
        const std::size_t to = pos + std::min(lineEnd - pos, kWordReach);
        const core::TextRange word = core::WordScan(store(), from, to).wordAt(pos);
        return bytesToChars(word.pos, word.pos + word.len);
    }

    // Sentences as the standard control finds them: Unicode's sentence boundaries within the
    // line, here within a window of it around the offset.
    Span MemoAccessible::sentenceAt(
        std::size_t pos, std::size_t lineStart, std::size_t lineEnd) const
    {
        const std::size_t from = pos - std::min(pos - lineStart, kSentenceReach);
        const std::size_t to = pos + std::min(lineEnd - pos, kSentenceReach);
        const QString chars = decodedText(store(), from, to - from);
        const auto rel = static_cast<qsizetype>(pos - from);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, chars);
        finder.setPosition(rel);
        qsizetype previous = rel;
        if (!(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
            previous = finder.toPreviousBoundary();
        finder.setPosition(rel);
        const qsizetype next = finder.toNextBoundary();
        const std::size_t start = previous < 0 ? from : from + static_cast<std::size_t>(previous);
        const std::size_t end = next < 0 ? to : from + static_cast<std::size_t>(next);
        return bytesToChars(start, end);
    }

    // Lines for assistive tools are the rows on the screen, each with the space it wrapped after,
    // so that every character but a line break is in the row answered for it; the last row of a
    // line ends at the line's end.
    Span MemoAccessible::rowAt(std::size_t pos, std::size_t lineStart) const
    {
        const core::Row row = memo().rowAt(pos);
        return bytesToChars(lineStart + row.start, lineStart + row.end);
    }

    QString MemoAccessible::attributes(int offset, int* startOffset, int* endOffset) const
    {
        const std::size_t total = count();
        // As the standard control: -2 is the caret, -1 and the end the last character.
        if (offset == -2)
            offset = toInt(charOf(memo().editor().caret()));
        if (offset == -1 || static_cast<std::size_t>(offset) == total)
            offset = toInt(total) - 1;
        if (offset < 0 || static_cast<std::size_t>(offset) > total) {
            *startOffset = -1;
            *endOffset = -1;
            return {};
        }
        // The whole line has one format; its line break is a range of its own.
        const std::size_t pos = byteOf(static_cast<std::size_t>(offset));
        const std::size_t line = store().lineOf(pos);
        const std::size_t lineEnd = store().lineEnd(line);
        const Span span = pos == lineEnd ? Span { charOf(pos), charOf(pos) + 1 }
                                         : bytesToChars(store().lineStart(line), lineEnd);
        *startOffset = toInt(span.start);
        *endOffset = toInt(span.end);

        const QFont font = memo().font();
        QString result;
        QString family = font.family();
        if (!family.isEmpty()) {
            for (const QChar special : { u'\\', u':', u',', u'=', u';', u'"' })
                family.replace(special, QStringLiteral("\\") + special);
            result += QStringLiteral("font-family:\"%1\";").arg(family);
        }
        // The area's font is given in pixels, made from the whole points chosen in the font
        // dialog at the screen's density (the area's own font, or without one its form's): the
        // size a reader of the attributes hears is the one chosen, not its pixels cut to points.
        int points = font.pointSize();
        if (points <= 0 && font.pixelSize() > 0)
            points = wholePointsFromPixels(font.pixelSize(), screenPixelsPerInch());
        if (points > 0)
            result += QStringLiteral("font-size:%1pt;").arg(points);
        result += font.weight() > QFont::Normal ? QStringLiteral("font-weight:bold;")
                                                : QStringLiteral("font-weight:normal;");
        const QFont::Style style = font.style();
        result += style == QFont::StyleItalic ? QStringLiteral("font-style:italic;")
            : style == QFont::StyleOblique    ? QStringLiteral("font-style:oblique;")
                                              : QStringLiteral("font-style:normal;");
        if (font.underline())
            result += QStringLiteral("text-underline-style:solid;text-underline-type:single;");
        result += QStringLiteral("text-position:baseline;");
        const QColor color = memo().palette().color(QPalette::Active, QPalette::Text);
        result += QStringLiteral("color:rgb(%1,%2,%3);")
                      .arg(color.red())
                      .arg(color.green())
                      .arg(color.blue());
        result += QStringLiteral("text-align:left;");
        return result;
    }

    // An edit from an assistive tool goes through the editor, as the standard control's goes
    // through a copy of its cursor: a replacement is a removal and then an insertion, two undo
    // steps. The caret and the anchor follow the edit as that control's cursor does: before the
    // edit they stay, inside it or at its start they move after what was put in.
    void MemoAccessible::replaceChars(Span span, const QString& text)
    {
        core::Editor& editor = memo().editor();
        const std::string bytes = encode(text);
        const std::size_t from = byteOf(span.start);
        const std::size_t to = byteOf(span.end);
        if (from == to && bytes.empty())
            return;
        const std::size_t anchor = editor.anchor();
        const std::size_t caret = editor.caret();
        const std::size_t sizeBefore = editor.store().size();
        editor.select(from, to);
        if (from != to)
            editor.removeSelection(core::EditKind::Other);
        try {
            if (!bytes.empty())
                editor.insert(bytes, core::EditKind::Other);
        } catch (const core::Editor::CapacityExceeded&) {
            // Nothing is put in past the capacity; the removal stays, as it would for a cut
            // followed by a paste that does not fit.
        }
        const core::Replaced edit { from, to - from,
            editor.store().size() + (to - from) - sizeBefore };
        memo().setSelection(core::shifted(anchor, edit), core::shifted(caret, edit));
    }

    // Scrolls by rows until the row holding pos is in view; the caret stays. Each step goes by
    // the lines between pos and the edge of the view, or within one line by its rows as the view
    // shows them on average.
    void MemoAccessible::scrollTo(std::size_t pos)
    {
        TMemo& area = memo();
        const int height = area.viewport()->height();
        for (int tries = 0; tries < 64; ++tries) {
            const std::size_t top = area.topPosition();
            const QRect rect = area.characterRect(pos);
            if (rect.top() >= 0 && rect.bottom() < height)
                return;
            const int rowHeight = std::max(rect.height(), 1);
            const std::size_t bottom = area.positionAt(QPoint(0, height - 1));
            const auto rowsShown = static_cast<std::size_t>(std::max(height / rowHeight, 1));
            const std::size_t bytesPerRow = std::max<std::size_t>((bottom - top) / rowsShown, 1);
            std::ptrdiff_t step = 0;
            if (pos < top) {
                const std::size_t lines = store().lineOf(top) - store().lineOf(pos);
                step = -static_cast<std::ptrdiff_t>(
                    lines > 0 ? lines : (top - pos) / bytesPerRow + 1);
            } else {
                const std::size_t from = std::max(bottom, top);
                const std::size_t lines = store().lineOf(pos) - store().lineOf(from);
                step = static_cast<std::ptrdiff_t>(
                    lines > 0 ? lines : (pos > from ? pos - from : 0) / bytesPerRow + 1);
            }
            area.scrollRows(step);
            if (area.topPosition() == top)
                return;
        }
    }

    QAccessibleInterface* createMemoAccessible(const QString& className, QObject* object)
    {
        if (className != QLatin1String("platform::TMemo"))
            return nullptr;
        auto* memo = qobject_cast<TMemo*>(object);
        // Qt's accessibility cache owns the interface and deletes it with the widget.
        return memo != nullptr ? new MemoAccessible(*memo) : nullptr;
    }

    // The most bytes of text one event carries.
    constexpr std::size_t kEventPiece = 65536;

    // Where a piece of bytes that starts at from ends: kEventPiece on, or at end, and never
    // between a CR and its LF (byteAt reads the bytes).
    template <class ByteAt>
    std::size_t pieceEnd(std::size_t from, std::size_t end, const ByteAt& byteAt)
    {
        std::size_t to = std::min(end, from + kEventPiece);
        if (to < end && byteAt(to - 1) == '\r' && byteAt(to) == '\n')
            ++to;
        return to;
    }

    int toEventOffset(std::size_t offset)
    {
        return static_cast<int>(std::min<std::size_t>(offset, INT_MAX));
    }

    template <class Event, class... Args> void send(TMemo& memo, Args&&... args)
    {
        Event event(&memo, std::forward<Args>(args)...);
        QAccessible::updateAccessibility(&event);
    }

} // namespace

void installMemoAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&createMemoAccessible);
        return true;
    }();
    (void)installed;
}

// A change of more than a piece is told as removals and insertions of a piece at a time (a load
// of 100 MB would otherwise make one event of 200 MB of characters), each piece ending on a
// character, never between CR and LF.
void memoTextReplaced(TMemo& memo, const core::Replaced& edit, std::string_view removedBytes)
{
    if (!QAccessible::isActive() || (edit.removed == 0 && edit.inserted == 0))
        return;
    const core::TextStore& store = memo.editor().store();
    const std::size_t at = store.charOffset(edit.pos);
    if (edit.removed <= kEventPiece && edit.inserted <= kEventPiece) {
        const QString inserted = decodedText(store, edit.pos, edit.inserted);
        const QString removed = decodedText(removedBytes);
        if (edit.removed == 0)
            send<QAccessibleTextInsertEvent>(memo, toEventOffset(at), inserted);
        else if (edit.inserted == 0)
            send<QAccessibleTextRemoveEvent>(memo, toEventOffset(at), removed);
        else
            send<QAccessibleTextUpdateEvent>(memo, toEventOffset(at), removed, inserted);
        return;
    }
    for (std::size_t from = 0; from < removedBytes.size();) {
        const std::size_t end = pieceEnd(
            from, removedBytes.size(), [&](std::size_t pos) { return removedBytes[pos]; });
        send<QAccessibleTextRemoveEvent>(
            memo, toEventOffset(at), decodedText(removedBytes.substr(from, end - from)));
        from = end;
    }
    std::size_t offset = at;
    const std::size_t insertedEnd = edit.pos + edit.inserted;
    for (std::size_t from = edit.pos; from < insertedEnd;) {
        const std::size_t end
            = pieceEnd(from, insertedEnd, [&](std::size_t pos) { return store.at(pos); });
        const QString piece = decodedText(store, from, end - from);
        send<QAccessibleTextInsertEvent>(memo, toEventOffset(offset), piece);
        offset += static_cast<std::size_t>(piece.size());
        from = end;
    }
}

void memoCaretMoved(TMemo& memo)
{
    if (!QAccessible::isActive())
        return;
    const core::Editor& editor = memo.editor();
    const std::size_t caret = editor.store().charOffset(editor.caret());
    send<QAccessibleTextCursorEvent>(memo, static_cast<int>(std::min<std::size_t>(caret, INT_MAX)));
}

void memoSelectionChanged(TMemo& memo)
{
    if (!QAccessible::isActive())
        return;
    // As the standard control: from the anchor to the caret, so that the event's cursor position
    // is the caret.
    const core::Editor& editor = memo.editor();
    const auto offset = [&](std::size_t pos) {
        return static_cast<int>(std::min<std::size_t>(editor.store().charOffset(pos), INT_MAX));
    };
    send<QAccessibleTextSelectionEvent>(memo, offset(editor.anchor()), offset(editor.caret()));
}

} // namespace platform
