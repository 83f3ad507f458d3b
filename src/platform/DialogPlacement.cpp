#include "platform/DialogPlacement.h"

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
    QMargins frame = dialog.windowHandle() != nullptr ? dialog.windowHandle()->frameMargins() : QMargins();
    const QWidget* owner = dialog.parentWidget() != nullptr ? dialog.parentWidget()->window() : nullptr;
    if (frame.isNull() && owner != nullptr && owner->windowHandle() != nullptr)
        frame = owner->windowHandle()->frameMargins();
    const QPoint topLeft = dialogTopLeft(screen->geometry().size(), dialog.size().grownBy(frame));
    if (dialog.frameGeometry().topLeft() != topLeft)
        dialog.move(topLeft);
}

} // namespace platform
