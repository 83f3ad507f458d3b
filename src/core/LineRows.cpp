#include "core/LineRows.h"

#include "core/LineBreakRules.h"
#include "core/RowLayout.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <span>

namespace core {

using detail::isWhite;
using detail::kSoftHyphen;
using detail::lastTabBefore;
using detail::RowLayout;

namespace {

    // The first run boundary at or after pos for runs counted from base (a tab's end or 0).
    std::size_t boundaryFrom(std::size_t base, std::size_t pos) noexcept
    {
        if (pos <= base)
            return base;
        return base + (pos - base + kRunLength - 1) / kRunLength * kRunLength;
    }

} // namespace

LineRows::LineRows(const FontTables& tables, Fixed width, PastEdit pastEdit)
    : m_tables(&tables)
    , m_width(width)
    , m_pastEdit(pastEdit)
{
}

void LineRows::reset(std::string_view line, const LineTabs& tabs, const WrapParts& parts)
{
    WrappedRows wrapped { std::move(m_rows), std::move(m_margins) };
    wrapInParts(*m_tables, tabs.text(line), m_width, parts, wrapped);
    reset(std::move(wrapped), tabs);
}

void LineRows::reset(WrappedRows wrapped, const LineTabs& tabs)
{
    m_tabCount = tabs.offsets().size();
    m_rows = std::move(wrapped.rows);
    m_margins = std::move(wrapped.margins);
    m_relaid = m_rows.size();
    m_complete = true;
    m_next = 0;
}

template <typename More>
void LineRows::wrapOn(std::string_view line, const LineTabs& tabs, More more)
{
    const std::size_t n = line.size();
    // Every line has a row, and a row starts before the line's end but for an empty line's.
    if (m_complete || (m_next >= n && !m_rows.empty())) {
        m_complete = true;
        return;
    }
    RowLayout layout(*m_tables, tabs.text(line), m_width);
    do {
        m_rows.push_back(m_next);
        m_next = layout.next(m_next);
        m_margins.push_back(layout.margin());
    } while (m_next < n && more());
    m_complete = m_next >= n;
}

void LineRows::knowThrough(
    std::string_view line, const LineTabs& tabs, std::size_t pos, const WrapParts& parts)
{
    if (m_complete || m_next > pos)
        return;
    // Far on, the rest of the line is wrapped in parallel: it costs little more than the stretch
    // asked for, and whatever asks this far on (the line's end, the greatest top) usually asks
    // for the end next.
    if (pos - m_next >= parts.minPartBytes) {
        WrappedRows rest;
        wrapInParts(*m_tables, tabs.text(line), m_width, parts, rest, nullptr, m_next);
        takeRest(std::move(rest));
        return;
    }
    wrapOn(line, tabs, [&] { return m_next <= pos; });
}

bool LineRows::takeRest(WrappedRows&& rest)
{
    if (m_complete)
        return true;
    const auto at = std::lower_bound(rest.rows.begin(), rest.rows.end(), m_next);
    if (at == rest.rows.end() || *at != m_next)
        return false;
    const auto index = at - rest.rows.begin();
    if (m_rows.empty() && index == 0) {
        // The whole line: taken as it is, without a copy of a list that may be millions long.
        m_rows = std::move(rest.rows);
        m_margins = std::move(rest.margins);
        m_complete = true;
        return true;
    }
    m_rows.insert(m_rows.end(), at, rest.rows.end());
    m_margins.insert(m_margins.end(), rest.margins.begin() + index, rest.margins.end());
    m_complete = true;
    return true;
}

void LineRows::knowRows(std::string_view line, const LineTabs& tabs, std::size_t count)
{
    if (m_rows.size() < count)
        wrapOn(line, tabs, [&] { return m_rows.size() < count; });
}

// One apply: the rows of the text before an edit, in the spare buffers, become those of the text
// after it in the row buffers. Rows are laid out again from the first one whose layout could have
// read a changed byte or a changed break opportunity, until a new row starts where an old one
// started, past everything that changed. The runs the layout shapes are counted from the last
// tab, so an edit that changes the length moves every run boundary up to the next tab. Unless it
// splits a ligature, a run of spaces or a soft hyphen's piece, a moved boundary changes the rows
// that read across it only by widths: the kerning of the pair across it, and the bearing of the
// glyph the layout takes as the one in front of a word that starts there. Each row keeps its
// margin, how far its widths could move without turning one comparison the layout made; a row
// whose widths move by no more than that keeps its start (and its margin shrinks by the move),
// any other is laid out again.
class LineRows::Rewrap {
public:
    Rewrap(LineRows& rows, LineText line, Replaced edit, bool tabsChanged);

