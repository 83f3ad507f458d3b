#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Rows of a line of Windows-1250 bytes, broken exactly where the text layout breaks them when it
// wraps at word boundaries or, for a word longer than the row, anywhere.
namespace core {

// Lengths in 1/64 of a pixel, the layout's own fixed-point unit (26.6 fixed point), so that sums
// come out exactly as the layout's do.
using Fixed = std::int32_t;
inline constexpr Fixed kFixedOne = 64;

// A sequence of bytes the font draws as one glyph (such as "fi"), which the layout then measures
// and breaks as one piece. Soft hyphens between its bytes are drawn into it too.
struct Ligature {
    std::string bytes;
    // Its advance at the end of a run and before each next byte.
    Fixed alone = 0;
    std::array<Fixed, 256> next {};
    // The advance of each byte in front of it.
    std::array<Fixed, 256> before {};
    Fixed rightBearing = 0;
    bool hasGlyph = true;
};

// Everything the breaking needs to know about one font at one density, measured by the layer
// from the layout's own shaping.
struct FontTables {
    // The width a byte adds when the next byte is shaped with it: [byte * 256 + next], kerning
    // included. Zero for a byte the layout shapes but does not print (the soft hyphen).
    std::vector<Fixed> pairAdvance = std::vector<Fixed>(std::size_t { 256 } * 256);
    // The width a byte adds at the end of a run (the end of the line, before a tab, at a run
    // split).
    std::array<Fixed, 256> advance {};
    // The right bearing of each byte's glyph where it is negative, else zero.
    std::array<Fixed, 256> rightBearing {};
    // Whether the byte has a real glyph (not the font's missing-glyph box), which the layout
    // requires before it takes the bearing of the glyph in front of a word.
    std::array<bool, 256> hasGlyph {};
    // The soft hyphen's own advance before each next byte, counted when a row ends after it.
    std::array<Fixed, 256> softHyphenAdvance {};
    // The font's smallest right bearing (negative or zero): bearings are looked at only when a
    // row gets this close to its edge.
    Fixed minRightBearing = 0;
    // The distance between tab stops: the document's 80 pixels, which it keeps at every density.
    Fixed tabStop = 80 * kFixedOne;
    // The font's ligatures, longest first, and the bytes that take part in one.
    std::vector<Ligature> ligatures;
    std::array<bool, 256> inLigature {};

    Fixed pair(unsigned char byte, unsigned char next) const noexcept
    {
        return pairAdvance[static_cast<std::size_t>(byte) * 256 + next];
    }
};

// The layout shapes a line in runs of at most this many characters (a tab is a run of its own),
// and nothing is kerned across the end of a run.
inline constexpr std::size_t kRunLength = 4096;

// Where a row may start, by the Unicode line-breaking rules for the code page's characters:
// breaks[i] is 1 when a row may start at byte i. The result has line.size() + 1 entries.
std::vector<std::uint8_t> breakOpportunities(std::string_view line);

// A line and, when known, the offsets of its tabs in order (which saves looking back through a
// long line for the tab before a position).
struct LineText {
    std::string_view bytes;
    std::span<const std::size_t> tabs {};
    bool tabsKnown = false;
};

// The start of the row after the row that starts at from (which is treated as a row start
// whatever comes before it), or the line's size when that row ends the line.
std::size_t nextRowStart(const FontTables& tables, LineText line, Fixed width, std::size_t from);

// Appends the starts of at most maxRows rows, the first at from, to rows; returns the start of
// the row after the last one appended, or line.bytes.size() when the line ended.
std::size_t wrapRows(const FontTables& tables, LineText line, Fixed width, std::size_t from,
    std::size_t maxRows, std::vector<std::size_t>& rows);

// The starts of every row of a line (one row, at 0, for an empty line).
std::vector<std::size_t> rowStarts(const FontTables& tables, std::string_view line, Fixed width);

} // namespace core
