#include "ControlProbe.h"

#include "platform/TMemo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace trace {

namespace {

    // A block break is one character of the document and two bytes (CR LF) of the text.
    std::size_t byteOffset(const QTextDocument& doc, int position)
    {
        return static_cast<std::size_t>(position + doc.findBlock(position).blockNumber());
    }

    // The standard control scrolls by whole rows: its vertical bar, hidden but kept up to date,
    // holds the number of the top row counted over all blocks. (A hit test at the viewport's
    // top-left corner would not do: when the top row is not a block's first, y = 0 is the lower
    // edge of the row above, and the hit goes there.)
    int firstVisiblePosition(const QPlainTextEdit& edit)
    {
        const QTextDocument& doc = *edit.document();
        const int row = edit.verticalScrollBar()->value();
        const QTextBlock block = doc.findBlockByLineNumber(row);
        const QTextLayout* layout = block.layout();
        const int inBlock = row - block.firstLineNumber();
        if (layout == nullptr || inBlock <= 0 || inBlock >= layout->lineCount())
            return block.position();
        return block.position() + layout->lineAt(inBlock).textStart();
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
