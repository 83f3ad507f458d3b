#pragma once

#include <QImage>
#include <cstddef>

namespace platform {
class TMemo;
}

// The state of the text area the trace records after every step, read through TMemo's own
// interface. Everything else the trace records and drives goes through TMemo, TForm1 and the
// events a user makes, so any view behind TMemo replays the same traces unchanged.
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

// The picture memo's grab() would give, drawn by a fresh text area: one of the same size, font
// and colours, given the same text, selection and focus and put at the same place of its view,
// so that nothing memo went through before (other widths, scrolls, edits) can show in it.
QImage freshAreaPicture(const platform::TMemo& memo);

} // namespace trace
