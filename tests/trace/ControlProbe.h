#pragma once

#include <cstddef>

namespace platform {
class TMemo;
}

// The one place where the trace looks inside today's text control. Everything else the trace
// records and drives goes through TMemo, TForm1 and the events a user makes; a view of our own
// behind TMemo answers these few questions in its own way, and only this file changes with it.
namespace trace {

struct ControlState {
    // Byte offsets in the text with its CR LF line breaks.
    std::size_t caret = 0;
    std::size_t anchor = 0;
    bool undoAvailable = false;
    bool redoAvailable = false;
    // The byte offset of the first character of the top row, the one at the viewport's top-left.
    std::size_t firstVisible = 0;
};

ControlState probeControl(const platform::TMemo& memo);

} // namespace trace
