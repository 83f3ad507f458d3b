#pragma once

#include <QFileDialog>
#include <QObject>
#include <QString>
#include <QStringList>

class QCheckBox;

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

    // Runs the dialog modally over its owner's window; true when the user confirmed a name,
    // which then becomes FileName, with the filter pair and the read-only box as they were.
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

// Qt's name filters for a filter "description|pattern|description|pattern...": each pair shows
// its description only, its patterns are separated by ";", and "*.*" matches every file, with
// or without a dot.
QStringList nameFiltersFromFilter(const QString& filter);

// The caption of the read-only check box both file dialogs show.
QString readOnlyBoxCaption();

// Qt's own widget file dialog with the read-only box, placed on the primary screen when shown.
class FileDialogWindow : public QFileDialog {
    Q_OBJECT
public:
    explicit FileDialogWindow(QWidget* owner);

    QCheckBox* readOnlyBox() const { return m_readOnly; }
    // The filter pair selected now, counted from 1; 0 when there is no filter.
    int selectedFilterIndex() const;

    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;

private:
    QCheckBox* m_readOnly = nullptr;
    bool m_placedOnFrame = false;
};

} // namespace platform
