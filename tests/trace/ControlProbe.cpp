#include "ControlProbe.h"

#include "platform/memo/TMemo.h"

namespace trace {

ControlState probeControl(const platform::TMemo& memo)
{
    ControlState state;
    state.caret = memo.caretPosition();
    state.anchor = memo.anchorPosition();
    state.undoAvailable = memo.isUndoAvailable();
    state.redoAvailable = memo.isRedoAvailable();
    state.firstVisible = memo.topPosition();
    return state;
}

} // namespace trace
