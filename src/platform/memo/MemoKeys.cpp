// The text area's keys: the moves and the edits they make.

#include "platform/memo/TMemo.h"

#include "core/CodePage.h"
#include "core/Words.h"
#include "platform/memo/CodePageText.h"
#include "platform/memo/DocumentFormat.h"
#include <QKeyEvent>
#include <QKeySequence>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

    bool isFocusKey(const QKeyEvent& key)
    {
        return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab)
            && (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    }

    // The keys the text area takes before any shortcut of the window: plain keys that type or
    // edit, and the standard editing and moving combinations.
    bool isEditingKey(const QKeyEvent& key)
    {
        const Qt::KeyboardModifiers mods = key.modifiers();
        if (mods == Qt::NoModifier || mods == Qt::ShiftModifier || mods == Qt::KeypadModifier) {
            // Qt gives a key that types a character that character's code (Key_Space 0x20 to
            // Key_ydiaeresis 0xFF for Latin-1, and beyond for other letters), and every key that
            // types nothing a code from Key_Escape, 0x01000000, on: a plain key below Escape
            // types, so it is the area's own before any shortcut of the window.
            if (key.key() < Qt::Key_Escape)
                return true;
            switch (key.key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Delete:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Backspace:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Tab:
                return true;
            default:
                return false;
            }
        }
        using Key = QKeySequence;
        static const Key::StandardKey kCombinations[]
            = { Key::Copy, Key::Paste, Key::Cut, Key::Redo, Key::Undo, Key::MoveToNextWord,
                  Key::MoveToPreviousWord, Key::MoveToStartOfDocument, Key::MoveToEndOfDocument,
                  Key::SelectNextWord, Key::SelectPreviousWord, Key::SelectStartOfLine,
                  Key::SelectEndOfLine, Key::SelectStartOfBlock, Key::SelectEndOfBlock,
                  Key::SelectStartOfDocument, Key::SelectEndOfDocument, Key::SelectAll,
                  Key::DeleteEndOfWord, Key::DeleteStartOfWord, Key::DeleteEndOfLine };
        return std::any_of(std::begin(kCombinations), std::end(kCombinations),
            [&key](Key::StandardKey standard) { return key.matches(standard); });
    }

} // namespace

// The x kept over Up and Down is taken where the caret lands after every other move, in the
// rows as they are then: a later change of width does not move it.
void TMemo::rememberX() { m_preferredX = xOf(pointOf(m_editor.caret())); }

bool TMemo::event(QEvent* event)
{
    // Tab moves the focus and never reaches the text, even when this is the only focus widget.
    if (event->type() == QEvent::KeyPress && isFocusKey(*static_cast<QKeyEvent*>(event))) {
        const auto* key = static_cast<QKeyEvent*>(event);
        focusNextPrevChild(
            key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier) == 0);
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The editing keys are the text area's own, before any shortcut of the window.
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEditingKey(*key))
            key->accept();
        if (key->isAccepted())
            return true;
    }
    return QAbstractScrollArea::event(event);
}

// The standard control's Down and Up: to the row below or above at the x the caret keeps, or
// nowhere from the last or the first row.
std::optional<std::size_t> TMemo::verticalStep(std::size_t pos, bool down, qreal x) const
{
    const std::optional<core::TextPoint> to = m_view->rowStep(pointOf(pos), down, placeAt(x));
    if (!to)
        return std::nullopt;
    return positionOf(*to);
}

core::PlaceInRow TMemo::placeAt(qreal x) const
{
    return [this, x](const core::Row& row) { return positionInRow(row, x); };
}

qreal TMemo::preferredX()
{
    if (!m_preferredX)
        m_preferredX = xOf(pointOf(m_editor.caret()));
    return *m_preferredX;
}

void TMemo::verticalMove(bool down, bool keepAnchor)
{
    const qreal x = preferredX();
    const std::optional<std::size_t> to = verticalStep(m_editor.caret(), down, x);
    if (!to) {
        // Shift+Down on the last row selects to the end, Shift+Up on the first to the start;
        // without Shift nothing moves.
        if (keepAnchor)
            m_editor.move(down ? core::Motion::End : core::Motion::Start, true);
        caretMoved(!keepAnchor);
        return;
    }
    moveCaret(*to, keepAnchor);
    caretMoved(true);
}

void TMemo::rowEdgeMove(bool end, bool keepAnchor)
{
    const core::TextPoint caret = pointOf(m_editor.caret());
    const core::Row row = m_view->rowOf(caret);
    const std::size_t start = lineStart(row.line);
    const std::size_t pos = end
        ? core::rowEndStop(m_store, start + row.start, start + row.end, row.lastOfLine)
        : start + row.start;
    moveCaret(pos, keepAnchor);
    caretMoved();
}

// The page keys move the view and the caret as the view model says, at the x the caret keeps.
void TMemo::pageMove(bool down, bool keepAnchor)
{
    const core::TextPoint caret = pointOf(m_editor.caret());
    const core::PlaceInRow place = placeAt(preferredX());
    const std::optional<core::TextPoint> to
        = down ? m_view->pageDown(caret, place) : m_view->pageUp(caret, place);
    // Where no row was left, nothing moved, the selection included.
    if (to)
        moveCaret(positionOf(*to), keepAnchor);
    caretMoved(true);
}

