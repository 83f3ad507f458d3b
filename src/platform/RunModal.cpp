/*
 * Wraps a dialog's modal loop in saving and restoring window activation.
 */
#include "platform/RunModal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace platform {

int runModal(QDialog& dialog)
{
    // Turns null if the window is destroyed during the loop.
    const QPointer<QWidget> active = QApplication::activeWindow();
    const int result = dialog.exec();
    if (active != nullptr)
        active->activateWindow();
    return result;
}

} // namespace platform
