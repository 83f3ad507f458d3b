/*
 * Drives a real TMemo in a shown window through keys, mouse, clipboard and drops, and checks its
 * text, caret and anchor after edits, undos and redos. The table test plays a scenario's actions,
 * then undoes to the end and redoes to the end against the measured states. The random test sends
 * keys to the memo and feeds the edits they made, worked out from the text before and after, to a
 * core::UndoLog, whose steps must lead to the same states. A window is made anew for each run of a
 * test function, while the clipboard and the temporary directory outlast it. Checks inside helpers
 * leave just the helper, so the table test asks currentTestFailed after calling them.
 */
#include "MemoWindow.h"
#include "TableRows.h"
#include "TestMain.h"
#include "core/UndoLog.h"
#include "platform/memo/TMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;
using platform::TMemo;

namespace {

// What the text area shows: its text, and the caret and the anchor of the selection as byte
// offsets into that text (a line break is two bytes, CR LF).
struct Shown {
    std::string text;
    std::size_t caret = 0;
    std::size_t anchor = 0;
};

// A new value needs a case in perform, and a builder below keeps the table rows short.
enum class Act {
    Type, // characters as a keyboard layout delivers them
    Key, // one key with modifiers
    Paste, // the clipboard holds text, then TMemo::PasteFromClipboard
    Cut, // TMemo::CutToClipboard
    Select, // anchor and caret in bytes
    DropMove, // the selection dragged to a byte offset and dropped there
    SetText, // TStrings::SetText
    Load, // TStrings::LoadFromFile of a file holding text
    FocusOut, // the focus leaves the text area and comes back
    DropIn, // text from another program dropped before the character at a byte offset
    Clear, // TMemo::Clear
    Undo, // the undo key of the platform
    Redo, // the redo key of the platform
};

// One struct serves all acts, and an act reads just the fields it needs. The builders fill it by
// position, so a change in the order of the members has to be carried into them.
struct Action {
    Act act;
    QString text {};
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers mods {};
    std::size_t anchor = 0;
    std::size_t caret = 0;
    // Raw bytes as the memo's lines hold them, for SetText and Load. The acts that go through
    // keys, clipboard or drops use the QString above instead.
    std::string bytes {};
};

// Several characters in one call still reach the memo as one key press and release per character,
// so type("ab") and type("a"), type("b") send the same events.
Action type(const QString& text) { return { Act::Type, text }; }
Action key(Qt::Key key, Qt::KeyboardModifiers mods = {}) { return { Act::Key, {}, key, mods }; }
Action paste(const QString& text) { return { Act::Paste, text }; }
Action cut() { return { Act::Cut }; }
Action select(std::size_t anchor, std::size_t caret)
{
    return { Act::Select, {}, Qt::Key_unknown, {}, anchor, caret };
}
// The offset goes into both anchor and caret, but perform reads caret. It counts in the text
// before the drag, while the dragged bytes are still in their old place: dropMove(10) on the ten
// bytes of "alma k\xF6rte" means its end.
Action dropMove(std::size_t to) { return { Act::DropMove, {}, Qt::Key_unknown, {}, to, to }; }
Action setText(std::string bytes)
{
    return { Act::SetText, {}, Qt::Key_unknown, {}, 0, 0, std::move(bytes) };
}
Action load(std::string bytes)
{
    return { Act::Load, {}, Qt::Key_unknown, {}, 0, 0, std::move(bytes) };
}
Action focusOut() { return { Act::FocusOut }; }
Action dropIn(const QString& text, std::size_t at)
{
    return { Act::DropIn, text, Qt::Key_unknown, {}, at, at };
}
Action clear() { return { Act::Clear }; }
Action undo() { return { Act::Undo }; }
Action redo() { return { Act::Redo }; }

// A row is a whole session. The undos start from the state in now and the redos from the state
// after the last undo, so inserting an action usually changes all three. A redo need not bring
// back the caret of now: after "drop move backwards into a word" the caret is at 2, but the redo
// shows it at 7.
struct Scenario {
    const char* name;
    // Line breaks are written as CR LF and count as two bytes in the offsets that follow.
    std::string start;
    std::size_t startAnchor;
    std::size_t startCaret;
    std::vector<Action> actions;
    // What the actions leave.
    Shown now;
    // What each successive undo key (Ctrl+Z) shows, until one more changes nothing.
    std::vector<Shown> undos;
    // What each successive redo shows after all of that, until one more changes nothing.
    std::vector<Shown> redos;
};

// Measured on the standard control of Qt 6.4.2 under X11; offscreen gives the same wherever it can
// play a row. A start selection is anchor, then caret.
// clang-format off
const std::vector<Scenario> kScenarios = {
    { "typing", "", 0, 0, { type("ab cd") },
        { "ab cd", 5, 5 },
        { { "", 0, 0 } },
        { { "ab cd", 5, 5 } } },
    { "typing enter typing", "", 0, 0, { type("ab"), key(Qt::Key_Return), type("cd") },
        { "ab\r\ncd", 6, 6 },
        { { "ab\r\n", 4, 4 }, { "ab", 2, 2 }, { "", 0, 0 } },
        { { "ab", 2, 2 }, { "ab\r\n", 4, 4 }, { "ab\r\ncd", 6, 6 } } },
    { "enter enter", "", 0, 0, { type("a"), key(Qt::Key_Return), key(Qt::Key_Return), type("b") },
        { "a\r\n\r\nb", 6, 6 },
        { { "a\r\n\r\n", 5, 5 }, { "a\r\n", 3, 3 }, { "a\r\n", 3, 3 }, { "a", 1, 1 }, { "", 0, 0 } },
        { { "a", 1, 1 }, { "a\r\n", 3, 3 }, { "a\r\n", 3, 3 }, { "a\r\n\r\n", 5, 5 }, { "a\r\n\r\nb", 6, 6 } } },
    { "shift enter", "", 0, 0, { type("a"), key(Qt::Key_Return, Qt::ShiftModifier), type("b") },
        { "a\r\nb", 4, 4 },
        { { "a\r\n", 3, 3 }, { "a", 1, 1 }, { "", 0, 0 } },
        { { "a", 1, 1 }, { "a\r\n", 3, 3 }, { "a\r\nb", 4, 4 } } },
    { "backspace", "abcd", 4, 4, { key(Qt::Key_Backspace), key(Qt::Key_Backspace), key(Qt::Key_Backspace) },
        { "a", 1, 1 },
        { { "abcd", 4, 4 } },
        { { "a", 1, 1 } } },
    { "backspace typed", "", 0, 0, { type("abc"), key(Qt::Key_Backspace), key(Qt::Key_Backspace) },
        { "a", 1, 1 },
        { { "abc", 3, 3 }, { "", 0, 0 } },
        { { "abc", 3, 3 }, { "a", 1, 1 } } },
    { "typing after backspace", "abcd", 4, 4, { key(Qt::Key_Backspace), type("xy") },
        { "abcxy", 5, 5 },
        { { "abc", 3, 3 }, { "abcd", 4, 4 } },
        { { "abc", 3, 3 }, { "abcxy", 5, 5 } } },
    { "delete", "abcd", 0, 0, { key(Qt::Key_Delete), key(Qt::Key_Delete), key(Qt::Key_Delete) },
        { "d", 0, 0 },
        { { "abcd", 3, 3 } },
        { { "d", 0, 0 } } },
    { "typing after delete", "abcd", 1, 1, { key(Qt::Key_Delete), type("xy") },
        { "axycd", 3, 3 },
        { { "acd", 1, 1 }, { "abcd", 2, 2 } },
        { { "acd", 1, 1 }, { "axycd", 3, 3 } } },
    { "backspace over a line break", "ab\r\ncd", 4, 4, { key(Qt::Key_Backspace), key(Qt::Key_Backspace) },
        { "acd", 1, 1 },
        { { "abcd", 2, 2 }, { "ab\r\ncd", 4, 4 } },
        { { "abcd", 2, 2 }, { "acd", 1, 1 } } },
    { "delete over a line break", "ab\r\ncd", 2, 2, { key(Qt::Key_Delete), key(Qt::Key_Delete) },
        { "abd", 2, 2 },
        { { "abcd", 3, 3 }, { "ab\r\ncd", 4, 4 } },
        { { "abcd", 2, 2 }, { "abd", 2, 2 } } },
    { "ctrl backspace", "alma k\xF6rte szilva", 17, 17, { key(Qt::Key_Backspace, Qt::ControlModifier), key(Qt::Key_Backspace, Qt::ControlModifier) },
        { "alma ", 5, 5 },
        { { "alma k\xF6""rte ", 11, 11 }, { "alma k\xF6""rte szilva", 17, 17 } },
        { { "alma k\xF6""rte ", 11, 11 }, { "alma ", 5, 5 } } },
    { "ctrl delete", "alma k\xF6rte szilva", 0, 0, { key(Qt::Key_Delete, Qt::ControlModifier), key(Qt::Key_Delete, Qt::ControlModifier) },
        { "szilva", 0, 0 },
        { { "k\xF6""rte szilva", 6, 6 }, { "alma k\xF6""rte szilva", 5, 5 } },
        { { "k\xF6""rte szilva", 0, 0 }, { "szilva", 0, 0 } } },
    { "backspace selection", "alma k\xF6rte", 1, 7, { key(Qt::Key_Backspace), type("x") },
        { "axrte", 2, 2 },
        { { "arte", 1, 1 }, { "alma k\xF6""rte", 7, 7 } },
        { { "arte", 1, 1 }, { "axrte", 2, 2 } } },
    { "delete selection backwards", "alma k\xF6rte", 7, 1, { key(Qt::Key_Delete) },
        { "arte", 1, 1 },
        { { "alma k\xF6""rte", 7, 7 } },
        { { "arte", 1, 1 } } },
    { "typing over a selection", "alma k\xF6rte", 0, 4, { type("xy") },
        { "xy k\xF6""rte", 2, 2 },
        { { "alma k\xF6""rte", 4, 4 } },
        { { "xy k\xF6""rte", 2, 2 } } },
    { "typing over a backward selection", "alma k\xF6rte", 4, 0, { type("xy") },
        { "xy k\xF6""rte", 2, 2 },
        { { "alma k\xF6""rte", 4, 4 } },
        { { "xy k\xF6""rte", 2, 2 } } },
    { "typing after typing over a selection", "alma k\xF6rte", 5, 10, { type("a"), type("b") },
        { "alma ab", 7, 7 },
        { { "alma k\xF6""rte", 10, 10 } },
        { { "alma ab", 7, 7 } } },
    { "enter over a selection", "alma k\xF6rte", 2, 6, { key(Qt::Key_Return), type("x") },
        { "al\r\nx\xF6""rte", 5, 5 },
        { { "al\r\n\xF6""rte", 4, 4 }, { "alma k\xF6""rte", 6, 6 } },
        { { "al\r\n\xF6""rte", 4, 4 }, { "al\r\nx\xF6""rte", 5, 5 } } },
    { "select all then typing", "alma\r\nk\xF6rte", 0, 0, { key(Qt::Key_A, Qt::ControlModifier), type("xy") },
        { "xy", 2, 2 },
        { { "alma\r\nk\xF6""rte", 11, 11 } },
        { { "xy", 2, 2 } } },
    { "caret moved", "", 0, 0, { type("ab"), key(Qt::Key_Left), type("c") },
        { "acb", 2, 2 },
        { { "ab", 1, 1 }, { "", 0, 0 } },
        { { "ab", 2, 2 }, { "acb", 2, 2 } } },
    { "caret moved and back", "", 0, 0, { type("ab"), key(Qt::Key_Left), key(Qt::Key_Right), type("c") },
        { "abc", 3, 3 },
        { { "", 0, 0 } },
        { { "abc", 3, 3 } } },
    { "selection made and dropped", "", 0, 0, { type("ab"), key(Qt::Key_Left, Qt::ShiftModifier), key(Qt::Key_Right), type("c") },
        { "abc", 3, 3 },
        { { "", 0, 0 } },
        { { "abc", 3, 3 } } },
    { "typing over shift selection", "", 0, 0, { type("ab"), key(Qt::Key_Left, Qt::ShiftModifier), type("c") },
        { "ac", 2, 2 },
        { { "ab", 2, 2 }, { "", 0, 0 } },
        { { "ab", 2, 2 }, { "ac", 2, 2 } } },
    { "focus out", "", 0, 0, { type("ab"), focusOut(), type("c") },
        { "abc", 3, 3 },
        { { "", 0, 0 } },
        { { "abc", 3, 3 } } },
    { "outside the code page", "", 0, 0, { type("a"), type(QStringLiteral("\u65E5")), type("b") },
        { "a?b", 3, 3 },
        { { "", 0, 0 } },
        { { "a?b", 3, 3 } } },
    { "paste", "ab", 1, 1, { paste("XY"), paste("Z") },
        { "aXYZb", 4, 4 },
        { { "ab", 1, 1 } },
        { { "aXYZb", 4, 4 } } },
    { "paste after typing", "", 0, 0, { type("a"), paste("b"), type("c") },
        { "abc", 3, 3 },
        { { "", 0, 0 } },
        { { "abc", 3, 3 } } },
    { "paste with line breaks", "ab", 1, 1, { paste("X\nY") },
        { "aX\r\nYb", 5, 5 },
        { { "ab", 1, 1 } },
        { { "aX\r\nYb", 5, 5 } } },
    { "paste over a selection", "alma k\xF6rte", 0, 4, { paste("XY") },
        { "XY k\xF6""rte", 2, 2 },
        { { "alma k\xF6""rte", 4, 4 } },
        { { "XY k\xF6""rte", 2, 2 } } },
    { "ctrl v", "ab", 1, 1, { key(Qt::Key_V, Qt::ControlModifier), type("c") },
        { "aXYcb", 4, 4 },
        { { "ab", 1, 1 } },
        { { "aXYcb", 4, 4 } } },
    { "cut", "alma k\xF6rte", 2, 6, { cut(), type("x") },
        { "alx\xF6""rte", 3, 3 },
        { { "al\xF6""rte", 2, 2 }, { "alma k\xF6""rte", 6, 6 } },
        { { "al\xF6""rte", 2, 2 }, { "alx\xF6""rte", 3, 3 } } },
    { "ctrl x", "alma k\xF6rte", 6, 2, { key(Qt::Key_X, Qt::ControlModifier), type("x") },
        { "alx\xF6""rte", 3, 3 },
        { { "al\xF6""rte", 2, 2 }, { "alma k\xF6""rte", 6, 6 } },
        { { "al\xF6""rte", 2, 2 }, { "alx\xF6""rte", 3, 3 } } },
    { "ctrl k", "alma\r\nk\xF6rte", 2, 2, { key(Qt::Key_K, Qt::ControlModifier), key(Qt::Key_K, Qt::ControlModifier) },
        { "al\r\nk\xF6""rte", 2, 2 },
        { { "alma\r\nk\xF6""rte", 4, 4 } },
        { { "al\r\nk\xF6""rte", 2, 2 } } },
    { "ctrl u", "alma\r\nk\xF6rte", 8, 8, { key(Qt::Key_U, Qt::ControlModifier) },
        { "alma\r\nk\xF6""rte", 8, 8 },
        {},
        {} },
    { "undo then typing", "", 0, 0, { type("ab"), key(Qt::Key_Return), type("cd"), undo(), type("x") },
        { "ab\r\nx", 5, 5 },
        { { "ab\r\n", 4, 4 }, { "ab", 2, 2 }, { "", 0, 0 } },
        { { "ab", 2, 2 }, { "ab\r\n", 4, 4 }, { "ab\r\nx", 5, 5 } } },
    { "undo then redo then typing", "", 0, 0, { type("ab"), key(Qt::Key_Return), undo(), redo(), type("x") },
        { "ab\r\nx", 5, 5 },
        { { "ab\r\n", 4, 4 }, { "ab", 2, 2 }, { "", 0, 0 } },
        { { "ab", 2, 2 }, { "ab\r\n", 4, 4 }, { "ab\r\nx", 5, 5 } } },
    { "drop move", "alma k\xF6rte", 0, 4, { dropMove(10) },
        { " k\xF6""rtealma", 10, 10 },
        { { "alma k\xF6""rte", 10, 10 } },
        { { " k\xF6""rtealma", 10, 10 } } },
    { "backspace over text typed out of order", "", 0, 0, { type("ab"), key(Qt::Key_Left), type("c"), key(Qt::Key_End), key(Qt::Key_Backspace), key(Qt::Key_Backspace), key(Qt::Key_Backspace) },
        { "", 0, 0 },
        { { "a", 1, 1 }, { "ac", 2, 2 }, { "acb", 3, 3 }, { "ab", 1, 1 }, { "", 0, 0 } },
        { { "ab", 2, 2 }, { "acb", 2, 2 }, { "ac", 2, 2 }, { "a", 1, 1 }, { "", 0, 0 } } },
    { "backspace after deleting a selection", "alma", 1, 3, { key(Qt::Key_Backspace), key(Qt::Key_Backspace) },
        { "a", 0, 0 },
        { { "aa", 1, 1 }, { "alma", 3, 3 } },
        { { "aa", 1, 1 }, { "a", 0, 0 } } },
    { "backspace then ctrl backspace", "alma k\xF6rte", 10, 10, { key(Qt::Key_Backspace), key(Qt::Key_Backspace, Qt::ControlModifier) },
        { "alma ", 5, 5 },
        { { "alma k\xF6""rt", 9, 9 }, { "alma k\xF6""rte", 10, 10 } },
        { { "alma k\xF6""rt", 9, 9 }, { "alma ", 5, 5 } } },
    { "ctrl backspace then backspace", "alma k\xF6rte", 10, 10, { key(Qt::Key_Backspace, Qt::ControlModifier), key(Qt::Key_Backspace) },
        { "alma", 4, 4 },
        { { "alma ", 5, 5 }, { "alma k\xF6""rte", 10, 10 } },
        { { "alma ", 5, 5 }, { "alma", 4, 4 } } },
    { "paste with line breaks then typing", "ab", 1, 1, { paste("X\nY"), type("z") },
        { "aX\r\nYzb", 6, 6 },
        { { "aX\r\nYb", 5, 5 }, { "ab", 1, 1 } },
        { { "aX\r\nYb", 5, 5 }, { "aX\r\nYzb", 6, 6 } } },
    { "paste ending in a line break then typing", "ab", 1, 1, { paste("X\n"), type("z") },
        { "aX\r\nzb", 5, 5 },
        { { "aX\r\nb", 4, 4 }, { "ab", 1, 1 } },
        { { "aX\r\nb", 4, 4 }, { "aX\r\nzb", 5, 5 } } },
    { "typing after undo and redo", "", 0, 0, { type("ab"), undo(), redo(), type("c") },
        { "abc", 3, 3 },
        { { "", 0, 0 } },
        { { "abc", 3, 3 } } },
    { "typing after an undone backspace", "", 0, 0, { type("ab"), key(Qt::Key_Backspace), undo(), type("c") },
        { "abc", 3, 3 },
        { { "", 0, 0 } },
        { { "abc", 3, 3 } } },
    { "typing after an undone enter", "", 0, 0, { type("ab"), key(Qt::Key_Return), undo(), type("c") },
        { "abc", 3, 3 },
        { { "ab", 2, 2 }, { "", 0, 0 } },
        { { "ab", 2, 2 }, { "abc", 3, 3 } } },
    { "enter then backspace", "a", 1, 1, { key(Qt::Key_Return), key(Qt::Key_Backspace) },
        { "a", 1, 1 },
        { { "a\r\n", 3, 3 }, { "a", 1, 1 } },
        { { "a\r\n", 3, 3 }, { "a", 1, 1 } } },
    { "delete then backspace", "abcd", 2, 2, { key(Qt::Key_Delete), key(Qt::Key_Backspace) },
        { "ad", 1, 1 },
        { { "abcd", 3, 3 } },
        { { "ad", 1, 1 } } },
    { "backspace then delete", "abcd", 2, 2, { key(Qt::Key_Backspace), key(Qt::Key_Delete) },
        { "ad", 1, 1 },
        { { "abcd", 3, 3 } },
        { { "ad", 1, 1 } } },
    { "deleting both ways in a loaded text", "abcd", 2, 2, { key(Qt::Key_Backspace), key(Qt::Key_Backspace), key(Qt::Key_Delete) },
        { "d", 0, 0 },
        { { "abcd", 3, 3 } },
        { { "d", 0, 0 } } },
    { "typing over a selection across a line break", "alma\r\nk\xF6rte", 2, 8, { type("x") },
        { "alxrte", 3, 3 },
        { { "alma\r\nk\xF6""rte", 8, 8 } },
        { { "alxrte", 3, 3 } } },
    { "cut across a line break", "alma\r\nk\xF6rte", 8, 2, { cut() },
        { "alrte", 2, 2 },
        { { "alma\r\nk\xF6""rte", 8, 8 } },
        { { "alrte", 2, 2 } } },
    { "enter on an empty line in the middle", "a\r\n\r\nb", 3, 3, { key(Qt::Key_Return) },
        { "a\r\n\r\n\r\nb", 5, 5 },
        { { "a\r\n\r\nb", 3, 3 }, { "a\r\n\r\nb", 5, 5 } },
        { { "a\r\n\r\nb", 5, 5 }, { "a\r\n\r\n\r\nb", 5, 5 } } },
    { "enter on an empty line with a selection", "ab\r\n\r\ncd", 1, 4, { key(Qt::Key_Return) },
        { "a\r\n\r\ncd", 3, 3 },
        { { "ab\r\n\r\ncd", 4, 4 }, { "ab\r\n\r\ncd", 2, 2 }, { "ab\r\n\r\ncd", 6, 6 } },
        { { "ab\r\n\r\ncd", 6, 6 }, { "ab\r\n\r\ncd", 4, 4 }, { "a\r\n\r\ncd", 3, 3 } } },
    { "enter in an empty text", "", 0, 0, { key(Qt::Key_Return) },
        { "\r\n", 2, 2 },
        { { "", 0, 0 }, { "", 0, 0 } },
        { { "", 0, 0 }, { "\r\n", 2, 2 } } },
    { "typing after a drop move", "alma k\xF6rte", 0, 4, { dropMove(10), type("x") },
        { " k\xF6""rtealmax", 11, 11 },
        { { "alma k\xF6""rte", 10, 10 } },
        { { " k\xF6""rtealmax", 11, 11 } } },
    { "drop move backwards", "alma k\xF6rte", 5, 10, { dropMove(0) },
        { "k\xF6""rtealma ", 0, 0 },
        { { "alma k\xF6""rte", 0, 0 } },
        { { "k\xF6""rtealma ", 5, 5 } } },
    { "drop move backwards into a word", "alma k\xF6rte", 5, 10, { dropMove(2) },
        { "alk\xF6""rtema ", 2, 2 },
        { { "alma k\xF6""rte", 2, 2 } },
        { { "alk\xF6""rtema ", 7, 7 } } },
    { "drop move onto the next line", "alma\r\nk\xF6rte", 0, 4, { dropMove(9) },
        { "\r\nk\xF6""ralmate", 5, 5 },
        { { "alma\r\nk\xF6""rte", 9, 9 } },
        { { "\r\nk\xF6""ralmate", 9, 9 } } },
    { "drop from outside after typing", "", 0, 0, { type("a"), dropIn("b", 1), type("c") },
        { "abc", 3, 3 },
        { { "a", 1, 1 }, { "", 0, 0 } },
        { { "a", 1, 1 }, { "abc", 3, 3 } } },
    { "clear", "", 0, 0, { type("ab"), clear() },
        { "", 0, 0 },
        {},
        {} },
    { "typing after a paste over a selection", "alma", 0, 2, { paste("X"), type("y") },
        { "Xyma", 2, 2 },
        { { "alma", 2, 2 } },
        { { "Xyma", 2, 2 } } },
    { "select then typing", "alma", 4, 4, { select(1, 3), type("x") },
        { "axa", 2, 2 },
        { { "alma", 3, 3 } },
        { { "axa", 2, 2 } } },
    { "set text", "", 0, 0, { type("ab"), setText("xyz") },
        { "xyz", 0, 0 },
        {},
        {} },
    { "set text same", "", 0, 0, { type("ab"), setText("ab") },
        { "ab", 2, 2 },
        { { "", 0, 0 } },
        { { "ab", 2, 2 } } },
    { "load", "", 0, 0, { type("ab"), load("xyz\r\n") },
        { "xyz\r\n", 0, 0 },
        {},
        {} },
};
// clang-format on

std::string quoted(const std::string& bytes)
{
    // Writes the bytes as they could be pasted into the table above, so that a failing row can be
    // compared with its source or updated from the message.
    std::string out = "\"";
    for (const char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (static_cast<unsigned char>(c) >= 0x80) {
            // The two quotes after the hex digits close the literal and open it again, because a
            // C++ hex escape swallows all hex digits that follow it. Byte 0xE9 before an "a" would
            // otherwise read as one escape, \xE9a. The six characters and the terminating zero fit
            // in the eight bytes.
            std::array<char, 8> hex {};
            std::snprintf(hex.data(), hex.size(), "\\x%02X\"\"", static_cast<unsigned char>(c));
            out += hex.data();
        } else
            out += c;
    }
    return out + "\"";
}

} // namespace

