#include "core/RowWrap.h"

#include "core/LineBreakRules.h"
#include "core/RowLayout.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace core {

namespace detail {

    namespace {

        // The layout marks a right bearing it has not looked at yet with a positive value, which
        // no real (negative or zero) bearing can be.
        constexpr Fixed kNotMeasured = 1;

    } // namespace

    std::size_t lastTabBefore(LineText line, std::size_t pos) noexcept
    {
        if (line.tabsKnown) {
            auto it = std::lower_bound(line.tabs.begin(), line.tabs.end(), pos);
            return it == line.tabs.begin() ? std::string_view::npos : *(it - 1);
        }
        const char* data = line.bytes.data();
        while (pos > 0) {
            --pos;
            if (data[pos] == '\t')
                return pos;
        }
        return std::string_view::npos;
    }

    // The helpers of the line filling below are declared inline (and called from this file only):
    // the compiler then weighs them as it did when the class was defined in one file, inlining
    // them into the filling loop. Defined out of line without it, a wrap takes a quarter more
    // instructions.
    inline void BreakWindow::fill(std::size_t pos)
    {
        const std::size_t n = m_line.size();
        // A position a few slices past the window, as a wrap that goes on asks, extends it; one
        // farther off (another row asked alone) starts a window of its own there instead of
        // finding every break on the way.
        const bool extend = !m_breaks.empty() && pos >= m_valid && pos < m_valid + 4 * kSlice;
        std::size_t start = extend ? m_valid : pos;
        while (!isBreakRestart(m_line, start))
            --start;
        std::size_t end = std::min(n, std::max(pos + 1, start + kSlice));
        while (end < n && !isBreakRestart(m_line, end))
            ++end;
        if (extend) {
            if (pos - m_start > kKeep) {
                // Rows only look forward from their start, so the far past can go.
                const std::size_t drop = pos - kSlice - m_start;
                m_breaks.erase(
                    m_breaks.begin(), m_breaks.begin() + static_cast<std::ptrdiff_t>(drop));
                m_start += drop;
            }
        } else {
            m_breaks.clear();
            m_start = start;
        }
        m_breaks.resize(end + 1 - m_start);
        findBreaks(m_line, start, end, std::span(m_breaks), m_start);
        m_valid = end == n ? n + 1 : end;
    }

    RowLayout::RowLayout(const FontTables& tables, LineText line, Fixed width)
        : m_t(tables)
        , m_line(line)
        , m_s(reinterpret_cast<const unsigned char*>(line.bytes.data()))
        , m_n(line.bytes.size())
        , m_width(width)
        , m_breaks(line.bytes)
    {
        for (const Ligature& ligature : m_t.ligatures)
            m_longestLigature = std::max(m_longestLigature, ligature.bytes.size());
    }

    std::size_t RowLayout::next(std::size_t from)
    {
        m_margin = kNoMargin;
        m_cutShort = false;
        m_reach = from;
        if (from >= m_n)
            return m_n;
        Fixed textWidth = 0;
        std::size_t end = layout(from, false, textWidth);
        if (over(textWidth)) {
            end = layout(from, true, textWidth);
            // Broken anywhere, every piece was compared: any moved width lays it out again.
            m_margin = 0;
        }
        return std::max(end, from + 1);
    }

    std::size_t RowLayout::extent(std::size_t rowEnd, std::size_t limit)
    {
        std::size_t x = rowEnd + 1;
        while (x < m_n && x < limit && !m_breaks.at(x) && !isWhite(m_s[x]))
            ++x;
        return std::min(m_n, x + 1);
    }

    inline Run RowLayout::runAt(std::size_t pos) const noexcept
    {
        if (m_s[pos] == kTab)
            return { pos, pos + 1 };
        const std::size_t tab = lastTabBefore(m_line, pos);
        const std::size_t base = tab == std::string_view::npos ? 0 : tab + 1;
        return runFrom(base + (pos - base) / kRunLength * kRunLength);
    }

