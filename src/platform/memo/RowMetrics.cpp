#include "platform/memo/RowMetrics.h"

#include "core/CodePage.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QList>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

    // The layout's lengths are whole multiples of its fixed-point unit, so that a length read
    // back from it through a qreal converts without loss.
    core::Fixed fixedOf(qreal pixels)
    {
        return static_cast<core::Fixed>(std::lround(pixels * core::kFixedOne));
    }

    // The bytes a line can hold that the layout shapes as text: all but the line breaks and the
    // tab, which is a run of its own.
    std::vector<unsigned char> shapedBytes()
    {
        std::vector<unsigned char> bytes;
        for (int b = 0; b < 256; ++b) {
            if (b != '\t' && b != '\r' && b != '\n')
                bytes.push_back(static_cast<unsigned char>(b));
        }
        return bytes;
    }

    QChar charOf(unsigned char byte)
    {
        return QChar(byte == 0 ? core::kNulMark : core::decodeByte(byte));
    }

    // A sequence of the bytes in which every ordered pair (a byte twice included) follows once: an
    // Euler circuit of the complete graph with loops, walked with Hierholzer's method.
    std::vector<unsigned char> everyPair(const std::vector<unsigned char>& bytes)
    {
        const std::size_t k = bytes.size();
        std::vector<std::size_t> nextEdge(k, 0);
        std::vector<std::size_t> stack { 0 };
        std::vector<std::size_t> circuit;
        circuit.reserve(k * k + 1);
        while (!stack.empty()) {
            const std::size_t v = stack.back();
            if (nextEdge[v] < k) {
                stack.push_back(nextEdge[v]++);
            } else {
                circuit.push_back(v);
                stack.pop_back();
            }
        }
        std::reverse(circuit.begin(), circuit.end());
        std::vector<unsigned char> sequence;
        sequence.reserve(circuit.size());
        for (std::size_t v : circuit)
            sequence.push_back(bytes[v]);
        return sequence;
    }

    // A text laid out in one line that is never wrapped.
    class OneLine {
    public:
        OneLine(const QString& text, const QFont& font)
            : m_layout(text, font)
        {
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            m_layout.setTextOption(option);
            // Without the cache the layout drops its shaping at the end of the layout, and
            // every position or glyph read afterwards shapes the whole text again.
            m_layout.setCacheEnabled(true);
            m_layout.beginLayout();
            m_line = m_layout.createLine();
            m_layout.endLayout();
        }
        OneLine(const OneLine&) = delete;
        OneLine& operator=(const OneLine&) = delete;

        const QTextLine& line() const noexcept { return m_line; }
        // The x of the leading edge of a position, or of its cluster's end with Trailing.
        core::Fixed x(int position, QTextLine::Edge edge = QTextLine::Leading) const
        {
            return fixedOf(m_line.cursorToX(position, edge));
        }

    private:
        QTextLayout m_layout;
        QTextLine m_line;
    };

    // The glyphs a line draws, in order, each with its x and the run it came in. A run is one
    // font's part of one shaping item; all runs of an item report the item's own x and width.
    struct DrawnGlyph {
        quint32 index = 0;
        core::Fixed x = 0;
        std::size_t run = 0;
    };
    struct DrawnRun {
        core::Fixed itemX = 0;
        core::Fixed itemWidth = 0;
        QRawFont font;
    };
    struct DrawnLine {
        std::vector<DrawnGlyph> glyphs;
        std::vector<DrawnRun> runs;

        bool sameItem(std::size_t runA, std::size_t runB) const
        {
            return runs[runA].itemX == runs[runB].itemX
                && runs[runA].itemWidth == runs[runB].itemWidth;
        }
    };

    DrawnLine drawnGlyphs(const QTextLine& line)
    {
        DrawnLine drawn;
        const QList<QGlyphRun> runs = line.glyphRuns();
        for (const QGlyphRun& run : runs) {
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            const std::size_t runIndex = drawn.runs.size();
            drawn.runs.push_back({ fixedOf(run.boundingRect().x()),
                fixedOf(run.boundingRect().width()), run.rawFont() });
            for (qsizetype g = 0; g < indexes.size(); ++g)
                drawn.glyphs.push_back({ indexes[g], fixedOf(positions[g].x()), runIndex });
        }
        return drawn;
    }

    // What each byte looks like shaped alone in the middle of a line: whether it draws a glyph
    // (the soft hyphen and the form feed draw none there) and which.
    struct AloneGlyphs {
        std::array<bool, 256> draws {};
        std::array<quint32, 256> glyph {};
    };

    // Each byte alone, as at the end of a run (the tabs between them end each run): its advance,
    // bearing and glyph. A few bytes to a layout, since reading a position walks the line's
    // items and works out the width of every tab on it.
    AloneGlyphs measureAlone(
        const QFont& font, const std::vector<unsigned char>& bytes, core::FontTables& tables)
    {
        AloneGlyphs alone;
        std::array<bool, 256> missing {};
        const QRawFont primary = QRawFont::fromFont(font);
        constexpr std::size_t bytesPerLayout = 16;
        for (std::size_t first = 0; first < bytes.size(); first += bytesPerLayout) {
            const std::span<const unsigned char> chunk(
                bytes.data() + first, std::min(bytesPerLayout, bytes.size() - first));
            QString text;
            for (unsigned char b : chunk) {
                text += charOf(b);
                text += QLatin1Char('\t');
            }
            const OneLine line(text, font);
            std::vector<core::Fixed> starts(chunk.size());
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                const int position = static_cast<int>(2 * i);
                starts[i] = line.x(position);
                tables.advance[chunk[i]] = line.x(position + 1) - starts[i];
            }
            // Each glyph run reports the x of its item, which tells the byte it draws.
            const DrawnLine drawn = drawnGlyphs(line.line());
            std::size_t i = 0;
            for (std::size_t g = 0; g < drawn.glyphs.size(); ++g) {
                const DrawnRun& run = drawn.runs[drawn.glyphs[g].run];
                if (g > 0 && drawn.sameItem(drawn.glyphs[g - 1].run, drawn.glyphs[g].run))
                    continue;
                while (i < chunk.size() && starts[i] < run.itemX)
                    ++i;
                if (i == chunk.size() || starts[i] != run.itemX)
                    continue;
                const unsigned char b = chunk[i];
                alone.draws[b] = true;
                alone.glyph[b] = drawn.glyphs[g].index;
                // Glyph 0 of the font itself is its box for a missing character; a fallback
                // font was chosen because it has one.
                missing[b] = drawn.glyphs[g].index == 0 && run.font == primary;
            }
        }

        const QFontMetricsF metrics(font);
        for (unsigned char b : bytes) {
            const QChar c = charOf(b);
            tables.hasGlyph[b] = alone.draws[b] ? !missing[b] : metrics.inFontUcs4(c.unicode());
            tables.rightBearing[b] = std::min(0, fixedOf(metrics.rightBearing(c)));
        }
        // The font's smallest bearing is computed in its own units, not the layout's: cut
        // towards zero into the fixed point, as the layout converts it.
        tables.minRightBearing
            = std::min(0, static_cast<core::Fixed>(metrics.minRightBearing() * core::kFixedOne));
        return alone;
    }

    // The soft hyphen's own advance before each byte, which the layout counts when a row ends
    // after it. Only a line that ends in a soft hyphen draws it, so each pair gets a layout of
    // its own whose first line holds the soft hyphen alone; the pair is still shaped as one.
    void measureSoftHyphen(
        const QFont& font, const std::vector<unsigned char>& bytes, core::FontTables& tables)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAnywhere);
        for (unsigned char b : bytes) {
            QString text;
            text += charOf(0xAD);
            text += charOf(b);
            QTextLayout layout(text, font);
            layout.setTextOption(option);
            layout.setCacheEnabled(true);
            layout.beginLayout();
            QTextLine first = layout.createLine();
            first.setNumColumns(1);
            QTextLine rest = layout.createLine();
            if (rest.isValid())
                rest.setLineWidth(1e6);
            layout.endLayout();
            // Drawing the line is what shows the hyphen: its glyph runs first, then its x.
            (void)first.glyphRuns();
            tables.softHyphenAdvance[b] = fixedOf(first.cursorToX(1));
        }
    }

    // Which bytes of a shaped piece may share a cluster with a neighbour: the piece's drawn
    // glyphs are lined up with the glyph each byte draws alone, and where they part (a ligature,
    // or any other substitution) the bytes are doubtful until a few glyphs in a row agree
    // again. Only those: a pair's advance can depend on more than the pair (the shaping kerns a
    // byte before a soft hyphen with the byte after it), so a pair is measured again on its own
    // only where the shaping on its own is what decides it. glyphOf gets each byte's glyph
    // where the two agree.
    std::vector<bool> doubtfulBytes(std::span<const unsigned char> piece, const DrawnLine& drawn,
        const AloneGlyphs& alone, std::vector<std::ptrdiff_t>& glyphOf)
    {
        const std::size_t n = piece.size();
        const std::size_t m = drawn.glyphs.size();
        std::vector<bool> doubtful(n, false);
        glyphOf.assign(n, -1);
        auto matches = [&](std::size_t i, std::size_t g) {
            return g < m && drawn.glyphs[g].index == alone.glyph[piece[i]];
        };
        // Whether the next few drawing bytes from i draw the glyphs from g on.
        auto agree = [&](std::size_t i, std::size_t g) {
            constexpr int window = 4;
            for (int seen = 0; i < n && seen < window; ++i) {
                if (!alone.draws[piece[i]])
                    continue;
                if (!matches(i, g))
                    return false;
                ++g;
                ++seen;
            }
            return true;
        };

        std::size_t g = 0;
        for (std::size_t i = 0; i < n;) {
            if (!alone.draws[piece[i]]) {
                ++i;
                continue;
            }
            if (matches(i, g)) {
                glyphOf[i++] = static_cast<std::ptrdiff_t>(g++);
                continue;
            }
            // A glyph may stand for several bytes (a run of ligatures, such as "ffff", takes a
            // while to agree again). At most one glyph a byte is tried first, so that a text
            // that repeats itself is not taken up again a glyph too far; then a few glyphs a
            // byte.
            const std::size_t from = i;
            bool found = false;
            for (const std::size_t glyphsPerByte : { 1U, 3U }) {
                constexpr std::size_t reach = 64;
                std::size_t drawing = 0;
                for (std::size_t i2 = from + 1; i2 <= std::min(n, from + reach) && !found; ++i2) {
                    if (alone.draws[piece[i2 - 1]])
                        ++drawing;
                    for (std::size_t g2 = g; g2 <= g + glyphsPerByte * drawing && !found; ++g2) {
                        if (agree(i2, g2)) {
                            found = true;
                            i = i2;
                            g = g2;
                        }
                    }
                }
                if (found)
                    break;
            }
            if (!found)
                i = n;
            for (std::size_t j = from; j < i; ++j)
                doubtful[j] = true;
        }
        return doubtful;
    }

    // The clusters of a group of bytes shaped as a run of its own: where each starts in the
    // group and the width it adds.
    struct Clusters {
        std::vector<std::size_t> starts;
        std::vector<core::Fixed> widths;
    };

    // Shapes groups of bytes, each a run of its own (a tab ends it), and calls
    // visit(group, clusters) for each. A position inside a cluster reads, at its leading edge,
    // as a share of the cluster's first glyph, and never as the end of the cluster before, so
    // that is where a new cluster starts. The layouts are kept short because every position
    // read walks the items of its line.
    template <typename Visit>
    void shapeGroups(const QFont& font, const std::vector<std::string>& groups, Visit visit)
    {
        constexpr std::size_t groupsPerLayout = 4;
        for (std::size_t first = 0; first < groups.size(); first += groupsPerLayout) {
            const std::size_t last = std::min(groups.size(), first + groupsPerLayout);
            QString text;
            std::vector<int> starts;
            for (std::size_t g = first; g < last; ++g) {
                starts.push_back(static_cast<int>(text.size()));
                for (const char c : groups[g])
                    text += charOf(static_cast<unsigned char>(c));
                text += QLatin1Char('\t');
            }
            const OneLine line(text, font);
            for (std::size_t g = first; g < last; ++g) {
                const int start = starts[g - first];
                Clusters clusters;
                std::vector<core::Fixed> leading;
                core::Fixed end = 0;
                for (std::size_t k = 0; k < groups[g].size(); ++k) {
                    const int position = start + static_cast<int>(k);
                    const core::Fixed x = line.x(position);
                    if (k == 0 || x == end) {
                        clusters.starts.push_back(k);
                        leading.push_back(x);
                    }
                    end = line.x(position, QTextLine::Trailing);
                }
                for (std::size_t c = 0; c < leading.size(); ++c)
                    clusters.widths.push_back(
                        (c + 1 < leading.size() ? leading[c + 1] : end) - leading[c]);
                visit(groups[g], clusters);
            }
        }
    }

    // A ligature laid out alone: its advance at the end of a run, the glyph it is drawn with,
    // whether that is a real one, and its right bearing where negative. A line's natural width
    // is its advance plus the negative bearing of its last glyph, so a line that holds only the
    // ligature tells the bearing of the ligature's glyph.
    struct LigatureGlyph {
        core::Fixed advance = 0;
        core::Fixed rightBearing = 0;
        quint32 glyph = 0;
        bool drawn = false;
        bool real = false;
    };

    LigatureGlyph ligatureGlyph(const QFont& font, const std::string& bytes)
    {
        QString text;
        for (const char c : bytes)
            text += charOf(static_cast<unsigned char>(c));
        const OneLine line(text, font);
        LigatureGlyph ligature;
        ligature.advance = line.x(static_cast<int>(text.size()));
        ligature.rightBearing
            = std::min(0, ligature.advance - fixedOf(line.line().naturalTextWidth()));
        const QList<QGlyphRun> runs = line.line().glyphRuns();
        if (!runs.isEmpty() && !runs.front().glyphIndexes().isEmpty()) {
            ligature.drawn = true;
            ligature.glyph = runs.front().glyphIndexes().front();
            ligature.real
                = ligature.glyph != 0 || runs.front().rawFont() != QRawFont::fromFont(font);
        }
        return ligature;
    }

    // The glyphs each of a list of groups draws, each group a run of its own (a tab ends it),
    // for groups that all draw something. Empty when the runs do not line up with the groups.
    std::vector<std::vector<DrawnGlyph>> groupGlyphs(
        const QFont& font, const std::vector<std::string>& groups)
    {
        QString text;
        for (const std::string& group : groups) {
            for (const char c : group)
                text += charOf(static_cast<unsigned char>(c));
            text += QLatin1Char('\t');
        }
        const OneLine line(text, font);
        const DrawnLine drawn = drawnGlyphs(line.line());
        std::vector<std::vector<DrawnGlyph>> glyphs;
        for (std::size_t g = 0; g < drawn.glyphs.size(); ++g) {
            if (g == 0 || !drawn.sameItem(drawn.glyphs[g - 1].run, drawn.glyphs[g].run))
                glyphs.emplace_back();
            glyphs.back().push_back(drawn.glyphs[g]);
        }
        if (glyphs.size() != groups.size())
            glyphs.clear();
        return glyphs;
    }

    // Whether a group drew exactly these glyphs in one font, each byte apart: then the x of each
    // glyph is where its cluster starts.
    bool drewApart(const std::vector<std::vector<DrawnGlyph>>& drawn, std::size_t group,
        std::initializer_list<quint32> expected)
    {
        if (drawn.empty() || drawn[group].size() != expected.size())
            return false;
        const std::vector<DrawnGlyph>& glyphs = drawn[group];
        std::size_t g = 0;
        for (const quint32 index : expected) {
            if (glyphs[g].index != index || glyphs[g].run != glyphs.front().run)
                return false;
            ++g;
        }
        return true;
    }

    // Finds the font's ligatures among the pairs that shaped as one piece (and the triples that
    // continue them), then measures each alone, before and after every byte, and the pairs that
    // stood next to one. A group that draws the glyphs its bytes draw apart is read from its
    // glyphs; the rest (a byte that joins the ligature, or draws nothing) position by position.
    void measureLigatures(const QFont& font, const std::vector<unsigned char>& bytes,
        const AloneGlyphs& alone,
        const std::vector<std::pair<unsigned char, unsigned char>>& joined,
        core::FontTables& tables)
    {
        std::vector<std::string> pairs;
        pairs.reserve(joined.size());
        for (const auto& [a, b] : joined)
            pairs.push_back(std::string { static_cast<char>(a), static_cast<char>(b) });
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        std::vector<std::string> ligatures;
        shapeGroups(font, pairs, [&](const std::string& group, const Clusters& clusters) {
            if (clusters.starts.size() == 1) {
                ligatures.push_back(group);
            } else {
                const auto a = static_cast<unsigned char>(group[0]);
                const auto b = static_cast<unsigned char>(group[1]);
                tables.pairAdvance[static_cast<std::size_t>(a) * 256 + b] = clusters.widths[0];
            }
        });

        std::vector<std::string> triples;
        std::vector<std::string> slow;
        for (const std::string& pair : ligatures) {
            const LigatureGlyph ligature = ligatureGlyph(font, pair);
            triples.clear();
            for (unsigned char c : bytes)
                triples.push_back(pair + static_cast<char>(c));
            const auto drawn = groupGlyphs(font, triples);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const unsigned char c = bytes[i];
                if (!alone.draws[c] || !ligature.drawn
                    || !drewApart(drawn, i, { ligature.glyph, alone.glyph[c] }))
                    slow.push_back(triples[i]);
            }
        }
        shapeGroups(font, slow, [&](const std::string& group, const Clusters& clusters) {
            if (clusters.starts.size() == 1)
                ligatures.push_back(group);
        });
        // Longest first, as the shaping tries them.
        std::stable_sort(ligatures.begin(), ligatures.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });

        std::vector<std::string> groups;
        for (const std::string& bytesOfLigature : ligatures) {
            core::Ligature ligature;
            ligature.bytes = bytesOfLigature;
            for (const char c : bytesOfLigature)
                tables.inLigature[static_cast<unsigned char>(c)] = true;
            const LigatureGlyph glyph = ligatureGlyph(font, bytesOfLigature);
            ligature.alone = glyph.advance;
            ligature.rightBearing = glyph.rightBearing;
            ligature.hasGlyph = glyph.real;
            ligature.next.fill(glyph.advance);
            for (unsigned char c : bytes)
                ligature.before[c] = tables.pair(c, static_cast<unsigned char>(bytesOfLigature[0]));

            groups.clear();
            for (unsigned char c : bytes)
                groups.push_back(static_cast<char>(c) + bytesOfLigature + static_cast<char>(c));
            const auto drawn = groupGlyphs(font, groups);
            slow.clear();
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const unsigned char c = bytes[i];
                if (alone.draws[c] && glyph.drawn
                    && drewApart(drawn, i, { alone.glyph[c], glyph.glyph, alone.glyph[c] })) {
                    const std::vector<DrawnGlyph>& glyphs = drawn[i];
                    ligature.before[c] = glyphs[1].x - glyphs[0].x;
                    ligature.next[c] = glyphs[2].x - glyphs[1].x;
                } else {
                    slow.push_back(groups[i]);
                }
            }
            shapeGroups(font, slow, [&](const std::string& group, const Clusters& clusters) {
                // Only where the byte stays apart from the ligature on both sides.
                if (clusters.starts.size() != 3 || clusters.starts[1] != 1
                    || clusters.starts[2] != group.size() - 1)
                    return;
                const auto c = static_cast<unsigned char>(group[0]);
                ligature.before[c] = clusters.widths[0];
                ligature.next[c] = clusters.widths[1];
            });
            tables.ligatures.push_back(std::move(ligature));
        }
    }

} // namespace