    // The first row the edit can change: the one holding it, or one before whose layout reads on
    // into what changed.
    std::size_t firstRowReachingChanges();
    // The rows before first that take the glyph at the end of the edited run as the one in front
    // of a word are laid out again; returns the first of them that now ends elsewhere, or first.
    std::size_t checkRowsBeforeEditedRun(std::size_t first);
    // The old rows before first, with the margins of those checked again.
    void keepRowsBefore(std::size_t first);
    // Wraps on from there until the rows fall in step with the old ones, and keeps the rest;
    // false when the rows past the edit were given up (see PastEdit), with the start of the
    // first of them.
    bool wrapUntilInStep(PastEdit pastEdit, std::size_t& givenUpAt);

private:
    // A widening of a pending row that lays it out again whatever its margin.
    static constexpr Fixed kRelayout = std::numeric_limits<Fixed>::max();

    std::size_t shift(std::size_t old) const noexcept { return old + m_delta; }
    unsigned char byteAt(std::size_t q) const noexcept
    {
        return static_cast<unsigned char>(m_line.bytes[q]);
    }
    // The old row holding oldPos, searched from row from on.
    std::size_t rowAt(std::size_t from, std::size_t oldPos) const noexcept;
    bool readsOn(std::size_t from, std::size_t pos, Fixed marginBefore) const noexcept;
    bool readsOnlyBefore(std::size_t start, std::size_t pos);
    Fixed bearingOf(std::size_t q) const noexcept;
    Fixed bearingAtRunStart(std::size_t x, std::size_t runEnd) const noexcept;
    bool splitChangesPieces(std::size_t pos) const noexcept;

    // Lays out the row at start as a new row; returns the next row's start.
    std::size_t layOut(std::size_t start);
    // Whether the row just laid out ends past everything that changed, where an old row
    // started (then m_k is that old row).
    bool inStepWithOldRows();
    // Whether the rows after the one in step keep their starts across the moved run boundaries.
    bool rowsKeptAcrossMovedBoundaries();
    // The old row holding the old offset target, galloping on from row from.
    std::size_t rowHolding(std::size_t target, std::size_t from) const noexcept;
    // The first row from m_k on that reads across the boundary in row last.
    std::size_t firstRowReading(std::size_t boundary, std::size_t last);
    // Widens the pending rows first to last by what the boundary can change in them.
    void widenAcross(std::size_t boundary, std::size_t first, std::size_t last);
    void widen(std::size_t row, Fixed by) noexcept;
    bool flush();
    void keep(std::size_t end);

