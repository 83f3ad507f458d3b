#include "core/RowEngine.h"

#include "core/LineBreakRules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace core {

namespace {

    constexpr unsigned char kTab = 0x09;
    constexpr unsigned char kSoftHyphen = 0xAD;

    // The layout marks a right bearing it has not looked at yet with a positive value, which no
    // real (negative or zero) bearing can be.
    constexpr Fixed kNotMeasured = 1;

    constexpr Fixed kNoMargin = std::numeric_limits<Fixed>::max();

    // The layout's white space: tab, vertical tab, form feed and space. The no-break space is
    // not white space to this layout: it joins words and never hangs at a row's end.
    constexpr bool isWhite(unsigned char byte) noexcept
    {
        return byte == 0x09 || byte == 0x0B || byte == 0x0C || byte == 0x20;
    }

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

    // Break opportunities found on demand, from a restart point before the first position asked
    // for, in slices that end at restart points.
    class BreakWindow {
    public:
        explicit BreakWindow(std::string_view line)
            : m_line(line)
        {
        }

        bool at(std::size_t pos)
        {
            if (pos < m_start || pos >= m_valid)
                fill(pos);
            return m_breaks[pos - m_start] != 0;
        }

    private:
        void fill(std::size_t pos)
        {
            const std::size_t n = m_line.size();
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

        static constexpr std::size_t kSlice = 64;
        static constexpr std::size_t kKeep = std::size_t { 256 } * 1024;
        std::string_view m_line;
        std::vector<std::uint8_t> m_breaks;
        std::size_t m_start = 0;
        std::size_t m_valid = 0;
    };

    // A run the layout shapes as one: a tab alone, or up to kRunLength other bytes.
    struct Run {
        std::size_t start = 0;
        std::size_t end = 0;
    };

    class RowLayout {
    public:
        RowLayout(const FontTables& tables, LineText line, Fixed width)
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

        std::size_t next(std::size_t from)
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

        // How far every width the last row compared with the row's width could move, all in the
        // same direction or not, without changing one outcome (and so the row): zero when a tab
        // makes later widths jump with the position.
        Fixed margin() const noexcept { return m_margin; }

        // The row's read extent: the first position past its end where the next piece would stop.
        // A scan that gets to limit stops there (and answers past it).
        std::size_t extent(std::size_t rowEnd, std::size_t limit = std::string_view::npos)
        {
            std::size_t x = rowEnd + 1;
            while (x < m_n && x < limit && !m_breaks.at(x) && !isWhite(m_s[x]))
                ++x;
            return std::min(m_n, x + 1);
        }

        // Whether the last row's first word was wider than the row before the word ended, so
        // that the row was laid out anywhere without reading the rest of the word; then reach()
        // is past every byte and break the row's layout looked at.
        bool cutShort() const noexcept { return m_cutShort; }
        std::size_t reach() const noexcept { return m_reach; }

    private:
        Run runAt(std::size_t pos) const noexcept
        {
            if (m_s[pos] == kTab)
                return { pos, pos + 1 };
            const std::size_t tab = lastTabBefore(m_line, pos);
            const std::size_t base = tab == std::string_view::npos ? 0 : tab + 1;
            return runFrom(base + (pos - base) / kRunLength * kRunLength);
        }

        Run runFrom(std::size_t start) const noexcept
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
                tab ? static_cast<std::size_t>(static_cast<const unsigned char*>(tab) - m_s)
                    : limit };
        }

        // A piece the layout never splits: one byte, or a ligature with the soft hyphens inside it.
        struct Cluster {
            std::size_t end = 0;
            const Ligature* ligature = nullptr;
        };

        // A glyph as the bearing rule sees it.
        struct Glyph {
            Fixed bearing = 0;
            bool real = false;
        };

        const Ligature* ligatureAt(std::size_t pos, const Run& run, std::size_t& end) const noexcept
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

        Cluster clusterAt(std::size_t pos, const Run& run) const noexcept
        {
            std::size_t end = pos + 1;
            const Ligature* ligature = ligatureAt(pos, run, end);
            return { ligature ? end : pos + 1, ligature };
        }

        // The cluster that holds pos: the shaping forms ligatures greedily from the left, so
        // parse from the first byte in front of pos that cannot belong to one.
        Cluster clusterHolding(std::size_t pos, const Run& run) const noexcept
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
        Fixed clusterWidth(std::size_t pos, const Cluster& cluster, const Run& run) const noexcept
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

