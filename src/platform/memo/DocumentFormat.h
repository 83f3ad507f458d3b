#pragma once

#include <QtGlobal>

namespace platform {

// The text area's document format, as the standard control's document had it: every row sits
// this many pixels in from the left and right edges of the viewport, and the first row of the
// text this many below its top edge.
constexpr int kDocumentMargin = 4;

// The distance between tab stops in pixels, at every density: the document's default.
constexpr qreal kTabStopDistance = 80;

} // namespace platform