    const FontTables& m_t;
    LineText m_line;
    std::size_t m_n;
    Replaced m_edit;
    std::size_t m_editEnd;
    // Unsigned wrap-around makes this one addition for removals too.
    std::size_t m_delta;
    bool m_tabsChanged;
    // What any glyph's bearing can add to a row's width.
    Fixed m_worstBearing;
    RowLayout m_layout;
    // The rows and margins before the edit, held as spans: they do not change during an apply,
    // and a span is read without going through the vector.
    std::span<const std::size_t> m_old;
    std::span<const Fixed> m_oldMargins;
    std::vector<std::size_t>& m_rows;
    std::vector<Fixed>& m_margins;
    // Rows from m_k on that a moved boundary reaches, with how far their widths may have moved.
    std::vector<Fixed>& m_pending;
    std::vector<std::pair<std::size_t, Fixed>>& m_checked;
    std::size_t& m_relaid;
    // Breaks may change from the restart point before the edit to the one after it.
    std::size_t m_changeStart = 0;
    std::size_t m_changeEnd = 0;
    // Where the runs around the edit are counted from, and the tab that ends their moves.
    std::size_t m_base = 0;
    std::size_t m_nextTab = 0;
    // The runs after the edit keep their boundaries only when a tab comes first or the length
    // moved by whole runs.
    bool m_phaseKept = false;
    // Where the old runs' boundaries lie in the new text, counted as if from an earlier start.
    std::size_t m_oldBase = 0;
    // The start of the next row to lay out, and the first old row not yet kept or passed.
    std::size_t m_start = 0;
    std::size_t m_k = 0;
    // The old rows that start from here on (in the text after the edit) are given up, and whether
    // rowsKeptAcrossMovedBoundaries gave them up from m_k on.
    std::size_t m_keepUntil = 0;
    bool m_givenUp = false;
};

LineRows::Rewrap::Rewrap(LineRows& rows, LineText line, Replaced edit, bool tabsChanged)
    : m_t(*rows.m_tables)
    , m_line(line)
    , m_n(line.bytes.size())
    , m_edit(edit)
    , m_editEnd(edit.pos + edit.inserted)
    , m_delta(edit.inserted - edit.removed)
    , m_tabsChanged(tabsChanged)
    , m_worstBearing(-m_t.minRightBearing)
    , m_layout(m_t, line, rows.m_width)
    , m_old(rows.m_spare)
    , m_oldMargins(rows.m_spareMargins)
    , m_rows(rows.m_rows)
    , m_margins(rows.m_margins)
    , m_pending(rows.m_pending)
    , m_checked(rows.m_checked)
    , m_relaid(rows.m_relaid)
{
    const std::string_view bytes = line.bytes;
    const std::size_t p = edit.pos;
    m_changeStart = p;
    while (!isBreakRestart(bytes, m_changeStart))
        --m_changeStart;
    // The break at the restart point itself is decided with the byte after it, which may be the
    // first one edited, so what changed is taken to start a byte before.
    m_changeStart = m_changeStart > 0 ? m_changeStart - 1 : 0;
    // A restart point reads the two bytes before it, which must both come after the edit.
    m_changeEnd = std::min(m_n, m_editEnd + 2);
    while (m_changeEnd < m_n && !isBreakRestart(bytes, m_changeEnd))
        ++m_changeEnd;

    const std::size_t tabBefore = lastTabBefore(line, p);
    m_base = tabBefore == std::string_view::npos ? 0 : tabBefore + 1;
    const auto tabAfter = std::lower_bound(line.tabs.begin(), line.tabs.end(), m_editEnd);
    m_nextTab = tabAfter == line.tabs.end() ? m_n : *tabAfter;

    const std::size_t moved
        = (edit.inserted % kRunLength + kRunLength - edit.removed % kRunLength) % kRunLength;
    m_phaseKept = moved == 0;
    m_oldBase = m_base + moved;
}

std::size_t LineRows::Rewrap::rowAt(std::size_t from, std::size_t oldPos) const noexcept
{
    return static_cast<std::size_t>(
               std::upper_bound(
                   m_old.begin() + static_cast<std::ptrdiff_t>(from), m_old.end(), oldPos)
               - m_old.begin())
        - 1;
}

// Whether the row before a row starting at from - 1 reads on to pos. Its last piece is the first
// word of the next row. A row broken anywhere (or with a tab: margin zero) first took a word wider
// than the row, which the next row starts inside, and then read one more word.
bool LineRows::Rewrap::readsOn(std::size_t from, std::size_t pos, Fixed marginBefore) const noexcept
{
    const int allowed = marginBefore == 0 ? 1 : 0;
    int whiteRuns = 0;
    for (std::size_t q = from; q < pos; ++q) {
        if (isWhite(byteAt(q)) && (q == from || !isWhite(byteAt(q - 1))) && ++whiteRuns > allowed)
            return false;
    }
    return true;
}

// Whether the row starting at start is laid out without looking at pos or anything after it: a
// row whose first word was cut short reads only as far as its layout looked, where the scans by
// pieces take the whole word (a line of one word would be read to its end for each of its rows).
// Asked of rows that read the same bytes and runs up to pos before the edit and after it, and
// only of rows broken anywhere (margin zero), as such a row is.
bool LineRows::Rewrap::readsOnlyBefore(std::size_t start, std::size_t pos)
{
    m_layout.next(start);
    return m_layout.cutShort() && m_layout.reach() <= pos;
}

// What the bearing of the glyph at q can add to a row's width when the layout takes it as the one
// in front of a word (a missing glyph or a ligature's: anything the font has).
Fixed LineRows::Rewrap::bearingOf(std::size_t q) const noexcept
{
    const unsigned char g = byteAt(q);
    return m_t.hasGlyph[g] && !m_t.inLigature[g] ? -m_t.rightBearing[g] : m_worstBearing;
}

// The glyph in front of a word starting a run at x is the run's last one (the layout's index into
// the previous run), or none when the run is shorter.
Fixed LineRows::Rewrap::bearingAtRunStart(std::size_t x, std::size_t runEnd) const noexcept
{
    return x + kRunLength - 1 < runEnd ? bearingOf(x + kRunLength - 1) : m_worstBearing;
}

// Whether splitting the runs at pos can change more than the width of the byte in front of it:
// white space on both sides (a run of spaces is measured in two), a soft hyphen next to it, or a
// ligature of the font that the line's bytes spell across it, starting at it or ending at it
// (whether or not the shaping would pick that one: this only has to be sure).
bool LineRows::Rewrap::splitChangesPieces(std::size_t pos) const noexcept
{
    const std::string_view line = m_line.bytes;
    if (pos == 0 || pos >= line.size())
        return false;
    const auto at = [&](std::size_t q) { return static_cast<unsigned char>(line[q]); };
    const auto before = at(pos - 1);
    const auto after = at(pos);
    if (isWhite(before) && isWhite(after))
        return true;
    if (before == kSoftHyphen || after == kSoftHyphen)
        return true;
    const FontTables& t = m_t;
    if (t.ligatures.empty() || (!t.inLigature[before] && !t.inLigature[after]))
        return false;
    // The end of the ligature spelt from q on, or 0.
    const auto spelt = [&](std::size_t q, const std::string& bytes) -> std::size_t {
        std::size_t j = q;
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            while (k > 0 && j < line.size() && at(j) == kSoftHyphen)
                ++j;
            if (j >= line.size() || at(j) != static_cast<unsigned char>(bytes[k]))
                return 0;
            ++j;
        }
        return j;
    };
    // Farther back than any ligature of a font reaches, soft hyphens between its letters included;
    // a longer stretch of such bytes is answered yes, which costs at most a row laid out again.
    constexpr std::size_t kLookBack = 32;
    std::size_t q = pos;
    while (true) {
        for (const Ligature& ligature : t.ligatures) {
            if (spelt(q, ligature.bytes) >= pos)
                return true;
        }
        if (q == 0 || !(t.inLigature[at(q - 1)] || at(q - 1) == kSoftHyphen))
            return false;
        if (pos - q >= kLookBack)
            return true;
        --q;
    }
}

