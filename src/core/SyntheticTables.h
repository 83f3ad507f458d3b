#pragma once

#include "core/RowWrap.h"

#include <cstdint>

// Font tables made up from a seed, of the same shape as measured ones (kerned pairs, negative
// bearings, a ligature, a missing glyph), for tests, the fuzzer and the benchmarks that run
// without Qt.
namespace core {

inline FontTables syntheticTables(std::uint32_t seed)
{
    auto next = [&seed] {
        seed = seed * 1103515245U + 12345U;
        return seed >> 16;
    };
    FontTables tables;
    for (std::size_t b = 0; b < 256; ++b) {
        tables.advance[b] = static_cast<Fixed>(150 + next() % 400);
        tables.rightBearing[b] = next() % 5 == 0 ? -static_cast<Fixed>(next() % 60) : 0;
        tables.hasGlyph[b] = b != 0x7F;
        tables.softHyphenAdvance[b] = 250;
    }
    tables.advance[0xAD] = 0;
    for (std::size_t a = 0; a < 256; ++a) {
        for (std::size_t b = 0; b < 256; ++b) {
            const Fixed kern = next() % 6 == 0 ? static_cast<Fixed>(next() % 41) - 20 : 0;
            tables.pairAdvance[a * 256 + b] = a == 0xAD ? 0 : tables.advance[a] + kern;
        }
    }
    tables.minRightBearing = -60;
    Ligature fi;
    fi.bytes = "fi";
    fi.alone = 420;
    fi.next.fill(420);
    for (std::size_t b = 0; b < 256; ++b)
        fi.before[b] = tables.pair(static_cast<unsigned char>(b), 'f');
    fi.rightBearing = -10;
    tables.ligatures.push_back(fi);
    tables.inLigature['f'] = tables.inLigature['i'] = true;
    return tables;
}

} // namespace core
