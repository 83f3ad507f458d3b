#include "core/ViewModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using core::Row;
using core::TextPoint;
using core::ViewModel;

namespace {

// Rows of a fixed advance: every byte is one column and a row holds width columns. With words
// set a row ends after its last space instead, when it has one, like word wrapping. A text can be
// stored, or be `count` lines of `length` bytes that are never stored, for the cost checks; the
// counters say how many rows and row starts the view asked for.
class FixedRows : public core::RowSource {
public:
    std::vector<std::string> lines { "" };
    std::size_t width = 60;
    bool words = false;
    std::size_t syntheticCount = 0;
    std::size_t syntheticLength = 0;
    std::size_t rowsGiven = 0;
    std::size_t rowStartsGiven = 0;

    std::size_t lineCount() const override
    {
        return syntheticCount > 0 ? syntheticCount : lines.size();
    }

    std::size_t lineLength(std::size_t line) const override
    {
        return syntheticCount > 0 ? syntheticLength : lines.at(line).size();
    }

    void rowsFrom(
        std::size_t line, std::size_t from, std::size_t max, std::vector<std::size_t>& out) override
    {
        out.clear();
        const std::size_t length = lineLength(line);
        for (std::size_t start = from; out.size() < max;) {
            out.push_back(start);
            start = nextRow(line, start);
            if (start >= length)
                break;
        }
        rowsGiven += out.size();
    }

    std::size_t rowStartOf(std::size_t line, std::size_t pos) override
    {
        ++rowStartsGiven;
        const std::size_t length = lineLength(line);
        const std::size_t at = length == 0 ? 0 : std::min(pos, length - 1);
        if (!words)
            return at / width * width;
        std::size_t start = 0;
        for (std::size_t next = nextRow(line, 0); next <= at; next = nextRow(line, start))
            start = next;
        return start;
    }

    // Every row start of the whole text, wrapped from the line starts: the reference.
    std::vector<TextPoint> allRows()
    {
        std::vector<TextPoint> rows;
        for (std::size_t line = 0; line < lineCount(); ++line) {
            std::size_t start = 0;
            do {
                rows.push_back({ line, start });
                start = nextRow(line, start);
            } while (start < lineLength(line));
        }
        return rows;
    }

private:
    std::size_t nextRow(std::size_t line, std::size_t start) const
    {
        const std::size_t end = start + width;
        if (!words || end >= lineLength(line))
            return end;
        const std::string& text = lines.at(line);
        const std::size_t space = text.rfind(' ', end - 1);
        return space != std::string::npos && space >= start ? space + 1 : end;
    }
};

void setRows(ViewModel& view, std::size_t rows, double margin = 0)
{
    view.setPixels(core::ViewPixels::forRows(rows, margin));
}

// The rows wholly on the screen, from the top down.
std::vector<Row> visibleRows(const ViewModel& view)
{
    std::vector<Row> rows;
    for (const core::ShownRow& shown : view.shownRows()) {
        if (rows.size() < view.height())
            rows.push_back(shown.row);
    }
    return rows;
}

std::string describe(TextPoint point)
{
    return "(" + std::to_string(point.line) + ", " + std::to_string(point.offset) + ")";
}

// A caret driven the way the text area drives it: keys move it by rows of the source keeping the
// column it had in its row, and every caret key then makes the caret visible.
class Driver {
public:
    FixedRows rows;
    ViewModel view { rows };
    TextPoint caret;
    std::size_t column = 0;

    // The text of the scenarios: lines "L000 abc" to "L099 abc"; every longEvery-th line has
    // thirty words more.
    void setScenarioText(int longEvery)
    {
        rows.lines.clear();
        for (int i = 0; i < 100; ++i) {
            std::array<char, 16> name {};
            std::snprintf(name.data(), name.size(), "L%03d abc", i);
            std::string line = name.data();
            if (longEvery > 0 && i % longEvery == 0)
                for (int w = 0; w < 30; ++w)
                    line += " word";
            rows.lines.push_back(line);
        }
    }

    // The column kept, inside the row: before the row's end unless the row ends its line,
    // since that end is the start of the next row.
    core::PlaceInRow placeAtColumn()
    {
        return [this](const Row& row) {
            const std::size_t end = row.lastOfLine || row.end == row.start ? row.end : row.end - 1;
            return std::clamp(row.start + column, row.start, end);
        };
    }

