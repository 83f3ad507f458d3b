#pragma once

#include <QObject>
#include <QString>

namespace platform {

// NOLINTBEGIN(readability-identifier-naming): names of the file dialog components.

struct TOpenOptions {
    bool ofReadOnly = false;
    friend bool operator==(const TOpenOptions&, const TOpenOptions&) = default;
};

// The file-open dialog component. It remembers its last name, filter pair and read-only box.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* owner);

    QString Filter;
    int FilterIndex = 1;
    QString FileName;
    TOpenOptions Options;

    // Runs the dialog modally; true when the user confirmed a name.
    bool Execute();

protected:
    virtual bool isSaveDialog() const { return false; }
};

// The file-save dialog component: the same, with the save form of the dialog.
class TSaveDialog : public TOpenDialog {
    Q_OBJECT
public:
    using TOpenDialog::TOpenDialog;

protected:
    bool isSaveDialog() const override { return true; }
};

// NOLINTEND(readability-identifier-naming)

} // namespace platform
