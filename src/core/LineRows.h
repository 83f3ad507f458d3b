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

// The row starts of one line at one width, patched after each edit rather than rebuilt: the rows
// are wrapped again from the first row the edit can change until they fall in step with the old
// ones, and the rest are shifted.
class LineRows {
public:
    LineRows(const FontTables& tables, Fixed width);

    // Wraps a whole line, whose tabs are those listed, cut in parts wrapped in parallel.
    void reset(std::string_view line, const LineTabs& tabs, const WrapParts& parts = {});
    // Takes the rows of a whole line wrapped by wrapInParts at this width and with these tables.
    void reset(WrappedRows wrapped, const LineTabs& tabs);
    // line is the text after the edit, and tabs are its tabs after it; the rows held are those of
    // the text before it.
    void apply(std::string_view line, const LineTabs& tabs, Replaced edit);

    const std::vector<std::size_t>& rows() const noexcept { return m_rows; }
    // How many rows the last apply laid out again.
    std::size_t relaid() const noexcept { return m_relaid; }

private:
    // The steps of one apply.
    class Rewrap;

    const FontTables* m_tables;
    Fixed m_width;
    std::vector<std::size_t> m_rows;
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
