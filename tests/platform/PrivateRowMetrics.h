#pragma once

#include "core/RowWrap.h"

#include <QFont>

// The row engine's tables as the program filled them before it measured through Qt's public
// text layout: shaped through the layout's private engine, which hands out each run's glyphs,
// their flags and the characters of every cluster. Kept for the tests as the reference the
// public measurement must reproduce entry by entry.
namespace privateshaping {

core::FontTables measureRowMetrics(const QFont& font, qreal tabStopDistance = 80);

} // namespace privateshaping