        Glyph glyphOf(const Cluster& cluster, unsigned char byte) const noexcept
        {
            if (cluster.ligature != nullptr)
                return { cluster.ligature->rightBearing, cluster.ligature->hasGlyph };
            return { m_t.rightBearing[byte], m_t.hasGlyph[byte] };
        }

        // The glyph the layout takes as the one in front of a piece starting at pos. At the
        // start of a run it reads the previous run's glyph index in this run's glyphs, so it
        // finds a glyph of this run (or none).
        Glyph glyphBefore(std::size_t pos, const Run& run) noexcept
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
        bool over(Fixed width) noexcept
        {
            const bool result = width > m_width;
            m_margin = std::min(m_margin, result ? width - m_width - 1 : m_width - width);
            return result;
        }

        Fixed tabWidth(Fixed x) const noexcept
        {
            const std::int64_t tab = m_t.tabStop;
            const std::int64_t ratio = ((static_cast<std::int64_t>(x) << 6) + (tab >> 1)) / tab;
            return static_cast<Fixed>(((ratio >> 6) + 1) * tab - x);
        }

        // One pass of the layout's line filling from from; returns the next row's start and sets
        // textWidth to the width it counts for the row.
        std::size_t layout(std::size_t from, bool anywhere, Fixed& textWidth)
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
            auto newWidth = [&] {
                return lineWidth + wordWidth + spaceWidth + hyphenWidth + negativeBearing();
            };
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

        // Notes that the layout looked at the byte at q and at what a cluster or a pair starting
        // there reads on to: the ligatures that could start at q, soft hyphens inside them
        // included, and one byte more.
        void noteRead(std::size_t q) noexcept
        {
            std::size_t j = q + 1;
            if (m_longestLigature > 0) {
                j = q;
                for (std::size_t k = 0; k < m_longestLigature && j < m_n; ++k) {
                    while (k > 0 && j < m_n && m_s[j] == kSoftHyphen)
                        ++j;
                    ++j;
                }
            }
            m_reach = std::max(m_reach, std::min(m_n, j + 1));
        }

        // Whether no piece, pair or ligature has a negative width, so that widths only grow
        // along a row; found once, and only for a row whose first word is wider than the row.
        bool widthsNeverShrink()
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

        const FontTables& m_t;
        LineText m_line;
        const unsigned char* m_s;
        std::size_t m_n;
        Fixed m_width;
        BreakWindow m_breaks;
        Fixed m_margin = kNoMargin;
        std::optional<bool> m_neverShrink;
        bool m_cutShort = false;
        std::size_t m_reach = 0;
        std::size_t m_longestLigature = 0;
    };

} // namespace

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

namespace core {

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

void LineRows::reset(std::string_view line)
{
    m_tabs.clear();
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t')
            m_tabs.push_back(i);
    }
    m_rows.clear();
    m_margins.clear();
    RowLayout layout(*m_tables, text(line), m_width);
    std::size_t start = 0;
    do {
        m_rows.push_back(start);
        start = layout.next(start);
        m_margins.push_back(layout.margin());
    } while (start < line.size());
    m_relaid = m_rows.size();
}

void LineRows::patchTabs(std::string_view line, LineEdit edit)
{
    const auto lo = std::lower_bound(m_tabs.begin(), m_tabs.end(), edit.position);
    const auto hi = std::lower_bound(lo, m_tabs.end(), edit.position + edit.removed);
    for (auto it = hi; it != m_tabs.end(); ++it)
        *it = *it - edit.removed + edit.inserted;
    std::vector<std::size_t> added;
    for (std::size_t i = edit.position; i < edit.position + edit.inserted; ++i) {
        if (line[i] == '\t')
            added.push_back(i);
    }
    const auto at = m_tabs.erase(lo, hi);
    m_tabs.insert(at, added.begin(), added.end());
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
void LineRows::apply(std::string_view line, LineEdit edit)
{
    const std::size_t n = line.size();
    const std::size_t p = edit.position;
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

    bool tabsChanged = false;
    {
        const auto lo = std::lower_bound(m_tabs.begin(), m_tabs.end(), p);
        tabsChanged = lo != m_tabs.end() && *lo < p + edit.removed;
        tabsChanged
            = tabsChanged || line.substr(p, edit.inserted).find('\t') != std::string_view::npos;
    }
    patchTabs(line, edit);
    const LineText lineText = text(line);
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
    const auto tabAfter = std::lower_bound(m_tabs.begin(), m_tabs.end(), editEnd);
    const std::size_t nextTab = tabAfter == m_tabs.end() ? n : *tabAfter;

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
