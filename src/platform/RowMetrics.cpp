#include "platform/RowMetrics.h"

#include "core/CodePage.h"

#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <private/qfontengine_p.h>
#include <private/qtextengine_p.h>
#include <vector>

namespace platform {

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

    // Every pair, in pieces shorter than a run that overlap by one byte.
    const std::vector<unsigned char> sequence = everyPair(bytes);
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
                // A pair split between two runs is not kerned here either, and is met as such.
                for (std::size_t i = start; i + 1 < start + length; ++i) {
                    const int glyph = clusters[i - start];
                    const unsigned char b = sequence[from + i];
                    const unsigned char next = sequence[from + i + 1];
                    tables.pairAdvance[static_cast<std::size_t>(b) * 256 + next]
                        = printed(glyphs, glyph);
                    if (b == 0xAD)
                        tables.softHyphenAdvance[next] = glyphs.advances[glyph].value();
                }
            });
    }
    return tables;
}

} // namespace platform
