#include "core/LineRows.h"
#include "core/RowWrap.h"
#include "core/SyntheticTables.h"
#include "core/WrapInParts.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Row starts at which a row may begin, from the break opportunities alone.
std::vector<std::size_t> opportunities(const std::string& text)
{
    const std::vector<std::uint8_t> breaks = core::breakOpportunities(text);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (breaks[i] != 0)
            at.push_back(i);
    }
    return at;
}

struct BreakCase {
    const char* name;
    std::string text;
    std::vector<std::size_t> breaks;
};

} // namespace

// The line-breaking rules for the code page, each case a rule the layout follows; the expected
// breaks are Qt 6.4's own line boundaries for the same characters.
TEST(BreakOpportunities, FollowTheLineBreakingRules)
{
    const std::vector<BreakCase> cases {
        { "after spaces", "ab cd  ef", { 3, 7 } },
        { "never inside closing and opening quotes",
            "a\x94 \x84"
            "b",
            {} },
        { "after a hyphen before a letter", "al-ma", { 3 } },
        { "not after a hyphen before a digit", "a -5", { 2 } },
        { "a number keeps its separators", "x 12.5% y", { 2, 8 } },
        { "a number runs on across a space", "1 2 3", { 2 } },
        { "a leading digit starts no number", "1.5", { 2 } },
        { "after a soft hyphen",
            "a\xad"
            "b",
            { 2 } },
        { "none before a no-break space",
            "a\xa0"
            "b c",
            { 4 } },
        { "after a page break",
            "a\x0c"
            "b",
            { 2 } },
        { "not before closing brackets", "(a) [b]", { 4 } },
        { "around em dashes, not inside two",
            "a\x97"
            "b\x97\x97"
            "c",
            { 1, 2, 3, 5 } },
    };
    for (const BreakCase& c : cases)
        EXPECT_EQ(opportunities(c.text), c.breaks) << c.name;
}

namespace {

constexpr core::Fixed kWidth = 40 * core::kFixedOne;

// Random bytes leaning towards letters, spaces, tabs, soft hyphens and the ligature's letters,
// so that every path of the layout is met.
std::string randomText(std::mt19937& random, std::size_t size)
{
    static const std::string kAlphabet = "aaaaeeeefffiiiill   \t\xad\xa0-1.\x94\x84(";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (random() % 8 == 0)
            text += static_cast<char>(random() % 256 == 13 ? 'x' : random() % 256);
        else
            text += kAlphabet[random() % kAlphabet.size()];
    }
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = 'n';
    }
    return text;
}

// The rows known are the first rows of the fresh wrap, and the next one starts where they say;
// with wrapOn, the rest are wrapped on from there and then all of them are the fresh wrap's. An
// edit that gives rows up leaves them unknown until asked, so that the next edits are patched into
// a line known only in part.
void expectKnownRows(const std::vector<std::size_t>& fresh, core::LineRows& rows,
    const std::string& text, const core::LineTabs& tabs, bool wrapOn, const std::string& what)
{
    const std::vector<std::size_t>& known = rows.rows();
    ASSERT_LE(known.size(), fresh.size()) << what;
    ASSERT_TRUE(std::equal(known.begin(), known.end(), fresh.begin()))
        << what << " (line of " << text.size() << " bytes)";
    if (!rows.complete())
        ASSERT_EQ(rows.knownEnd(), known.size() < fresh.size() ? fresh[known.size()] : text.size())
            << what;
    else
        ASSERT_EQ(known.size(), fresh.size()) << what;
    if (wrapOn) {
        rows.knowThrough(text, tabs, text.size());
        ASSERT_TRUE(rows.complete()) << what;
        ASSERT_EQ(rows.rows(), fresh) << what << " (line of " << text.size() << " bytes)";
    }
}

void expectRowsOf(const core::FontTables& tables, const std::string& text, core::LineRows& rows,
    const core::LineTabs& tabs, int step, const std::string& what)
{
    expectKnownRows(core::rowStarts(tables, text, kWidth), rows, text, tabs, step % 3 == 0, what);
}

} // namespace

