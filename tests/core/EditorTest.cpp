/*
 * Checks the text editor's caret moves, word and line lookup, edits, size limit and undo history
 * against a real text store. Tables list a text, a starting position and the expected outcome, and
 * a loop runs every row on a fresh fixture, so no history leaks from one row into the next.
 * Positions are byte offsets into text whose line breaks are the two bytes CR LF. Edits go through
 * the editor into the store, and the editor's replaced handler repeats them on a separate string,
 * so a wrong or missing report shows up as two differing texts. The last test mixes everything in
 * seeded random sessions.
 */
#include "core/Editor.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using core::EditKind;
using core::Editor;
using core::Motion;
using core::TextRange;
using core::TextStore;

namespace {

// An editor over a store of tiny chunks, so that every scan crosses chunk ends, with a mirror
// of the text that only the replaced handler keeps up to date: it must end up as the store.
struct Fixture {
    // The handler set up here captures this, so a fixture must stay where it was built: a copied
    // or moved one would leave its editor's handler updating the old object.
    explicit Fixture(std::string_view text, std::size_t capacity = Editor::kUnlimited)
        : store(7)
        , editor(store, capacity)
    {
        // The text goes straight into the store, past the editor, so textReset has to follow
        // before the editor is used on it.
        store.assign(text);
        editor.textReset();
        // The mirror starts as a copy of the store; from here on only the handler changes it.
        mirror = store.text();
        // Installed after the text is loaded, so calls counts just the changes made by the test
        // itself.
        editor.setReplacedHandler([this](const core::Replaced& edit, std::string_view removed) {
            ++calls;
            // The mirror still holds the text from before the edit, so the bytes it has at
            // edit.pos must be the ones reported as removed.
            EXPECT_EQ(mirror.substr(edit.pos, edit.removed), removed);
            EXPECT_EQ(removed.size(), edit.removed);
            // The inserted bytes are read back from the store, so the handler has to run after the
            // store has changed. Typing "x" at 1 in "ab" reports position 1, 0 removed and 1
            // inserted, and the mirror becomes "axb".
            mirror.replace(edit.pos, edit.removed, store.text(edit.pos, edit.inserted));
        });
    }

