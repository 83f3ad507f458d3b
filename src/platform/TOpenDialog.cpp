#include "platform/TOpenDialog.h"

#include "platform/DialogPlacement.h"
#include "platform/PlainText.h"
#include "platform/RunModal.h"

#include <QCheckBox>
#include <QGridLayout>

namespace platform {

QStringList nameFiltersFromFilter(const QString& filter)
{
    // The description goes before the patterns Qt reads from the last parentheses; with the
    // details hidden, the dialog shows the description alone, parentheses of its own included.
    QStringList filters;
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (filter.isEmpty())
        return filters;
    for (qsizetype at = 0; at < parts.size(); at += 2) {
        QStringList patterns = parts.value(at + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        filters << parts.at(at) + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
                + QLatin1Char(')');
    }
    return filters;
}

QString readOnlyBoxCaption() { return QStringLiteral("Megnyitás csak olvasásra"); }

FileDialogWindow::FileDialogWindow(QWidget* owner)
    : QFileDialog(owner)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    // Names are matched as on the original platform: README.TXT is a "*.txt" file.
    setFilter(filter() & ~QDir::CaseSensitive);
    m_readOnly = new QCheckBox(readOnlyBoxCaption(), this);
    m_readOnly->setObjectName(QStringLiteral("readOnlyBox"));
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(m_readOnly, grid->rowCount(), 1, 1, 1);
    else if (layout() != nullptr)
        layout()->addWidget(m_readOnly);
    // Qt's questions here ("delete '%1'?") and its places' tooltips carry names and paths.
    PlainTextKeeper::watch(*this);
}

int FileDialogWindow::selectedFilterIndex() const
{
    const QStringList filters = nameFilters();
    const QString selected = selectedNameFilter();
    qsizetype index = filters.indexOf(selected);
    for (qsizetype at = 0; index < 0 && at < filters.size(); ++at) {
        // With the details hidden, Qt may answer with the shown description.
        if (filters.at(at).startsWith(selected + QStringLiteral(" (")))
            index = at;
    }
    return static_cast<int>(index) + 1;
}

void FileDialogWindow::setVisible(bool visible)
{
    placeBeforeFirstShow(*this, visible);
    QFileDialog::setVisible(visible);
}

bool FileDialogWindow::event(QEvent* event)
{
    placeOnFirstActivation(*this, *event, m_placedOnFrame);
    return QFileDialog::event(event);
}

TOpenDialog::TOpenDialog(QObject* owner)
    : QObject(owner)
{
}

bool TOpenDialog::Execute()
{
    FileDialogWindow dialog(qobject_cast<QWidget*>(parent()));
    dialog.setObjectName(objectName() + QStringLiteral("Window"));
    // Any name is accepted: Open reports a missing file when it loads, Save replaces a file
    // without asking and adds no extension.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(isSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(QString());
    const QStringList filters = nameFiltersFromFilter(Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(FilterIndex - 1, filters.constFirst()));
    }
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    dialog.readOnlyBox()->setChecked(Options.ofReadOnly);

    const bool confirmed
        = runModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (!confirmed)
        return false;
    FileName = dialog.selectedFiles().constFirst();
    Options.ofReadOnly = dialog.readOnlyBox()->isChecked();
    if (const int index = dialog.selectedFilterIndex(); index > 0)
        FilterIndex = index;
    return true;
}

} // namespace platform
