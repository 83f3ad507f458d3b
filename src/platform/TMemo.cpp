#include "platform/TMemo.h"

#include "core/CodePage.h"
#include "core/LineBreaks.h"
#include "platform/Exception.h"
#include "platform/MemoContextMenu.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtGui/private/qtextdocument_p.h>
#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

    std::u16string_view view(const QString& text)
    {
        return { reinterpret_cast<const char16_t*>(text.utf16()),
            static_cast<std::size_t>(text.size()) };
    }

    QString toQString(const std::u16string& text)
    {
        return QString(
            reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
    }

    // Input that the code page cannot hold as it stands, or that carries a NUL or a CR.
    bool needsFiltering(const QString& text, QString& filtered)
    {
        filtered = toQString(core::filterInput(view(text)));
        return filtered != text;
    }

    // Where the piece of text that starts at from ends: after its last LF, or at most size bytes
    // on, but never between the CR and the LF of a pair.
    std::size_t pieceEnd(std::string_view text, std::size_t from, std::size_t size)
    {
        std::size_t end = std::min(text.size(), from + size);
        if (end == text.size())
            return end;
        const std::size_t lf = text.substr(from, end - from).rfind('\n');
        if (lf != std::string_view::npos)
            return from + lf + 1;
        return text[end - 1] == '\r' && text[end] == '\n' ? end + 1 : end;
    }

    // One edit of the document without undo while it lives, closed also when a failure leaves.
    class LoadScope {
    public:
        LoadScope(QTextDocument& doc, QTextCursor& cursor)
            : m_doc(doc)
            , m_cursor(cursor)
        {
            m_doc.setUndoRedoEnabled(false);
            m_cursor.beginEditBlock();
        }
        ~LoadScope()
        {
            m_cursor.endEditBlock();
            m_doc.setUndoRedoEnabled(true);
        }
        LoadScope(const LoadScope&) = delete;
        LoadScope& operator=(const LoadScope&) = delete;

    private:
        QTextDocument& m_doc;
        QTextCursor& m_cursor;
    };

    // Hands the whole memory pages of bytes[0, upTo) back to the system while the string lives on;
    // the caller reads that part no more. This keeps the peak memory of a big load down to about
    // the document's own, as the bytes already in the document leave while the rest goes in.
    void releasePages(std::string& bytes, std::size_t upTo)
    {
        static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
        const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
        const std::uintptr_t last = (begin + upTo) & ~(page - 1);
        // The page boundary is reached from the buffer's own pointer, not made from a number.
        if (last > first)
            ::madvise(bytes.data() + (first - begin), last - first, MADV_DONTNEED);
    }

    // Calls visit with the raw characters of the whole text, in order, a run at a time, straight
    // from the document's own storage: a run is as much text as lies there in one stretch. The
    // final block end, which the text does not have, is left out. This spares the copy of the
    // whole text that toRawText makes.
    template <class Visit> void forEachRun(const QTextDocument& doc, Visit visit)
    {
        const QTextDocumentPrivate& priv = *QTextDocumentPrivate::get(&doc);
        const QString buffer = priv.buffer();
        const auto* const chars = reinterpret_cast<const char16_t*>(buffer.utf16());
        std::size_t left = static_cast<std::size_t>(doc.characterCount() - 1);
        std::size_t runStart = 0;
        std::size_t runLength = 0;
        for (auto it = priv.begin(); it != priv.end() && left > 0; ++it) {
            const QTextFragmentData* fragment = *it;
            const auto start = static_cast<std::size_t>(fragment->stringPosition);
            const std::size_t length = std::min<std::size_t>(fragment->size_array[0], left);
            left -= length;
            if (runLength > 0 && runStart + runLength == start) {
                runLength += length;
                continue;
            }
            if (runLength > 0 && !visit(std::u16string_view(chars + runStart, runLength)))
                return;
            runStart = start;
            runLength = length;
        }
        if (runLength > 0)
            visit(std::u16string_view(chars + runStart, runLength));
    }

    bool isFocusKey(const QKeyEvent& key)
    {
        return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab)
            && (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    }

} // namespace

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent)
    , TControl(static_cast<QWidget&>(*this))
    , m_lines(*this)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    updateColors();
}