// Rows patched after each random edit are those of a fresh wrap, in short lines and in lines
// longer than a shaping run, with and without tabs.
TEST(LineRows, PatchedRowsMatchAFreshWrap)
{
    const core::FontTables tables = core::syntheticTables(3);
    std::mt19937 random(11);
    for (const std::size_t size : { 0U, 50U, 900U, 9000U, 20000U }) {
        std::string text = randomText(random, size);
        if (size == 20000U) {
            // No tabs: every edit moves the run boundaries after it.
            for (char& c : text) {
                if (c == '\t')
                    c = ' ';
            }
        }
        core::LineTabs tabs;
        tabs.assign(text);
        core::LineRows rows(tables, kWidth);
        rows.reset(text, tabs);
        expectRowsOf(tables, text, rows, tabs, 0, "after reset");
        const int steps = size > 1000 ? 40 : 150;
        for (int step = 0; step < steps; ++step) {
            core::Replaced edit;
            edit.pos = text.empty() ? 0 : random() % (text.size() + 1);
            edit.removed = std::min<std::size_t>(
                text.size() - edit.pos, random() % 4 == 0 ? random() % 30 : random() % 2);
            std::string inserted
                = randomText(random, random() % 3 == 0 ? random() % 40 : random() % 2);
            if (size == 20000U) {
                for (char& c : inserted) {
                    if (c == '\t')
                        c = 'a';
                }
            }
            edit.inserted = inserted.size();
            text.replace(edit.pos, edit.removed, inserted);
            tabs.apply(text, edit);
            rows.apply(text, tabs, edit);
            expectRowsOf(tables, text, rows, tabs, step, "after edit " + std::to_string(step));
        }
    }
}

// In a line of one word every row after an edit moves: the edit wraps a few rows past itself and
// gives the rest up, whatever the line's length; the rows are then wrapped on as far as asked. An
// edit past the rows known lays out none, and one before them forgets those from its row on.
TEST(LineRows, AnEditInALineOfOneWordWrapsOnlyTheRowsNearIt)
{
    const core::FontTables tables = core::syntheticTables(4);
    // One repeated letter: every row holds as many, so rows after an edit never fall in step.
    std::string line(60000, 'e');
    core::LineTabs tabs;
    tabs.assign(line);
    core::LineRows rows(tables, kWidth);
    rows.reset(line, tabs);
    const std::size_t allRows = rows.rows().size();
    ASSERT_GT(allRows, 10 * core::PastEdit {}.rows);

    const auto type = [&](std::size_t pos) {
        line.insert(pos, 1, 'e');
        tabs.apply(line, { pos, 0, 1 });
        rows.apply(line, tabs, { pos, 0, 1 });
    };
    type(1000);
    EXPECT_FALSE(rows.complete());
    EXPECT_LE(rows.relaid(), core::PastEdit {}.rows + 4);
    expectKnownRows(core::rowStarts(tables, line, kWidth), rows, line, tabs, false, "typed");
    const std::size_t knownEnd = rows.knownEnd();

    type(line.size() - 10);
    EXPECT_EQ(rows.relaid(), 0U);
    EXPECT_EQ(rows.knownEnd(), knownEnd);
    rows.knowRows(line, tabs, rows.rows().size() + 3);
    expectKnownRows(core::rowStarts(tables, line, kWidth), rows, line, tabs, false, "3 more");

    type(500);
    EXPECT_LE(rows.knownEnd(), 500U);
    expectKnownRows(
        core::rowStarts(tables, line, kWidth), rows, line, tabs, true, "before the known ones");
}

