#include "PrivateRowMetrics.h"

#include "core/CodePage.h"

#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <private/qfontengine_p.h>
#include <private/qtextengine_p.h>
#include <string>
#include <utility>
#include <vector>

namespace privateshaping {

namespace {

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

    // Lays a text out in one line and calls visit(item, length, glyphs, logClusters, fontEngine)
    // for each of its runs.
    template <typename Visit> void shapeRuns(const QString& text, const QFont& font, Visit visit)
    {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QTextEngine* engine = layout.engine();
        engine->itemize();
        for (int i = 0; i < engine->layoutData->items.size(); ++i) {
            if (engine->layoutData->items[i].num_glyphs == 0)
                engine->shape(i);
            const QScriptItem& item = engine->layoutData->items[i];
            visit(item, static_cast<std::size_t>(engine->length(i)), engine->shapedGlyphs(&item),
                engine->logClusters(&item), engine->fontEngine(item));
        }
    }

    core::Fixed printed(const QGlyphLayout& glyphs, int glyph)
    {
        return glyphs.attributes[glyph].dontPrint ? 0 : glyphs.advances[glyph].value();
    }

    // Shapes groups of bytes, each a run of its own (a tab ends it), and calls
    // visit(group, clusterStarts, clusterWidths, glyphOfCluster) with each group's clusters.
    struct Clusters {
        std::vector<std::size_t> starts;
        std::vector<core::Fixed> widths;
        std::vector<core::Fixed> rawWidths;
        std::vector<glyph_t> glyphs;
        QFontEngine* engine = nullptr;
    };

    template <typename Visit>
    void shapeGroups(const QFont& font, const std::vector<std::string>& groups, Visit visit)
    {
        QString text;
        for (const std::string& group : groups) {
            for (const char c : group)
                text += charOf(static_cast<unsigned char>(c));
            text += QLatin1Char('\t');
        }
        std::size_t index = 0;
        shapeRuns(text, font,
            [&](const QScriptItem& item, std::size_t length, const QGlyphLayout& glyphs,
                const unsigned short* clusters, QFontEngine* engine) {
                if (item.analysis.flags == QScriptAnalysis::Tab)
                    return;
                Clusters found;
                found.engine = engine;
                for (std::size_t k = 0; k < length; ++k) {
                    if (k > 0 && clusters[k] == clusters[k - 1])
                        continue;
                    const int first = clusters[k];
                    std::size_t end = k + 1;
                    while (end < length && clusters[end] == clusters[k])
                        ++end;
                    const int last = end < length ? clusters[end] : item.num_glyphs;
                    core::Fixed width = 0;
                    core::Fixed raw = 0;
                    for (int g = first; g < last; ++g) {
                        width += printed(glyphs, g);
                        raw += glyphs.advances[g].value();
                    }
                    found.starts.push_back(k);
                    found.widths.push_back(width);
                    found.rawWidths.push_back(raw);
                    found.glyphs.push_back(glyphs.glyphs[first]);
                }
                visit(groups[index++], found);
            });
    }

    // Finds the font's ligatures among the pairs that shaped as one piece (and the triples that
    // continue them), then measures each alone, before and after every byte, and the pairs that
    // stood next to one.
    void measureLigatures(const QFont& font, const std::vector<unsigned char>& bytes,
        const std::vector<std::pair<unsigned char, unsigned char>>& joined,
        core::FontTables& tables)
    {
        std::vector<std::string> pairs;
        pairs.reserve(joined.size());
        for (const auto& [a, b] : joined)
            pairs.push_back(std::string { static_cast<char>(a), static_cast<char>(b) });
        std::vector<std::string> ligatures;
        shapeGroups(font, pairs, [&](const std::string& group, const Clusters& clusters) {
            if (clusters.starts.size() == 1) {
                ligatures.push_back(group);
            } else {
                const auto a = static_cast<unsigned char>(group[0]);
                const auto b = static_cast<unsigned char>(group[1]);
                tables.pairAdvance[static_cast<std::size_t>(a) * 256 + b] = clusters.widths[0];
                if (a == 0xAD)
                    tables.softHyphenAdvance[b] = clusters.rawWidths[0];
            }
        });
        std::sort(ligatures.begin(), ligatures.end());
        ligatures.erase(std::unique(ligatures.begin(), ligatures.end()), ligatures.end());
        std::vector<std::string> triples;
        for (const std::string& pair : ligatures) {
            for (unsigned char c : bytes)
                triples.push_back(pair + static_cast<char>(c));
        }
        shapeGroups(font, triples, [&](const std::string& group, const Clusters& clusters) {
            if (clusters.starts.size() == 1)
                ligatures.push_back(group);
        });
        // Longest first, as the shaping tries them.
        std::stable_sort(ligatures.begin(), ligatures.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });

