#pragma once

#include "platform/TFont.h"

#include <QDialog>
#include <QFont>
#include <QObject>
#include <QString>

class QComboBox;
class QFontDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {

// NOLINTBEGIN(readability-identifier-naming): names of the font dialog component.

// The font dialog component. It remembers the last confirmed font for the life of the process.
class TFontDialog : public QObject {
    Q_OBJECT
public:
    explicit TFontDialog(QObject* owner);

    TFont Font;

    // Runs the dialog modally over the owner; true when the user confirmed a font, which is then
    // in Font. A cancel changes nothing.
    bool Execute();
};

// NOLINTEND(readability-identifier-naming)

// The selection Qt's font chooser opens on for a font at a pixel density: the face the font is
// drawn with, the pixel height as points, weight 700 when bold and 400 otherwise, italic,
// underline and strike-out, and the face's style that the font matcher picks for them.
QFont chooserFont(const TFont& font, int pixelsPerInch);

// The font a confirmed choice makes of the old one. The face name is cut to 31 characters, and an
// empty name or the face shown in place of the old name keeps the old name; the height is the
// negative pixel height of the chosen size at the density (a size of none keeps the old height);
// a weight above 400 is bold; the pitch stays and the script is not kept.
TFont confirmedFont(const TFont& old, const QFont& chosen, const QString& shownFamily, TColor color,
    int pixelsPerInch);

// The size box of Qt's font chooser: the one of its line edits that checks what is typed.
QLineEdit* chooserSizeBox(const QFontDialog& chooser);

// The window of the font dialog: Qt's font chooser without buttons of its own, a colour list, a
// sample in the chosen font and colour, and the OK and cancel buttons.
class FontDialogWindow : public QDialog {
    Q_OBJECT
public:
    FontDialogWindow(const TFont& initial, int pixelsPerInch, QWidget* owner);

    // The font the current choice makes of the initial one.
    TFont chosenFont() const;

    QFontDialog* chooser() const { return m_chooser; }
    QLineEdit* sizeBox() const { return m_sizeEdit; }
    QComboBox* colorBox() const { return m_colors; }
    QLabel* sample() const { return m_sample; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fillColors(TColor current);
    void frameSample();
    void arrange();
    void updateSample();
    void followChoice();

    TFont m_initial;
    int m_pixelsPerInch;
    QString m_shownFamily;
    QFontDialog* m_chooser = nullptr;
    QLineEdit* m_sizeEdit = nullptr;
    QComboBox* m_colors = nullptr;
    QLabel* m_colorLabel = nullptr;
    QLabel* m_sample = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_placedOnFrame = false;
};

} // namespace platform
