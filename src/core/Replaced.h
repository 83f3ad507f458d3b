#pragma once

#include <cstddef>

// What an edit replaced, told from the store to everything that keeps something of the text. The
// names say the unit: Replaced counts bytes of the stored text, LinesReplaced counts lines.
namespace core {

// What an edit actually did: bytes [pos, pos + removed) of the text before it became bytes
// [pos, pos + inserted) after it. Offsets are those of whatever text the edit is told to: the
// store's whole text, or one line of it for the rows of that line.
struct Replaced {
    std::size_t pos = 0;
    std::size_t removed = 0;
    std::size_t inserted = 0;
};

// Which lines an edit replaced: lines [first, first + removed) of the text before it became lines
// [first, first + inserted) after it (what ViewModel::linesReplaced takes). A line edited within
// counts as one removed and one inserted.
struct LinesReplaced {
    std::size_t first = 0;
    std::size_t removed = 0;
    std::size_t inserted = 0;
};

} // namespace core