        for (const std::string& bytesOfLigature : ligatures) {
            core::Ligature ligature;
            ligature.bytes = bytesOfLigature;
            for (const char c : bytesOfLigature)
                tables.inLigature[static_cast<unsigned char>(c)] = true;
            std::vector<std::string> groups { bytesOfLigature };
            for (unsigned char c : bytes)
                groups.push_back(static_cast<char>(c) + bytesOfLigature + static_cast<char>(c));
            for (unsigned char c : bytes) {
                ligature.before[c] = tables.pair(c, static_cast<unsigned char>(bytesOfLigature[0]));
                ligature.next[c] = 0;
            }
            bool first = true;
            shapeGroups(font, groups, [&](const std::string& group, const Clusters& clusters) {
                if (first) {
                    first = false;
                    ligature.alone = clusters.widths[0];
                    ligature.next.fill(clusters.widths[0]);
                    qreal bearing = 0;
                    clusters.engine->getGlyphBearings(clusters.glyphs[0], nullptr, &bearing);
                    ligature.rightBearing = std::min(0, QFixed::fromReal(bearing).value());
                    ligature.hasGlyph = clusters.glyphs[0] != 0;
                    return;
                }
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
    tables.tabStop = QFixed::fromReal(tabStopDistance).value();
    const std::vector<unsigned char> bytes = shapedBytes();

    // Each byte alone, as at the end of a run: the tabs between them end each run.
    QString alone;
    for (unsigned char b : bytes) {
        alone += charOf(b);
        alone += QLatin1Char('\t');
    }
    std::size_t index = 0;
    shapeRuns(alone, font,
        [&](const QScriptItem& item, std::size_t, const QGlyphLayout& glyphs,
            const unsigned short* clusters, QFontEngine* engine) {
            if (item.analysis.flags == QScriptAnalysis::Tab)
                return;
            const unsigned char b = bytes[index++];
            const int glyph = clusters[0];
            tables.advance[b] = printed(glyphs, glyph);
            qreal bearing = 0;
            engine->getGlyphBearings(glyphs.glyphs[glyph], nullptr, &bearing);
            tables.rightBearing[b] = std::min(0, QFixed::fromReal(bearing).value());
            tables.hasGlyph[b] = glyphs.glyphs[glyph] != 0;
            tables.minRightBearing
                = std::min(0, QFixed::fromReal(engine->minRightBearing()).value());
        });

    // A pair the shaping puts into two runs is not kerned.
    for (std::size_t a = 0; a < 256; ++a)
        std::fill_n(tables.pairAdvance.begin() + static_cast<std::ptrdiff_t>(a * 256), 256,
            tables.advance[a]);

    // Every pair, in pieces shorter than a run that overlap by one byte. A pair whose bytes
    // the font joins into a ligature, or that stands next to one, is measured again on its own.
    const std::vector<unsigned char> sequence = everyPair(bytes);
    std::vector<std::pair<unsigned char, unsigned char>> joined;
    constexpr std::size_t kPiece = 4000;
    for (std::size_t from = 0; from + 1 < sequence.size(); from += kPiece - 1) {
        const std::size_t to = std::min(sequence.size(), from + kPiece);
        QString piece;
        piece.reserve(static_cast<qsizetype>(to - from));
        for (std::size_t i = from; i < to; ++i)
            piece += charOf(sequence[i]);
        shapeRuns(piece, font,
            [&](const QScriptItem& item, std::size_t length, const QGlyphLayout& glyphs,
                const unsigned short* clusters, QFontEngine*) {
                const auto start = static_cast<std::size_t>(item.position);
                auto single = [&](std::size_t i) {
                    const std::size_t k = i - start;
                    return (k == 0 || clusters[k - 1] != clusters[k])
                        && (k + 1 >= length || clusters[k + 1] != clusters[k]);
                };
                // A pair split between two runs is not kerned here either, and is met as such.
                for (std::size_t i = start; i + 1 < start + length; ++i) {
                    const int glyph = clusters[i - start];
                    const unsigned char b = sequence[from + i];
                    const unsigned char next = sequence[from + i + 1];
                    if (!single(i) || !single(i + 1)) {
                        joined.emplace_back(b, next);
                        continue;
                    }
                    tables.pairAdvance[static_cast<std::size_t>(b) * 256 + next]
                        = printed(glyphs, glyph);
                    if (b == 0xAD)
                        tables.softHyphenAdvance[next] = glyphs.advances[glyph].value();
                }
            });
    }
    measureLigatures(font, bytes, joined, tables);
    return tables;
}

} // namespace privateshaping
