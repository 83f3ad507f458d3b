#pragma once

#include <QMenu>
#include <memory>

namespace platform {

class TMemo;

// The text area's context menu as the standard text control builds it: undo, redo, cut, copy,
// paste, delete and select all with their object names, the texts of Qt's catalogue, the
// shortcuts shown and the enabled states of the moment. The actions call back into the memo
// when chosen. The menu is a child of the memo, so a caller that keeps it must free it first.
std::unique_ptr<QMenu> createMemoContextMenu(TMemo& memo);

} // namespace platform