    // Declared before the editor, because members are built in this order and the editor's
    // constructor is given the store.
    TextStore store;
    Editor editor;
    std::string mirror;
    // How often the handler ran; 0 proves that an operation reported no change at all.
    int calls = 0;
};

using namespace std::string_view_literals;

// The text is a string_view so that a row can hold a NUL byte: "a\0b c"sv keeps its full length of
// 5, where a plain literal would end after the "a".
struct MoveCase {
    std::string_view text;
    std::size_t from;
    Motion motion;
    std::size_t to;
};

// Word stops as the standard control has them: a word (letters of the code page, digits, "_",
// NUL) and the white space after it, a run of punctuation and the white space after it; a line
// break is one step of its own. "\xE1rv\xEDzt\xFBr\xF5" is "árvíztűrő" in Windows-1250.
const std::vector<MoveCase> kMoves = {
    { "ab cd", 0, Motion::NextWord, 3 },
    { "ab cd", 1, Motion::NextWord, 3 },
    { "ab cd", 2, Motion::NextWord, 3 },
    { "ab cd", 3, Motion::NextWord, 5 },
    { "ab cd", 5, Motion::NextWord, 5 },
    { "ab cd", 5, Motion::PreviousWord, 3 },
    { "ab cd", 3, Motion::PreviousWord, 0 },
    { "ab cd", 4, Motion::PreviousWord, 3 },
    { "ab  \t cd", 0, Motion::NextWord, 6 },
    { "ab  \t cd", 6, Motion::PreviousWord, 0 },
    { "\xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6r", 0, Motion::NextWord, 10 },
    { "\xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6r", 15, Motion::PreviousWord, 10 },
    { "a,b", 0, Motion::NextWord, 1 },
    { "a,b", 1, Motion::NextWord, 2 },
    { "a,,, b", 1, Motion::NextWord, 5 },
    { "a,,, b", 5, Motion::PreviousWord, 1 },
    { "a,,, b", 4, Motion::PreviousWord, 1 },
    { "a_b\\c d", 0, Motion::NextWord, 3 },
    { "a_b\\c d", 3, Motion::NextWord, 4 },
    { "x\xA0y z", 0, Motion::NextWord, 2 },
    { "a\0b c"sv, 0, Motion::NextWord, 4 },
    { "ab\r\ncd", 2, Motion::NextWord, 4 },
    { "ab\r\n  cd", 4, Motion::NextWord, 6 },
    { "ab\r\ncd", 4, Motion::PreviousWord, 2 },
    { "ab\r\ncd", 4, Motion::PreviousChar, 2 },
    { "ab\r\ncd", 2, Motion::NextChar, 4 },
    { "ab\r\ncd", 3, Motion::NextChar, 4 },
    { "ab\r\ncd", 0, Motion::PreviousChar, 0 },
    { "ab\r\ncd", 6, Motion::NextChar, 6 },
    { "ab\r\ncd\r\nef", 5, Motion::StartOfLine, 4 },
    { "ab\r\ncd\r\nef", 5, Motion::EndOfLine, 6 },
    { "ab\r\ncd\r\nef", 9, Motion::EndOfLine, 10 },
    { "ab\r\ncd\r\nef", 5, Motion::Start, 0 },
    { "ab\r\ncd\r\nef", 5, Motion::End, 10 },
    { "\r\n\r\n", 2, Motion::NextWord, 4 },
    { "\r\n\r\n", 2, Motion::PreviousWord, 0 },
    { "", 0, Motion::NextWord, 0 },
};

// In "ab cd" the next word from 0 is 3, since the space belongs to the word before it. In "a,,, b"
// it is 5 from 1: the three commas and the space are one step.
TEST(Editor, MovesStopWhereTheStandardControlStops)
{
    for (const MoveCase& c : kMoves) {
        Fixture f(c.text);
        // The starting position is an argument, so no caret has to be placed first.
        EXPECT_EQ(f.editor.motionFrom(c.from, c.motion), c.to)
            << '"' << c.text << "\" from " << c.from << " motion " << static_cast<int>(c.motion);
    }
}

TEST(Editor, LeftAndRightWithoutShiftCollapseASelectionToItsEdge)
{
    // The offsets are "alma" at 0 to 3, the space at 4 and the second word from 5 to the end at
    // 10.
    Fixture f("alma k\xF6rte");
    // The first argument is the anchor and the second the caret, so this selection runs backwards.
    // Moving right must land on its right edge, 7, and not one step from the caret, at 3.
    f.editor.select(7, 2);
    f.editor.move(Motion::NextChar, false);
    EXPECT_EQ(f.editor.caret(), 7U);
    EXPECT_FALSE(f.editor.hasSelection());
    f.editor.select(2, 7);
    // The mirrored case: the caret is at 7, yet moving left goes to the left edge, 2, and not to
    // 6.
    f.editor.move(Motion::PreviousChar, false);
    EXPECT_EQ(f.editor.caret(), 2U);
    // With Shift the caret moves on and the anchor stays; a word move ignores the selection.
    f.editor.select(2, 7);
    f.editor.move(Motion::PreviousChar, true);
    EXPECT_EQ(f.editor.caret(), 6U);
    EXPECT_EQ(f.editor.anchor(), 2U);
    f.editor.select(7, 2);
    // The word move starts from the caret at 2 and stops at 5, the start of the second word;
    // collapsing to the right edge would give 7.
    f.editor.move(Motion::NextWord, false);
    EXPECT_EQ(f.editor.caret(), 5U);
    EXPECT_EQ(f.editor.anchor(), 5U);
}

TEST(Editor, PositionsNeverLandInsideALineBreak)
{
    // The line break takes offsets 2 and 3, so 3 is the one position between its two bytes.
    Fixture f("ab\r\ncd");
    f.editor.select(3, 3);
    EXPECT_EQ(f.editor.caret(), 2U);
    // Both ends are corrected separately: 99 is cut to the text's length, 6, while 3 goes back to
    // 2, before the break.
    f.editor.select(99, 3);
    EXPECT_EQ(f.editor.anchor(), 6U);
    EXPECT_EQ(f.editor.caret(), 2U);
    f.editor.moveTo(3, false);
    EXPECT_EQ(f.editor.caret(), 2U);
    // Queries given the inside position cope with it too: the next character is past the whole
    // break, and the line is the one that the break ends.
    EXPECT_EQ(f.editor.motionFrom(3, Motion::NextChar), 4U);
    EXPECT_EQ(f.editor.lineAt(3).pos, 0U);
}

// A word of length 0 means the double click finds none but still gives a position. The drag result
// has no value in that case; in the rows where both find a word, the ranges are equal.
struct WordCase {
    const char* text;
    std::size_t pos;
    TextRange word;
    std::optional<TextRange> dragWord;
};

// The double click's word, and the word a drag by words reaches, as the standard control's
// start-of-word and end-of-word moves find them, but at a line's first letter: the control's
// drag stopped there (its start-of-word move does not move from a line's start), where ours
// reaches the line's first word, a deliberate difference.
const std::vector<WordCase> kWords = {
    { "alma korte", 0, { 0, 4 }, TextRange { 0, 4 } },
    { "ab\r\ncd ef", 4, { 4, 2 }, TextRange { 4, 2 } },
    { ".,ab", 0, { 0, 2 }, TextRange { 0, 2 } },
    { "ab\\cd x", 0, { 0, 2 }, TextRange { 0, 2 } },
    { "ab\\cd x", 3, { 3, 2 }, TextRange { 3, 2 } },
    { "alma korte", 2, { 0, 4 }, TextRange { 0, 4 } },
    { "alma korte", 4, { 0, 4 }, TextRange { 0, 4 } },
    { "alma korte", 5, { 5, 5 }, TextRange { 5, 5 } },
    { "alma korte", 10, { 5, 5 }, TextRange { 5, 5 } },
    { "alma  korte", 5, { 0, 4 }, TextRange { 0, 4 } },
    { "  alma", 1, { 0, 0 }, std::nullopt },
    { "  alma", 0, { 0, 0 }, std::nullopt },
    { "alma  ", 6, { 6, 0 }, std::nullopt },
    { "alma.", 5, { 5, 0 }, std::nullopt },
    { "a...b", 2, { 1, 3 }, TextRange { 1, 3 } },
    { "a...b", 1, { 1, 3 }, TextRange { 1, 3 } },
    { "\xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6r", 3, { 0, 9 }, TextRange { 0, 9 } },
    { "ab\r\n\r\ncd", 4, { 4, 0 }, std::nullopt },
    { "ab\r\ncd", 5, { 4, 2 }, TextRange { 4, 2 } },
};

// The word leaves out the white space after it, unlike a word move: in "alma  korte", position 5
// between the two spaces gives offset 0 and length 4.
TEST(Editor, DoubleClickWordsAndDragWords)
{
    for (const WordCase& c : kWords) {
        Fixture f(c.text);
        const TextRange word = f.editor.wordAt(c.pos);
        EXPECT_EQ(word.pos, c.word.pos) << '"' << c.text << "\" at " << c.pos;
        EXPECT_EQ(word.len, c.word.len) << '"' << c.text << "\" at " << c.pos;
        const std::optional<TextRange> drag = f.editor.dragWordAt(c.pos);
        // Has to be an ASSERT: after it, a drag result means that the expected value is there too,
        // so reading c.dragWord below is valid. A mismatch ends the test, and the rows after it
        // are not run.
        ASSERT_EQ(drag.has_value(), c.dragWord.has_value()) << '"' << c.text << "\" at " << c.pos;
        if (drag) {
            EXPECT_EQ(drag->pos, c.dragWord->pos) << '"' << c.text << "\" at " << c.pos;
            EXPECT_EQ(drag->len, c.dragWord->len) << '"' << c.text << "\" at " << c.pos;
        }
    }
}

TEST(Editor, TripleClickTakesTheLineWithItsBreak)
{
    // The lines start at 0, 4, 8 and 10, and the third is empty.
    Fixture f("ab\r\ncd\r\n\r\nef");
    EXPECT_EQ(f.editor.lineAt(1).pos, 0U);
    EXPECT_EQ(f.editor.lineAt(1).len, 4U);
    // An empty line still has a length of 2, its own break.
    EXPECT_EQ(f.editor.lineAt(8).pos, 8U);
    EXPECT_EQ(f.editor.lineAt(8).len, 2U);
    // The end of the text, 12, belongs to the last line, whose length has no break to include.
    EXPECT_EQ(f.editor.lineAt(12).pos, 10U);
    EXPECT_EQ(f.editor.lineAt(12).len, 2U);
}

// Anchor and caret are set before edit runs, and caretAfter holds for both afterwards. Ctrl+K
// takes the caret to the end of its line and removes what lies between there and the anchor: in
// "alma\r\nkorte" with the anchor at 8 and the caret at 2, the caret goes to 4 and bytes 4 to 8
// disappear, leaving "almarte". The two numbers of inputMethodEdit are an offset from the caret
// and a length, in characters, so -1 and 1 behind a line break replace both of its bytes.
struct EditCase {
    const char* name;
    const char* text;
    std::size_t anchor;
    std::size_t caret;
    std::function<void(Editor&)> edit;
    const char* after;
    std::size_t caretAfter;
};

// clang-format off
const std::vector<EditCase> kEdits = {
    { "typing", "ab", 1, 1, [](Editor& e) { e.insert("x", EditKind::Typing); }, "axb", 2 },
    { "typing over a selection", "abcd", 3, 1, [](Editor& e) { e.insert("x", EditKind::Typing); }, "axd", 2 },
    { "paste with lone breaks", "ab", 1, 1, [](Editor& e) { e.insert("x\ny\r", EditKind::Paste); }, "ax\r\ny\r\nb", 7 },
    { "enter", "ab", 1, 1, [](Editor& e) { e.insertLineBreak(); }, "a\r\nb", 3 },
    { "backspace", "ab", 1, 1, [](Editor& e) { e.deleteBack(); }, "b", 0 },
    { "backspace at the start", "ab", 0, 0, [](Editor& e) { e.deleteBack(); }, "ab", 0 },
    { "backspace over a break", "a\r\nb", 3, 3, [](Editor& e) { e.deleteBack(); }, "ab", 1 },
    { "backspace of a selection", "abcd", 1, 3, [](Editor& e) { e.deleteBack(); }, "ad", 1 },
    { "delete", "ab", 0, 0, [](Editor& e) { e.deleteForward(); }, "b", 0 },
    { "delete at the end", "ab", 2, 2, [](Editor& e) { e.deleteForward(); }, "ab", 2 },
    { "delete of a break", "a\r\nb", 1, 1, [](Editor& e) { e.deleteForward(); }, "ab", 1 },
    { "ctrl backspace", "alma korte", 8, 8, [](Editor& e) { e.deleteWordBack(); }, "alma te", 5 },
    { "ctrl backspace after spaces", "alma   korte", 7, 7, [](Editor& e) { e.deleteWordBack(); }, "korte", 0 },
    { "ctrl backspace at a line start", "ab\r\ncd", 4, 4, [](Editor& e) { e.deleteWordBack(); }, "abcd", 2 },
    { "ctrl backspace of a selection", "alma korte", 1, 3, [](Editor& e) { e.deleteWordBack(); }, "aa korte", 1 },
    { "ctrl delete", "alma korte", 1, 1, [](Editor& e) { e.deleteWordForward(); }, "akorte", 1 },
    { "ctrl delete at a line end", "ab\r\ncd", 2, 2, [](Editor& e) { e.deleteWordForward(); }, "abcd", 2 },
    { "ctrl delete of punctuation", "a,,, b", 1, 1, [](Editor& e) { e.deleteWordForward(); }, "ab", 1 },
    { "ctrl k", "alma\r\nkorte", 2, 2, [](Editor& e) { e.deleteToEndOfLine(); }, "al\r\nkorte", 2 },
    { "ctrl k at a line end", "alma\r\nkorte", 4, 4, [](Editor& e) { e.deleteToEndOfLine(); }, "alma\r\nkorte", 4 },
    { "ctrl k before the last character", "alma\r\nkorte", 3, 3, [](Editor& e) { e.deleteToEndOfLine(); }, "alm\r\nkorte", 3 },
    { "ctrl k with a selection", "alma\r\nkorte", 1, 3, [](Editor& e) { e.deleteToEndOfLine(); }, "a\r\nkorte", 1 },
    { "ctrl k with the anchor a line below", "alma\r\nkorte", 8, 2, [](Editor& e) { e.deleteToEndOfLine(); }, "almarte", 4 },
    { "ctrl k at the end of a selection", "alma\r\nkorte", 1, 4, [](Editor& e) { e.deleteToEndOfLine(); }, "a\r\nkorte", 1 },
    { "cut", "alma", 1, 3, [](Editor& e) { e.removeSelection(EditKind::Cut); }, "aa", 1 },
    { "cut of nothing", "alma", 1, 1, [](Editor& e) { e.removeSelection(EditKind::Cut); }, "alma", 1 },
    { "drop moved forward", "abcdef", 1, 3, [](Editor& e) { e.drop(5, "bc", true); }, "adebcf", 5 },
    { "drop moved back", "abcdef", 3, 5, [](Editor& e) { e.drop(1, "de", true); }, "adebcf", 3 },
    { "drop moved into itself", "abcdef", 1, 3, [](Editor& e) { e.drop(2, "bc", true); }, "abcdef", 3 },
    { "drop copied", "abcdef", 1, 3, [](Editor& e) { e.drop(5, "bc", false); }, "abcdebcf", 7 },
    { "input method commit", "ab", 1, 1, [](Editor& e) { e.inputMethodEdit("x", 0, 0); }, "axb", 2 },
    { "input method commit over a selection", "abcd", 3, 1, [](Editor& e) { e.inputMethodEdit("x", 0, 0); }, "axd", 2 },
    { "input method commit of lines", "ab", 1, 1, [](Editor& e) { e.inputMethodEdit("x\ny", 0, 0); }, "ax\r\nyb", 5 },
    { "input method replacing before the caret", "ao", 2, 2, [](Editor& e) { e.inputMethodEdit("\xF5", -1, 1); }, "a\xF5", 2 },
    { "input method replacing a line break as one character", "a\r\nb", 3, 3, [](Editor& e) { e.inputMethodEdit("x", -1, 1); }, "axb", 2 },
    { "input method replacing after the caret", "abc", 1, 1, [](Editor& e) { e.inputMethodEdit("x", 1, 1); }, "abx", 1 },
    { "input method replacing from before the text, from the caret", "ab", 1, 1, [](Editor& e) { e.inputMethodEdit("x", -3, 1); }, "ax", 2 },
    { "input method replacing past the text, nothing", "ab", 1, 1, [](Editor& e) { e.inputMethodEdit("x", 0, 2); }, "axb", 2 },
    { "preedit over a selection", "abcd", 1, 3, [](Editor& e) { e.inputMethodEdit("", 0, 0); }, "ad", 1 },
    { "preedit without a selection", "ab", 1, 1, [](Editor& e) { e.inputMethodEdit("", 0, 0); }, "ab", 1 },
};
// clang-format on

TEST(Editor, EditsChangeTheTextAndLeaveTheCaretAfterThem)
{
    for (const EditCase& c : kEdits) {
        Fixture f(c.text);
        // A drop position refers to the text before the move. For "bc" moved from 1 to 5 in
        // "abcdef", taking it out first leaves "adef" and shifts the target to 3, which gives
        // "adebcf" with the caret at 5.
        f.editor.select(c.anchor, c.caret);
        c.edit(f.editor);
        EXPECT_EQ(f.store.text(), c.after) << c.name;
        EXPECT_EQ(f.mirror, c.after) << c.name;
        EXPECT_EQ(f.editor.caret(), c.caretAfter) << c.name;
        // The anchor equals the caret, so no edit leaves a selection behind.
        EXPECT_EQ(f.editor.anchor(), c.caretAfter) << c.name;
        // Every edit that changed the text is one undo step that brings the text back.
        if (f.editor.canUndo()) {
            ASSERT_TRUE(f.editor.undo()) << c.name;
            EXPECT_EQ(f.store.text(), c.text) << c.name;
            // Nothing may remain after one undo, even for edits that both remove and insert, such
            // as a moved drop or typing over a selection.
            EXPECT_FALSE(f.editor.canUndo()) << c.name;
            ASSERT_TRUE(f.editor.redo()) << c.name;
            EXPECT_EQ(f.store.text(), c.after) << c.name;
        } else {
            // An edit that left no undo step, such as a backspace at the start of the text, must
            // not have reported a change either.
            EXPECT_EQ(f.calls, 0) << c.name;
        }
        // Undo and redo have to report their changes to the handler as well, or the mirror would
        // fall behind.
        EXPECT_EQ(f.mirror, f.store.text()) << c.name;
    }
}

TEST(Editor, EditsPastTheCapacityChangeNothing)
{
    // The text is at the capacity: anything that adds a byte is refused, a replacement of the
    // same length or a shorter one is not.
    const std::vector<std::function<void(Editor&)>> refused = {
        [](Editor& e) { e.insert("x", EditKind::Typing); },
        [](Editor& e) { e.insert("\n", EditKind::Paste); },
        [](Editor& e) { e.insertLineBreak(); },
        [](Editor& e) { e.drop(1, "xy", false); },
    };
    for (std::size_t i = 0; i < refused.size(); ++i) {
        Fixture f("ab\r\n", 4);
        f.editor.select(2, 2);
        // An empty insertion fits even in a full text, and it must leave neither an undo step nor
        // a handler call, which the checks below would show.
        f.editor.insert("", EditKind::Typing);
        // The refusal comes as an exception, and text, caret, history and handler count must all
        // be as before it.
        EXPECT_THROW(refused[i](f.editor), Editor::CapacityExceeded) << i;
        EXPECT_EQ(f.store.text(), "ab\r\n") << i;
        EXPECT_EQ(f.editor.caret(), 2U) << i;
        EXPECT_FALSE(f.editor.canUndo()) << i;
        EXPECT_EQ(f.calls, 0) << i;
    }
    Fixture f("ab\r\n", 4);
    f.editor.select(0, 2);
    f.editor.insert("xy", EditKind::Typing);
    EXPECT_EQ(f.store.text(), "xy\r\n");
    f.editor.select(0, 2);
    // The limit applies to the size after the whole move. The text stays at 4 bytes, though
    // counting the 2 inserted bytes before the removal would give 6 and refuse it.
    f.editor.drop(4, "xy", true);
    EXPECT_EQ(f.store.text(), "\r\nxy");
}

TEST(Editor, EnterOnAnEmptyLineMakesTheStepsThatChangeNoText)
{
    // The control's format reset on an empty line: undo first takes back the line break, then
    // a step that only puts the caret after the line, then the typing.
    Fixture f("");
    f.editor.insert("a", EditKind::Typing);
    f.editor.insertLineBreak();
    f.editor.insertLineBreak();
    EXPECT_EQ(f.store.text(), "a\r\n\r\n");
    // One step for the letter, one for the first break, and two for the second break, which is
    // entered on an empty line.
    EXPECT_EQ(f.editor.undoLog().undoCount(), 4U);
    ASSERT_TRUE(f.editor.undo());
    EXPECT_EQ(f.store.text(), "a\r\n");
    // Undo returns true for the step that only moves the caret, although the text stays "a\r\n". A
    // changed text is therefore no test of whether a step was undone.
    ASSERT_TRUE(f.editor.undo());
    EXPECT_EQ(f.store.text(), "a\r\n");
    EXPECT_EQ(f.editor.caret(), 3U);
}

TEST(Editor, AnInputMethodCommitIsAStepThatTypingAfterItJoins)
{
    // As the standard control's block for the commit: typing before it stays a step of its own,
    // typing right after it joins it, and a second commit starts another step.
    Fixture f("");
    f.editor.insert("a", EditKind::Typing);
    f.editor.insert("l", EditKind::Typing);
    f.editor.inputMethodEdit("ma", 0, 0);
    f.editor.insert("x", EditKind::Typing);
    f.editor.inputMethodEdit(" fa", 0, 0);
    EXPECT_EQ(f.store.text(), "almax fa");
    // The steps are "al", then "ma" joined by "x", then " fa"; the undos below take them back in
    // reverse order.
    EXPECT_EQ(f.editor.undoLog().undoCount(), 3U);
    ASSERT_TRUE(f.editor.undo());
    EXPECT_EQ(f.store.text(), "almax");
    ASSERT_TRUE(f.editor.undo());
    EXPECT_EQ(f.store.text(), "al");
    EXPECT_EQ(f.editor.caret(), 2U);
    ASSERT_TRUE(f.editor.undo());
    EXPECT_EQ(f.store.text(), "");
    // A commit past the capacity changes nothing, the selection included.
    Fixture full("abcd", 4);
    // One byte is selected, so the commit of two would make 5 bytes with a limit of 4. It must be
    // refused before the selection is removed.
    full.editor.select(1, 2);
    EXPECT_THROW(full.editor.inputMethodEdit("xy", 0, 0), Editor::CapacityExceeded);
    EXPECT_EQ(full.store.text(), "abcd");
    EXPECT_FALSE(full.editor.canUndo());
}

TEST(Editor, LongLinesScanAcrossWindows)
{
    // The first word fills 0 to 9999, the space is at 10000, the second word starts at 10001 and
    // the commas are at 20001 and 20002. Each scan has to cross many chunks and still stop on the
    // exact byte.
    const std::string word(10000, 'w');
    Fixture f(word + " " + word + ",,");
    EXPECT_EQ(f.editor.motionFrom(0, Motion::NextWord), 10001U);
    EXPECT_EQ(f.editor.motionFrom(20001, Motion::PreviousWord), 10001U);
    EXPECT_EQ(f.editor.motionFrom(10001, Motion::PreviousWord), 0U);
    // From the middle of the word the scan has to run both ways to find its start and its length.
    EXPECT_EQ(f.editor.wordAt(15000).pos, 10001U);
    EXPECT_EQ(f.editor.wordAt(15000).len, 10000U);
    EXPECT_EQ(f.editor.wordAt(20002).pos, 20001U);
}

TEST(Editor, RandomSessionsUndoAndRedoToEveryText)
{
    // Random edits and moves, each text kept; undoing everything walks back through the texts
    // the steps ended on, redoing walks forward again, and the handler's mirror keeps up.
    const std::vector<std::string> pieces = { "a", "b", " ", "\xF5", ",", "\r\n", "xy\nz", "\t" };
    // The seed is part of the failure messages, so a failing session can be run again. The
    // distribution's results are left to the standard library, so another library may play a
    // different session for the same seed.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&random](std::size_t below) {
            // The upper bound is included, so pick(n) gives 0 to n - 1; n must be at least 1, as 0
            // would wrap around.
            return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
        };
        Fixture f("alma k\xF6rte\r\n\r\nszilva, barack");
        for (int step = 0; step < 300; ++step) {
            // Positions are drawn below size + 1, so the end of the text can be chosen and an
            // empty text still leaves position 0.
            const std::size_t size = f.store.size();
            switch (pick(12)) {
            case 0:
                // The positions may fall inside a line break; the editor has to correct them,
                // which the check after the step relies on.
                f.editor.select(pick(size + 1), pick(size + 1));
                break;
            case 1:
                // Motions are drawn by number, 0 to 7, so one numbered higher is not covered until
                // this bound is raised.
                f.editor.move(static_cast<Motion>(pick(8)), pick(2) == 1);
                break;
            case 2:
                f.editor.insert(pieces[pick(pieces.size())], EditKind::Typing);
                break;
            case 3:
                f.editor.insert(pieces[pick(pieces.size())], EditKind::Paste);
                break;
            case 4:
                f.editor.insertLineBreak();
                break;
            case 5:
                f.editor.deleteBack();
                break;
            case 6:
                f.editor.deleteForward();
                break;
            case 7:
                f.editor.deleteWordBack();
                break;
            case 8:
                f.editor.deleteWordForward();
                break;
            case 9:
                f.editor.deleteToEndOfLine();
                break;
            case 10:
                // The dropped text is the current selection, and the target may lie inside it,
                // before it or after it, both for a move and for a copy.
                f.editor.drop(pick(size + 1), f.editor.selectedText(), pick(2) == 1);
                break;
            default:
                // The results are ignored, because either call may find nothing to do at this
                // point of the session.
                if (pick(2) == 1)
                    f.editor.undo();
                else
                    f.editor.redo();
                break;
            }
            ASSERT_EQ(f.mirror, f.store.text()) << "seed " << seed << " step " << step;
            for (const std::size_t pos : { f.editor.caret(), f.editor.anchor() }) {
                ASSERT_LE(pos, f.store.size());
                // A caret or anchor right behind a CR would be inside a line break. The test for 0
                // comes first because pos - 1 would wrap around.
                ASSERT_FALSE(pos > 0 && f.store.at(pos - 1) == '\r')
                    << "seed " << seed << " step " << step;
            }
        }
        // The session may have ended on undos, so this text need not be the newest one in the
        // history.
        const std::string last = f.store.text();
        // The texts are stored newest first, with last at index 0 and the oldest at the end.
        std::vector<std::string> texts = { last };
        while (f.editor.undo())
            texts.push_back(f.store.text());
        // Redoes exactly as many steps as were undone, since the history may hold more steps
        // beyond last. With three texts, k = 2 must bring back texts[1] and k = 1 texts[0]; with
        // nothing undone the loop does not run.
        for (std::size_t k = texts.size() - 1; k > 0; --k) {
            ASSERT_TRUE(f.editor.redo()) << "seed " << seed;
            ASSERT_EQ(f.store.text(), texts[k - 1]) << "seed " << seed;
        }
        EXPECT_EQ(f.store.text(), last) << "seed " << seed;
        EXPECT_EQ(f.mirror, last) << "seed " << seed;
    }
}

} // namespace
