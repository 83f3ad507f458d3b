#pragma once

#include "platform/TFont.h"

#include <QMainWindow>
#include <QRect>
#include <QTimer>

namespace platform {

class TMainMenu;

// NOLINTBEGIN(readability-identifier-naming): names of the form and its properties.

enum class TWindowState { wsNormal, wsMaximized };

// A top-level window: a menu bar, and a client area that lays out its aligned controls. It works
// in physical pixels: its designed bounds are the outer frame of the restored window.
class TForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    // The widget the form's controls are placed on, below the menu bar.
    QWidget* ClientArea() const { return m_client; }

    void SetCaption(const QString& caption);
    void SetDesignedBounds(const QRect& outer);
    QRect DesignedBounds() const { return m_designedBounds; }
    void SetMenu(TMainMenu* menu);

    TWindowState WindowState = TWindowState::wsNormal;
    int PixelsPerInch = 96;
    int TextHeight = 13;
    const TFont& Font() const { return m_font; }
    void SetFont(const TFont& font);

    // Runs once the description has been read: rescales the font and the controls to the
    // screen density.
    void Loaded(int screenPixelsPerInch);
    // The height of the text "0" in the form's font.
    int MeasuredTextHeight() const;

    void ShowFirstTime();
    void Close();

protected:
    void changeEvent(QEvent* event) override;

private:
    void restoreDesignedBounds();

    static constexpr int kRestoreTries = 25;

    QWidget* m_client = nullptr;
    QTimer m_restoreTimer;
    int m_restoreTries = 0;
    QRect m_designedBounds;
    TFont m_font;
};

// NOLINTEND(readability-identifier-naming)

} // namespace platform
