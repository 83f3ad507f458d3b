#pragma once

#include "core/RowWrap.h"

#include <QFont>

// The row engine's tables for a font at the current density, measured from the text layout's
// own shaping so that its sums come out exactly as the layout's.
namespace platform {

// Shapes every pair of bytes once (one sequence that holds each pair, in pieces shorter than a
// shaping run) and every byte alone. tabStopDistance is the document's distance in pixels.
core::FontTables measureRowMetrics(const QFont& font, qreal tabStopDistance = 80);

} // namespace platform
