#pragma once

#include <QMenu>
#include <memory>

namespace platform {

class TMemo;

// The text area's context menu as the standard control builds it: the entries, their object
// names (edit-undo, edit-redo, edit-cut, edit-copy, edit-paste, edit-delete, select-all),
// Hungarian texts from Qt's catalogue (translation context "QWidgetTextControl"), shortcuts
// shown, enabled states. The actions call back into the memo when chosen.
std::unique_ptr<QMenu> createMemoContextMenu(TMemo& memo);

} // namespace platform