    inline Run RowLayout::runFrom(std::size_t start) const noexcept
    {
        if (m_s[start] == kTab)
            return { start, start + 1 };
        const std::size_t limit = std::min(m_n, start + kRunLength);
        if (m_line.tabsKnown) {
            const auto tab = std::lower_bound(m_line.tabs.begin(), m_line.tabs.end(), start);
            return { start, tab == m_line.tabs.end() ? limit : std::min(limit, *tab) };
        }
        const void* tab = std::memchr(m_s + start, '\t', limit - start);
        return { start,
            tab ? static_cast<std::size_t>(static_cast<const unsigned char*>(tab) - m_s) : limit };
    }

    inline const Ligature* RowLayout::ligatureAt(
        std::size_t pos, const Run& run, std::size_t& end) const noexcept
    {
        if (!m_t.inLigature[m_s[pos]])
            return nullptr;
        for (const Ligature& ligature : m_t.ligatures) {
            std::size_t j = pos;
            bool match = true;
            for (std::size_t k = 0; k < ligature.bytes.size() && match; ++k) {
                while (k > 0 && j < run.end && m_s[j] == kSoftHyphen)
                    ++j;
                match = j < run.end && m_s[j] == static_cast<unsigned char>(ligature.bytes[k]);
                ++j;
            }
            if (match) {
                end = j;
                return &ligature;
            }
        }
        return nullptr;
    }

    inline RowLayout::Cluster RowLayout::clusterAt(std::size_t pos, const Run& run) const noexcept
    {
        std::size_t end = pos + 1;
        const Ligature* ligature = ligatureAt(pos, run, end);
        return { ligature ? end : pos + 1, ligature };
    }

    // The cluster that holds pos: the shaping forms ligatures greedily from the left, so
    // parse from the first byte in front of pos that cannot belong to one.
    inline RowLayout::Cluster RowLayout::clusterHolding(
        std::size_t pos, const Run& run) const noexcept
    {
        if (m_t.ligatures.empty() || pos < run.start)
            return { pos + 1, nullptr };
        std::size_t q = pos;
        while (q > run.start && (m_t.inLigature[m_s[q - 1]] || m_s[q - 1] == kSoftHyphen))
            --q;
        while (true) {
            const Cluster cluster = clusterAt(q, run);
            if (cluster.end > pos)
                return cluster;
            q = cluster.end;
        }
    }

    // The width the layout adds for the cluster at pos, kerned with the one after it.
    inline Fixed RowLayout::clusterWidth(
        std::size_t pos, const Cluster& cluster, const Run& run) const noexcept
    {
        if (cluster.ligature != nullptr) {
            return cluster.end < run.end ? cluster.ligature->next[m_s[cluster.end]]
                                         : cluster.ligature->alone;
        }
        if (pos + 1 >= run.end)
            return m_t.advance[m_s[pos]];
        std::size_t end = 0;
        if (const Ligature* next = ligatureAt(pos + 1, run, end))
            return next->before[m_s[pos]];
        return m_t.pair(m_s[pos], m_s[pos + 1]);
    }

    inline RowLayout::Glyph RowLayout::glyphOf(
        const Cluster& cluster, unsigned char byte) const noexcept
    {
        if (cluster.ligature != nullptr)
            return { cluster.ligature->rightBearing, cluster.ligature->hasGlyph };
        return { m_t.rightBearing[byte], m_t.hasGlyph[byte] };
    }

    // The glyph the layout takes as the one in front of a piece starting at pos. At the
    // start of a run it reads the previous run's glyph index in this run's glyphs, so it
    // finds a glyph of this run (or none).
    inline RowLayout::Glyph RowLayout::glyphBefore(std::size_t pos, const Run& run) noexcept
    {
        if (pos == 0)
            return {};
        if (pos > run.start)
            return glyphOf(clusterHolding(pos - 1, run), m_s[pos - 1]);
        const std::size_t index = m_s[pos - 1] == kTab ? 0 : kRunLength - 1;
        if (index >= run.end - run.start)
            return {};
        const std::size_t at = run.start + index;
        noteRead(at);
        return glyphOf(clusterHolding(at, run), m_s[at]);
    }

    // The layout's one comparison, width > row width, noting how close it came to going the
    // other way.
    inline bool RowLayout::over(Fixed width) noexcept
    {
        const bool result = width > m_width;
        m_margin = std::min(m_margin, result ? width - m_width - 1 : m_width - width);
        return result;
    }

