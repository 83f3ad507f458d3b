#pragma once

#include "core/LineTabs.h"
#include "core/Replaced.h"
#include "core/RowWrap.h"
#include "core/WrapInParts.h"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

// How far past an edit its rows are found again before the rest are given up.
struct PastEdit {
    // The rows wrapped again that do not fall in step with the old ones: about a screen.
    std::size_t rows = 64;
    // The bytes whose old rows are kept, shifted by the edit: in a line of 100 MiB, shifting
    // every row start after a byte typed at its start and checking them across the moved run
    // boundaries would cost several milliseconds.
    std::size_t bytes = std::size_t { 16 } * 1024 * 1024;
};

// The row starts of one line at one width, known from the line's start as far as they have been
// asked, patched after each edit rather than rebuilt: the rows are wrapped again from the first row
// the edit can change until they fall in step with the old ones, and the rest are shifted. Rows
// that do not fall in step soon (in a line of one word every row after an edit moves) are given
// up past the edit, and so are the rows far past it: the rows are then known only up to there,
// and wrapped on when asked.
class LineRows {
public:
    LineRows(const FontTables& tables, Fixed width, PastEdit pastEdit = {});

    // Wraps a whole line, whose tabs are those listed, cut in parts wrapped in parallel.
    void reset(std::string_view line, const LineTabs& tabs, const WrapParts& parts = {});
    // Takes the rows of a whole line wrapped by wrapInParts at this width and with these tables.
    void reset(WrappedRows wrapped, const LineTabs& tabs);
    // line is the text after the edit, and tabs are its tabs after it; the rows held are those of
    // the text before it.
    void apply(std::string_view line, const LineTabs& tabs, Replaced edit);

    // Wraps on until the row holding pos is known (every row, for pos past the line's end); a
    // long stretch is wrapped to the line's end in parts, in parallel.
    void knowThrough(
        std::string_view line, const LineTabs& tabs, std::size_t pos, const WrapParts& parts = {});
    // Takes the rows of rest, wrapped by wrapInParts from a row start at or before the end of the
    // rows known, from there to the line's end; false (taking none) when they do not reach it.
    bool takeRest(WrappedRows&& rest);
    // Wraps on until count rows are known, or every row.
    void knowRows(std::string_view line, const LineTabs& tabs, std::size_t count);

    // The row starts known, in order from the line's first row.
    const std::vector<std::size_t>& rows() const noexcept { return m_rows; }
    // Whether they are every row of the line; if not, where the row after the last one starts.
    bool complete() const noexcept { return m_complete; }
    std::size_t knownEnd() const noexcept { return m_next; }
    // How many rows the last apply laid out again.
    std::size_t relaid() const noexcept { return m_relaid; }

private:
    // The steps of one apply.
    class Rewrap;

    // Appends the rows wrapped from m_next while more is asked (or to the end of the line).
    template <typename More> void wrapOn(std::string_view line, const LineTabs& tabs, More more);

    const FontTables* m_tables;
    Fixed m_width;
    PastEdit m_pastEdit;
    std::vector<std::size_t> m_rows;
    // Whether m_rows holds every row; if not, m_next is the start of the first row it lacks. A
    // new one knows no row.
    bool m_complete = false;
    std::size_t m_next = 0;
    std::vector<std::size_t> m_spare;
    // How far the widths each row compared could move without changing it (see Rewrap).
    std::vector<Fixed> m_margins;
    std::vector<Fixed> m_spareMargins;
    // Scratch lists of apply, kept for their capacity.
    std::vector<Fixed> m_pending;
    std::vector<std::pair<std::size_t, Fixed>> m_checked;
    // The line's tabs at the last reset or apply: the tabs outside an edit are the same before
    // and after it, so a change in the count says the edit took out a tab.
    std::size_t m_tabCount = 0;
    std::size_t m_relaid = 0;
};

} // namespace core
