#pragma once

#include "ModalDriver.h"
#include "platform/TFontDialog.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

// Drives the font dialog as a user would, from inside its modal loop.
namespace fontdialogdriver {

using platform::FontDialogWindow;

// Runs act on the font dialog as soon as it is the active modal window. Whatever act leaves open
// is cancelled, so a failed check inside act never leaves the modal loop running.
inline void whenShown(std::function<void(FontDialogWindow&)> act)
{
    modaldriver::whenModal<FontDialogWindow>(std::move(act), "the font dialog did not open");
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

// The chooser's size box.
inline QLineEdit* sizeBox(const FontDialogWindow& dialog) { return dialog.sizeBox(); }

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
