#pragma once

#include "core/TextPosition.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace core {

// The rows of the text at the view's current width, as the row engine and the store give them.
class RowSource {
public:
    RowSource() = default;
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;
    virtual ~RowSource() = default;

    // At least one: an empty text is one empty line.
    virtual std::size_t lineCount() const = 0;
    virtual std::size_t lineLength(std::size_t line) const = 0;
    // Puts into out (cleared first) the starts of up to max rows of the line beginning at from,
    // which is taken as a row start, so the first entry is from; max is at least 1.
    virtual void rowsFrom(
        std::size_t line, std::size_t from, std::size_t max, std::vector<std::size_t>& out)
        = 0;
    // The start of the row that holds offset pos of the line; the end of the line belongs to its
    // last row.
    virtual std::size_t rowStartOf(std::size_t line, std::size_t pos) = 0;
    // The number of the row of line that holds pos (0 for the first row), the line's number of
    // rows, and the start of its row of that number (the last row's for a number past them).
    // These walk the line's rows from its start; a source that knows them does better.
    virtual std::size_t rowIndexOf(std::size_t line, std::size_t pos);
    virtual std::size_t rowCount(std::size_t line);
    virtual std::size_t rowStartAt(std::size_t line, std::size_t index);
    // The line's number of rows, counted no further than limit: whether it has that many rows
    // is told without wrapping a long line to its end.
    virtual std::size_t rowCountUpTo(std::size_t line, std::size_t limit);
};

// Where the caret lands in a row it moves into vertically: the offset within the line at the x
// the caret keeps. The view measures the x.
using PlaceInRow = std::function<std::size_t(const Row&)>;

// The view's pixels, as the widget measures them: the distance between two rows (whole pixels),
// the height of a row's own text (its natural height, a fraction of a pixel less), the document's
// margin above the first row of the text and below the last, and the viewport's height.
struct ViewPixels {
    double rowHeight = 1;
    double naturalHeight = 1;
    double margin = 0;
    double height = 1;
    // The width rows are wrapped at.
    double width = 0;
    friend bool operator==(const ViewPixels&, const ViewPixels&) = default;

    // The pixels of a view measured in rows: rows 13 pixels apart, their text a fraction of a
    // pixel less high, in a viewport that holds rows whole rows and leaves as many to the greatest
    // top, with margin pixels above the first row and below the last.
    static ViewPixels forRows(std::size_t rows, double margin = 0)
    {
        return { 13, 12.6, margin, 13.0 * static_cast<double>(rows) + 6 + margin, 1 };
    }
};

// One row on the screen and the y of its top in the viewport.
struct ShownRow {
    Row row;
    double y = 0;
};

// The vertical position of a view without scroll bars over wrapped text, as the standard control
// kept it, to the pixel. The top is held as a line and the start of the top row within it, never
// as a count of rows from the start, so every operation costs time by the rows on the screen (and
// by the rows it is asked to move), not by the size of the text. With the top goes the y its row
// is drawn at: the standard control scrolled its pixels by whole pixels and kept the rest of a
// distance as the fraction of a pixel its rows then sat at, so that fraction is part of the
// view's state. Every operation leaves the rows on the screen worked out; the getters only read.
class ViewModel {
public:
    // Whether the view's pixels are on a screen now: shown, and repainting. Only on a screen does
    // a move of the top scroll pixels and keep their fraction.
    struct Screen {
        bool visible = false;
        bool updatesEnabled = false;
    };
    explicit ViewModel(RowSource& source, std::function<Screen()> screen = {});

    // The view's pixels: the rows it shows and the greatest top follow from them.
    void setPixels(const ViewPixels& pixels);
    const ViewPixels& pixels() const noexcept { return m_pixels; }
    // The number of whole rows the view shows, at least 1, and the rows the greatest top leaves
    // from the text's last row to the top (at most that many, at least 1).
    std::size_t height() const noexcept { return m_height; }
    std::size_t bottomRows() const noexcept { return m_bottomRows; }

    TextPoint top() const noexcept { return m_top; }
    // The y of the top row in the viewport.
    double topY() const noexcept { return m_topY; }
    // The rows on the screen from the top down, each with its y.
    const std::vector<ShownRow>& shownRows() const noexcept { return m_shown; }

    // Puts the top at point, taken as a row start (clamped into the text and to the greatest top;
    // the end of a line that is not empty stands for its last row).
    void setTop(TextPoint point);
    // Puts the top at the start of the row that holds point (clamped as setTop does) and its row
    // at topY when that is within a pixel of where a top row sits exactly, as though the view had
    // come there through the scrolls that left that fraction of a pixel.
    void setPlace(TextPoint point, double topY);
    // The greatest top: the one that puts the last row of the text on the view's bottom row, or
    // the start when the whole text fits. Found by wrapping back from the end.
    TextPoint greatestTop();

    // Scrolls by rows (negative: towards the start), as the wheel does; the caret stays.
    void scrollBy(std::ptrdiff_t rows);
    // Scrolls the least that puts the caret's row on the screen, in pixels; see the definition.
    void ensureVisible(TextPoint caret);
    // PageDown and PageUp: the view moves a page and the caret, placed in each row it passes,
    // goes to where the page keys take it; nothing when no row was left to go to.
    std::optional<TextPoint> pageDown(TextPoint caret, const PlaceInRow& place);
    std::optional<TextPoint> pageUp(TextPoint caret, const PlaceInRow& place);
    // Down and Up: the caret placed in the row below or above its own, or nothing from the last
    // or the first row.
    std::optional<TextPoint> rowStep(TextPoint caret, bool down, const PlaceInRow& place);