    inline Fixed RowLayout::tabWidth(Fixed x) const noexcept
    {
        // The layout's own rounding: the ratio of x to the stop is taken in 26.6 fixed point (x
        // shifted by the unit's 6 bits), rounded to the nearest by half a stop, and then cut to
        // whole stops.
        const std::int64_t tab = m_t.tabStop;
        const std::int64_t ratio = ((static_cast<std::int64_t>(x) << 6) + (tab >> 1)) / tab;
        return static_cast<Fixed>(((ratio >> 6) + 1) * tab - x);
    }

    // One pass of the layout's line filling from from; returns the next row's start and sets
    // textWidth to the width it counts for the row.
    inline std::size_t RowLayout::layout(std::size_t from, bool anywhere, Fixed& textWidth)
    {
        Fixed lineWidth = 0;
        std::size_t lineLength = 0;
        Fixed wordWidth = 0;
        std::size_t wordLength = 0;
        Fixed spaceWidth = 0;
        std::size_t spaceLength = 0;
        Fixed hyphenWidth = 0;
        Fixed bearing = kNotMeasured;
        bool whiteLast = true;
        Glyph glyphInFront;
        Glyph last;

        auto negativeBearing = [&] { return bearing == kNotMeasured ? 0 : -bearing; };
        auto newWidth
            = [&] { return lineWidth + wordWidth + spaceWidth + hyphenWidth + negativeBearing(); };
        // Takes the pending word and spaces into the row unless they overflow it.
        auto full = [&] {
            if (lineLength != 0 && over(newWidth()))
                return true;
            lineWidth += wordWidth + spaceWidth;
            lineLength += wordLength + spaceLength;
            wordWidth = spaceWidth = 0;
            wordLength = spaceLength = 0;
            return false;
        };

        std::size_t pos = from;
        Run run = runAt(from);
        bool found = false;
        while (!found) {
            if (pos >= run.end) {
                if (run.end >= m_n)
                    break;
                run = runFrom(run.end);
            }
            bearing = kNotMeasured;
            hyphenWidth = 0;
            const unsigned char byte = m_s[pos];
            if (byte == kTab) {
                whiteLast = true;
                m_margin = 0;
                if (full()) {
                    found = true;
                    break;
                }
                spaceWidth += tabWidth(lineWidth + wordWidth + spaceWidth);
                ++spaceLength;
                pos = run.end;
                found = full();
            } else if (isWhite(byte)) {
                whiteLast = true;
                while (pos < run.end && isWhite(m_s[pos])) {
                    spaceWidth += clusterWidth(pos, { pos + 1, nullptr }, run);
                    ++spaceLength;
                    ++pos;
                }
                if (over(spaceWidth)) {
                    spaceWidth = m_width;
                    found = true;
                }
            } else {
                whiteLast = false;
                bool breakable = false;
                glyphInFront = glyphBefore(pos, run);
                do {
                    const Cluster cluster = clusterAt(pos, run);
                    wordWidth += clusterWidth(pos, cluster, run);
                    wordLength += cluster.end - pos;
                    last = glyphOf(cluster, m_s[cluster.end - 1]);
                    pos = cluster.end;
                    if (pos >= m_n || isWhite(m_s[pos]) || m_breaks.at(pos)) {
                        breakable = true;
                        break;
                    }
                    if (anywhere)
                        break;
                    // A first word already wider than the row: every later piece only adds
                    // to the width, so the row will be too wide and be laid out anywhere.
                    // Reading the rest of the word would make each row of a line that is
                    // one long word cost the whole rest of the line.
                    if (lineLength == 0 && spaceWidth + wordWidth > m_width
                        && widthsNeverShrink()) {
                        textWidth = spaceWidth + wordWidth;
                        m_cutShort = true;
                        noteRead(pos);
                        return from + wordLength + spaceLength;
                    }
                } while (pos < run.end);

                if (pos < run.end && m_s[pos - 1] == kSoftHyphen && m_breaks.at(pos)) {
                    // A row that ends after a soft hyphen shows it, so it must fit too.
                    if (lineLength != 0)
                        hyphenWidth = m_t.softHyphenAdvance[m_s[pos]];
                    else if (anywhere)
                        wordWidth += m_t.softHyphenAdvance[m_s[pos]];
                }
                if (breakable || anywhere) {
                    // The bearing of the piece's last glyph is looked at only near the edge.
                    if (over(newWidth() - m_t.minRightBearing))
                        bearing = last.bearing;
                    if (full()) {
                        // The hyphen of a piece that does not fit is not counted: Qt 6.4 leaves
                        // it out of the row's width (measured), so it does not by itself make
                        // the row wrap anywhere.
                        bearing = glyphInFront.real ? glyphInFront.bearing : kNotMeasured;
                        found = true;
                    }
                }
            }
        }
        if (!found)
            full();

        if (bearing == kNotMeasured && !whiteLast)
            bearing = last.bearing;
        lineWidth += negativeBearing();
        if (lineLength == 0) {
            lineLength = wordLength;
            lineWidth += wordWidth;
        }
        textWidth = lineWidth;
        noteRead(std::min(pos, m_n));
        return from + lineLength + spaceLength;
    }

