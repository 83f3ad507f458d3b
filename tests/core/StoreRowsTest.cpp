#include "core/StoreRows.h"

#include "core/RowWrap.h"
#include "core/SyntheticTables.h"
#include "core/TextStore.h"
#include "core/ViewModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr core::Fixed kWidth = 40 * core::kFixedOne;
// Small enough that the long-line path, its patching and its eviction run on short texts, and a
// long line's rows are wrapped in parts on three threads; none in the background, so that which
// lines hold row starts follows from the questions alone.
constexpr core::StoreRows::Limits kSmallLimits { 200, 2, 100000,
    { .threads = 3, .minPartBytes = 64 }, false };
// Chunks this small spread every line over several of them.
constexpr std::size_t kChunk = 64;

std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
}

std::string randomText(std::mt19937& random, std::size_t size, bool breaks)
{
    static const std::string kAlphabet = "aaaaeeeefffiiiill   \t\xad\xa0-1.\x94\x84(";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (breaks && random() % 40 == 0)
            text += "\r\n";
        else if (random() % 8 == 0)
            text += static_cast<char>(random() % 256);
        else
            text += kAlphabet[random() % kAlphabet.size()];
    }
    if (!breaks)
        std::replace_if(
            text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, 'n');
    return text;
}

std::string prose(std::size_t size, bool tabs)
{
    std::string text;
    std::mt19937 random(7);
    static const std::string_view kWords[] = { "alma", "k\xf6rte", "szilva", "fi", "e", "barack",
        "\xe1rv\xedzt\xfbr\xf5", "1.5", "-", "(x)" };
    while (text.size() < size) {
        text += kWords[random() % std::size(kWords)];
        text += tabs && random() % 9 == 0 ? '\t' : ' ';
    }
    text.resize(size);
    return text;
}

// Every answer of rows for the store's text, against the row engine on each line as one string:
// the row of every offset, all rows from each row start, and a few rows from odd offsets, asked
// both before and after a long line's row starts are known.
void expectRowsOfText(core::StoreRows& rows, std::string_view text, const core::FontTables& tables,
    core::Fixed width, const std::string& where)
{
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(rows.lineCount(), lines.size()) << where;
    std::vector<std::size_t> got;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        const std::string& bytes = lines[line];
        const std::string at = where + ", line " + std::to_string(line);
        ASSERT_EQ(rows.lineLength(line), bytes.size()) << at;
        const std::vector<std::size_t> fresh = core::rowStarts(tables, bytes, width);
        for (const bool known : { false, true }) {
            for (std::size_t from = 3; from < bytes.size(); from += 37) {
                std::vector<std::size_t> expected;
                core::wrapRows(tables, { bytes }, width, from, 4, expected);
                rows.rowsFrom(line, from, 4, got);
                ASSERT_EQ(got, expected) << at << ", from " << from << (known ? ", known" : "");
            }
            rows.rowsFrom(line, 0, fresh.size() + 5, got);
            ASSERT_EQ(got, fresh) << at;
            if (fresh.size() > 3) {
                rows.rowsFrom(line, fresh[2], 2, got);
                ASSERT_EQ(got, std::vector<std::size_t>(fresh.begin() + 2, fresh.begin() + 4))
                    << at;
            }
            for (std::size_t pos = 0; pos <= bytes.size(); ++pos) {
                const auto row = std::upper_bound(fresh.begin(), fresh.end(), pos) - 1;
                ASSERT_EQ(rows.rowStartOf(line, pos), *row) << at << ", pos " << pos;
                ASSERT_EQ(rows.rowIndexOf(line, pos), static_cast<std::size_t>(row - fresh.begin()))
                    << at << ", pos " << pos;
            }
            // Rows by number, a number past the last meaning the last.
            ASSERT_EQ(rows.rowCount(line), fresh.size()) << at;
            for (std::size_t index = 0; index < fresh.size() + 2; ++index) {
                ASSERT_EQ(rows.rowStartAt(line, index), fresh[std::min(index, fresh.size() - 1)])
                    << at << ", row " << index;
            }
        }
    }
}

struct TextCase {
    const char* name;
    std::string text;
};

