/*
 * Tests how core::UndoLog groups edits into steps, by driving it through undoarea::Area, a plain
 * string with a selection that records its edits in the log. A table of scenarios performs some
 * actions, undoes them to the beginning and redoes them to the end, comparing text and selection
 * after each step. Random sessions then keep a list of the texts between steps and hold the log to
 * it, with the log's undo count as the index into that list. A last test looks into the log's
 * steps directly, to see that joined keys form a single change.
 */
#include "core/UndoLog.h"
#include "UndoArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using core::EditKind;
using core::Selection;
using core::UndoLog;
using undoarea::Area;

namespace {

// What the area shows: its text, and the caret and the anchor.
struct Shown {
    std::string text;
    // The caret comes before the anchor here, while Scenario and Area::select put the anchor
    // first. Mind the order when adding a row whose two numbers differ.
    std::size_t caret = 0;
    std::size_t anchor = 0;
};

// Uses EXPECT, so a wrong text does not hide a wrong caret or anchor; step names the undo or redo
// in the message.
void expectShows(const Area& area, const Shown& expected, const std::string& step)
{
    EXPECT_EQ(area.text(), expected.text) << step;
    EXPECT_EQ(area.selection().caret, expected.caret) << step;
    EXPECT_EQ(area.selection().anchor, expected.anchor) << step;
}

struct Scenario {
    const char* name;
    std::string start;
    // Together with startCaret this is the selection before the actions. Anchor 7 and caret 1 is a
    // selection made backwards, and equal numbers are a bare caret.
    std::size_t startAnchor;
    std::size_t startCaret;
    // Runs on an area whose start text was loaded, not typed, so the log begins with nothing to
    // undo. Actions may call undo and redo themselves; the lists below then start from the state
    // these leave.
    std::function<void(Area&)> actions;
    // The text after the actions and before the first undo of the test.
    std::string now;
    // What each undo shows, latest step first; the length of the list is also the exact number of
    // steps expected. A text may repeat: Enter on an empty line records a step without a change
    // before the break, so "a\r\n" stands twice in the "enter enter" row. Undo leaves a bare caret
    // even where a selection was replaced: typing over 0 to 4 of "alma k\xF6rte" comes back with
    // the caret at 4.
    std::vector<Shown> undos;
    // What each redo shows once everything is undone, earliest step first. The caret need not
    // match the undo side for the same text: three deletes at the start of "abcd" undo to caret 3,
    // after the restored bytes, and redo to caret 0.
    std::vector<Shown> redos;
};

// The scenarios of the text area's own table (tests/platform/UndoGroupingTest.cpp), measured on
// the standard control, with the same texts and selections after each undo and each redo.
// clang-format off
const std::vector<Scenario> kScenarios = {
    { "typing", "", 0, 0, [](Area& a) { a.type("ab cd"); },
        "ab cd",
        { { "", 0, 0 } },
        { { "ab cd", 5, 5 } } },
    { "typing enter typing", "", 0, 0, [](Area& a) { a.type("ab"); a.enter(); a.type("cd"); },
        "ab\r\ncd",
        { { "ab\r\n", 4, 4 }, { "ab", 2, 2 }, { "", 0, 0 } },
        { { "ab", 2, 2 }, { "ab\r\n", 4, 4 }, { "ab\r\ncd", 6, 6 } } },
    { "enter enter", "", 0, 0, [](Area& a) { a.type("a"); a.enter(); a.enter(); a.type("b"); },
        "a\r\n\r\nb",
        { { "a\r\n\r\n", 5, 5 }, { "a\r\n", 3, 3 }, { "a\r\n", 3, 3 }, { "a", 1, 1 }, { "", 0, 0 } },
        { { "a", 1, 1 }, { "a\r\n", 3, 3 }, { "a\r\n", 3, 3 }, { "a\r\n\r\n", 5, 5 }, { "a\r\n\r\nb", 6, 6 } } },
    { "shift enter", "", 0, 0, [](Area& a) { a.type("a"); a.enter(); a.type("b"); },
        "a\r\nb",
        { { "a\r\n", 3, 3 }, { "a", 1, 1 }, { "", 0, 0 } },
        { { "a", 1, 1 }, { "a\r\n", 3, 3 }, { "a\r\nb", 4, 4 } } },
    { "backspace", "abcd", 4, 4, [](Area& a) { a.backspace(); a.backspace(); a.backspace(); },
        "a",
        { { "abcd", 4, 4 } },
        { { "a", 1, 1 } } },
    { "backspace typed", "", 0, 0, [](Area& a) { a.type("abc"); a.backspace(); a.backspace(); },
        "a",
        { { "abc", 3, 3 }, { "", 0, 0 } },
        { { "abc", 3, 3 }, { "a", 1, 1 } } },
    { "typing after backspace", "abcd", 4, 4, [](Area& a) { a.backspace(); a.type("xy"); },
        "abcxy",
        { { "abc", 3, 3 }, { "abcd", 4, 4 } },
        { { "abc", 3, 3 }, { "abcxy", 5, 5 } } },
    { "delete", "abcd", 0, 0, [](Area& a) { a.del(); a.del(); a.del(); },
        "d",
        { { "abcd", 3, 3 } },
        { { "d", 0, 0 } } },
    { "typing after delete", "abcd", 1, 1, [](Area& a) { a.del(); a.type("xy"); },
        "axycd",
        { { "acd", 1, 1 }, { "abcd", 2, 2 } },
        { { "acd", 1, 1 }, { "axycd", 3, 3 } } },
    { "backspace over a line break", "ab\r\ncd", 4, 4, [](Area& a) { a.backspace(); a.backspace(); },
        "acd",
        { { "abcd", 2, 2 }, { "ab\r\ncd", 4, 4 } },
        { { "abcd", 2, 2 }, { "acd", 1, 1 } } },
    { "delete over a line break", "ab\r\ncd", 2, 2, [](Area& a) { a.del(); a.del(); },
        "abd",
        { { "abcd", 3, 3 }, { "ab\r\ncd", 4, 4 } },
        { { "abcd", 2, 2 }, { "abd", 2, 2 } } },
    { "ctrl backspace", "alma k\xF6rte szilva", 17, 17, [](Area& a) { a.deleteWordBack(); a.deleteWordBack(); },
        "alma ",
        { { "alma k\xF6""rte ", 11, 11 }, { "alma k\xF6""rte szilva", 17, 17 } },
        { { "alma k\xF6""rte ", 11, 11 }, { "alma ", 5, 5 } } },
    { "ctrl delete", "alma k\xF6rte szilva", 0, 0, [](Area& a) { a.deleteWordForward(); a.deleteWordForward(); },
        "szilva",
        { { "k\xF6""rte szilva", 6, 6 }, { "alma k\xF6""rte szilva", 5, 5 } },
        { { "k\xF6""rte szilva", 0, 0 }, { "szilva", 0, 0 } } },
    { "backspace selection", "alma k\xF6rte", 1, 7, [](Area& a) { a.backspace(); a.type("x"); },
        "axrte",
        { { "arte", 1, 1 }, { "alma k\xF6""rte", 7, 7 } },
        { { "arte", 1, 1 }, { "axrte", 2, 2 } } },
    { "delete selection backwards", "alma k\xF6rte", 7, 1, [](Area& a) { a.del(); },
        "arte",
        { { "alma k\xF6""rte", 7, 7 } },
        { { "arte", 1, 1 } } },
    { "typing over a selection", "alma k\xF6rte", 0, 4, [](Area& a) { a.type("xy"); },
        "xy k\xF6""rte",
        { { "alma k\xF6""rte", 4, 4 } },
        { { "xy k\xF6""rte", 2, 2 } } },
    { "typing over a backward selection", "alma k\xF6rte", 4, 0, [](Area& a) { a.type("xy"); },
        "xy k\xF6""rte",
        { { "alma k\xF6""rte", 4, 4 } },
        { { "xy k\xF6""rte", 2, 2 } } },
    { "typing after typing over a selection", "alma k\xF6rte", 5, 10, [](Area& a) { a.type("a"); a.type("b"); },
        "alma ab",
        { { "alma k\xF6""rte", 10, 10 } },
        { { "alma ab", 7, 7 } } },
    { "enter over a selection", "alma k\xF6rte", 2, 6, [](Area& a) { a.enter(); a.type("x"); },
        "al\r\nx\xF6""rte",
        { { "al\r\n\xF6""rte", 4, 4 }, { "alma k\xF6""rte", 6, 6 } },
        { { "al\r\n\xF6""rte", 4, 4 }, { "al\r\nx\xF6""rte", 5, 5 } } },
    { "select all then typing", "alma\r\nk\xF6rte", 0, 0, [](Area& a) { a.select(0, a.text().size()); a.type("xy"); },
        "xy",
        { { "alma\r\nk\xF6""rte", 11, 11 } },
        { { "xy", 2, 2 } } },
    { "caret moved", "", 0, 0, [](Area& a) { a.type("ab"); a.moveTo(1); a.type("c"); },
        "acb",
        { { "ab", 1, 1 }, { "", 0, 0 } },
        { { "ab", 2, 2 }, { "acb", 2, 2 } } },
    { "caret moved and back", "", 0, 0, [](Area& a) { a.type("ab"); a.moveTo(1); a.moveTo(2); a.type("c"); },
        "abc",
        { { "", 0, 0 } },
        { { "abc", 3, 3 } } },
    { "selection made and dropped", "", 0, 0, [](Area& a) { a.type("ab"); a.select(2, 1); a.moveTo(2); a.type("c"); },
        "abc",
        { { "", 0, 0 } },
        { { "abc", 3, 3 } } },
    { "typing over shift selection", "", 0, 0, [](Area& a) { a.type("ab"); a.select(2, 1); a.type("c"); },
        "ac",
        { { "ab", 2, 2 }, { "", 0, 0 } },
        { { "ab", 2, 2 }, { "ac", 2, 2 } } },
    { "focus out", "", 0, 0, [](Area& a) { a.type("ab"); a.type("c"); },
        "abc",
        { { "", 0, 0 } },
        { { "abc", 3, 3 } } },
    { "outside the code page", "", 0, 0, [](Area& a) { a.type("a"); a.type("?"); a.type("b"); },
        "a?b",
        { { "", 0, 0 } },
        { { "a?b", 3, 3 } } },
    { "paste", "ab", 1, 1, [](Area& a) { a.paste("XY"); a.paste("Z"); },
        "aXYZb",
        { { "ab", 1, 1 } },
        { { "aXYZb", 4, 4 } } },
    { "paste after typing", "", 0, 0, [](Area& a) { a.type("a"); a.paste("b"); a.type("c"); },
        "abc",
        { { "", 0, 0 } },
        { { "abc", 3, 3 } } },
    { "paste with line breaks", "ab", 1, 1, [](Area& a) { a.paste("X\r\nY"); },
        "aX\r\nYb",
        { { "ab", 1, 1 } },
        { { "aX\r\nYb", 5, 5 } } },
    { "paste over a selection", "alma k\xF6rte", 0, 4, [](Area& a) { a.paste("XY"); },
        "XY k\xF6""rte",
        { { "alma k\xF6""rte", 4, 4 } },
        { { "XY k\xF6""rte", 2, 2 } } },
    { "ctrl v", "ab", 1, 1, [](Area& a) { a.paste("XY"); a.type("c"); },
        "aXYcb",
        { { "ab", 1, 1 } },
        { { "aXYcb", 4, 4 } } },
    { "cut", "alma k\xF6rte", 2, 6, [](Area& a) { a.cut(); a.type("x"); },
        "alx\xF6""rte",
        { { "al\xF6""rte", 2, 2 }, { "alma k\xF6""rte", 6, 6 } },
        { { "al\xF6""rte", 2, 2 }, { "alx\xF6""rte", 3, 3 } } },
    { "ctrl x", "alma k\xF6rte", 6, 2, [](Area& a) { a.cut(); a.type("x"); },
        "alx\xF6""rte",
        { { "al\xF6""rte", 2, 2 }, { "alma k\xF6""rte", 6, 6 } },
        { { "al\xF6""rte", 2, 2 }, { "alx\xF6""rte", 3, 3 } } },
    { "ctrl k", "alma\r\nk\xF6rte", 2, 2, [](Area& a) { a.deleteToLineEnd(); a.deleteToLineEnd(); },
        "al\r\nk\xF6""rte",
        { { "alma\r\nk\xF6""rte", 4, 4 } },
        { { "al\r\nk\xF6""rte", 2, 2 } } },
    { "ctrl u", "alma\r\nk\xF6rte", 8, 8, [](Area&) {},
        "alma\r\nk\xF6""rte",
        {},
        {} },
    { "undo then typing", "", 0, 0, [](Area& a) { a.type("ab"); a.enter(); a.type("cd"); a.undo(); a.type("x"); },
        "ab\r\nx",
        { { "ab\r\n", 4, 4 }, { "ab", 2, 2 }, { "", 0, 0 } },
        { { "ab", 2, 2 }, { "ab\r\n", 4, 4 }, { "ab\r\nx", 5, 5 } } },
    { "undo then redo then typing", "", 0, 0, [](Area& a) { a.type("ab"); a.enter(); a.undo(); a.redo(); a.type("x"); },
        "ab\r\nx",
        { { "ab\r\n", 4, 4 }, { "ab", 2, 2 }, { "", 0, 0 } },
        { { "ab", 2, 2 }, { "ab\r\n", 4, 4 }, { "ab\r\nx", 5, 5 } } },
    { "drop move", "alma k\xF6rte", 0, 4, [](Area& a) { a.dropMove(10); },
        " k\xF6""rtealma",
        { { "alma k\xF6""rte", 10, 10 } },
        { { " k\xF6""rtealma", 10, 10 } } },
    { "backspace over text typed out of order", "", 0, 0, [](Area& a) { a.type("ab"); a.moveTo(1); a.type("c"); a.moveTo(3); a.backspace(); a.backspace(); a.backspace(); },
        "",
        { { "a", 1, 1 }, { "ac", 2, 2 }, { "acb", 3, 3 }, { "ab", 1, 1 }, { "", 0, 0 } },
        { { "ab", 2, 2 }, { "acb", 2, 2 }, { "ac", 2, 2 }, { "a", 1, 1 }, { "", 0, 0 } } },
    { "backspace after deleting a selection", "alma", 1, 3, [](Area& a) { a.backspace(); a.backspace(); },
        "a",
        { { "aa", 1, 1 }, { "alma", 3, 3 } },
        { { "aa", 1, 1 }, { "a", 0, 0 } } },
    { "backspace then ctrl backspace", "alma k\xF6rte", 10, 10, [](Area& a) { a.backspace(); a.deleteWordBack(); },
        "alma ",
        { { "alma k\xF6""rt", 9, 9 }, { "alma k\xF6""rte", 10, 10 } },
        { { "alma k\xF6""rt", 9, 9 }, { "alma ", 5, 5 } } },
    { "ctrl backspace then backspace", "alma k\xF6rte", 10, 10, [](Area& a) { a.deleteWordBack(); a.backspace(); },
        "alma",
        { { "alma ", 5, 5 }, { "alma k\xF6""rte", 10, 10 } },
        { { "alma ", 5, 5 }, { "alma", 4, 4 } } },
    { "paste with line breaks then typing", "ab", 1, 1, [](Area& a) { a.paste("X\r\nY"); a.type("z"); },
        "aX\r\nYzb",
        { { "aX\r\nYb", 5, 5 }, { "ab", 1, 1 } },
        { { "aX\r\nYb", 5, 5 }, { "aX\r\nYzb", 6, 6 } } },
    { "paste ending in a line break then typing", "ab", 1, 1, [](Area& a) { a.paste("X\r\n"); a.type("z"); },
        "aX\r\nzb",
        { { "aX\r\nb", 4, 4 }, { "ab", 1, 1 } },
        { { "aX\r\nb", 4, 4 }, { "aX\r\nzb", 5, 5 } } },
    { "typing after undo and redo", "", 0, 0, [](Area& a) { a.type("ab"); a.undo(); a.redo(); a.type("c"); },
        "abc",
        { { "", 0, 0 } },
        { { "abc", 3, 3 } } },
    { "typing after an undone backspace", "", 0, 0, [](Area& a) { a.type("ab"); a.backspace(); a.undo(); a.type("c"); },
        "abc",
        { { "", 0, 0 } },
        { { "abc", 3, 3 } } },
    { "typing after an undone enter", "", 0, 0, [](Area& a) { a.type("ab"); a.enter(); a.undo(); a.type("c"); },
        "abc",
        { { "ab", 2, 2 }, { "", 0, 0 } },
        { { "ab", 2, 2 }, { "abc", 3, 3 } } },
    { "enter then backspace", "a", 1, 1, [](Area& a) { a.enter(); a.backspace(); },
        "a",
        { { "a\r\n", 3, 3 }, { "a", 1, 1 } },
        { { "a\r\n", 3, 3 }, { "a", 1, 1 } } },
    { "delete then backspace", "abcd", 2, 2, [](Area& a) { a.del(); a.backspace(); },
        "ad",
        { { "abcd", 3, 3 } },
        { { "ad", 1, 1 } } },
    { "backspace then delete", "abcd", 2, 2, [](Area& a) { a.backspace(); a.del(); },
        "ad",
        { { "abcd", 3, 3 } },
        { { "ad", 1, 1 } } },
    { "deleting both ways in a loaded text", "abcd", 2, 2, [](Area& a) { a.backspace(); a.backspace(); a.del(); },
        "d",
        { { "abcd", 3, 3 } },
        { { "d", 0, 0 } } },
    { "typing over a selection across a line break", "alma\r\nk\xF6rte", 2, 8, [](Area& a) { a.type("x"); },
        "alxrte",
        { { "alma\r\nk\xF6""rte", 8, 8 } },
        { { "alxrte", 3, 3 } } },
    { "cut across a line break", "alma\r\nk\xF6rte", 8, 2, [](Area& a) { a.cut(); },
        "alrte",
        { { "alma\r\nk\xF6""rte", 8, 8 } },
        { { "alrte", 2, 2 } } },
    { "enter on an empty line in the middle", "a\r\n\r\nb", 3, 3, [](Area& a) { a.enter(); },
        "a\r\n\r\n\r\nb",
        { { "a\r\n\r\nb", 3, 3 }, { "a\r\n\r\nb", 5, 5 } },
        { { "a\r\n\r\nb", 5, 5 }, { "a\r\n\r\n\r\nb", 5, 5 } } },
    { "enter on an empty line with a selection", "ab\r\n\r\ncd", 1, 4, [](Area& a) { a.enter(); },
        "a\r\n\r\ncd",
        { { "ab\r\n\r\ncd", 4, 4 }, { "ab\r\n\r\ncd", 2, 2 }, { "ab\r\n\r\ncd", 6, 6 } },
        { { "ab\r\n\r\ncd", 6, 6 }, { "ab\r\n\r\ncd", 4, 4 }, { "a\r\n\r\ncd", 3, 3 } } },
    { "enter in an empty text", "", 0, 0, [](Area& a) { a.enter(); },
        "\r\n",
        { { "", 0, 0 }, { "", 0, 0 } },
        { { "", 0, 0 }, { "\r\n", 2, 2 } } },
    { "typing after a drop move", "alma k\xF6rte", 0, 4, [](Area& a) { a.dropMove(10); a.type("x"); },
        " k\xF6""rtealmax",
        { { "alma k\xF6""rte", 10, 10 } },
        { { " k\xF6""rtealmax", 11, 11 } } },
    { "drop move backwards", "alma k\xF6rte", 5, 10, [](Area& a) { a.dropMove(0); },
        "k\xF6""rtealma ",
        { { "alma k\xF6""rte", 0, 0 } },
        { { "k\xF6""rtealma ", 5, 5 } } },
    { "drop move backwards into a word", "alma k\xF6rte", 5, 10, [](Area& a) { a.dropMove(2); },
        "alk\xF6""rtema ",
        { { "alma k\xF6""rte", 2, 2 } },
        { { "alk\xF6""rtema ", 7, 7 } } },
    { "drop move onto the next line", "alma\r\nk\xF6rte", 0, 4, [](Area& a) { a.dropMove(9); },
        "\r\nk\xF6""ralmate",
        { { "alma\r\nk\xF6""rte", 9, 9 } },
        { { "\r\nk\xF6""ralmate", 9, 9 } } },
    { "drop from outside after typing", "", 0, 0, [](Area& a) { a.type("a"); a.dropIn("b", 1); a.type("c"); },
        "abc",
        { { "a", 1, 1 }, { "", 0, 0 } },
        { { "a", 1, 1 }, { "abc", 3, 3 } } },
    { "clear", "", 0, 0, [](Area& a) { a.type("ab"); a.setText(""); },
        "",
        {},
        {} },
    { "typing after a paste over a selection", "alma", 0, 2, [](Area& a) { a.paste("X"); a.type("y"); },
        "Xyma",
        { { "alma", 2, 2 } },
        { { "Xyma", 2, 2 } } },
    { "select then typing", "alma", 4, 4, [](Area& a) { a.select(1, 3); a.type("x"); },
        "axa",
        { { "alma", 3, 3 } },
        { { "axa", 2, 2 } } },
    { "set text", "", 0, 0, [](Area& a) { a.type("ab"); a.setText("xyz"); },
        "xyz",
        {},
        {} },
    { "set text same", "", 0, 0, [](Area& a) { a.type("ab"); },
        "ab",
        { { "", 0, 0 } },
        { { "ab", 2, 2 } } },
    { "load", "", 0, 0, [](Area& a) { a.type("ab"); a.setText("xyz\r\n"); },
        "xyz\r\n",
        {},
        {} },};
// clang-format on

// Names a failing row by its scenario rather than by its bytes.
// NOLINTNEXTLINE(readability-identifier-naming): the name GoogleTest looks for.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class UndoLogScenario : public testing::TestWithParam<Scenario> { };

// The "typing enter typing" row shows the course: from "ab\r\ncd" three undos give "ab\r\n", "ab"
// and the empty text, a fourth must fail, and three redos lead back through "ab" and "ab\r\n" to
// the full text. Rows that end in setText have empty lists, so there the first undo and the first
// redo must already fail.
TEST_P(UndoLogScenario, undoAndRedoGoByTheMeasuredSteps)
{
    const Scenario& scenario = GetParam();
    Area area(scenario.start);
    area.select(scenario.startAnchor, scenario.startCaret);
    scenario.actions(area);
    EXPECT_EQ(area.text(), scenario.now);
    for (std::size_t i = 0; i < scenario.undos.size(); ++i) {
        // Stops the test at the first missing step, since the states listed after it could no
        // longer line up.
        ASSERT_TRUE(area.undo()) << "undo " << i + 1;
        expectShows(area, scenario.undos[i], "undo " + std::to_string(i + 1));
    }
    // Catches a log that splits the edits into more steps than were measured. It also makes sure
    // that the redos below start from the very beginning.
    EXPECT_FALSE(area.undo()) << "one undo more";
    for (std::size_t i = 0; i < scenario.redos.size(); ++i) {
        ASSERT_TRUE(area.redo()) << "redo " << i + 1;
        expectShows(area, scenario.redos[i], "redo " + std::to_string(i + 1));
    }
    EXPECT_FALSE(area.redo()) << "one redo more";
    // Asked last because Area keeps the answer for its whole life: one change whose removed bytes
    // differed from the text turns it false for good.
    EXPECT_TRUE(area.intact());
}

INSTANTIATE_TEST_SUITE_P(Measured, UndoLogScenario, testing::ValuesIn(kScenarios),
    [](const testing::TestParamInfo<Scenario>& row) {
        std::string name;
        // GoogleTest accepts letters, digits and underscores in a test name, so "typing enter
        // typing" becomes typing_enter_typing. Names must stay distinct after this. The cast
        // matters because std::isalnum is undefined for the negative values a plain char can have.
        for (const char c : std::string_view(row.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        return name;
    });

// The nearest place at or before pos that does not fall between the CR and the LF of a break.
std::size_t onBoundary(const std::string& text, std::size_t pos)
{
    // In "ab\r\nc" position 3 lies between CR and LF and becomes 2, while 2 and 4 stay as they
    // are. Position 0 and the end of the text are boundaries already, and testing them first keeps
    // both lookups within the string.
    return pos > 0 && pos < text.size() && text[pos - 1] == '\r' && text[pos] == '\n' ? pos - 1
                                                                                      : pos;
}

// Tells the kind of action tried, not its success: Edit also covers moving the caret and keys that
// find nothing to delete, and Undo and Redo are reported even when there was no step to take.
enum class Did { Edit, Undo, Redo };

// One random thing a user does to the area, the undo and redo keys included.
Did randomAction(Area& area, std::mt19937& random)
{
    const auto pick = [&random](std::size_t below) {
        // Gives 0 up to below - 1. below must be at least 1, since 0 would wrap around to the
        // largest size. The engine's numbers are fixed by the standard but the distribution's are
        // not, so a seed can give another session with another standard library.
        return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
    };
    // Any boundary of the current text, its end included. Reading the text at each call keeps the
    // place valid after earlier edits.
    const auto somewhere = [&] { return onBoundary(area.text(), pick(area.size() + 1)); };
    // Typed and pasted bytes: letters, a space, a letter of the code page ("ő") and breaks.
    const auto someText = [&](std::size_t most) {
        // The break is one piece, so CR and LF enter the text together and the places drawn above
        // can rely on whole pairs.
        static constexpr std::string_view kPieces[] = { "a", "b", " ", "\xF5", "\r\n" };
        std::string bytes;
        // Draws 1 to most pieces. The limit counts pieces, not bytes, so six pieces may be up to
        // twelve bytes, and the result is not empty.
        for (std::size_t n = 1 + pick(most); n > 0; --n)
            bytes += kPieces[pick(std::size(kPieces))];
        return bytes;
    };
    // Sixteen equal chances: three for typing, two each for backspace and undo, and one for each
    // of the others. Undo being likelier than redo, edits often happen while undone steps are
    // still waiting to be dropped.
    switch (pick(16)) {
    case 0:
    case 1:
    case 2:
        // Types a single letter: a when the drawn piece is a break, about one time in five, and b
        // otherwise. Runs of such keys are what the log may join.
        area.type(someText(1) == "\r\n" ? "a" : "b");
        break;
    case 3:
        area.moveTo(somewhere());
        break;
    case 4: {
        // Drawn in a statement of its own because C++ leaves the order of evaluating arguments
        // open; two draws inside the call could swap anchor and caret between compilers.
        const std::size_t anchor = somewhere();
        area.select(anchor, somewhere());
        break;
    }
    case 5:
        area.paste(someText(6));
        break;
    case 6:
        area.enter();
        break;
    case 7:
    case 8:
        area.backspace();
        break;
    case 9:
        area.del();
        break;
    case 10:
        pick(2) == 0 ? area.deleteWordBack() : area.deleteWordForward();
        break;
    case 11:
        // Does nothing without a selection, and still counts as an edit for the caller.
        area.cut();
        break;
    case 12: {
        const Selection sel = area.selection();
        const std::size_t start = std::min(sel.caret, sel.anchor);
        const std::size_t end = std::max(sel.caret, sel.anchor);
        const std::size_t to = somewhere();
        // dropMove needs a selection with bytes in it and a target outside: with 5 to 10 selected
        // and a target of 7 it would insert at 7 - 5 = 2. A target inside or at the edge of the
        // selection therefore takes the other branch, which drops new text there and leaves the
        // selected bytes alone.
        if (start < end && (to < start || to > end))
            area.dropMove(to);
        else
            area.dropIn(someText(3), to);
        break;
    }
    case 13:
    case 14:
        area.undo();
        return Did::Undo;
    default:
        area.redo();
        return Did::Redo;
    }
    return Did::Edit;
}

// Random sessions against a plain string model: the text after each step is kept as the session
// goes, and every undo and redo must land on exactly the text of the step it goes back or on to.
TEST(UndoLogRandom, everyUndoAndRedoGivesTheTextOfItsStep)
{
    for (const unsigned seed : { 1U, 2U, 3U, 4U, 5U, 6U, 7U, 8U }) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Odd seeds begin empty. Even seeds begin with loaded text that undo must not take away,
        // and its empty line gives Enter a place to record a step without a change.
        const std::string start = seed % 2 == 0 ? "alma k\xF6rte\r\n\r\nszilva" : "";
        Area area(start);
        // texts[i] is the text with i steps done, so the current text sits at undoCount and the
        // entries after it belong to steps that can be redone. The list is one longer than the
        // number of steps, as it starts with the loaded text.
        std::vector<std::string> texts { start };
        for (int action = 0; action < 3000; ++action) {
            // The count and the text have to be taken before the action, because the difference
            // tells whether the edit opened a step or joined the last one.
            const std::size_t before = area.log().undoCount();
            const std::string previous = area.text();
            const Did did = randomAction(area, random);
            const std::size_t after = area.log().undoCount();
            if (did == Did::Edit && after > before) {
                // The edit opened at least one step. First the texts of undone steps go, then
                // steps that changed no text get the previous one, and the new text comes last.
                // For Enter on an empty line with three steps before it, the list is cut to 4
                // entries, filled to 5 and ends with 6, matching five steps.
                texts.resize(before + 1);
                texts.resize(after, previous);
                texts.push_back(area.text());
            } else if (did == Did::Edit && area.text() != previous) {
                ASSERT_EQ(after, before) << "action " << action;
                // An edit that changed the text without opening a step must have joined an earlier
                // one, so there has to be at least one.
                ASSERT_GT(after, 0U) << "an edit that joined nothing at action " << action;
                // Joining changes the end of the last step, so its text is overwritten in place,
                // after any texts kept for redo are dropped.
                texts.resize(after + 1);
                texts[after] = area.text();
            }
            if (did == Did::Edit && area.text() != previous) {
                // Undone steps describe changes to a text that is no longer there, so an edit that
                // changes the text has to discard them.
                ASSERT_EQ(area.log().redoCount(), 0U) << "action " << action;
            }
            // Guards the index used next: if the log had more or fewer steps than the list has
            // texts, the lookup could compare the wrong entry or run past the end.
            ASSERT_EQ(area.log().undoCount() + area.log().redoCount() + 1, texts.size());
            ASSERT_EQ(area.text(), texts[after]) << "action " << action;
            const Selection sel = area.selection();
            ASSERT_LE(sel.caret, area.size());
            // Runs after undo and redo too, so a caret restored by the log must also lie within
            // the text and not between a CR and its LF.
            ASSERT_EQ(onBoundary(area.text(), sel.caret), sel.caret);
        }
        // The count has already gone down when the loop body runs, so it points at the text of the
        // step just gone back to. No step may be missing on the way to the start text.
        while (area.undo())
            ASSERT_EQ(area.text(), texts[area.log().undoCount()]);
        EXPECT_EQ(area.text(), start);
        while (area.redo())
            ASSERT_EQ(area.text(), texts[area.log().undoCount()]);
        // The last entry rather than the text the session ended with, since steps still undone at
        // that point are redone here as well.
        EXPECT_EQ(area.text(), texts.back());
        EXPECT_TRUE(area.intact());
    }
}

// Memory: a run of keys that joins is one record, not one per key, and undo hands it back whole.
TEST(UndoLogMemory, aRunOfKeysIsOneRecord)
{
    // Typing goes through the area one key at a time, so 10000 separate edits reach the log and
    // have to be joined there.
    Area typed("");
    for (int i = 0; i < 10000; ++i)
        typed.type("x");
    Area deleted(std::string(10000, 'y'));
    // Backspace removes what lies before the caret, so it has to begin at the end for all 10000
    // keys to find a byte.
    deleted.moveTo(deleted.size());
    for (int i = 0; i < 10000; ++i)
        deleted.backspace();
    for (Area* area : { &typed, &deleted }) {
        UndoLog& log = area->log();
        ASSERT_EQ(log.undoCount(), 1U);
        // Asks the log and not the area, because the step itself is what is examined here; the
        // area's text is not changed by this.
        const std::optional<core::Step> step = log.undo();
        ASSERT_TRUE(step.has_value());
        ASSERT_EQ(step->changes.size(), 1U);
        // Undoing the typing takes out 10000 bytes and undoing the deletion puts 10000 back, so
        // the sum fits both areas. Together with the single change it shows that no key was lost
        // or kept apart.
        EXPECT_EQ(step->changes[0].remove.size() + step->changes[0].insert.size(), 10000U);
    }
}

} // namespace
