/*
 * Turns the constant arrays of the included .inc into one core::FontTables, spreading the single
 * advances and the short kerning list over a full 256 by 256 pair table. Callers share one copy,
 * built at the first request.
 */
#pragma once

#include "core/RowWrap.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

// The row engine's tables of DejaVu Sans at 11 pixels, from the snapshot the core benchmarks use
// (they run without Qt).
namespace bench {

namespace dejavu {
#include "DejaVuSansTables.inc"
}

inline core::FontTables dejaVuSansSnapshot()
{
    using namespace dejavu;
    core::FontTables t;
    for (std::size_t b = 0; b < 256; ++b) {
        t.advance[b] = kAdvance[b];
        t.rightBearing[b] = kRightBearing[b];
        t.hasGlyph[b] = kHasGlyph[b] != 0;
        t.softHyphenAdvance[b] = kSoftHyphen[b];
        // Every pair starts at its first byte's plain advance, so this must run before the kerned
        // pairs overwrite theirs: 65 then 86 is entry 65 * 256 + 86 = 16726.
        std::fill_n(t.pairAdvance.begin() + static_cast<std::ptrdiff_t>(b * 256), 256, kAdvance[b]);
    }
    for (const auto& kerned : kKerned)
        t.pairAdvance[static_cast<std::size_t>(kerned[0]) * 256
            + static_cast<std::size_t>(kerned[1])]
            = kerned[2];
    t.minRightBearing = kMinRightBearing;
    t.tabStop = kTabStop;
    for (std::size_t i = 0; i < std::size(kLigatureBytes); ++i) {
        core::Ligature l;
        l.bytes = kLigatureBytes[i];
        l.alone = kLigatures[i][0];
        l.rightBearing = kLigatures[i][1];
        // Each row holds two leading values, then next at 2 to 257 and before at 258 to 513.
        for (std::size_t b = 0; b < 256; ++b) {
            l.next[b] = kLigatures[i][2 + b];
            l.before[b] = kLigatures[i][2 + 256 + b];
        }
        // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
        for (const char c : l.bytes)
            t.inLigature[static_cast<unsigned char>(c)] = true;
        t.ligatures.push_back(l);
    }
    return t;
}

inline const core::FontTables& dejaVuSansTables()
{
    static const core::FontTables measured = dejaVuSansSnapshot();
    return measured;
}

} // namespace bench