std::size_t LineRows::Rewrap::firstRowReachingChanges()
{
    std::size_t m = rowAt(0, m_edit.pos);
    const auto readsInto = [&] {
        return m_layout.extent(m_layout.extent(m_old[m], m_changeStart), m_changeStart)
            >= m_changeStart;
    };
    const auto cutShortBefore
        = [&] { return m_oldMargins[m - 1] == 0 && readsOnlyBefore(m_old[m - 1], m_changeStart); };
    while (m > 0) {
        // Far from the changes (an edit past the rows known), the scan for the row's read extent
        // would cost the distance in a line of one word: a row cut short is asked first.
        const bool stops = m_changeStart - m_old[m] > kRunLength ? cutShortBefore() || !readsInto()
                                                                 : !readsInto() || cutShortBefore();
        if (stops)
            break;
        --m;
    }
    return m;
}

// The edit falls in a run whose last byte it changes or moves, and with it the glyph in front of a
// word that starts that run: the rows before the edit that end in front of such a word, or that
// were broken anywhere across it, are laid out again (rows from first on are anyway).
std::size_t LineRows::Rewrap::checkRowsBeforeEditedRun(std::size_t first)
{
    m_checked.clear();
    const std::size_t p = m_edit.pos;
    if (p <= m_base)
        return first;
    const std::size_t runStart = m_base + (p - m_base) / kRunLength * kRunLength;
    const std::size_t holder = rowAt(0, runStart);
    std::size_t from = holder;
    const auto cutShortBefore = [&] {
        return m_oldMargins[from - 1] == 0
            && readsOnlyBefore(m_old[from - 1], std::min(runStart, m_changeStart));
    };
    while (from > 0) {
        // As in firstRowReachingChanges: far from the run, a row cut short is asked first.
        const bool stops = runStart - std::min(runStart, m_old[from]) > kRunLength
            ? cutShortBefore() || !readsOn(m_old[from] + 1, runStart, m_oldMargins[from - 1])
            : !readsOn(m_old[from] + 1, runStart, m_oldMargins[from - 1]) || cutShortBefore();
        if (stops)
            break;
        --from;
    }
    for (std::size_t j = from; j <= holder && j < first; ++j) {
        // The holder takes a glyph in front of a word there only when it was broken anywhere.
        if (j == holder && (m_oldMargins[j] != 0 || runStart == m_old[j]))
            continue;
        ++m_relaid;
        if (m_layout.next(m_old[j]) != m_old[j + 1])
            return j;
        m_checked.push_back({ j, m_layout.margin() });
    }
    return first;
}

