#pragma once

#include "core/RowWrap.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

// The layout's line filling, row by row, for the wraps of RowWrap.cpp and the patched rows of
// LineRows.cpp. Not for use outside the row engine.
namespace core::detail {

inline constexpr unsigned char kTab = 0x09;
inline constexpr unsigned char kSoftHyphen = 0xAD;

// The layout's white space: tab, vertical tab, form feed and space. The no-break space is not
// white space to this layout: it joins words and never hangs at a row's end.
constexpr bool isWhite(unsigned char byte) noexcept
{
    return byte == 0x09 || byte == 0x0B || byte == 0x0C || byte == 0x20;
}

// The offset of the last tab before pos, or npos.
std::size_t lastTabBefore(LineText line, std::size_t pos) noexcept;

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
    void fill(std::size_t pos);

    // About a row of text: a row asked for alone finds its breaks without scanning far past it,
    // and a wrap that goes on extends the window a slice at a time.
    static constexpr std::size_t kSlice = 64;
    // The breaks kept behind the position asked for, so that wrapping a whole long line holds a
    // bounded window instead of a byte for each byte of the line, while the walks back over a
    // few rows after an edit stay inside it.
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

// One row at a time of a line at one width, as the layout fills it, with what the row looked at.
class RowLayout {
public:
    RowLayout(const FontTables& tables, LineText line, Fixed width);

    // The start of the row after the one that starts at from.
    std::size_t next(std::size_t from);

    // How far every width the last row compared with the row's width could move, all in the
    // same direction or not, without changing one outcome (and so the row): zero when a tab
    // makes later widths jump with the position.
    Fixed margin() const noexcept { return m_margin; }

    // The row's read extent: the first position past its end where the next piece would stop.
    // A scan that gets to limit stops there (and answers past it).
    std::size_t extent(std::size_t rowEnd, std::size_t limit = std::string_view::npos);

    // Whether the last row's first word was wider than the row before the word ended, so
    // that the row was laid out anywhere without reading the rest of the word; then reach()
    // is past every byte and break the row's layout looked at.
    bool cutShort() const noexcept { return m_cutShort; }
    std::size_t reach() const noexcept { return m_reach; }

private:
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

    static constexpr Fixed kNoMargin = std::numeric_limits<Fixed>::max();

    Run runAt(std::size_t pos) const noexcept;
    Run runFrom(std::size_t start) const noexcept;
    const Ligature* ligatureAt(std::size_t pos, const Run& run, std::size_t& end) const noexcept;
    Cluster clusterAt(std::size_t pos, const Run& run) const noexcept;
    Cluster clusterHolding(std::size_t pos, const Run& run) const noexcept;
    Fixed clusterWidth(std::size_t pos, const Cluster& cluster, const Run& run) const noexcept;
    Glyph glyphOf(const Cluster& cluster, unsigned char byte) const noexcept;
    Glyph glyphBefore(std::size_t pos, const Run& run) noexcept;
    bool over(Fixed width) noexcept;
    Fixed tabWidth(Fixed x) const noexcept;
    std::size_t layout(std::size_t from, bool anywhere, Fixed& textWidth);
    void noteRead(std::size_t q) noexcept;
    std::size_t pastSoftHyphens(std::size_t j) noexcept;
    bool widthsNeverShrink();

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
    // A run of soft hyphens [from, to) that ends before a byte of another kind or the line's end.
    std::size_t m_hyphensFrom = 0;
    std::size_t m_hyphensTo = 0;
};

} // namespace core::detail
