#pragma once

#include "platform/TFontDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

// Drives the font dialog as a user would, from inside its modal loop.
namespace fontdialogdriver {

using platform::FontDialogWindow;

// Runs act on the font dialog as soon as it is the active modal window. Whatever act leaves open
// is cancelled, so a failed check inside act never leaves the modal loop running.
inline void whenShown(std::function<void(FontDialogWindow&)> act)
{
    auto* poll = new QTimer(qApp);
    const QDeadlineTimer deadline(10000);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, act = std::move(act)] {
        auto* dialog = qobject_cast<FontDialogWindow*>(QApplication::activeModalWidget());
        if (dialog == nullptr && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (dialog == nullptr) {
            QTest::qFail("the font dialog did not open", __FILE__, __LINE__);
            return;
        }
        act(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start();
}

// Picks a face, a style by its name in the style list, and a point size in Qt's chooser.
inline void choose(
    FontDialogWindow& dialog, const QString& family, const QString& style, int points)
{
    QFont font = QFontDatabase::font(family, style, points);
    font.setStyleName(style);
    dialog.chooser()->setCurrentFont(font);
}

inline void chooseColor(FontDialogWindow& dialog, const QString& name)
{
    const int index = dialog.colorBox()->findText(name);
    QVERIFY2(index >= 0, qPrintable(name));
    dialog.colorBox()->setCurrentIndex(index);
}

// The chooser's size box, the one of its line edits that checks what is typed.
inline QLineEdit* sizeBox(const FontDialogWindow& dialog)
{
    for (QLineEdit* edit : dialog.chooser()->findChildren<QLineEdit*>()) {
        if (edit->validator() != nullptr)
            return edit;
    }
    return nullptr;
}

inline void confirm(FontDialogWindow& dialog)
{
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
}

inline void cancel(FontDialogWindow& dialog)
{
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
}

// The family, named as the chooser lists it (with its foundry where two foundries make it), whose
// style has the weight; empty when no such face is installed, so a test can skip.
inline QString familyWith(const QString& family, const QString& style, int weight)
{
    for (const QString& listed : QFontDatabase::families()) {
        if ((listed == family || listed.startsWith(family + QStringLiteral(" [")))
            && QFontDatabase::styles(listed).contains(style)
            && QFontDatabase::weight(listed, style) == weight)
            return listed;
    }
    return {};
}

} // namespace fontdialogdriver
