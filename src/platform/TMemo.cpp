#include "platform/TMemo.h"

#include "core/CodePage.h"
#include "core/LineBreaks.h"
#include "platform/Exception.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

namespace platform {

namespace {

    std::u16string_view view(const QString& text)
    {
        return { reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()) };
    }

    QString toQString(const std::u16string& text)
    {
        return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
    }

    // Input that the code page cannot hold as it stands, or that carries a NUL or a CR.
    bool needsFiltering(const QString& text, QString& filtered)
    {
        filtered = toQString(core::filterInput(view(text)));
        return filtered != text;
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
    // Block by block straight into the result, so the characters are never copied at once.
    std::string bytes(TextLength(), '\0');
    std::size_t at = 0;
    for (QTextBlock block = document()->begin(); block.isValid();) {
        const QString chars = block.text();
        const std::size_t room = core::encodedLength(view(chars)) + 2;
        if (bytes.size() - at < room)
            bytes.resize(at + room);
        at += core::encodeText(view(chars), bytes.data() + at);
        block = block.next();
        if (block.isValid()) {
            bytes[at++] = '\r';
            bytes[at++] = '\n';
        }
    }
    bytes.resize(at);
    return bytes;
}

bool TMemo::holdsText(std::string_view text) const
{
    std::string scratch;
    std::size_t at = 0;
    for (QTextBlock block = document()->begin(); block.isValid();) {
        const QString chars = block.text();
        scratch.resize(core::encodedLength(view(chars)));
        core::encodeText(view(chars), scratch.data());
        if (text.substr(at, scratch.size()) != scratch)
            return false;
        at += scratch.size();
        block = block.next();
        if (block.isValid()) {
            if (text.substr(at, 2) != "\r\n")
                return false;
            at += 2;
        }
    }
    return at == text.size();
}

void TMemo::ReplaceText(std::string text)
{
    core::normalizeLineBreaks(text);
    if (text.size() == TextLength() && holdsText(text))
        return;
    if (text.size() > kCapacity || core::longestLine(text) > kMaxLineLength)
        throw Exception("Text exceeds memo capacity");
    QString chars(static_cast<qsizetype>(core::decodedLength(text)), Qt::Uninitialized);
    core::decodeText(text, reinterpret_cast<char16_t*>(chars.data()));
    // The bytes go before Qt copies the characters, which keeps the peak memory down.
    std::string().swap(text);
    replaceDocument(chars);
}

void TMemo::replaceDocument(const QString& chars)
{
    // The document builds the blocks itself, as setPlainText would, but without setPlainText's
    // second pass that gives the whole new text the default character format it already has;
    // that pass costs a quarter of the time of a big text. The caret goes to the start, and
    // nothing is left to undo.
    QTextDocument* doc = document();
    doc->setPlainText(chars);
    doc->clearUndoRedoStacks();
    doc->setModified(false);
    setTextCursor(QTextCursor(doc));
    ensureCursorVisible();
}

bool TMemo::event(QEvent* event)
{
    // Tab moves the focus and never reaches the text, even when this is the only focus widget.
    if (event->type() == QEvent::KeyPress && isFocusKey(*static_cast<QKeyEvent*>(event))) {
        const auto* key = static_cast<QKeyEvent*>(event);
        focusNextPrevChild(key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier) == 0);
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

void TMemo::updateColors()
{
    // The text colour is the font's; the selection is not shown while the area lacks the focus.
    QPalette pal = palette();
    const QColor text = m_ownFont ? ColorToQColor(m_font.Color) : ColorToQColor(clWindowText);
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        pal.setColor(group, QPalette::Text, text);
    pal.setBrush(QPalette::Inactive, QPalette::Highlight, pal.brush(QPalette::Active, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
    setPalette(pal);
}

} // namespace platform