// The answers for each kind of text, at two widths and after a change between them.
TEST(StoreRows, AnswersAsTheRowEngineOnEachLine)
{
    const core::FontTables tables = core::syntheticTables(3);
    std::mt19937 random(5);
    const std::vector<TextCase> cases = {
        { "empty", "" },
        { "short lines", "alma k\xf6rte\r\nszilva fi e barack alma\r\nx\r\nfi fi fi fi fi" },
        { "empty lines", "\r\n\r\nalma\r\n\r\n" },
        { "ends in CR LF", prose(90, false) + "\r\n" + prose(30, false) + "\r\n" },
        { "tabs", "\ta\t\tb\r\n\t\t\t\r\n" + prose(150, true) },
        { "a long line", "first\r\n" + prose(1500, false) + "\r\nlast" },
        { "long lines with tabs",
            prose(900, true) + "\r\n" + prose(700, true) + "\r\n" + prose(400, true) },
        // Past a shaping run, with no tab to restart the runs.
        { "a line over a run", prose(9000, false) },
        { "random bytes", randomText(random, 2000, true) },
    };
    for (const TextCase& c : cases) {
        core::TextStore store(kChunk);
        store.assign(c.text);
        core::StoreRows rows(store, tables, kWidth, kSmallLimits);
        expectRowsOfText(rows, store.text(), tables, kWidth, c.name);
        const core::Fixed narrow = 25 * core::kFixedOne;
        // Going to another width and straight back brings the row starts put aside back.
        const std::size_t withRows = rows.longLinesWithRows();
        rows.setWidth(narrow);
        EXPECT_EQ(rows.longLinesWithRows(), 0U) << c.name;
        rows.setWidth(kWidth);
        EXPECT_EQ(rows.longLinesWithRows(), withRows) << c.name;
        rows.setWidth(narrow);
        expectRowsOfText(rows, store.text(), tables, narrow, std::string(c.name) + " narrow");
        EXPECT_LE(rows.longLinesKept(), kSmallLimits.longLines) << c.name;
        rows.setWidth(kWidth);
        expectRowsOfText(rows, store.text(), tables, kWidth, std::string(c.name) + " back");
    }
}

// Random edits through the store, each told to the rows, with queries and changes of width
// between them: after every edit every answer is that of a fresh wrap of the text, and the lines
// said to be replaced are those the edit replaced.
TEST(StoreRows, EditsToldKeepEveryAnswerFresh)
{
    const core::FontTables tables = core::syntheticTables(9);
    for (const unsigned seed : { 1U, 2U, 3U }) {
        std::mt19937 random(seed);
        core::TextStore store(kChunk);
        // Three long lines among short ones.
        store.assign(prose(600, true) + "\r\nab\r\n" + prose(500, false) + "\r\n\r\n"
            + prose(300, true) + "\r\nend");
        // All three kept, so that the patched caches are asked again; in the last run one is
        // dropped whenever another is asked.
        const core::StoreRows::Limits limits
            = seed == 3 ? kSmallLimits : core::StoreRows::Limits { 200, 3, 100000 };
        core::StoreRows rows(store, tables, kWidth, limits);
        std::vector<std::size_t> got;
        core::Fixed width = kWidth;
        for (int step = 0; step < 120; ++step) {
            const std::string where
                = "seed " + std::to_string(seed) + ", edit " + std::to_string(step);
            if (random() % 8 == 0) {
                // Back and forth between two widths, with or without edits in between.
                width = width == kWidth ? 30 * core::kFixedOne : kWidth;
                rows.setWidth(width);
            }
            const std::string before = store.text();
            const std::size_t size = before.size();
            std::size_t pos = size == 0 ? 0 : random() % (size + 1);
            std::size_t len = random() % 3 == 0 ? random() % 20 : random() % 2;
            std::string bytes;
            switch (random() % 4) {
            case 0:
                bytes = randomText(random, random() % 3, false);
                break;
            case 1:
                bytes = randomText(random, random() % 30, true);
                break;
            case 2:
                // Typing into the first long line, which keeps its cache.
                pos = std::min<std::size_t>(size, random() % 600);
                len = random() % 2;
                bytes = randomText(random, 1, false);
                break;
            default:
                bytes = step % 10 == 0 ? "\r\n" : "";
                break;
            }
            const core::Replaced replaced = store.replace(pos, len, bytes);
            const core::LinesReplaced lines = rows.replaced(replaced);
            if (replaced.removed != 0 || replaced.inserted != 0) {
                const std::string after = store.text();
                const auto breaks = [](std::string_view s) {
                    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
                };
                EXPECT_EQ(lines.first, breaks(std::string_view(before).substr(0, replaced.pos)))
                    << where;
                EXPECT_EQ(lines.removed,
                    breaks(std::string_view(before).substr(replaced.pos, replaced.removed)) + 1)
                    << where;
                EXPECT_EQ(lines.inserted,
                    breaks(std::string_view(after).substr(replaced.pos, replaced.inserted)) + 1)
                    << where;
            }
            const std::string text = store.text();
            const std::vector<std::string> model = linesOf(text);
            ASSERT_EQ(rows.lineCount(), model.size()) << where;
            for (std::size_t line = 0; line < model.size(); ++line) {
                const std::vector<std::size_t> fresh = core::rowStarts(tables, model[line], width);
                rows.rowsFrom(line, 0, fresh.size() + 1, got);
                ASSERT_EQ(got, fresh) << where << ", line " << line;
                const std::size_t at = random() % (model[line].size() + 1);
                ASSERT_EQ(rows.rowStartOf(line, at),
                    *(std::upper_bound(fresh.begin(), fresh.end(), at) - 1))
                    << where << ", line " << line << ", pos " << at;
                std::vector<std::size_t> expected;
                core::wrapRows(tables, { model[line] }, width, at, 3, expected);
                rows.rowsFrom(line, at, 3, got);
                ASSERT_EQ(got, expected) << where << ", line " << line << ", from " << at;
            }
            ASSERT_LE(rows.longLinesKept(), limits.longLines) << where;
        }
        if (HasFailure())
            return;
    }
}

