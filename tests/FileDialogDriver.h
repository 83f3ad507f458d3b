#pragma once

#include "ModalDriver.h"
#include "platform/TOpenDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

// Drives the file dialogs and the error box as a user would, from inside their modal loops.
namespace filedialogdriver {

using platform::FileDialogWindow;

using modaldriver::whenModal;

inline std::shared_ptr<bool> whenShown(std::function<void(FileDialogWindow&)> act)
{
    return whenModal<FileDialogWindow>(std::move(act), "the file dialog did not open");
}

inline QLineEdit* nameEdit(FileDialogWindow& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

inline QComboBox* filterBox(FileDialogWindow& dialog)
{
    return dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

// Types a name into the name field, replacing what it held.
inline void typeName(FileDialogWindow& dialog, const QString& name)
{
    QLineEdit* edit = nameEdit(dialog);
    QVERIFY(edit != nullptr);
    // The dialog follows typing as it does for a user only while the field has the focus.
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // One key event per character, as a keyboard layout delivers letters beyond ASCII.
    for (const QChar ch : name) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &release);
    }
}

// Presses the dialog's accept button (Open or Save).
inline void confirm(FileDialogWindow& dialog)
{
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons != nullptr);
    QPushButton* accept
        = buttons->button(dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                         : QDialogButtonBox::Open);
    QVERIFY(accept != nullptr);
    QVERIFY2(accept->isEnabled(), qPrintable(dialog.selectedFiles().join(QLatin1Char(','))));
    QTest::mouseClick(accept, Qt::LeftButton);
}

// Chooses a filter pair (counted from 0) as a user does, which the dialog hears as activation.
inline void chooseFilter(FileDialogWindow& dialog, int index)
{
    QComboBox* filters = filterBox(dialog);
    QVERIFY(filters != nullptr);
    filters->setCurrentIndex(index);
    emit filters->activated(index);
}

inline void cancel(FileDialogWindow& dialog)
{
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons != nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
}

// Types a name and accepts it.
inline std::shared_ptr<bool> answerWith(const QString& name)
{
    return whenShown([name](FileDialogWindow& dialog) {
        typeName(dialog, name);
        confirm(dialog);
    });
}

// Reads the text of the next error box into text and presses its OK button.
inline std::shared_ptr<bool> readErrorBox(QString& text)
{
    return whenModal<QMessageBox>(
        [&text](QMessageBox& box) {
            QCOMPARE(box.objectName(), QStringLiteral("ErrorBox"));
            text = box.text();
            box.button(QMessageBox::Ok)->click();
        },
        "the error box did not open");
}

} // namespace filedialogdriver