    // A change of width: before it (the rows still those of the old width) the view takes note
    // of where its top stands, after it the top goes to the start of the row that now holds the
    // text it showed at its top left. That text is kept through further changes of width (and of
    // height) until the top moves for another reason or the text changes, so the top does not
    // creep up its line over a run of them.
    void widthChanging();
    void widthChanged();
    // An edit is about to be made: the view takes note of the top row's number in its line.
    void editing();
    // Lines [first, first + removed) of the text were replaced by inserted lines; the source
    // already holds the new text. See the definition for where the top goes.
    void linesReplaced(std::size_t first, std::size_t removed, std::size_t inserted);
    // The whole text was replaced: the top goes to the start.
    void textReset();

    // The rows of the text: the row that holds point, the rows next to a row, and a row's y in
    // the viewport, found within limit rows of the top.
    Row rowOf(TextPoint point);
    std::optional<Row> rowBelow(const Row& row);
    std::optional<Row> rowAbove(const Row& row);
    std::optional<double> rowY(const Row& row, std::size_t limit);
    // The row at y of the viewport, found along the rows from the screen's, and how far below
    // that row's top y lies; nothing above the text's first row or below its last.
    struct RowAtY {
        Row row;
        double within = 0;
        bool aboveText = false;
        bool belowText = false;
    };
    RowAtY rowAtY(double y);
    // The number of the row that holds point within its line.
    std::size_t rowIndexInLine(TextPoint point);
    // The wheel turned by notches (positive: away from the user, up the text), by lines a notch,
    // or by pages with Ctrl or Shift; never more than a page in one turn. The caret stays.
    void wheel(double notches, int linesPerNotch, bool byPage);

private:
    // Where the standard control's top stood before a change of width: the line, the number of
    // the row within it and the fraction of a pixel its offset held.
    struct StandardTop {
        std::size_t line;
        std::size_t row;
        double fraction;
    };

    std::size_t lastLine() const { return m_source.lineCount() - 1; }
    void setHeight(std::size_t rows, std::size_t bottomRows);
    Screen screen() const { return m_screen ? m_screen() : Screen {}; }
    bool repainting() const
    {
        const Screen now = screen();
        return now.visible && now.updatesEnabled;
    }
    // The start of the row that holds point.
    TextPoint rowStartOf(TextPoint point);
    // point, or the greatest top where point would pass it.
    TextPoint clampTop(TextPoint point);
    TextPoint clampedInto(TextPoint point);
    // Appends to out up to count rows from the row starting at from.
    void collectRows(TextPoint from, std::size_t count, std::vector<Row>& out);
    // The row start count rows below from, or the last row's start if the text ends first.
    TextPoint down(TextPoint from, std::size_t count);
    // The row start count rows above from, or the start of the text.
    TextPoint up(TextPoint from, std::size_t count);
    // How many rows to is below from (negative: above), walking at most a few screens.
    std::optional<double> rowDistance(TextPoint from, TextPoint to);
    std::size_t rowsOfLine(std::size_t line);
    void startPage(TextPoint caret);
    // The rows a page key's walks go at most: a few screens, a page and the caret's way back to
    // its y.
    std::size_t pageWalk() const noexcept { return 4 * m_height + 8; }
    std::optional<TextPoint> pageCaret(
        TextPoint caret, bool down, bool toEdge, const PlaceInRow& place);

    // Where a top row at point sits when the view is at its exact place.
    double exactY(TextPoint top) const;
    static double exactYFor(const ViewPixels& pixels, TextPoint top);
    // After the top moved: its y follows as the standard control's scroll did, then the rows on
    // the screen are worked out again.
    void settle();
    void followTop();
    void wrapShownRows();
    void followStandardFraction(const StandardTop& before);
    // The top kept in the line an edit replaced within.
    void keepTopInEditedLine(std::size_t line, double fraction);
    // Puts the top at point; a top that moves forgets the text kept over changes of width.
    void moveTop(TextPoint point);

    RowSource& m_source;
    std::function<Screen()> m_screen;
    ViewPixels m_pixels;
    bool m_hasPixels = false;
    std::size_t m_height = 1;
    std::size_t m_bottomRows = 1;
    TextPoint m_top;
    // The text the top showed at its top left before the first of a run of changes of width.
    std::optional<TextPoint> m_kept;
    // The top the y below belongs to, and that y.
    TextPoint m_shownTop;
    double m_topY = 0;
    std::vector<ShownRow> m_shown;
    // The top row's number within its line before an edit.
    std::size_t m_topRowIndex = 0;
    std::optional<StandardTop> m_beforeWidthChange;
    // The caret's y before the first of a run of page keys, and where that run left the caret.
    std::optional<double> m_pageY;
    TextPoint m_pageCaret;
    std::vector<std::size_t> m_starts;
    std::vector<Row> m_probe;
};

} // namespace core
