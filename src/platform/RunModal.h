#pragma once

class QDialog;

namespace platform {

// Runs a dialog (or a message box) in its own modal loop and returns how it ended. The window
// that was active before gets the activation back as soon as the loop ends, before the caller
// reads the dialog: Qt would otherwise hand it to whichever window it picks.
int runModal(QDialog& dialog);

} // namespace platform