void LineRows::Rewrap::keepRowsBefore(std::size_t first)
{
    // Room for the rows an edit adds, so that the buffers that swap at each edit keep one
    // capacity through typing.
    constexpr std::size_t kRoom = 64;
    m_rows.reserve(m_old.size() + kRoom);
    m_rows.assign(m_old.begin(), m_old.begin() + static_cast<std::ptrdiff_t>(first));
    m_margins.reserve(m_old.size() + kRoom);
    m_margins.assign(
        m_oldMargins.begin(), m_oldMargins.begin() + static_cast<std::ptrdiff_t>(first));
    for (const auto& [row, margin] : m_checked) {
        if (row < first)
            m_margins[row] = margin;
    }
    m_start = m_old[first];
    m_k = first;
}

bool LineRows::Rewrap::wrapUntilInStep(PastEdit pastEdit, std::size_t& givenUpAt)
{
    m_keepUntil = m_editEnd + std::min(pastEdit.bytes, m_n - m_editEnd);
    std::size_t past = 0;
    while (true) {
        const std::size_t next = layOut(m_start);
        if (next >= m_n)
            return true;
        m_start = next;
        if (inStepWithOldRows()) {
            if (m_start > m_nextTab || (m_phaseKept && !m_tabsChanged))
                break;
            if (!m_tabsChanged && rowsKeptAcrossMovedBoundaries()) {
                if (m_givenUp) {
                    givenUpAt = shift(m_old[m_k]);
                    return false;
                }
                break;
            }
            // Out of step again (wrap on from m_start, where the row that moved starts), or the
            // tabs changed, which moves the rows up to the next tab.
        }
        // Every row wrapped so far is a true one, and m_start the start of the next.
        if (m_start >= m_editEnd && m_start >= m_changeEnd && ++past > pastEdit.rows) {
            givenUpAt = m_start;
            return false;
        }
    }
    // The old rows from here on start where they did, shifted by the edit, as far as they are
    // kept.
    const std::size_t cut = rowHolding(m_keepUntil - m_edit.inserted + m_edit.removed, m_k) + 1;
    if (cut >= m_old.size()) {
        keep(m_old.size());
        return true;
    }
    keep(std::max(cut, m_k));
    givenUpAt = shift(m_old[m_k]);
    return false;
}

std::size_t LineRows::Rewrap::layOut(std::size_t start)
{
    m_rows.push_back(start);
    const std::size_t next = m_layout.next(start);
    m_margins.push_back(m_layout.margin());
    ++m_relaid;
    return next;
}