void TMemo::Clear() { clear(); }

void TMemo::CutToClipboard() { cut(); }

void TMemo::CopyToClipboard() { copy(); }

void TMemo::PasteFromClipboard() { paste(); }

void TMemo::SetFont(const TFont& font)
{
    m_font = font;
    m_ownFont = true;
    setFont(font.ToQFont());
    updateColors();
}

std::size_t TMemo::TextLength() const
{
    // Each block break is one separator in the document and two bytes (CR LF) in the text.
    const QTextDocument* doc = document();
    return static_cast<std::size_t>(doc->characterCount() - 1 + doc->blockCount() - 1);
}

std::string TMemo::ReadText() const
{
    // Encoded from the document's storage into a result of the length TextLength gives. A line
    // separator, which nothing typed or pasted can put in but a tool working on the document
    // directly can, takes two bytes that TextLength does not count: a run that might not fit in
    // what is left is measured first, and the result grows when it must.
    std::string bytes(TextLength(), '\0');
    std::size_t at = 0;
    forEachRun(*document(), [&](std::u16string_view run) {
        if (bytes.size() - at < 2 * run.size()) {
            const std::size_t needed = core::encodedLength(run);
            if (bytes.size() - at < needed)
                bytes.resize(at + needed);
        }
        at += core::encodeText(run, bytes.data() + at);
        return true;
    });
    bytes.resize(at);
    return bytes;
}

bool TMemo::holdsText(std::string_view text) const
{
    std::size_t at = 0;
    bool same = true;
    forEachRun(*document(), [&](std::u16string_view run) {
        const std::size_t used = core::matchEncoded(run, text.substr(at));
        same = used != core::kNoMatch;
        at += same ? used : 0;
        return same;
    });
    return same && at == text.size();
}

void TMemo::ReplaceText(std::string text)
{
    core::normalizeLineBreaks(text);
    if (text.size() == TextLength() && holdsText(text))
        return;
    if (text.size() > kCapacity || core::longestLine(text) > kMaxLineLength)
        throw Exception("Text exceeds memo capacity");
    replaceDocument(text);
}

void TMemo::replaceDocument(std::string& text)
{
    // The document takes the text a few hundred lines at a time, decoded into a small buffer, so
    // the whole text never exists a second time as characters. It builds the same blocks as
    // setPlainText would, but without setPlainText's second pass that gives the whole new text
    // the default character format it already has; that pass costs a quarter of the time of a
    // big text. The caret goes to the start, and nothing is left to undo.
    constexpr std::size_t kPiece = std::size_t { 64 } * 1024;
    constexpr std::size_t kReleaseEvery = std::size_t { 8 } * 1024 * 1024;
    QTextDocument* doc = document();
    {
        QTextCursor cursor(doc);
        const LoadScope scope(*doc, cursor);
        doc->clear();
        QString chars;
        std::size_t released = 0;
        for (std::size_t from = 0; from < text.size();) {
            const std::size_t end = pieceEnd(text, from, kPiece);
            const std::string_view piece = std::string_view(text).substr(from, end - from);
            chars.resize(static_cast<qsizetype>(core::decodedLength(piece)));
            core::decodeText(piece, reinterpret_cast<char16_t*>(chars.data()));
            cursor.insertText(chars);
            from = end;
            if (from - released >= kReleaseEvery) {
                releasePages(text, from);
                released = from;
            }
        }
    }
    doc->setModified(false);
    setTextCursor(QTextCursor(doc));
    ensureCursorVisible();
}

std::size_t TMemo::bytePosition(int position) const
{
    // Each block before the position ends in one separator character and two bytes.
    const QTextBlock block = document()->findBlock(position);
    return static_cast<std::size_t>(position) + static_cast<std::size_t>(block.blockNumber());
}