// An edit the rows were not told of, or a whole new text, drops what they kept instead of
// answering from stale copies.
TEST(StoreRows, UntoldChangesDropTheCaches)
{
    const core::FontTables tables = core::syntheticTables(4);
    core::TextStore store(kChunk);
    store.assign(prose(800, false) + "\r\nb");
    core::StoreRows rows(store, tables, kWidth, kSmallLimits);
    EXPECT_GT(rows.rowStartOf(0, 700), 0U);
    EXPECT_EQ(rows.longLinesWithRows(), 1U);
    store.replace(10, 5, "\r\n");
    store.replace(20, 1, "x");
    const core::LinesReplaced lines = rows.replaced({ 20, 1, 1 });
    EXPECT_EQ(lines.first, 0U);
    EXPECT_EQ(lines.removed, 2U);
    EXPECT_EQ(lines.inserted, 3U);
    EXPECT_EQ(rows.longLinesKept(), 0U);
    expectRowsOfText(rows, store.text(), tables, kWidth, "after untold edits");
    store.assign("\t" + prose(1000, true));
    expectRowsOfText(rows, store.text(), tables, kWidth, "after a new text");
}

// Long lines asked in turn are kept at most a few at once, by count and by their bytes, and the
// ones dropped answer as before when asked again.
TEST(StoreRows, KeepsAFewLongLines)
{
    const core::FontTables tables = core::syntheticTables(8);
    core::TextStore store(kChunk);
    store.assign(prose(900, false) + "\r\n" + prose(700, true) + "\r\nx\r\n" + prose(1200, false)
        + "\r\n" + prose(800, true));
    const std::vector<std::string> lines = linesOf(store.text());
    for (const core::StoreRows::Limits limits :
        { core::StoreRows::Limits { 200, 3, 100000 }, core::StoreRows::Limits { 200, 4, 2000 } }) {
        core::StoreRows rows(store, tables, kWidth, limits);
        std::vector<std::size_t> got;
        for (int round = 0; round < 3; ++round) {
            for (std::size_t line = 0; line < lines.size(); ++line) {
                rows.rowsFrom(line, 0, 100000, got);
                ASSERT_EQ(got, core::rowStarts(tables, lines[line], kWidth)) << line;
                EXPECT_LE(rows.longLinesKept(), limits.longLines);
                // The copies of the kept lines, within the budget but for the line just asked.
                EXPECT_LE(rows.memoryUsage(), 3 * limits.longLineBytes / 2 + 20000) << line;
            }
        }
        // The budget of 2000 bytes holds the last two lines asked, of 1200 and 800 bytes.
        EXPECT_EQ(rows.longLinesKept(), limits.longLines == 3 ? 3U : 2U);
    }
}