    void moveTo(TextPoint point, bool keepColumn = false)
    {
        caret = point;
        if (!keepColumn)
            column = caret.offset - rows.rowStartOf(caret.line, caret.offset);
        view.ensureVisible(caret);
    }

    // One row down or up through the source's rows, at the kept column.
    void vertical(bool downwards)
    {
        const std::size_t start = rows.rowStartOf(caret.line, caret.offset);
        std::vector<std::size_t> starts;
        std::optional<TextPoint> target;
        if (downwards) {
            rows.rowsFrom(caret.line, start, 2, starts);
            if (starts.size() > 1)
                target = TextPoint { caret.line, starts[1] };
            else if (caret.line + 1 < rows.lineCount())
                target = TextPoint { caret.line + 1, 0 };
        } else if (start > 0) {
            target = TextPoint { caret.line, rows.rowStartOf(caret.line, start - 1) };
        } else if (caret.line > 0) {
            const std::size_t line = caret.line - 1;
            target = TextPoint { line, rows.rowStartOf(line, rows.lineLength(line)) };
        }
        if (!target) {
            view.ensureVisible(caret);
            return;
        }
        rows.rowsFrom(target->line, target->offset, 2, starts);
        const bool last = starts.size() < 2;
        const std::size_t end = last ? rows.lineLength(target->line) : starts[1] - 1;
        moveTo({ target->line, std::min(target->offset + column, end) }, true);
    }

    void right()
    {
        if (caret.offset < rows.lineLength(caret.line))
            moveTo({ caret.line, caret.offset + 1 });
        else if (caret.line + 1 < rows.lineCount())
            moveTo({ caret.line + 1, 0 });
        else
            view.ensureVisible(caret);
    }

    void type(const std::string& text)
    {
        view.ensureVisible(caret);
        rows.lines.at(caret.line).insert(caret.offset, text);
        view.linesReplaced(caret.line, 1, 1);
        moveTo({ caret.line, caret.offset + text.size() });
    }

    void enter()
    {
        std::string& line = rows.lines.at(caret.line);
        const std::string rest = line.substr(caret.offset);
        line.erase(caret.offset);
        rows.lines.insert(rows.lines.begin() + static_cast<std::ptrdiff_t>(caret.line) + 1, rest);
        view.linesReplaced(caret.line, 1, 2);
        moveTo({ caret.line + 1, 0 });
    }

    // Backspace: the byte before the caret goes, or at a line's start the break before it.
    void backspace()
    {
        view.ensureVisible(caret);
        if (caret.offset > 0) {
            rows.lines.at(caret.line).erase(caret.offset - 1, 1);
            view.linesReplaced(caret.line, 1, 1);
            moveTo({ caret.line, caret.offset - 1 });
        } else if (caret.line > 0) {
            const std::size_t line = caret.line - 1;
            const std::size_t length = rows.lines.at(line).size();
            rows.lines.at(line) += rows.lines.at(caret.line);
            rows.lines.erase(rows.lines.begin() + static_cast<std::ptrdiff_t>(caret.line));
            view.linesReplaced(line, 2, 1);
            moveTo({ line, length });
        }
    }

