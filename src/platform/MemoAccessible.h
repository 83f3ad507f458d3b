#pragma once

#include "core/TextStore.h"

#include <string_view>

namespace platform {

class TMemo;

// Installs the accessibility of the text area (idempotent; TMemo's constructor calls it).
void installMemoAccessibility();

// TMemo calls these after the change, with byte positions; they send the accessibility events
// (QAccessibleTextInsertEvent / RemoveEvent / UpdateEvent carrying only what changed,
// QAccessibleTextCursorEvent, QAccessibleTextSelectionEvent) when an assistive tool listens.
void memoTextReplaced(TMemo& memo, const core::Replaced& edit, std::string_view removedBytes);
void memoCaretMoved(TMemo& memo);
void memoSelectionChanged(TMemo& memo);

} // namespace platform