// Rows wrapped from the middle of a line, as the view asks after a width change, follow on
// exactly as a fresh wrap from that offset does, and stop after the rows asked for.
TEST(WrapRows, FromAnyOffsetAndForACountOfRows)
{
    const core::FontTables tables = core::syntheticTables(5);
    std::mt19937 random(2);
    const std::string text = randomText(random, 5000);
    const std::vector<std::size_t> all = core::rowStarts(tables, text, kWidth);
    for (const std::size_t at : { 0U, 7U, 10U }) {
        std::vector<std::size_t> rows;
        const std::size_t after = core::wrapRows(tables, { text }, kWidth, all[at], 5, rows);
        EXPECT_EQ(rows,
            std::vector<std::size_t>(all.begin() + static_cast<std::ptrdiff_t>(at),
                all.begin() + static_cast<std::ptrdiff_t>(at + 5)));
        EXPECT_EQ(after, all[at + 5]);
    }
    std::vector<std::size_t> empty;
    EXPECT_EQ(core::wrapRows(tables, { "" }, kWidth, 0, 3, empty), 0U);
    EXPECT_EQ(empty, std::vector<std::size_t> { 0 });
}

namespace {

// The rows of a fresh wrap, with the tabs listed so that a long line wraps quickly.
std::vector<std::size_t> freshRows(
    const core::FontTables& tables, const std::string& text, core::Fixed width)
{
    std::vector<std::size_t> tabs;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\t')
            tabs.push_back(i);
    }
    std::vector<std::size_t> rows;
    core::wrapRows(tables, { text, tabs, true }, width, 0, static_cast<std::size_t>(-1), rows);
    return rows;
}

struct MovedBoundaryCase {
    std::uint32_t seed;
    bool prose;
    int edits;
};

} // namespace

// Typing and deleting a byte or two in lines of several runs moves every run boundary after the
// edit, and the rows are then kept or laid out again by their margins. Each case is a line of
// its own tables, text and width under a few hundred such edits, a little past the edit where it
// once failed. Seeds 14, 70, 113 and 181 each caught a row that read across a boundary without
// being checked (a row broken anywhere that had looked at the word after the next row, a glyph
// in front of a word taken from the end of an edited run), and 29 and 34 a row kept when its
// widths moved by a quarter pixel more than its margin.
TEST(LineRows, RowsAcrossMovedRunBoundariesMatchAFreshWrap)
{
    static const std::string kProse = "eeeaaaattlllnnnkkoosszmrigyvbdhjfcup      ";
    static const std::string kMixed = "aaaaeeeefffiiiill   \t\xad\xa0-1.\x94\x84(";
    const std::vector<MovedBoundaryCase> cases {
        { 14, false, 240 },
        { 70, false, 160 },
        { 113, true, 30 },
        { 181, true, 50 },
        { 29, true, 210 },
        { 34, false, 250 },
    };
    // Each line twice: keeping every row, and giving up the rows from 5000 bytes past each edit
    // on, which cuts the walk over the moved boundaries short.
    for (const MovedBoundaryCase& c : cases) {
        for (const core::PastEdit pastEdit : { core::PastEdit {}, core::PastEdit { 64, 5000 } }) {
            const core::FontTables tables = core::syntheticTables(c.seed);
            std::mt19937 random(c.seed);
            const auto text = [&](std::size_t size) {
                std::string bytes;
                for (std::size_t i = 0; i < size; ++i) {
                    char byte = 0;
                    if (c.prose)
                        byte = kProse[random() % kProse.size()];
                    else if (random() % 8 == 0)
                        byte = static_cast<char>(random() % 256);
                    else
                        byte = kMixed[random() % kMixed.size()];
                    bytes += byte == '\r' || byte == '\n' || byte == '\t' ? 'n' : byte;
                }
                return bytes;
            };
            const auto width = static_cast<core::Fixed>(20 + random() % 60) * core::kFixedOne;
            std::string line = text(12000 + random() % 20000);
            core::LineTabs tabs;
            tabs.assign(line);
            core::LineRows rows(tables, width, pastEdit);
            rows.reset(line, tabs);
            for (int step = 0; step < c.edits; ++step) {
                core::Replaced edit;
                edit.pos = random() % (line.size() + 1);
                edit.removed = std::min<std::size_t>(line.size() - edit.pos, random() % 3);
                const std::string inserted = text(random() % 3);
                edit.inserted = inserted.size();
                line.replace(edit.pos, edit.removed, inserted);
                tabs.apply(line, edit);
                rows.apply(line, tabs, edit);
                expectKnownRows(freshRows(tables, line, width), rows, line, tabs, step % 4 == 0,
                    "seed " + std::to_string(c.seed) + ", edit " + std::to_string(step) + " at "
                        + std::to_string(edit.pos) + ", kept " + std::to_string(pastEdit.bytes));
            }
        }
    }
}

