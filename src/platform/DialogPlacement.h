#pragma once

#include <QPoint>
#include <QSize>

class QEvent;
class QWidget;

namespace platform {

// The top-left corner of a dialog's outer frame on a screen: centred across, a third of the free
// height down. The divisions truncate toward zero, so a dialog larger than the screen starts left
// of or above it.
constexpr QPoint dialogTopLeft(QSize screen, QSize outer)
{
    return { (screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 3 };
}

// Moves a dialog's outer frame to dialogTopLeft on the primary screen. Until the window manager
// has framed the dialog, its frame is taken to be its owner's.
void placeDialog(QWidget& dialog);

// For a dialog's setVisible, before the base class shows it: the first time, before the native
// window exists (a top-level's position is then its frame's), the dialog takes its size and is
// placed.
void placeBeforeFirstShow(QWidget& dialog, bool visible);

// For a dialog's event handler: by its first activation the window has its real frame, and a
// guess that was off is corrected. placed records that this has been done.
void placeOnFirstActivation(QWidget& dialog, const QEvent& event, bool& placed);

} // namespace platform