// The rows of the long line asked for last are wrapped on in the background: once it has settled
// they are all known, and they are the rows of a wrap on the caller's thread. Edits (a line of one
// word gives its rows up past each edit), width changes and new questions while it runs cancel it
// or wait for it, and every answer stays that of a fresh wrap.
TEST(StoreRows, RowsWrappedInTheBackgroundAreTheCallersWrap)
{
    const core::FontTables tables = core::syntheticTables(6);
    std::mt19937 random(8);
    std::string word;
    for (int i = 0; i < 6000; ++i)
        word += "aefil"[random() % 5];
    core::TextStore store(kChunk);
    store.assign(prose(4000, true) + "\r\n" + word + "\r\nend");
    const core::StoreRows::Limits limits { 200, 3, 1000000, { .threads = 3, .minPartBytes = 512 } };
    ASSERT_TRUE(limits.background);
    core::StoreRows rows(store, tables, kWidth, limits);
    std::vector<std::size_t> got;
    for (const std::size_t line : { 0U, 1U }) {
        rows.rowsFrom(line, 0, 5, got);
        rows.settle();
        EXPECT_FALSE(rows.wrapping());
        EXPECT_TRUE(rows.allRowsKnown(line)) << line;
    }
    expectRowsOfText(rows, store.text(), tables, kWidth, "settled");

    const std::size_t wordStart = store.lineStart(1);
    for (int step = 0; step < 12; ++step) {
        const std::size_t at = wordStart + random() % word.size();
        rows.replaced(store.replace(at, step % 3 == 0 ? 1 : 0, step % 3 == 0 ? "" : "e"));
        if (step % 4 == 1)
            rows.setWidth(step % 8 == 1 ? 31 * core::kFixedOne : kWidth);
        // A screen at the edit, and then either a jump to the line's end at once, or later.
        rows.rowsFrom(1, rows.rowStartOf(1, at - wordStart), 5, got);
        if (step % 2 == 0)
            rows.settle();
        ASSERT_EQ(rows.rowStartOf(1, store.lineEnd(1) - wordStart),
            core::rowStarts(tables, linesOf(store.text())[1], rows.width()).back())
            << "step " << step;
    }
    expectRowsOfText(rows, store.text(), tables, rows.width(), "after edits");
}

// A byte typed on the screen deep in a line of one word, whose rows after the edit are all given
// up, leaves them unknown past the screen: keeping the top on its row number asks only whether the
// line has that many rows, not how many it has (which wrapped the whole line at every key).
TEST(StoreRows, AKeystrokeDeepInALineOfOneWordWrapsOnlyTheScreen)
{
    const core::FontTables tables = core::syntheticTables(6);
    core::TextStore store(kChunk);
    store.assign(std::string(30000, 'e'));
    core::StoreRows::Limits limits = kSmallLimits;
    limits.longLineBytes = 1000000;
    core::StoreRows rows(store, tables, kWidth, limits);
    core::ViewModel view(rows);
    view.setPixels(core::ViewPixels::forRows(5));
    view.setTop({ 0, rows.rowStartOf(0, 20000) });
    ASSERT_FALSE(view.shownRows().empty());
    const std::size_t at = view.top().offset + 3;
    for (const char* typed : { "e", "" }) {
        view.editing();
        const core::LinesReplaced lines
            = rows.replaced(store.replace(at, typed[0] == '\0' ? 1 : 0, typed));
        view.linesReplaced(lines.first, lines.removed, lines.inserted);
        const std::vector<core::ShownRow>& shown = view.shownRows();
        EXPECT_FALSE(rows.allRowsKnown(0)) << "typed \"" << typed << "\"";
        const std::vector<std::size_t> fresh = core::rowStarts(tables, store.text(), kWidth);
        ASSERT_GE(shown.size(), 5U);
        const auto top = std::lower_bound(fresh.begin(), fresh.end(), shown[0].row.start);
        ASSERT_NE(top, fresh.end());
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i].row.start, *(top + static_cast<std::ptrdiff_t>(i))) << i;
    }
}

// A fresh wrap of every line on each question: what the view would see without any cache.
class FreshRows : public core::RowSource {
public:
    explicit FreshRows(const core::FontTables& tables)
        : m_tables(tables)
    {
    }

    std::vector<std::string> lines { "" };
    core::Fixed width = kWidth;

