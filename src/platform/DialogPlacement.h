#pragma once

#include <QPoint>
#include <QSize>

namespace platform {

// The top-left corner of a dialog's outer frame on a screen: centred across, a third of the free
// height down. The divisions truncate toward zero, so a dialog larger than the screen starts left
// of or above it.
constexpr QPoint dialogTopLeft(QSize screen, QSize outer)
{
    return { (screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 3 };
}

} // namespace platform