    // The first byte at or after j that is not a soft hyphen. The end of the last run of them
    // passed is kept: in a line of nothing but soft hyphens each look would otherwise walk the
    // rest of the line.
    inline std::size_t RowLayout::pastSoftHyphens(std::size_t j) noexcept
    {
        if (j >= m_hyphensFrom && j < m_hyphensTo)
            return m_hyphensTo;
        const std::size_t from = j;
        while (j < m_n && m_s[j] == kSoftHyphen)
            ++j;
        if (j > from) {
            m_hyphensFrom = from;
            m_hyphensTo = j;
        }
        return j;
    }

    // Notes that the layout looked at the byte at q and at what a cluster or a pair starting
    // there reads on to: the ligatures that could start at q, soft hyphens inside them
    // included, and one byte more.
    inline void RowLayout::noteRead(std::size_t q) noexcept
    {
        std::size_t j = q + 1;
        if (m_longestLigature > 0) {
            j = q;
            for (std::size_t k = 0; k < m_longestLigature && j < m_n; ++k) {
                if (k > 0)
                    j = pastSoftHyphens(j);
                ++j;
            }
        }
        m_reach = std::max(m_reach, std::min(m_n, j + 1));
    }

    // Whether no piece, pair or ligature has a negative width, so that widths only grow
    // along a row; found once, and only for a row whose first word is wider than the row.
    inline bool RowLayout::widthsNeverShrink()
    {
        if (!m_neverShrink) {
            const auto negative = [](Fixed width) { return width < 0; };
            bool shrinks = std::any_of(m_t.pairAdvance.begin(), m_t.pairAdvance.end(), negative)
                || std::any_of(m_t.advance.begin(), m_t.advance.end(), negative);
            for (const Ligature& ligature : m_t.ligatures) {
                shrinks = shrinks || ligature.alone < 0
                    || std::any_of(ligature.next.begin(), ligature.next.end(), negative)
                    || std::any_of(ligature.before.begin(), ligature.before.end(), negative);
            }
            m_neverShrink = !shrinks;
        }
        return *m_neverShrink;
    }

} // namespace detail

using detail::RowLayout;

std::vector<std::uint8_t> breakOpportunities(std::string_view line)
{
    std::vector<std::uint8_t> breaks(line.size() + 1, 0);
    findBreaks(line, 0, line.size(), std::span(breaks), 0);
    return breaks;
}

std::size_t nextRowStart(const FontTables& tables, LineText line, Fixed width, std::size_t from)
{
    RowLayout layout(tables, line, width);
    return layout.next(from);
}

std::size_t wrapRows(const FontTables& tables, LineText line, Fixed width, std::size_t from,
    std::size_t maxRows, std::vector<std::size_t>& rows)
{
    RowLayout layout(tables, line, width);
    const std::size_t n = line.bytes.size();
    std::size_t start = from;
    for (std::size_t i = 0; i < maxRows; ++i) {
        rows.push_back(start);
        start = layout.next(start);
        if (start >= n)
            return n;
    }
    return start;
}

std::vector<std::size_t> rowStarts(const FontTables& tables, std::string_view line, Fixed width)
{
    std::vector<std::size_t> rows;
    wrapRows(tables, { line }, width, 0, static_cast<std::size_t>(-1), rows);
    return rows;
}

} // namespace core
