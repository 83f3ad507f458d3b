#pragma once

#include "core/TextStore.h"

#include <string_view>

// What assistive tools (screen readers, magnifiers) see of the text area: its text, caret,
// selection, character extents and attributes through Qt's accessibility interfaces, with offsets
// in characters where a CR LF pair is one character, and the events that tell them what changed.
namespace platform {

class TMemo;

// Installs the accessibility of the text area (idempotent; TMemo's constructor calls it).
void installMemoAccessibility();

// TMemo calls these after the change, with byte positions. They send the accessibility events,
// carrying only what changed, and only while an assistive tool listens.
void memoTextReplaced(TMemo& memo, const core::Replaced& edit, std::string_view removedBytes);
void memoCaretMoved(TMemo& memo);
void memoSelectionChanged(TMemo& memo);

} // namespace platform
