// Stand-ins for the text area's accessibility and context menu until their own files land;
// this file goes when they do.
#include "platform/MemoAccessible.h"
#include "platform/MemoContextMenu.h"

namespace platform {

void installMemoAccessibility() { }

void memoTextReplaced(
    TMemo& /*memo*/, const core::Replaced& /*edit*/, std::string_view /*removedBytes*/)
{
}

void memoCaretMoved(TMemo& /*memo*/) { }

void memoSelectionChanged(TMemo& /*memo*/) { }

std::unique_ptr<QMenu> createMemoContextMenu(TMemo& /*memo*/) { return std::make_unique<QMenu>(); }

} // namespace platform