    // The scripts of the text area's view test, with widths in columns instead of pixels.
    void run(const std::string& script)
    {
        std::istringstream tokens(script);
        for (std::string token; tokens >> token;) {
            const int n = token.size() > 1 ? std::stoi(token.substr(1)) : 1;
            const auto times = static_cast<std::size_t>(std::max(n, 1));
            switch (token[0]) {
            case 'D':
                for (std::size_t i = 0; i < times; ++i)
                    vertical(true);
                break;
            case 'U':
                for (std::size_t i = 0; i < times; ++i)
                    vertical(false);
                break;
            case 'R':
                for (std::size_t i = 0; i < times; ++i)
                    right();
                break;
            case 'T':
                for (std::size_t i = 0; i < times; ++i)
                    type(" word");
                break;
            case 'K':
                moveTo({ caret.line, rows.lineLength(caret.line) });
                break;
            case 'E':
                moveTo({ rows.lineCount() - 1, rows.lineLength(rows.lineCount() - 1) });
                break;
            case 'H':
                moveTo({});
                break;
            case 'N':
                caret = view.pageDown(caret, placeAtColumn()).value_or(caret);
                break;
            case 'P':
                caret = view.pageUp(caret, placeAtColumn()).value_or(caret);
                break;
            case 'B':
                enter();
                break;
            case 'W':
                view.scrollBy(-3 * static_cast<std::ptrdiff_t>(n));
                break;
            case 'J':
                moveTo({ static_cast<std::size_t>(n), 0 });
                break;
            case 'X':
                rows.width = times;
                view.widthChanged();
                break;
            default:
                FAIL() << "unknown step " << token;
            }
        }
    }
};

struct Scenario {
    const char* name;
    int longEvery;
    const char* script;
    TextPoint top;
    TextPoint caret;
};

// The scenarios of the text area's view test, on 21 rows 60 columns wide: a short line is one
// row, a long one three (starting at 0, 60 and 120), in the pixels of the text area's rows (13
// apart, a 4-pixel margin). The numbers are those the text area's view test measured on the
// standard control, but where the comment says why they differ.
const std::array kScenarios {
    Scenario { "down to the bottom row", 0, "D20", { 0, 0 }, { 20, 0 } },
    Scenario { "down past the bottom row", 0, "D21", { 1, 0 }, { 21, 0 } },
    Scenario { "down far past the bottom row", 0, "D34", { 14, 0 }, { 34, 0 } },
    Scenario { "up to the top row", 0, "D34 U20", { 14, 0 }, { 14, 0 } },
    Scenario { "up past the top row", 0, "D34 U25", { 9, 0 }, { 9, 0 } },
    Scenario { "Ctrl+End", 0, "E", { 79, 0 }, { 99, 8 } },
    Scenario { "Ctrl+Home after Ctrl+End", 0, "E H", { 0, 0 }, { 0, 0 } },
    Scenario { "jump below the view", 0, "J60", { 40, 0 }, { 60, 0 } },
    Scenario { "jump above the view", 0, "E J30", { 30, 0 }, { 30, 0 } },
    Scenario { "jump inside the view", 0, "J10", { 0, 0 }, { 10, 0 } },
    // The caret keeps its y on the screen, which the 4-pixel margin above the first line puts
    // a row lower than the row it had in the first page.
    Scenario { "page down from the start", 0, "R3 D5 N", { 21, 0 }, { 27, 3 } },
    Scenario { "page down twice", 0, "R3 D5 N N", { 42, 0 }, { 48, 3 } },
    Scenario { "page down to the greatest top", 0, "R3 D5 N N N N", { 79, 0 }, { 85, 3 } },
    Scenario { "page down at the greatest top", 0, "R3 D5 N N N N N", { 79, 0 }, { 99, 3 } },
    Scenario { "page up", 0, "J50 R3 N P", { 30, 0 }, { 50, 3 } },
    Scenario { "page up to the start", 0, "D30 R6 P P", { 0, 0 }, { 0, 6 } },
    Scenario { "page up at the start", 0, "R3 D5 P", { 0, 0 }, { 0, 3 } },
    Scenario { "page up keeps the caret's row in the view", 0, "J40 W-3 P", { 8, 0 }, { 19, 0 } },
    Scenario {
        "page down keeps the caret's row in the view", 0, "J40 W-3 N", { 50, 0 }, { 61, 0 } },
    // The margin again, in the next three.
    Scenario { "page down brings the caret into view first", 0, "W-3 N", { 21, 0 }, { 22, 0 } },
    Scenario { "page up brings the caret into view first", 0, "E W3 P", { 58, 0 }, { 78, 8 } },
    Scenario { "page up less than a page to the start", 0, "D30 R6 P", { 0, 0 }, { 19, 6 } },
    Scenario { "page down over wrapped lines", 5, "R3 D5 N", { 15, 0 }, { 19, 3 } },
    // Qt: the top at line 59, and 80 below: at that height Qt lets the view go one row further.
    Scenario { "page up from the greatest top, little below the last row", 0, "E W-3 P", { 58, 0 },
        { 78, 8 } },
    Scenario {
        "the end at a height with little below the last row", 0, "E W-5", { 79, 0 }, { 99, 8 } },
    Scenario { "wheel one notch down", 0, "W-1", { 3, 0 }, { 0, 0 } },
    Scenario { "wheel down and up", 0, "W-4 W1", { 9, 0 }, { 0, 0 } },
    Scenario { "wheel past the end", 0, "W-20 W-20 W-20 W-20 W-20", { 79, 0 }, { 0, 0 } },
    Scenario { "wheel past the start", 0, "J40 W5 W5", { 0, 0 }, { 40, 0 } },
    Scenario { "caret key after the wheel, caret above", 0, "W-3 R1", { 0, 0 }, { 0, 1 } },
    Scenario { "caret key after the wheel, caret below", 0, "J40 W3 D1", { 21, 0 }, { 41, 0 } },
    Scenario { "typing wraps the bottom row", 0, "D20 K T11", { 1, 0 }, { 20, 63 } },
    Scenario { "Enter on the bottom row", 0, "D20 K B", { 1, 0 }, { 21, 0 } },
    Scenario { "a wrapped line's second row at the top", 5, "W-5", { 10, 60 }, { 0, 0 } },
    // Qt keeps the number of the row within the line, (10, 19) at its width: the deliberate
    // difference. The model keeps the text the top showed in its top row, which at 22 columns
    // starts at 44, and back at 60 columns the top is where it was.
    Scenario { "narrower keeps the text in the top row", 5, "W-5 X22", { 10, 44 }, { 0, 0 } },
    Scenario { "wider again keeps the text at the top", 5, "W-5 X22 X60", { 10, 60 }, { 0, 0 } },
    Scenario { "scrolling after a change of width follows the text's rows", 5, "W-5 X22 W-1",
        { 10, 110 }, { 0, 0 } },
    // The scroll ends the run of changes of width: 60 columns start from the top at 44.
    Scenario { "a change of width after a scroll keeps the new top's text", 5, "W-5 X22 W-1 W1 X60",
        { 10, 0 }, { 0, 0 } },
    Scenario { "a kept top past the new greatest top", 5, "E X200", { 79, 0 }, { 99, 8 } },
};

// GoogleTest prints a parameter through a function of this name.
// NOLINTNEXTLINE(readability-identifier-naming)
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class ViewModelScenario : public testing::TestWithParam<Scenario> { };

TEST_P(ViewModelScenario, TopAndCaretFollowTheRules)
{
    const Scenario& scenario = GetParam();
    Driver driver;
    driver.setScenarioText(scenario.longEvery);
    setRows(driver.view, 21, 4);
    driver.run(scenario.script);
    EXPECT_EQ(describe(driver.view.top()), describe(scenario.top));
    EXPECT_EQ(describe(driver.caret), describe(scenario.caret));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ViewModelScenario, testing::ValuesIn(kScenarios),
    [](const testing::TestParamInfo<Scenario>& row) {
        std::string name = row.param.name;
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
        return name;
    });

} // namespace

