#pragma once

#include "core/Replaced.h"
#include "core/RowWrap.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace core {

// The offsets of a long line's tabs in order, patched through the line's edits: the runs the
// layout shapes are counted from the last tab, and with this list a wrap from deep inside the line
// finds that tab without looking back through the line.
class LineTabs {
public:
    // Finds every tab of line.
    void assign(std::string_view line);
    // Adds the tabs of piece, the bytes of the line from offset on, for a line copied piece by
    // piece; the pieces come in order.
    void append(std::string_view piece, std::size_t offset);
    // line is the text after the edit, the offsets held are those of the text before it.
    void apply(std::string_view line, const Replaced& edit);

    std::span<const std::size_t> offsets() const noexcept { return m_tabs; }
    // The line with its tabs, for wrapping parts of it quickly.
    LineText text(std::string_view line) const noexcept { return { line, m_tabs, true }; }
    // The bytes the list holds allocated.
    std::size_t memoryUsage() const noexcept { return m_tabs.capacity() * sizeof(std::size_t); }

private:
    std::vector<std::size_t> m_tabs;
};

} // namespace core
