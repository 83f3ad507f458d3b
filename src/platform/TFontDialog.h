#pragma once

#include "platform/TFont.h"

#include <QObject>

namespace platform {

// NOLINTBEGIN(readability-identifier-naming): names of the font dialog component.

enum class TFontDialogDevice { fdScreen };

// The font dialog component. It remembers the last confirmed font.
class TFontDialog : public QObject {
    Q_OBJECT
public:
    explicit TFontDialog(QObject* owner);

    TFont Font;
    TFontDialogDevice Device = TFontDialogDevice::fdScreen;

    // Runs the dialog modally; true when the user confirmed a font.
    bool Execute();
};

// NOLINTEND(readability-identifier-naming)

} // namespace platform
