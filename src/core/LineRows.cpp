#include "core/LineRows.h"

#include "core/LineBreakRules.h"
#include "core/RowLayout.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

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

// Whether splitting the runs at pos can change more than the width of the byte in front of it:
// white space on both sides (a run of spaces is measured in two), a soft hyphen next to it, or a
// ligature of the font that the line's bytes spell across it, starting at it or ending at it
// (whether or not the shaping would pick that one: this only has to be sure).
bool LineRows::splitChangesPieces(std::string_view line, std::size_t pos) const noexcept
{
    if (pos == 0 || pos >= line.size())
        return false;
    const auto at = [&](std::size_t q) { return static_cast<unsigned char>(line[q]); };
    const auto before = at(pos - 1);
    const auto after = at(pos);
    if (isWhite(before) && isWhite(after))
        return true;
    if (before == kSoftHyphen || after == kSoftHyphen)
        return true;
    const FontTables& t = *m_tables;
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

LineRows::LineRows(const FontTables& tables, Fixed width)
    : m_tables(&tables)
    , m_width(width)
{
}

void LineRows::reset(std::string_view line, const LineTabs& tabs)
{
    m_tabCount = tabs.offsets().size();
    m_rows.clear();
    m_margins.clear();
    RowLayout layout(*m_tables, tabs.text(line), m_width);
    std::size_t start = 0;
    do {
        m_rows.push_back(start);
        start = layout.next(start);
        m_margins.push_back(layout.margin());
    } while (start < line.size());
    m_relaid = m_rows.size();
}

// Rows are laid out again from the first one whose layout could have read a changed byte or a
// changed break opportunity, until a new row starts where an old one started, past everything
// that changed. The runs the layout shapes are counted from the last tab, so an edit that
// changes the length moves every run boundary up to the next tab. Unless it splits a ligature,
// a run of spaces or a soft hyphen's piece, a moved boundary changes the rows that read across
// it only by widths: the kerning of the pair across it, and the bearing of the glyph the layout
// takes as the one in front of a word that starts there. Each row keeps its margin, how far its
// widths could move without turning one comparison the layout made; a row whose widths move by
// no more than that keeps its start (and its margin shrinks by the move), any other is laid out
// again.
void LineRows::apply(std::string_view line, const LineTabs& tabs, Replaced edit)
{
    const std::size_t n = line.size();
    const std::size_t p = edit.pos;
    const std::size_t editEnd = p + edit.inserted;
    // Unsigned wrap-around makes this one addition for removals too.
    const std::size_t delta = edit.inserted - edit.removed;
    const auto shift = [delta](std::size_t old) { return old + delta; };
    const auto byteAt = [&](std::size_t q) { return static_cast<unsigned char>(line[q]); };
    // Whether the row before a row starting at from - 1 reads on to pos. Its last piece is the
    // first word of the next row. A row broken anywhere (or with a tab: margin zero) first took
    // a word wider than the row, which the next row starts inside, and then read one more word.
    const auto readsOn = [&](std::size_t from, std::size_t pos, Fixed marginBefore) {
        const int allowed = marginBefore == 0 ? 1 : 0;
        int whiteRuns = 0;
        for (std::size_t q = from; q < pos; ++q) {
            if (isWhite(byteAt(q)) && (q == from || !isWhite(byteAt(q - 1)))
                && ++whiteRuns > allowed)
                return false;
        }
        return true;
    };
    const FontTables& t = *m_tables;
    const Fixed worstBearing = -t.minRightBearing;
    // What the bearing of the glyph at q can add to a row's width when the layout takes it as
    // the one in front of a word (a missing glyph or a ligature's: anything the font has).
    const auto bearingOf = [&](std::size_t q) -> Fixed {
        const unsigned char g = byteAt(q);
        return t.hasGlyph[g] && !t.inLigature[g] ? -t.rightBearing[g] : worstBearing;
    };
    // The glyph in front of a word starting a run at x is the run's last one (the layout's index
    // into the previous run), or none when the run is shorter.
    const auto bearingAtRunStart = [&](std::size_t x, std::size_t runEnd) -> Fixed {
        return x + kRunLength - 1 < runEnd ? bearingOf(x + kRunLength - 1) : worstBearing;
    };

    // Without a tab put in, the count of the tabs falls by those taken out.
    const bool tabsChanged = line.substr(p, edit.inserted).find('\t') != std::string_view::npos
        || tabs.offsets().size() != m_tabCount;
    m_tabCount = tabs.offsets().size();
    const LineText lineText = tabs.text(line);
    RowLayout layout(t, lineText, m_width);

    // Breaks may change from the restart point before the edit to the one after it.
    std::size_t changeStart = p;
    while (!isBreakRestart(line, changeStart))
        --changeStart;
    changeStart = changeStart > 0 ? changeStart - 1 : 0;
    std::size_t changeEnd = std::min(n, editEnd + 2);
    while (changeEnd < n && !isBreakRestart(line, changeEnd))
        ++changeEnd;

    // The old rows go to the spare buffers and come back as them, so that no edit allocates.
    std::swap(m_rows, m_spare);
    std::swap(m_margins, m_spareMargins);
    const std::vector<std::size_t>& old = m_spare;
    const std::vector<Fixed>& oldMargins = m_spareMargins;
    m_rows.clear();
    m_margins.clear();
    const auto rowAt = [&](std::size_t from, std::size_t oldPos) {
        return static_cast<std::size_t>(
                   std::upper_bound(
                       old.begin() + static_cast<std::ptrdiff_t>(from), old.end(), oldPos)
                   - old.begin())
            - 1;
    };
    // Whether the row starting at start is laid out without looking at pos or anything after
    // it: a row whose first word was cut short reads only as far as its layout looked, where the
    // scans by pieces take the whole word (a line of one word would be read to its end for each
    // of its rows). Asked of rows that read the same bytes and runs up to pos before the edit
    // and after it, and only of rows broken anywhere (margin zero), as such a row is.
    const auto readsOnlyBefore = [&](std::size_t start, std::size_t pos) {
        layout.next(start);
        return layout.cutShort() && layout.reach() <= pos;
    };
    std::size_t m = rowAt(0, p);
    while (m > 0 && layout.extent(layout.extent(old[m], changeStart), changeStart) >= changeStart
        && !(oldMargins[m - 1] == 0 && readsOnlyBefore(old[m - 1], changeStart)))
        --m;

    const std::size_t tabBefore = lastTabBefore(lineText, p);
    const std::size_t base = tabBefore == std::string_view::npos ? 0 : tabBefore + 1;
    const auto tabAfter = std::lower_bound(lineText.tabs.begin(), lineText.tabs.end(), editEnd);
    const std::size_t nextTab = tabAfter == lineText.tabs.end() ? n : *tabAfter;

    // The edit falls in a run whose last byte it changes or moves, and with it the glyph in front
    // of a word that starts that run: the rows before the edit that end in front of such a word,
    // or that were broken anywhere across it, are laid out again (rows from m on are anyway).
    m_relaid = 0;
    m_checked.clear();
    if (p > base) {
        const std::size_t runStart = base + (p - base) / kRunLength * kRunLength;
        const std::size_t holder = rowAt(0, runStart);
        std::size_t first = holder;
        while (first > 0 && readsOn(old[first] + 1, runStart, oldMargins[first - 1])
            && !(oldMargins[first - 1] == 0
                && readsOnlyBefore(old[first - 1], std::min(runStart, changeStart))))
            --first;
        for (std::size_t j = first; j <= holder && j < m; ++j) {
            // The holder takes a glyph in front of a word there only when it was broken anywhere.
            if (j == holder && (oldMargins[j] != 0 || runStart == old[j]))
                continue;
            ++m_relaid;
            if (layout.next(old[j]) != old[j + 1]) {
                m = j;
                break;
            }
            m_checked.push_back({ j, layout.margin() });
        }
    }
    m_rows.reserve(old.size() + 64);
    m_rows.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(m));
    m_margins.reserve(old.size() + 64);
    m_margins.assign(oldMargins.begin(), oldMargins.begin() + static_cast<std::ptrdiff_t>(m));
    for (const auto& [row, margin] : m_checked) {
        if (row < m)
            m_margins[row] = margin;
    }

    // The runs after the edit keep their boundaries only when a tab comes first or the length
    // moved by whole runs.
    const std::size_t moved
        = (edit.inserted % kRunLength + kRunLength - edit.removed % kRunLength) % kRunLength;
    const bool phaseKept = moved == 0;
    // Where the old runs' boundaries lie in the new text, counted as if from an earlier start.
    const std::size_t oldBase = base + moved;

    std::size_t start = old[m];
    std::size_t k = m;
    // Rows from k on that a moved boundary reaches, with how far their widths may have moved.
    std::vector<Fixed>& pending = m_pending;
    constexpr Fixed kRelayout = std::numeric_limits<Fixed>::max();
    // Keeps or lays out again the pending rows; false when one of them now ends elsewhere (then
    // start is its start and k its index).
    const auto flush = [&] {
        for (std::size_t i = 0; i < pending.size(); ++i, ++k) {
            const std::size_t rowStart = shift(old[k]);
            if (pending[i] <= oldMargins[k]) {
                m_rows.push_back(rowStart);
                m_margins.push_back(oldMargins[k] - pending[i]);
                continue;
            }
            const std::size_t rowEnd = k + 1 < old.size() ? shift(old[k + 1]) : n;
            ++m_relaid;
            if (layout.next(rowStart) != rowEnd) {
                start = rowStart;
                pending.clear();
                return false;
            }
            m_rows.push_back(rowStart);
            m_margins.push_back(layout.margin());
        }
        pending.clear();
        return true;
    };
    // Keeps the old rows from k up to end as they were, shifted by the edit.
    const auto keep = [&](std::size_t end) {
        const std::size_t at = m_rows.size();
        m_rows.resize(at + (end - k));
        std::transform(old.begin() + static_cast<std::ptrdiff_t>(k),
            old.begin() + static_cast<std::ptrdiff_t>(end),
            m_rows.begin() + static_cast<std::ptrdiff_t>(at), shift);
        m_margins.insert(m_margins.end(), oldMargins.begin() + static_cast<std::ptrdiff_t>(k),
            oldMargins.begin() + static_cast<std::ptrdiff_t>(end));
        k = end;
    };
    const auto widen = [&](std::size_t row, Fixed by) {
        Fixed& d = pending[row - k];
        d = d > kRelayout - by ? kRelayout : d + by;
    };
    while (true) {
        m_rows.push_back(start);
        const std::size_t next = layout.next(start);
        m_margins.push_back(layout.margin());
        ++m_relaid;
        if (next >= n)
            return;
        start = next;
        if (start < changeEnd || start < editEnd)
            continue;
        const std::size_t inOld = start - edit.inserted + edit.removed;
        while (k < old.size() && old[k] < inOld)
            ++k;
        if (k == old.size() || old[k] != inOld)
            continue;
        if (start > nextTab || (phaseKept && !tabsChanged))
            break;
        if (tabsChanged)
            continue;
        // In step, but with the run boundaries moved: each boundary that one of the two
        // splittings has and the other lacks reaches the row that holds it and the rows before
        // whose last piece reads into the word it falls in.
        bool inStep = true;
        std::size_t x = shift(old[k]);
        std::size_t scan = k;
        pending.clear();
        while (inStep) {
            const std::size_t newBoundary = boundaryFrom(base, x);
            const std::size_t oldBoundary = boundaryFrom(oldBase, x);
            const std::size_t boundary = std::min(newBoundary, oldBoundary);
            if (boundary > nextTab || boundary >= n)
                break;
            x = boundary + 1;
            if (newBoundary == oldBoundary)
                continue;
            // The boundaries come in order, so gallop on from the last row found.
            const std::size_t target = boundary - edit.inserted + edit.removed;
            scan = std::max(scan, k);
            std::size_t step = 1;
            while (scan + step < old.size() && old[scan + step] <= target) {
                scan += step;
                step *= 2;
            }
            const auto holder = std::upper_bound(old.begin() + static_cast<std::ptrdiff_t>(scan),
                old.begin() + static_cast<std::ptrdiff_t>(std::min(old.size(), scan + step)),
                target);
            const auto last = static_cast<std::size_t>(holder - old.begin()) - 1;
            scan = last;
            std::size_t first = last;
            // A row broken anywhere (margin zero) whose first word was cut short reads on only
            // as far as its layout looked; without this a line of one word would walk back over
            // every row in step so far for each boundary.
            while (first > k && readsOn(shift(old[first]) + 1, boundary, oldMargins[first - 1])
                && !(
                    oldMargins[first - 1] == 0 && readsOnlyBefore(shift(old[first - 1]), boundary)))
                --first;
            if (first > k + pending.size()) {
                if (!flush()) {
                    inStep = false;
                    break;
                }
                keep(first);
            }
            if (pending.size() < last + 1 - k)
                pending.resize(last + 1 - k, 0);
            const unsigned char before = byteAt(boundary - 1);
            const unsigned char after = byteAt(boundary);
            if (splitChangesPieces(line, boundary)) {
                for (std::size_t row = first; row <= last; ++row)
                    widen(row, kRelayout);
                continue;
            }
            const Fixed kern = std::abs(t.pair(before, after) - t.advance[before]);
            const Fixed inFront = isWhite(after)
                ? 0
                : bearingAtRunStart(boundary, std::min({ boundary + kRunLength, nextTab, n }));
            // A row ending in front of the word the boundary falls in takes either the glyph
            // before that word or the one at the run's end as the glyph in front of it. A row
            // broken anywhere may have looked at a word further on, with any glyph in front.
            for (std::size_t row = first; row < last; ++row) {
                widen(row,
                    kern
                        + (oldMargins[row] == 0
                                ? worstBearing
                                : std::max(inFront, bearingOf(shift(old[row + 1]) - 1))));
            }
            widen(last, kern + (oldMargins[last] == 0 ? worstBearing : 0));
        }
        if (inStep && !flush())
            inStep = false;
        if (inStep)
            break;
        // Out of step again: wrap on from start (pushed at the top of the loop).
    }
    keep(old.size());
}

} // namespace core