int TMemo::characterPosition(std::size_t bytes) const
{
    // The last block that starts at or before the byte offset; a block n starts n bytes later
    // in the text than in the document.
    const QTextDocument* doc = document();
    int low = 0;
    int high = doc->blockCount() - 1;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        const auto start = static_cast<std::size_t>(doc->findBlockByNumber(middle).position())
            + static_cast<std::size_t>(middle);
        if (start <= bytes)
            low = middle;
        else
            high = middle - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(low);
    const auto start = static_cast<std::size_t>(block.position()) + static_cast<std::size_t>(low);
    const auto length = static_cast<std::size_t>(block.length() - 1);
    return block.position() + static_cast<int>(std::min(bytes - std::min(bytes, start), length));
}

std::size_t TMemo::caretPosition() const { return bytePosition(textCursor().position()); }

std::size_t TMemo::anchorPosition() const { return bytePosition(textCursor().anchor()); }

void TMemo::setSelection(std::size_t anchor, std::size_t caret)
{
    QTextCursor cursor(document());
    cursor.setPosition(characterPosition(anchor));
    cursor.setPosition(characterPosition(caret), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool TMemo::isUndoAvailable() const { return document()->isUndoAvailable(); }

bool TMemo::isRedoAvailable() const { return document()->isRedoAvailable(); }

void TMemo::deleteSelection()
{
    // Through a copy of the caret's cursor, which the document moves along with the removal:
    // setting the cursor back would scroll the caret into view, which the standard control's
    // delete does not.
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() && !isReadOnly())
        cursor.removeSelectedText();
}

bool TMemo::event(QEvent* event)
{
    // Tab moves the focus and never reaches the text, even when this is the only focus widget.
    if (event->type() == QEvent::KeyPress && isFocusKey(*static_cast<QKeyEvent*>(event))) {
        const auto* key = static_cast<QKeyEvent*>(event);
        focusNextPrevChild(
            key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier) == 0);
        return true;
    }
    return QPlainTextEdit::event(event);
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    // Shift+Enter breaks the line as Enter does, not with a line separator inside the line.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & Qt::ShiftModifier) != 0) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
            event->text(), event->isAutoRepeat(), static_cast<ushort>(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    const QString text = event->text();
    // Alt with a character is a menu or window key: it never types the character. (AltGr,
    // which types the third level of a layout, does not come with Alt on this system.)
    if (!text.isEmpty() && text.at(0).isPrint()
        && (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) == Qt::AltModifier) {
        event->ignore();
        return;
    }
    QString filtered;
    if (!text.isEmpty() && text.at(0).isPrint() && (event->modifiers() & Qt::ControlModifier) == 0
        && !isReadOnly() && needsFiltering(text, filtered)) {
        textCursor().insertText(filtered);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::inputMethodEvent(QInputMethodEvent* event)
{
    QString filtered;
    if (!event->commitString().isEmpty() && needsFiltering(event->commitString(), filtered)) {
        QInputMethodEvent copy(event->preeditString(), event->attributes());
        copy.setCommitString(filtered, event->replacementStart(), event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&copy);
        event->setAccepted(copy.isAccepted());
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

bool TMemo::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void TMemo::insertFromMimeData(const QMimeData* source)
{
    if (source == nullptr || !source->hasText() || isReadOnly())
        return;
    textCursor().insertText(toQString(core::filterInput(view(source->text()))));
    ensureCursorVisible();
}

QMimeData* TMemo::createMimeDataFromSelection() const
{
    // Built from the raw characters, so that a no-break space stays one; each block break is
    // one line break.
    QString text = textCursor().selectedText();
    text.replace(QChar(core::kParagraphSeparator), QLatin1Char('\n'));
    text.replace(QChar(core::kLineSeparator), QLatin1Char('\n'));
    auto* mime = new QMimeData;
    mime->setText(text);
    return mime;
}

void TMemo::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        updateColors();
}

void TMemo::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu frees itself once closed.
    auto menu = createMemoContextMenu(*this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu.release()->popup(event->globalPos());
}

void TMemo::updateColors()
{
    // The text colour is the font's; the selection is not shown while the area lacks the focus.
    QPalette pal = palette();
    const QColor text = m_ownFont ? ColorToQColor(m_font.Color) : ColorToQColor(clWindowText);
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        pal.setColor(group, QPalette::Text, text);
    pal.setBrush(
        QPalette::Inactive, QPalette::Highlight, pal.brush(QPalette::Active, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
    setPalette(pal);
}

} // namespace platform