namespace {

struct HugeText {
    const char* name;
    std::size_t lines;
    std::size_t length;
};

class ViewModelCost : public testing::TestWithParam<HugeText> { };

// Each operation asks the source for rows by the height of the view, wherever the top is: the
// text (lines that are never stored) would take millions of rows to walk.
TEST_P(ViewModelCost, AsksForRowsByTheScreenNotTheText)
{
    FixedRows rows;
    rows.syntheticCount = GetParam().lines;
    rows.syntheticLength = GetParam().length;
    ViewModel view(rows);
    constexpr std::size_t kHeight = 40;
    constexpr std::size_t kBound = 16 * kHeight;
    const TextPoint middle { rows.syntheticCount / 2, rows.syntheticLength / 2 / 60 * 60 };
    const TextPoint end { rows.syntheticCount - 1, rows.syntheticLength };
    const std::vector<std::pair<const char*, std::function<void()>>> steps {
        { "height", [&] { setRows(view, kHeight); } },
        { "top in the middle", [&] { view.setTop(middle); } },
        { "rows on the screen", [&] { EXPECT_EQ(visibleRows(view).size(), kHeight); } },
        { "greatest top", [&] { view.greatestTop(); } },
        { "wheel down", [&] { view.scrollBy(9); } },
        { "wheel up", [&] { view.scrollBy(-9); } },
        { "caret far below", [&] { view.ensureVisible(end); } },
        { "caret far above", [&] { view.ensureVisible(middle); } },
        { "page down",
            [&] { view.pageDown(view.top(), [](const Row& row) { return row.start; }); } },
        { "page up", [&] { view.pageUp(view.top(), [](const Row& row) { return row.start; }); } },
        { "width",
            [&] {
                rows.width = 23;
                view.widthChanged();
            } },
        { "caret at the end", [&] { view.pageDown(end, [](const Row& row) { return row.end; }); } },
    };
    for (const auto& [name, step] : steps) {
        const std::size_t before = rows.rowsGiven + rows.rowStartsGiven;
        step();
        EXPECT_LE(rows.rowsGiven + rows.rowStartsGiven - before, kBound) << name;
    }
    // At the greatest top the last row of the text is on the bottom row.
    view.setTop(view.greatestTop());
    const std::vector<Row> shown = visibleRows(view);
    ASSERT_EQ(shown.size(), kHeight);
    EXPECT_EQ(shown.back().line, end.line);
    EXPECT_TRUE(shown.back().lastOfLine);
}

INSTANTIATE_TEST_SUITE_P(Texts, ViewModelCost,
    testing::Values(HugeText { "TenMegabyteLine", 1, 10'000'000 },
        HugeText { "HundredMegabytesOfLines", 1'250'000, 80 }),
    [](const testing::TestParamInfo<HugeText>& row) { return std::string(row.param.name); });

} // namespace