// A word wider than the row is not read to its end where no width is negative: the rows are those
// of a wrap that reads it whole (the same tables with one negative pair the text never holds),
// after a reset and after edits anywhere in it, a run boundary or two included.
TEST(LineRows, WordsWiderThanTheRowMatchAWrapThatReadsThemWhole)
{
    static const std::string kLetters = "aaaeeefffiiill\xad\xad";
    for (const std::uint32_t seed : { 3U, 8U, 21U }) {
        const core::FontTables tables = core::syntheticTables(seed);
        core::FontTables readWhole = tables;
        readWhole.pairAdvance[std::size_t { 0xFE } * 256 + 0xFF] = -1;
        std::mt19937 random(seed);
        // Long words with a space or a break now and then, and a word as long as the line.
        const auto text = [&](std::size_t size, bool spaces) {
            std::string bytes;
            for (std::size_t i = 0; i < size; ++i) {
                const auto roll = random() % 400;
                bytes += spaces && roll == 0 ? ' '
                    : spaces && roll == 1    ? '-'
                                             : kLetters[random() % kLetters.size()];
            }
            return bytes;
        };
        for (const bool spaces : { true, false }) {
            std::string line = text(5000 + random() % 4000, spaces);
            core::LineTabs tabs;
            tabs.assign(line);
            core::LineRows rows(tables, kWidth);
            rows.reset(line, tabs);
            ASSERT_EQ(rows.rows(), core::rowStarts(readWhole, line, kWidth)) << "seed " << seed;
            for (int step = 0; step < 60; ++step) {
                core::Replaced edit;
                // At the end, just past a row start (where the row before read its last
                // pair), or anywhere.
                const std::vector<std::size_t>& starts = rows.rows();
                edit.pos = step % 5 == 0 ? line.size()
                    : step % 2 == 0      ? std::min(line.size(),
                               (starts.empty() ? 0 : starts[random() % starts.size()]) + random() % 3)
                                         : random() % (line.size() + 1);
                edit.removed = std::min<std::size_t>(line.size() - edit.pos, random() % 3);
                const std::string inserted = text(random() % 3, spaces);
                edit.inserted = inserted.size();
                line.replace(edit.pos, edit.removed, inserted);
                tabs.apply(line, edit);
                rows.apply(line, tabs, edit);
                expectKnownRows(core::rowStarts(readWhole, line, kWidth), rows, line, tabs,
                    step % 4 == 0,
                    "seed " + std::to_string(seed) + ", edit " + std::to_string(step) + " at "
                        + std::to_string(edit.pos));
            }
        }
    }
}

namespace {

struct PartsCase {
    const char* name;
    std::string text;
};

// Lines of every shape that makes rows from a shifted start behave differently: rows that fall in
// step at once (prose), rows broken anywhere (one word; one letter, where they never do), one row
// of spaces, breaks only at soft hyphens, a run for every other byte, and marks without glyphs.
std::vector<PartsCase> partsCases()
{
    std::mt19937 random(29);
    const std::size_t size = 12000;
    std::string prose;
    std::string word;
    std::string nuls;
    while (prose.size() < size) {
        const std::size_t length = 1 + random() % 9;
        for (std::size_t i = 0; i < length; ++i) {
            const char letter = static_cast<char>('a' + random() % 26);
            prose += letter;
            word += letter;
            nuls += random() % 5 == 0 ? '\0' : letter;
        }
        prose += ' ';
        nuls += ' ';
    }
    std::string hyphens;
    std::string tabs;
    for (std::size_t i = 0; i < size; ++i) {
        hyphens += i % 3 == 2 ? '\xad' : static_cast<char>('a' + random() % 26);
        tabs += i % 2 == 1 ? '\t' : static_cast<char>('a' + random() % 26);
    }
    return {
        { "prose", prose },
        { "one word", word },
        { "spaces only", std::string(size, ' ') },
        { "soft hyphens only", std::string(size, '\xad') },
        { "breaks at soft hyphens", hyphens },
        { "tabs every other byte", tabs },
        { "one repeated wide letter", std::string(size, 'W') },
        { "NUL marks", nuls },
        { "mixed", randomText(random, size) },
    };
}

} // namespace

