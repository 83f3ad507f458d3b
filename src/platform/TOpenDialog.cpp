#include "platform/TOpenDialog.h"

#include <QFileDialog>
#include <QWidget>

namespace platform {

TOpenDialog::TOpenDialog(QObject* owner)
    : QObject(owner)
{
}

bool TOpenDialog::Execute()
{
    QFileDialog dialog(qobject_cast<QWidget*>(parent()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(isSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

} // namespace platform