namespace {

std::string randomLine(std::mt19937& random)
{
    std::uniform_int_distribution<std::size_t> length(0, 150);
    std::uniform_int_distribution<int> byte(0, 5);
    std::string line(length(random), 'x');
    for (char& c : line)
        c = byte(random) == 0 ? ' ' : 'x';
    return line;
}

// Random scrolls, caret moves, jumps, pages, typing, line breaks made and removed, lines
// put in and taken out elsewhere, and changes of width and height on random texts, checking after
// every step what must always hold. IRKA_VIEW_SEED replays one seed.
TEST(ViewModelRandom, KeepsTheCaretInViewAndTheTopOnARowStart)
{
    // Seed 65 scrolls down to the greatest top soon after a change of width.
    std::vector<unsigned> seeds { 1, 2, 3, 4, 5, 6, 7, 8, 65 };
    if (const char* seed = std::getenv("IRKA_VIEW_SEED"))
        seeds = { static_cast<unsigned>(std::stoul(seed)) };
    for (const unsigned seed : seeds) {
        std::mt19937 random(seed);
        auto pick = [&random](std::size_t low, std::size_t high) {
            return std::uniform_int_distribution<std::size_t>(low, high)(random);
        };
        Driver d;
        d.rows.lines.assign(pick(1, 60), "");
        for (std::string& line : d.rows.lines)
            line = randomLine(random);
        d.rows.words = seed % 2 == 0;
        d.rows.width = pick(1, 70);
        setRows(d.view, pick(1, 25));
        std::optional<TextPoint> kept;
        for (int step = 0; step < 1500; ++step) {
            const TextPoint topBefore = d.view.top();
            const std::size_t action = pick(0, 12);
            bool caretShown = true;
            bool caretMovedByRows = false;
            switch (action) {
            case 0:
                d.view.scrollBy(static_cast<std::ptrdiff_t>(pick(0, 80)) - 40);
                caretShown = false;
                break;
            case 1:
                d.vertical(true);
                caretMovedByRows = true;
                break;
            case 2:
                d.vertical(false);
                caretMovedByRows = true;
                break;
            case 3:
                d.right();
                caretMovedByRows = true;
                break;
            case 4: {
                const std::size_t line = pick(0, d.rows.lineCount() - 1);
                d.moveTo({ line, pick(0, d.rows.lineLength(line)) });
                caretMovedByRows = true;
                break;
            }
            case 5:
                d.caret = d.view.pageDown(d.caret, d.placeAtColumn()).value_or(d.caret);
                break;
            case 6:
                d.caret = d.view.pageUp(d.caret, d.placeAtColumn()).value_or(d.caret);
                break;
            case 7:
                // The text at the top left before the first of a run of changes of width.
                if (!kept)
                    kept = topBefore;
                d.rows.width = pick(1, 70);
                d.view.widthChanged();
                caretShown = false;
                break;
            case 8:
                d.type(std::string(pick(1, 12), pick(0, 3) == 0 ? ' ' : 'y'));
                break;
            case 9:
                d.view.ensureVisible(d.caret);
                d.enter();
                break;
            case 10:
                d.backspace();
                break;
            case 11: {
                // A line put in or taken out anywhere, as an edit the caret did not make would.
                const std::size_t line = pick(0, d.rows.lineCount() - 1);
                auto shift = [line](std::size_t at, bool inserted) {
                    return at < line ? at : inserted ? at + 1 : at - 1;
                };
                if (pick(0, 1) == 0 || d.rows.lineCount() == 1) {
                    d.rows.lines.insert(d.rows.lines.begin() + static_cast<std::ptrdiff_t>(line),
                        randomLine(random));
                    d.view.linesReplaced(line, 0, 1);
                    d.caret.line = shift(d.caret.line, true);
                } else {
                    d.rows.lines.erase(d.rows.lines.begin() + static_cast<std::ptrdiff_t>(line));
                    d.view.linesReplaced(line, 1, 0);
                    if (d.caret.line == line)
                        d.caret = { std::min(line, d.rows.lineCount() - 1), 0 };
                    else
                        d.caret.line = shift(d.caret.line, false);
                }
                caretShown = false;
                break;
            }
            default:
                setRows(d.view, pick(1, 25));
                caretShown = false;
                break;
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step)
                + " action " + std::to_string(action));
            // A run of changes of width (and of height) keeps the text; a move of the top or an
            // edit ends it.
            const bool edited = action >= 8 && action <= 11;
            if (edited || (action < 7 && d.view.top() != topBefore))
                kept.reset();

            const std::vector<TextPoint> all = d.rows.allRows();
            const std::size_t height = d.view.height();
            const TextPoint greatest = all[all.size() > height ? all.size() - height : 0];
            ASSERT_EQ(describe(d.view.greatestTop()), describe(greatest));
            const TextPoint top = d.view.top();
            ASSERT_LE(top, greatest) << describe(top);
            ASSERT_TRUE(std::binary_search(all.begin(), all.end(), top)) << describe(top);
            // After a change of width the top row holds the text that was at the top left before
            // the first of the run, unless the greatest top came before that row.
            if (action == 7 && top != greatest) {
                const Row topRow = visibleRows(d.view).front();
                ASSERT_TRUE(topRow.holds(*kept)) << describe(*kept) << " top " << describe(top);
            }

            // The rows on the screen follow each other from the top, height of them unless the
            // text ends first.
            const std::vector<Row> shown = visibleRows(d.view);
            ASSERT_FALSE(shown.empty());
            ASSERT_EQ(describe({ shown.front().line, shown.front().start }), describe(top));
            for (std::size_t i = 1; i < shown.size(); ++i) {
                const Row& above = shown[i - 1];
                const TextPoint next = above.lastOfLine ? TextPoint { above.line + 1, 0 }
                                                        : TextPoint { above.line, above.end };
                ASSERT_EQ(describe({ shown[i].line, shown[i].start }), describe(next));
            }
            ASSERT_TRUE(shown.size() == height
                || (shown.back().line + 1 == d.rows.lineCount() && shown.back().lastOfLine));
            const auto caretRow = std::find_if(
                shown.begin(), shown.end(), [&](const Row& row) { return row.holds(d.caret); });
            if (caretShown) {
                ASSERT_NE(caretRow, shown.end()) << describe(d.caret);
            }
            // The caret's row comes to the nearest edge, not further: the top row when the caret
            // was above the view, the bottom row when it was below.
            if (caretMovedByRows && top != topBefore && !(topBefore < d.caret && top == greatest)) {
                ASSERT_EQ(caretRow, d.caret < topBefore ? shown.begin() : shown.end() - 1)
                    << describe(d.caret) << " top " << describe(top);
            }
        }
    }
}

} // namespace