bool LineRows::Rewrap::inStepWithOldRows()
{
    if (m_start < m_changeEnd || m_start < m_editEnd)
        return false;
    const std::size_t inOld = m_start - m_edit.inserted + m_edit.removed;
    while (m_k < m_old.size() && m_old[m_k] < inOld)
        ++m_k;
    return m_k < m_old.size() && m_old[m_k] == inOld;
}

// In step, but with the run boundaries moved: each boundary that one of the two splittings has
// and the other lacks reaches the row that holds it and the rows before whose last piece reads
// into the word it falls in.
bool LineRows::Rewrap::rowsKeptAcrossMovedBoundaries()
{
    std::size_t x = shift(m_old[m_k]);
    std::size_t scan = m_k;
    m_pending.clear();
    while (true) {
        const std::size_t newBoundary = boundaryFrom(m_base, x);
        const std::size_t oldBoundary = boundaryFrom(m_oldBase, x);
        const std::size_t boundary = std::min(newBoundary, oldBoundary);
        if (boundary > m_nextTab || boundary >= m_n)
            break;
        x = boundary + 1;
        if (newBoundary == oldBoundary)
            continue;
        const std::size_t last
            = rowHolding(boundary - m_edit.inserted + m_edit.removed, std::max(scan, m_k));
        scan = last;
        const std::size_t first = firstRowReading(boundary, last);
        if (boundary >= m_keepUntil) {
            // Far enough: the rows from the first that reads across this boundary are given up,
            // those checked before it that do taken back.
            if (!flush())
                return false;
            if (first < m_k) {
                m_rows.resize(m_rows.size() - (m_k - first));
                m_margins.resize(m_margins.size() - (m_k - first));
                m_k = first;
            } else {
                keep(first);
            }
            m_givenUp = true;
            return true;
        }
        if (first > m_k + m_pending.size()) {
            if (!flush())
                return false;
            keep(first);
        }
        if (m_pending.size() < last + 1 - m_k)
            m_pending.resize(last + 1 - m_k, 0);
        widenAcross(boundary, first, last);
    }
    return flush();
}

// The boundaries come in order, so the search gallops on from the last row found.
std::size_t LineRows::Rewrap::rowHolding(std::size_t target, std::size_t from) const noexcept
{
    std::size_t step = 1;
    while (from + step < m_old.size() && m_old[from + step] <= target) {
        from += step;
        step *= 2;
    }
    const auto holder = std::upper_bound(m_old.begin() + static_cast<std::ptrdiff_t>(from),
        m_old.begin() + static_cast<std::ptrdiff_t>(std::min(m_old.size(), from + step)), target);
    return static_cast<std::size_t>(holder - m_old.begin()) - 1;
}

// A row broken anywhere (margin zero) whose first word was cut short reads on only as far as its
// layout looked; without this a line of one word would walk back over every row in step so far
// for each boundary.
std::size_t LineRows::Rewrap::firstRowReading(std::size_t boundary, std::size_t last)
{
    std::size_t first = last;
    while (first > m_k && readsOn(shift(m_old[first]) + 1, boundary, m_oldMargins[first - 1])
        && !(m_oldMargins[first - 1] == 0 && readsOnlyBefore(shift(m_old[first - 1]), boundary)))
        --first;
    return first;
}

void LineRows::Rewrap::widenAcross(std::size_t boundary, std::size_t first, std::size_t last)
{
    if (splitChangesPieces(boundary)) {
        for (std::size_t row = first; row <= last; ++row)
            widen(row, kRelayout);
        return;
    }
    const unsigned char before = byteAt(boundary - 1);
    const unsigned char after = byteAt(boundary);
    const Fixed kern = std::abs(m_t.pair(before, after) - m_t.advance[before]);
    const Fixed inFront = isWhite(after)
        ? 0
        : bearingAtRunStart(boundary, std::min({ boundary + kRunLength, m_nextTab, m_n }));
    // A row ending in front of the word the boundary falls in takes either the glyph before that
    // word or the one at the run's end as the glyph in front of it. A row broken anywhere may have
    // looked at a word further on, with any glyph in front.
    for (std::size_t row = first; row < last; ++row) {
        widen(row,
            kern
                + (m_oldMargins[row] == 0
                        ? m_worstBearing
                        : std::max(inFront, bearingOf(shift(m_old[row + 1]) - 1))));
    }
    widen(last, kern + (m_oldMargins[last] == 0 ? m_worstBearing : 0));
}