core::FontTables measureRowMetrics(const QFont& font, qreal tabStopDistance)
{
    core::FontTables tables;
    tables.tabStop = fixedOf(tabStopDistance);
    const std::vector<unsigned char> bytes = shapedBytes();
    const AloneGlyphs alone = measureAlone(font, bytes, tables);
    measureSoftHyphen(font, bytes, tables);

    // A pair the shaping puts into two runs is not kerned.
    for (std::size_t a = 0; a < 256; ++a)
        std::fill_n(tables.pairAdvance.begin() + static_cast<std::ptrdiff_t>(a * 256), 256,
            tables.advance[a]);

    // Every pair, in pieces shorter than a run that overlap by one byte, each byte's advance
    // read from the x of the glyph after its own. A pair whose bytes the font may join into a
    // ligature, or that stands next to one, is measured again on its own.
    const std::vector<unsigned char> sequence = everyPair(bytes);
    std::vector<std::pair<unsigned char, unsigned char>> joined;
    std::vector<std::ptrdiff_t> glyphOf;
    constexpr std::size_t piece = 4000;
    for (std::size_t from = 0; from + 1 < sequence.size(); from += piece - 1) {
        const std::size_t to = std::min(sequence.size(), from + piece);
        const std::span<const unsigned char> bytesOfPiece(sequence.data() + from, to - from);
        QString text;
        text.reserve(static_cast<qsizetype>(bytesOfPiece.size()));
        for (unsigned char b : bytesOfPiece)
            text += charOf(b);
        const OneLine line(text, font);
        const DrawnLine drawn = drawnGlyphs(line.line());
        const std::vector<bool> doubtful = doubtfulBytes(bytesOfPiece, drawn, alone, glyphOf);
        for (std::size_t i = 0; i + 1 < bytesOfPiece.size(); ++i) {
            const unsigned char b = bytesOfPiece[i];
            const unsigned char next = bytesOfPiece[i + 1];
            core::Fixed& advance = tables.pairAdvance[static_cast<std::size_t>(b) * 256 + next];
            if (doubtful[i] || doubtful[i + 1]) {
                joined.emplace_back(b, next);
                continue;
            }
            if (glyphOf[i] < 0) {
                advance = 0;
                continue;
            }
            const auto g = static_cast<std::size_t>(glyphOf[i]);
            const DrawnGlyph& glyph = drawn.glyphs[g];
            if (g + 1 == drawn.glyphs.size()) {
                const DrawnRun& run = drawn.runs[glyph.run];
                advance = run.itemX + run.itemWidth - glyph.x;
            } else if (drawn.glyphs[g + 1].run == glyph.run) {
                advance = drawn.glyphs[g + 1].x - glyph.x;
            } else if (drawn.sameItem(glyph.run, drawn.glyphs[g + 1].run)) {
                // Another font's glyphs follow within the run: measured on its own.
                joined.emplace_back(b, next);
            }
            // A pair split between two runs is not kerned here either, and is met as such.
        }
    }
    measureLigatures(font, bytes, alone, joined, tables);
    return tables;
}

} // namespace platform
