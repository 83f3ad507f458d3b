#include "ControlProbe.h"

#include "platform/TMemo.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace trace {

namespace {

    // A block break is one character of the document and two bytes (CR LF) of the text.
    std::size_t byteOffset(const QTextDocument& doc, int position)
    {
        return static_cast<std::size_t>(position + doc.findBlock(position).blockNumber());
    }

    // The character a click at the viewport's top-left corner lands on: the standard control
    // shows its top row whole, so this is the first character of that row.
    int firstVisiblePosition(const QPlainTextEdit& edit)
    {
        return edit.cursorForPosition(QPoint(0, 0)).position();
    }

} // namespace

ControlState probeControl(const platform::TMemo& memo)
{
    const QTextDocument& doc = *memo.document();
    const QTextCursor cursor = memo.textCursor();
    ControlState state;
    state.caret = byteOffset(doc, cursor.position());
    state.anchor = byteOffset(doc, cursor.anchor());
    state.undoAvailable = doc.isUndoAvailable();
    state.redoAvailable = doc.isRedoAvailable();
    state.firstVisible = byteOffset(doc, firstVisiblePosition(memo));
    return state;
}

} // namespace trace