// How the text area groups its edits into undo steps: each scenario's keys or actions, then what
// each successive undo shows until nothing is left to undo, and what each redo shows after that.
// The text area is driven through its own interface, the keys and the mouse.
class UndoGroupingTest : public QObject {
    Q_OBJECT

private:
    // Owns the window under test. init replaces it and cleanup destroys it, and m_memo is filled
    // in by showMemoWindow and must not be used after cleanup.
    std::unique_ptr<QWidget> m_window;
    TMemo* m_memo = nullptr;
    // Holds the file that the Load act writes. It lives as long as the test object, and its
    // content is overwritten by the next Load.
    QTemporaryDir m_dir;

    Shown shown() const
    {
        // The order is text, caret, anchor as in Shown, whereas setSelection and the scenario's
        // start take the anchor first.
        return { m_memo->Lines().Text(), m_memo->caretPosition(), m_memo->anchorPosition() };
    }

    void setSelection(std::size_t anchor, std::size_t caret)
    {
        m_memo->setSelection(anchor, caret);
    }

    // Types characters the way a keyboard layout delivers them, outside Latin-1 included.
    void typeChars(const QString& chars)
    {
        for (const QChar ch : chars) {
            // Qt's key codes for ASCII letters and digits equal the upper-case character, so "a"
            // becomes 0x41, which is Qt::Key_A. Other characters except the space get Key_unknown,
            // and there the memo has the event's text alone to go by. The 0x80 limit keeps
            // accented letters out of the cast.
            const Qt::Key code = ch.isLetterOrNumber() && ch.unicode() < 0x80
                ? static_cast<Qt::Key>(ch.toUpper().unicode())
                : ch == QLatin1Char(' ') ? Qt::Key_Space
                                         : Qt::Key_unknown;
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(ch));
            // sendEvent delivers at once and does not take the event over, so it can live on the
            // stack.
            QApplication::sendEvent(m_memo, &press);
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(m_memo, &release);
        }
    }

    // The point in the viewport where the caret would stand before the character at a byte offset.
    QPoint pointAt(std::size_t bytes) const
    {
        // One pixel inside the left edge is nearer to the gap before the character than to the one
        // after it, so a click or drop there lands at this offset. The vertical centre keeps the
        // point within the right row.
        const QRect rect = m_memo->characterRect(bytes);
        return { rect.left() + 1, rect.center().y() };
    }

    // Drags the selection with the mouse and drops it before the character at a byte offset. The
    // drag runs an event loop of its own, so the moves and the release come from a timer that
    // waits inside that loop until the drag exists.
    void dragSelectionTo(std::size_t to)
    {
        const Shown now = shown();
        // The mouse and drop events go to the viewport.
        QWidget* viewport = m_memo->viewport();
        // The press has to hit selected text, or it would start a new selection instead of a drag.
        // For the selection 5 to 10 this gives (5 + 10) / 2 + 1 = 8, which is inside. The
        // selection must be at least three bytes long: for 0 to 2 the result is 2, its end.
        const QPoint from = pointAt((now.caret + now.anchor) / 2 + 1);
        const QPoint target = pointAt(to);
        QTimer dropper;
        dropper.setInterval(10);
        // The lambda holds dropper by reference, which works because the timer is local to this
        // function and the function does not return before the drag is over.
        connect(&dropper, &QTimer::timeout, viewport, [&dropper, viewport, target] {
            // The drag object is looked for below the memo, the parent of the viewport. While
            // there is none the timer keeps ticking, so a release cannot arrive before the drag
            // has begun.
            if (viewport->parentWidget()->findChild<QDrag*>() == nullptr)
                return;
            // Stopped first, so that the drop is played once. The check at the end also reads this
            // as the sign that a drag was seen.
            dropper.stop();
            // A first move just short of the target makes the second one a real change of
            // position, so the drag is told of the target before the button goes up.
            QTest::mouseMove(viewport, target - QPoint(3, 0));
            QTest::mouseMove(viewport, target);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, target);
        });
        // Started before the press, because the mouse move that begins the drag does not return
        // until the drop is done, and nothing after it could help the drag along.
        dropper.start();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // Qt begins a drag once the pointer is farther from the press than startDragDistance. With
        // a distance of 10 the two moves go 15 and 25 pixels to the right.
        QTest::mouseMove(viewport, from + QPoint(QApplication::startDragDistance() + 5, 0));
        QTest::mouseMove(viewport, from + QPoint(2 * QApplication::startDragDistance() + 5, 0));
        // If no drag began, the timer has had nothing to stop it and is still active. Failing here
        // names the cause, instead of a wrong text later in the row.
        QVERIFY(!dropper.isActive());
    }

    // Drops text that comes from another program: the drop has no source in this process.
    void dropFromOutside(const QString& text, std::size_t at)
    {
        // The data can be local because the three events below are handled before their sendEvent
        // calls return.
        QMimeData data;
        data.setText(text);
        // The mouse and drop events go to the viewport.
        QWidget* viewport = m_memo->viewport();
        const QPoint target = pointAt(at);
        // Enter, move and drop come in the order in which a window system delivers them. The
        // action is a copy, as nothing has to be removed at a source.
        QDragEnterEvent enter(target, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(target, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QDropEvent drop(target, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
    }

    // The checks in here and in the helpers it calls return from that function alone. A caller
    // that goes on to the next action has to ask QTest::currentTestFailed first.
    void perform(const Action& action)
    {
        switch (action.act) {
        case Act::Type:
            typeChars(action.text);
            break;
        case Act::Key:
            QTest::keyClick(m_memo, action.key, action.mods);
            break;
        case Act::Paste:
            // The clipboard is not reset between rows. The "ctrl v" row has no paste action of its
            // own and inserts the "XY" that the row before it put here, so those two rows have to
            // stay together and in this order.
            QGuiApplication::clipboard()->setText(action.text);
            m_memo->PasteFromClipboard();
            break;
        case Act::Cut:
            m_memo->CutToClipboard();
            break;
        case Act::Select:
            setSelection(action.anchor, action.caret);
            break;
        case Act::DropMove:
            dragSelectionTo(action.caret);
            break;
        case Act::SetText:
            m_memo->Lines().SetText(action.bytes);
            break;
        case Act::Load: {
            const QString name = m_dir.filePath(QStringLiteral("load.txt"));
            QFile file(name);
            // Opening for writing alone truncates the file, so nothing of an earlier and longer
            // text is left behind.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(action.bytes.data(), static_cast<qint64>(action.bytes.size()));
            // Closed before loading, so that the buffered bytes are on disk when the memo reads
            // the file.
            file.close();
            m_memo->Lines().LoadFromFile(name);
            break;
        }
        case Act::DropIn:
            dropFromOutside(action.text, action.caret);
            break;
        case Act::Clear:
            m_memo->Clear();
            break;
        case Act::Undo:
            QTest::keySequence(m_memo, QKeySequence::Undo);
            break;
        case Act::Redo:
            QTest::keySequence(m_memo, QKeySequence::Redo);
            break;
        case Act::FocusOut:
            // Both changes of focus are waited for, so that the memo has really lost it once and
            // the next action finds it back.
            m_memo->clearFocus();
            QTRY_VERIFY(!m_memo->hasFocus());
            m_memo->setFocus();
            QTRY_VERIFY(m_memo->hasFocus());
            break;
        }
    }

    // Compares what the area shows with what the table expects, naming the step on a mismatch.
    void expect(const Shown& expected, const char* step, std::size_t index)
    {
        // QVERIFY2 leaves this method but not the test, so the callers stop by themselves after a
        // failed step. Undo and redo steps need their own expected carets: undoing the "delete"
        // row shows the caret at 3 although the keys were pressed at 0.
        const Shown actual = shown();
        const QByteArray where = QByteArray(step) + " " + QByteArray::number(qulonglong(index));
        // The text is compared first, since byte offsets say little when the texts already differ.
        QVERIFY2(actual.text == expected.text,
            where + ": text " + quoted(actual.text).c_str() + ", expected "
                + quoted(expected.text).c_str());
        QVERIFY2(actual.caret == expected.caret && actual.anchor == expected.anchor,
            where + ": caret " + QByteArray::number(qulonglong(actual.caret)) + " anchor "
                + QByteArray::number(qulonglong(actual.anchor)) + ", expected "
                + QByteArray::number(qulonglong(expected.caret)) + " "
                + QByteArray::number(qulonglong(expected.anchor)));
    }

    // The edit a key made, found from the text before and after it and the selection before it.
    // A deletion without a selection takes its bytes before the caret when back is set, else
    // after it.
    static core::Edit editOf(
        const Shown& before, const std::string& after, core::EditKind kind, bool back)
    {
        // Selected bytes count as removed in full, whichever end the caret is at. Typing x over
        // bytes 1 to 3 of "alma" gives "axa": position 1, two bytes removed, and 3 + 2 - 4 = 1
        // byte inserted.
        const std::size_t start = std::min(before.caret, before.anchor);
        const std::size_t end = std::max(before.caret, before.anchor);
        std::size_t pos = start;
        std::size_t removed = end - start;
        // Without a selection the loss in length is what the key deleted. Backspace at 4 in
        // "ab\r\ncd" leaves "abcd", so two bytes are gone and the position is 4 - 2 = 2, the start
        // of the CR LF. Delete at 2 gives the same bytes, with the position left at the caret.
        if (removed == 0 && after.size() < before.text.size()) {
            removed = before.text.size() - after.size();
            pos = back ? before.caret - removed : before.caret;
        }
        // Adding before subtracting keeps the unsigned value from wrapping when the text got
        // shorter. A plain deletion comes out as 0 here.
        const std::size_t inserted = after.size() + removed - before.text.size();
        // The selection is passed caret first and is the one from before the key, which the log
        // needs for its undo.
        return { pos, before.text.substr(pos, removed), after.substr(pos, inserted),
            { before.caret, before.anchor }, kind };
    }

    // The steps without a change of text that Enter makes with the caret on an empty line.
    static void recordLineFormatReset(core::UndoLog& log, const Shown& before)
    {
        // Example, "a\r\n\r\nb" with the caret at 3: the line starts and ends at 3, so it is
        // empty, and the step gets the offset 5 behind its line break. This is the extra undo at
        // caret 5 in the row "enter on an empty line in the middle".
        const std::string& text = before.text;
        const auto lineStart = [&text](std::size_t pos) {
            // At 0 there is nothing to search, and pos - 1 would wrap round and make rfind look
            // through the whole text. Starting at pos - 1 finds the line feed that ends the line
            // before.
            const std::size_t lf = pos == 0 ? std::string::npos : text.rfind('\n', pos - 1);
            return lf == std::string::npos ? 0 : lf + 1;
        };
        // On the last line find returns npos, the largest value, so the minimum turns it into the
        // length of the text.
        const auto lineEnd
            = [&text](std::size_t pos) { return std::min(text.find("\r\n", pos), text.size()); };
        // The line of the caret alone decides. With the caret on a line that has text nothing is
        // recorded, even if the anchor is on an empty one.
        if (lineStart(before.caret) != lineEnd(before.caret))
            return;
        const std::size_t start = std::min(before.caret, before.anchor);
        const std::size_t end = std::max(before.caret, before.anchor);
        // The offset lies behind the line break that ends the selection's last line, or at the end
        // of the text when no break follows. In an empty text it is 0.
        const std::size_t after = lineEnd(end) == text.size() ? text.size() : lineEnd(end) + 2;
        log.recordNoChange(after, after);
        // A selection adds a second step whose undo and redo carets differ. For "ab\r\n\r\ncd"
        // with anchor 1 and caret 4 the first step gets 6 and 6, the second 2 and 4. In the row
        // "enter on an empty line with a selection" the undos accordingly show 4, 2, 6 and the
        // redos 6, 4, 3.
        if (start != end) {
            // A selection that starts right at a line break takes the offset behind that break,
            // since its first line adds no characters to the selection. Start differs from end
            // here, so start is below the text's length and compare cannot throw.
            const bool onBreak = text.compare(start, 2, "\r\n") == 0;
            log.recordNoChange(onBreak ? start + 2 : std::min(end, lineEnd(start)), end);
        }
    }

    // Why this platform cannot play a scenario, if it cannot: a drag needs a platform that runs one
    // (the offscreen one ends every drag at once), Ctrl+K exists only in some key schemes.
    static const char* whyUnplayable(const Scenario& scenario)
    {
        // Looks through the whole scenario before any action is played, so a row is either run to
        // its end or skipped untouched. The null result means that it can be played.
        for (const Action& action : scenario.actions) {
            if (action.act == Act::DropMove
                && QGuiApplication::platformName() == QLatin1String("offscreen"))
                return "this platform ends every drag at once";
            if (action.act == Act::Key && action.key == Qt::Key_K
                && !QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine)
                        .contains(QKeySequence(Qt::ControlModifier | Qt::Key_K)))
                return "Ctrl+K is not a key of this platform's key scheme";
        }
        return nullptr;
    }

private slots:
    void init()
    {
        // Runs before each row of the table, so no undo history or selection is carried from one
        // scenario to the next.
        m_window = showMemoWindow(m_memo);
        m_memo->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Key events and the FocusOut scenario rely on the memo having the focus, which may arrive
        // some time after the window appears.
        QTRY_VERIFY(m_memo->hasFocus());
    }

    void cleanup() { m_window.reset(); }

    void undoAndRedoGoByTheMeasuredSteps_data() { addTableRows(kScenarios, &Scenario::name); }

    void undoAndRedoGoByTheMeasuredSteps()
    {
        // The data column holds an index into kScenarios, and the row's name is just for the
        // output.
        QFETCH(int, row);
        const Scenario& scenario = kScenarios[static_cast<std::size_t>(row)];
        if (const char* reason = whyUnplayable(scenario))
            QSKIP(reason);
        // The text goes first because the selection's offsets refer to it, and because setting a
        // new text moves the caret to 0.
        m_memo->Lines().SetText(scenario.start);
        setSelection(scenario.startAnchor, scenario.startCaret);
        for (const Action& action : scenario.actions) {
            perform(action);
            // Stops at the first failed action, as the steps after it would report mismatches that
            // are mere consequences.
            if (QTest::currentTestFailed())
                return;
        }
        expect(scenario.now, "after the actions", 0);
        if (QTest::currentTestFailed())
            return;
        // The number of entries is part of the expectation: if the memo merged two edits into one
        // step or split one in two, a state in this list or the extra undo below would not match.
        for (std::size_t i = 0; i < scenario.undos.size(); ++i) {
            QTest::keySequence(m_memo, QKeySequence::Undo);
            expect(scenario.undos[i], "undo", i + 1);
            if (QTest::currentTestFailed())
                return;
        }
        // One undo beyond the list has to leave text, caret and anchor alone, which proves that
        // the list is complete. For a row with no undos, such as "clear", this is the whole undo
        // check.
        const Shown undone = shown();
        QTest::keySequence(m_memo, QKeySequence::Undo);
        expect(undone, "one undo more", 0);
        if (QTest::currentTestFailed())
            return;
        // Starts from the fully undone state, so the redos replay the entire history and not just
        // the last step.
        for (std::size_t i = 0; i < scenario.redos.size(); ++i) {
            QTest::keySequence(m_memo, QKeySequence::Redo);
            expect(scenario.redos[i], "redo", i + 1);
            if (QTest::currentTestFailed())
                return;
        }
        const Shown redone = shown();
        QTest::keySequence(m_memo, QKeySequence::Redo);
        expect(redone, "one redo more", 0);
        if (QTest::currentTestFailed())
            return;
    }

    void randomSessionsGroupAsTheCoreLogDoes()
    {
        // The same random keys go to the text area and, as the edits they made, to the core's
        // log; every undo and redo of the log must give the text and the caret the area shows.
        using core::EditKind;
        // kind is what the log is told about the key, and back tells editOf on which side of the
        // caret a deletion took its bytes. Keys of kind Other move the caret or the selection and
        // are not recorded.
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            EditKind kind;
            bool back = false;
        };
        const bool hasCtrlK = QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine)
                                  .contains(QKeySequence(Qt::ControlModifier | Qt::Key_K));
        // Backspace is listed twice to double its share, since runs of deletions are where
        // grouping has most cases. The movement keys break up such runs and make selections for
        // the keys that follow.
        const std::vector<Key> keys = {
            { Qt::Key_A, {}, EditKind::Typing },
            { Qt::Key_B, {}, EditKind::Typing },
            { Qt::Key_Space, {}, EditKind::Typing },
            { Qt::Key_Return, {}, EditKind::LineBreak },
            { Qt::Key_Backspace, {}, EditKind::DeleteBack, true },
            { Qt::Key_Backspace, {}, EditKind::DeleteBack, true },
            { Qt::Key_Delete, {}, EditKind::DeleteForward },
            { Qt::Key_Backspace, Qt::ControlModifier, EditKind::DeleteWord, true },
            { Qt::Key_Delete, Qt::ControlModifier, EditKind::DeleteWord },
            { Qt::Key_K, Qt::ControlModifier, EditKind::DeleteWord },
            { Qt::Key_Left, {}, EditKind::Other },
            { Qt::Key_Right, {}, EditKind::Other },
            { Qt::Key_Home, {}, EditKind::Other },
            { Qt::Key_End, Qt::ControlModifier, EditKind::Other },
            { Qt::Key_Left, Qt::ShiftModifier, EditKind::Other },
            { Qt::Key_Right, Qt::ShiftModifier, EditKind::Other },
        };
        // Covers a single character, a run, a break in the middle, a break alone and a break at
        // the end, because the table shows that typing after a paste with line breaks starts a new
        // step while typing after a plain one joins it.
        const std::vector<QString> pastes = { QStringLiteral("x"), QStringLiteral("yz"),
            QStringLiteral("p\nq"), QStringLiteral("\n"), QStringLiteral("r\n") };
        // Fixed seeds make a failure repeatable: the message names the seed and the action at
        // which it happened.
        for (const unsigned seed : { 11U, 12U, 13U, 14U, 15U, 16U }) {
            std::mt19937 random(seed);
            const auto pick = [&random](std::size_t below) {
                // Both bounds of the distribution are included, hence the minus one. below must
                // not be 0, or the subtraction would wrap round.
                return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
            };
            // One seed starts from a text with an empty line in it, so that deletions and Enter
            // also meet bytes that were not typed in the session.
            const std::string start = seed == 12U ? "alma k\xF6rte\r\n\r\nszilva"s : ""s;
            // Clear empties the history even when the text is empty already; SetText of the
            // same text would keep the last session's.
            m_memo->Clear();
            m_memo->Lines().SetText(start);
            // The log is told the length of the text the session starts with, so it has to be
            // created for the same start that the memo was given.
            core::UndoLog log(start.size());
            // The text as the log accounts for it: edits copy the memo's text into it, while undos
            // and redos apply the log's own changes to it.
            std::string mirror = start;
            for (int action = 0; action < 1500; ++action) {
                const QByteArray where
                    = "seed " + QByteArray::number(seed) + " action " + QByteArray::number(action);
                const Shown before = shown();
                // With the 16 keys above the draw runs from 0 to 20: 0 to 15 press a key, 16
                // pastes, 17 cuts, 18 and 19 undo, and 20 redoes. Undo is twice as likely as redo,
                // so sessions get deeper into their history.
                const std::size_t choice = pick(keys.size() + 5);
                if (choice >= keys.size() + 2) {
                    const bool isUndo = choice < keys.size() + 4;
                    // Compared before the key is sent, because the key itself changes what can be
                    // undone and redone.
                    QCOMPARE(m_memo->isUndoAvailable(), log.canUndo());
                    QCOMPARE(m_memo->isRedoAvailable(), log.canRedo());
                    // The key is sent even when the log has nothing left. The memo must then leave
                    // its text alone too, which the comparison with the unchanged mirror shows.
                    QTest::keySequence(m_memo, isUndo ? QKeySequence::Undo : QKeySequence::Redo);
                    const std::optional<core::Step> step = isUndo ? log.undo() : log.redo();
                    if (step) {
                        // The changes are applied one after the other, so the position in a later
                        // change refers to the text that the earlier ones have left.
                        for (const core::Change& change : step->changes)
                            mirror.replace(change.pos, change.remove.size(), change.insert);
                    }
                    const Shown now = shown();
                    QVERIFY2(now.text == mirror, where + ": the text after an undo or redo");
                    if (step) {
                        // The caret is checked just when there was a step, since without one the
                        // log has no selection to compare with.
                        QVERIFY2(now.caret == step->selection.caret
                                && now.anchor == step->selection.anchor,
                            where + ": the caret after an undo or redo");
                    }
                    continue;
                }
                EditKind kind = EditKind::Other;
                bool back = false;
                if (choice == keys.size()) {
                    QGuiApplication::clipboard()->setText(pastes[pick(pastes.size())]);
                    m_memo->PasteFromClipboard();
                    kind = EditKind::Paste;
                } else if (choice == keys.size() + 1) {
                    // Without a selection a cut changes nothing, and the test further down then
                    // records nothing.
                    m_memo->CutToClipboard();
                    kind = EditKind::Cut;
                } else {
                    const Key& key = keys[choice];
                    // Ctrl+K with a selection stretches it to the line end first; left out.
                    if (key.key == Qt::Key_K && (!hasCtrlK || before.caret != before.anchor))
                        continue;
                    // These steps have to enter the log before the edit of the Enter key, so that
                    // undoing gives back the Enter first. They are worked out from the state
                    // before the key, which is also why this comes ahead of the click.
                    if (key.kind == EditKind::LineBreak)
                        recordLineFormatReset(log, before);
                    QTest::keyClick(m_memo, key.key, key.mods);
                    kind = key.kind;
                    back = key.back;
                }
                // Typing over a selection of the same bytes changes no byte but is an edit.
                const Shown after = shown();
                // Pasting "x" over a selected "x" is such a case: the text stays equal, yet editOf
                // finds one byte removed and one inserted. A movement key that merely drops the
                // selection has kind Other and is left out.
                const bool replaced = before.caret != before.anchor && kind != EditKind::Other;
                if (after.text != before.text || replaced) {
                    core::Edit edit = editOf(before, after.text, kind, back);
                    std::string replayed = before.text;
                    // Applies the edit to the old text before the log sees it. A wrong kind of
                    // guess in editOf then fails at this action and is not mistaken for a grouping
                    // error many undos later.
                    replayed.replace(edit.pos, edit.removed.size(), edit.inserted);
                    QVERIFY2(replayed == after.text, where + ": the edit found");
                    // The edit is moved into the log and must not be read afterwards, so the check
                    // above comes first.
                    log.record(std::move(edit));
                    mirror = after.text;
                }
            }
        }
    }
};

IRKA_TEST_MAIN(UndoGroupingTest)
#include "UndoGroupingTest.moc"