// A line wrapped in parts on several threads has the rows and margins of one wrap from its start,
// whether the parts' provisional rows fall in step with the true ones at once, late, or never.
TEST(WrapInParts, MatchesOneWrapFromTheStart)
{
    const core::FontTables tables = core::syntheticTables(5);
    for (const PartsCase& c : partsCases()) {
        for (const core::Fixed width : { 3 * core::kFixedOne, kWidth, 300 * core::kFixedOne }) {
            core::WrappedRows single;
            ASSERT_TRUE(core::wrapInParts(
                tables, { c.text }, width, { .threads = 1, .minPartBytes = 1 }, single));
            ASSERT_EQ(single.rows, core::rowStarts(tables, c.text, width)) << c.name;
            for (const std::size_t parts : { 2U, 3U, 7U, 16U }) {
                core::WrappedRows wrapped;
                ASSERT_TRUE(core::wrapInParts(
                    tables, { c.text }, width, { .threads = parts, .minPartBytes = 1 }, wrapped));
                EXPECT_EQ(wrapped.rows, single.rows)
                    << c.name << ", width " << width << ", " << parts << " parts";
                EXPECT_EQ(wrapped.margins, single.margins)
                    << c.name << ", width " << width << ", " << parts << " parts";
            }
        }
    }
}

// Lines shorter than the parts asked for, down to the empty line, are cut into no more parts than
// they have bytes and still come out whole.
TEST(WrapInParts, ShortLinesInManyParts)
{
    const core::FontTables tables = core::syntheticTables(6);
    for (const std::string& text : { ""s, "a"s, "ab cd"s, "a\tb"s, "fi fi fi"s }) {
        core::WrappedRows wrapped;
        ASSERT_TRUE(core::wrapInParts(
            tables, { text }, kWidth, { .threads = 16, .minPartBytes = 1 }, wrapped));
        EXPECT_EQ(wrapped.rows, core::rowStarts(tables, text, kWidth)) << text;
        EXPECT_EQ(wrapped.rows.size(), wrapped.margins.size()) << text;
    }
}

// Rows taken from a wrap in parts are patched after edits as rows from one wrap are.
TEST(WrapInParts, RowsPatchedAfterEditsMatchAFreshWrap)
{
    const core::FontTables tables = core::syntheticTables(3);
    std::mt19937 random(17);
    std::string text = randomText(random, 30000);
    core::LineTabs tabs;
    tabs.assign(text);
    core::LineRows rows(tables, kWidth);
    rows.reset(text, tabs, { .threads = 5, .minPartBytes = 1 });
    expectRowsOf(tables, text, rows, tabs, 0, "after reset");
    for (int step = 0; step < 30; ++step) {
        core::Replaced edit;
        edit.pos = random() % (text.size() + 1);
        edit.removed = std::min<std::size_t>(text.size() - edit.pos, random() % 3);
        const std::string inserted = randomText(random, random() % 3);
        edit.inserted = inserted.size();
        text.replace(edit.pos, edit.removed, inserted);
        tabs.apply(text, edit);
        rows.apply(text, tabs, edit);
        expectRowsOf(tables, text, rows, tabs, step, "after edit " + std::to_string(step));
    }
}