    std::size_t lineCount() const override { return lines.size(); }
    std::size_t lineLength(std::size_t line) const override { return lines.at(line).size(); }
    void rowsFrom(
        std::size_t line, std::size_t from, std::size_t max, std::vector<std::size_t>& out) override
    {
        out.clear();
        core::wrapRows(m_tables, { lines.at(line) }, width, from, max, out);
    }
    std::size_t rowStartOf(std::size_t line, std::size_t pos) override
    {
        const std::vector<std::size_t> rows = core::rowStarts(m_tables, lines.at(line), width);
        return *(std::upper_bound(rows.begin(), rows.end(), pos) - 1);
    }

private:
    const core::FontTables& m_tables;
};

// The view model over the store's rows shows what it shows over a fresh wrap, through scrolling,
// page keys, width changes and edits at the top.
TEST(StoreRows, ViewModelShowsTheRowsOfAFreshWrap)
{
    const core::FontTables tables = core::syntheticTables(6);
    core::TextStore store(kChunk);
    store.assign(prose(300, true) + "\r\n\r\nab\r\n" + prose(2500, false) + "\r\n"
        + prose(120, false) + "\r\n" + prose(900, true) + "\r\nend\r\n");
    core::StoreRows rows(store, tables, kWidth, kSmallLimits);
    FreshRows fresh(tables);
    fresh.lines = linesOf(store.text());
    core::ViewModel viewed(rows);
    core::ViewModel expected(fresh);
    viewed.setPixels(core::ViewPixels::forRows(7));
    expected.setPixels(core::ViewPixels::forRows(7));
    const core::PlaceInRow place = [](const core::Row& row) { return row.start + 3; };
    std::mt19937 random(3);
    core::TextPoint caret;
    core::TextPoint expectedCaret;

    const auto expectSame = [&](const std::string& where) {
        ASSERT_EQ(viewed.top(), expected.top()) << where;
        const std::vector<core::ShownRow>& a = viewed.shownRows();
        const std::vector<core::ShownRow>& b = expected.shownRows();
        ASSERT_EQ(a.size(), b.size()) << where;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].row.line, b[i].row.line) << where << ", row " << i;
            EXPECT_EQ(a[i].row.start, b[i].row.start) << where << ", row " << i;
            EXPECT_EQ(a[i].row.end, b[i].row.end) << where << ", row " << i;
            EXPECT_EQ(a[i].row.lastOfLine, b[i].row.lastOfLine) << where << ", row " << i;
        }
        ASSERT_EQ(caret, expectedCaret) << where;
    };

    for (int step = 0; step < 150; ++step) {
        const std::string where = "step " + std::to_string(step);
        switch (random() % 7) {
        case 0: {
            const core::TextPoint end { rows.lineCount() - 1,
                rows.lineLength(rows.lineCount() - 1) };
            viewed.ensureVisible(end);
            expected.ensureVisible(end);
            caret = expectedCaret = end;
            break;
        }
        case 1:
            caret = viewed.pageUp(caret, place).value_or(caret);
            expectedCaret = expected.pageUp(expectedCaret, place).value_or(expectedCaret);
            break;
        case 2:
            caret = viewed.pageDown(caret, place).value_or(caret);
            expectedCaret = expected.pageDown(expectedCaret, place).value_or(expectedCaret);
            break;
        case 3: {
            const auto by = static_cast<std::ptrdiff_t>(random() % 40) - 20;
            viewed.scrollBy(by);
            expected.scrollBy(by);
            break;
        }
        case 4: {
            const core::Fixed width
                = (20 + static_cast<core::Fixed>(random() % 40)) * core::kFixedOne;
            rows.setWidth(width);
            fresh.width = width;
            viewed.widthChanged();
            expected.widthChanged();
            break;
        }
        default: {
            // Typing or a line break near the top of the view.
            const core::TextPoint top = viewed.top();
            const std::size_t pos = store.lineStart(top.line)
                + std::min(top.offset + random() % 30, rows.lineLength(top.line));
            const core::Replaced replaced
                = store.replace(pos, random() % 3 == 0 ? 1 : 0, random() % 5 == 0 ? "\r\n" : "k ");
            const core::LinesReplaced lines = rows.replaced(replaced);
            fresh.lines = linesOf(store.text());
            viewed.linesReplaced(lines.first, lines.removed, lines.inserted);
            expected.linesReplaced(lines.first, lines.removed, lines.inserted);
            caret.line = std::min(caret.line, rows.lineCount() - 1);
            caret.offset = std::min(caret.offset, rows.lineLength(caret.line));
            expectedCaret = caret;
            break;
        }
        }
        expectSame(where);
        if (HasFailure())
            return;
    }
}

} // namespace
