/*
 * Places a dialog twice: with an estimated frame before its native window exists, then on first
 * activation with the frame the window reports.
 */
#include "platform/DialogPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace platform {

void placeDialog(QWidget& dialog)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QMargins frame
        = dialog.windowHandle() != nullptr ? dialog.windowHandle()->frameMargins() : QMargins();
    const QWidget* owner
        = dialog.parentWidget() != nullptr ? dialog.parentWidget()->window() : nullptr;
    // Null margins mean no frame is known yet, so the owner window's are borrowed.
    if (frame.isNull() && owner != nullptr && owner->windowHandle() != nullptr)
        frame = owner->windowHandle()->frameMargins();
    // A 384x261 dialog with margins 8, 31, 8, 8 is 400x300 outside; on 1920x1080 it goes to (760,
    // 260).
    const QPoint topLeft = dialogTopLeft(screen->geometry().size(), dialog.size().grownBy(frame));
    if (dialog.frameGeometry().topLeft() != topLeft)
        dialog.move(topLeft);
}

void placeBeforeFirstShow(QWidget& dialog, bool visible)
{
    if (!visible || dialog.testAttribute(Qt::WA_WState_Created))
        return;
    // Placement depends on the size, so it is settled first; an explicitly set one is kept.
    if (!dialog.testAttribute(Qt::WA_Resized))
        dialog.adjustSize();
    placeDialog(dialog);
}

void placeOnFirstActivation(QWidget& dialog, const QEvent& event, bool& placed)
{
    if (event.type() != QEvent::WindowActivate || placed)
        return;
    placed = true;
    placeDialog(dialog);
}

} // namespace platform