void LineRows::Rewrap::widen(std::size_t row, Fixed by) noexcept
{
    Fixed& d = m_pending[row - m_k];
    d = d > kRelayout - by ? kRelayout : d + by;
}

// Keeps or lays out again the pending rows; false when one of them now ends elsewhere (then
// m_start is its start and m_k its index).
bool LineRows::Rewrap::flush()
{
    for (std::size_t i = 0; i < m_pending.size(); ++i, ++m_k) {
        const std::size_t rowStart = shift(m_old[m_k]);
        if (m_pending[i] <= m_oldMargins[m_k]) {
            m_rows.push_back(rowStart);
            m_margins.push_back(m_oldMargins[m_k] - m_pending[i]);
            continue;
        }
        const std::size_t rowEnd = m_k + 1 < m_old.size() ? shift(m_old[m_k + 1]) : m_n;
        ++m_relaid;
        if (m_layout.next(rowStart) != rowEnd) {
            m_start = rowStart;
            m_pending.clear();
            return false;
        }
        m_rows.push_back(rowStart);
        m_margins.push_back(m_layout.margin());
    }
    m_pending.clear();
    return true;
}

// Keeps the old rows from m_k up to end as they were, shifted by the edit.
void LineRows::Rewrap::keep(std::size_t end)
{
    const std::size_t k = m_k;
    const std::size_t at = m_rows.size();
    m_rows.resize(at + (end - k));
    // A local copy of the shift: the stores into the rows cannot then be taken to change it,
    // which keeps this copy of every row after the edit one vectorised pass.
    const std::size_t delta = m_delta;
    std::transform(m_old.begin() + static_cast<std::ptrdiff_t>(k),
        m_old.begin() + static_cast<std::ptrdiff_t>(end),
        m_rows.begin() + static_cast<std::ptrdiff_t>(at),
        [delta](std::size_t old) { return old + delta; });
    m_margins.insert(m_margins.end(), m_oldMargins.begin() + static_cast<std::ptrdiff_t>(k),
        m_oldMargins.begin() + static_cast<std::ptrdiff_t>(end));
    m_k = end;
}

void LineRows::apply(std::string_view line, const LineTabs& tabs, Replaced edit)
{
    // Without a tab put in, the count of the tabs falls by those taken out.
    const bool tabsChanged
        = line.substr(edit.pos, edit.inserted).find('\t') != std::string_view::npos
        || tabs.offsets().size() != m_tabCount;
    m_tabCount = tabs.offsets().size();
    // The old rows go to the spare buffers and come back as them, so that no edit allocates.
    std::swap(m_rows, m_spare);
    std::swap(m_margins, m_spareMargins);
    m_rows.clear();
    m_margins.clear();
    m_relaid = 0;
    const bool wasComplete = m_complete;
    // The rows after the known ones start where the last known one ends: that start stands as an
    // old row of its own, whose end is not known, so that the walks back from an edit past it
    // find the known rows that read on into the edit.
    if (!wasComplete) {
        m_spare.push_back(m_next);
        m_spareMargins.push_back(0);
    }
    Rewrap rewrap(*this, tabs.text(line), edit, tabsChanged);
    const std::size_t first = rewrap.checkRowsBeforeEditedRun(rewrap.firstRowReachingChanges());
    rewrap.keepRowsBefore(first);
    if (!wasComplete) {
        // Nothing after is known to fall in step with: the rows from the first the edit can
        // change are wrapped when asked. That start comes before the edit, so it is where it was.
        m_next = m_spare[first];
        return;
    }
    m_complete = rewrap.wrapUntilInStep(m_pastEdit, m_next);
}

} // namespace core
