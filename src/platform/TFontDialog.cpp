#include "platform/TFontDialog.h"

#include <QFontDialog>
#include <QWidget>

namespace platform {

TFontDialog::TFontDialog(QObject* owner)
    : QObject(owner)
{
}

bool TFontDialog::Execute()
{
    bool confirmed = false;
    const QFont chosen = QFontDialog::getFont(&confirmed, Font.ToQFont(), qobject_cast<QWidget*>(parent()));
    if (!confirmed)
        return false;
    Font.Name = chosen.family().left(31);
    Font.Height = -chosen.pixelSize();
    Font.Style.fsBold = chosen.weight() > QFont::Normal;
    Font.Style.fsItalic = chosen.italic();
    Font.Style.fsUnderline = chosen.underline();
    Font.Style.fsStrikeOut = chosen.strikeOut();
    return true;
}

} // namespace platform