// The caret keys, tested in the standard control's order, so that a key bound to two of them
// acts as there: the first binding that matches moves.
bool TMemo::cursorMoveKey(QKeyEvent* event)
{
    enum class Move { Text, RowStart, RowEnd, RowUp, RowDown };
    struct Binding {
        QKeySequence::StandardKey key;
        Move move;
        bool keep;
        core::Motion motion = core::Motion::NextChar;
    };
    using Key = QKeySequence;
    using core::Motion;
    static const Binding kBindings[] = {
        { Key::MoveToNextChar, Move::Text, false, Motion::NextChar },
        { Key::MoveToPreviousChar, Move::Text, false, Motion::PreviousChar },
        { Key::SelectNextChar, Move::Text, true, Motion::NextChar },
        { Key::SelectPreviousChar, Move::Text, true, Motion::PreviousChar },
        { Key::SelectNextWord, Move::Text, true, Motion::NextWord },
        { Key::SelectPreviousWord, Move::Text, true, Motion::PreviousWord },
        { Key::SelectStartOfLine, Move::RowStart, true },
        { Key::SelectEndOfLine, Move::RowEnd, true },
        { Key::SelectStartOfBlock, Move::Text, true, Motion::StartOfLine },
        { Key::SelectEndOfBlock, Move::Text, true, Motion::EndOfLine },
        { Key::SelectStartOfDocument, Move::Text, true, Motion::Start },
        { Key::SelectEndOfDocument, Move::Text, true, Motion::End },
        { Key::SelectPreviousLine, Move::RowUp, true },
        { Key::SelectNextLine, Move::RowDown, true },
        { Key::MoveToNextWord, Move::Text, false, Motion::NextWord },
        { Key::MoveToPreviousWord, Move::Text, false, Motion::PreviousWord },
        { Key::MoveToEndOfBlock, Move::Text, false, Motion::EndOfLine },
        { Key::MoveToStartOfBlock, Move::Text, false, Motion::StartOfLine },
        { Key::MoveToNextLine, Move::RowDown, false },
        { Key::MoveToPreviousLine, Move::RowUp, false },
        { Key::MoveToStartOfLine, Move::RowStart, false },
        { Key::MoveToEndOfLine, Move::RowEnd, false },
        { Key::MoveToStartOfDocument, Move::Text, false, Motion::Start },
        { Key::MoveToEndOfDocument, Move::Text, false, Motion::End },
    };
    const auto found = std::find_if(std::begin(kBindings), std::end(kBindings),
        [event](const Binding& binding) { return event->matches(binding.key); });
    if (found == std::end(kBindings))
        return false;
    switch (found->move) {
    case Move::Text:
        m_editor.move(found->motion, found->keep);
        caretMoved();
        break;
    case Move::RowStart:
    case Move::RowEnd:
        rowEdgeMove(found->move == Move::RowEnd, found->keep);
        break;
    case Move::RowUp:
    case Move::RowDown:
        verticalMove(found->move == Move::RowDown, found->keep);
        break;
    }
    return true;
}

void TMemo::typeText(const QString& text)
{
    // Typed text the code page cannot hold as it stands went in through a copy of the caret, as
    // outside text does, leaving the x kept over Up and Down as it was.
    // A character beyond the first 65536, two units typed and one "?" kept, is a change too.
    bool changed = false;
    const std::string bytes = inputBytes(text, changed);
    runEdit([&] { m_editor.insert(bytes, core::EditKind::Typing); }, changed);
}

// The editing keys, tested in the standard control's order.
bool TMemo::editKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace && (event->modifiers() & ~Qt::ShiftModifier) == 0) {
        runEdit([&] { m_editor.deleteBack(); });
        return true;
    }
    // Shift+Enter breaks the line as Enter does, not with a line separator inside the line.
    if (event->matches(QKeySequence::InsertParagraphSeparator)
        || event->matches(QKeySequence::InsertLineSeparator)) {
        runEdit([&] { m_editor.insertLineBreak(); });
        return true;
    }
    if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->matches(QKeySequence::Cut)) {
        CutToClipboard();
    } else if (event->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
    } else if (event->matches(QKeySequence::Delete)) {
        runEdit([&] { m_editor.deleteForward(); });
    } else if (event->matches(QKeySequence::Backspace)) {
        runEdit([&] { m_editor.deleteBack(); });
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        runEdit([&] { m_editor.deleteWordForward(); });
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        runEdit([&] { m_editor.deleteWordBack(); });
    } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        runEdit([&] { m_editor.deleteToEndOfLine(); });
    } else {
        return false;
    }
    return true;
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        CopyToClipboard();
    } else if (!pageKey(*event) && !cursorMoveKey(event) && !editKey(event)) {
        if (!typesText(*event)) {
            event->ignore();
            return;
        }
        typeText(event->text());
    }
    event->accept();
}

bool TMemo::pageKey(const QKeyEvent& event)
{
    const bool down = event.matches(QKeySequence::MoveToNextPage)
        || event.matches(QKeySequence::SelectNextPage);
    const bool up = event.matches(QKeySequence::MoveToPreviousPage)
        || event.matches(QKeySequence::SelectPreviousPage);
    if (!down && !up)
        return false;
    const bool keep = event.matches(QKeySequence::SelectNextPage)
        || event.matches(QKeySequence::SelectPreviousPage);
    pageMove(down, keep);
    return true;
}

// Whether a key that is no command types its text, as the standard control decided it.
bool TMemo::typesText(const QKeyEvent& event)
{
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers mods = event.modifiers();
    const QChar ch = text.at(0);
    // Alt with a character is a menu or window key: it never types the character. (AltGr,
    // which types the third level of a layout, does not come with Alt on this system.)
    if (ch.isPrint() && (mods & (Qt::AltModifier | Qt::ControlModifier)) == Qt::AltModifier)
        return false;
    const bool ctrlOnly
        = mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier);
    return ch.category() == QChar::Other_Format
        || (!ctrlOnly
            && (ch.isPrint() || ch.category() == QChar::Other_PrivateUse
                || (ch.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())));
}

} // namespace platform
