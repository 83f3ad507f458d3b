/*
 * Hosts a form's controls in a central client widget, fits the design to the screen's density and
 * font, and puts the frame back on its designed bounds after maximising. Loaded belongs after the
 * controls, font and designed values are set, and runs once, since it scales bounds in place.
 * Later resizes only realign, through the client widget; a timer started in changeEvent drives the
 * restoring.
 */
#include "platform/TForm.h"

#include "platform/TControl.h"
#include "platform/TMenu.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <cmath>

namespace platform {

namespace {

    // The client area: it aligns its controls whenever its size changes.
    class ClientWidget : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void resizeEvent(QResizeEvent*) override { AlignControls(*this); }
    };

    void scaleChildren(QWidget& parent, int multiplier, int divider)
    {
        // Recursion goes through controls only: a plain widget is skipped together with whatever
        // it contains.
        for (QObject* child : parent.children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (TControl* control = TControl::Of(widget)) {
                control->ScaleBy(multiplier, divider);
                scaleChildren(*widget, multiplier, divider);
            }
        }
    }

} // namespace

TForm::TForm(QWidget* parent)
    : QMainWindow(parent)
    , m_client(new ClientWidget(this))
{
    setCentralWidget(m_client);
    SetFont(m_font);
    m_restoreTimer.setInterval(20);
    connect(&m_restoreTimer, &QTimer::timeout, this, &TForm::restoreDesignedBounds);
}

void TForm::SetCaption(const QString& caption) { setWindowTitle(caption); }

void TForm::SetDesignedBounds(const QRect& outer)
{
    m_designedBounds = outer;
    move(outer.topLeft());
    resize(outer.size());
}

void TForm::SetMenu(TMainMenu* menu) { setMenuBar(menu); }

void TForm::SetFont(const TFont& font)
{
    // The menu bar keeps the system's menu font; the controls take the form's.
    m_font = font;
    m_client->setFont(font.ToQFont());
}

int TForm::MeasuredTextHeight() const { return QFontMetrics(m_font.ToQFont()).height(); }

void TForm::Loaded(int screenPixelsPerInch)
{
    // A font already at the screen's default height is left alone, since scaling could miss it by
    // a pixel: -11 designed at 96 becomes -14 at 120, while the default there is -13.
    if (screenPixelsPerInch != PixelsPerInch
        && m_font.Height != DefaultFontHeight(screenPixelsPerInch)) {
        TFont scaled = m_font;
        scaled.Height = static_cast<int>(
            std::lround(static_cast<double>(m_font.Height) * screenPixelsPerInch / PixelsPerInch));
        SetFont(scaled);
    }
    // Measured after any font change above, so the controls grow by the ratio of the real text
    // height to the designed one. With 16 measured against 13, they scale by 16/13.
    const int measured = MeasuredTextHeight();
    if (measured != TextHeight)
        scaleChildren(*m_client, measured, TextHeight);
    AlignControls(*m_client);
}

void TForm::ShowFirstTime()
{
    if (WindowState == TWindowState::wsMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    show();
}

void TForm::Close() { close(); }

void TForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool wasMaximized = (change->oldState() & Qt::WindowMaximized) != 0;
    // Going from maximised to minimised or full screen is no restore, so the timer stays off.
    if (wasMaximized
        && (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
            == 0) {
        // The window manager restores whatever it noted at mapping time, before the frame was
        // known, and reports the restored frame only after the state change: keep putting the
        // outer frame on the designed bounds until it sits there.
        m_restoreTries = kRestoreTries;
        m_restoreTimer.start();
    }
}

void TForm::restoreDesignedBounds()
{
    // The countdown stands last, so a try is spent only when the frame is really about to be
    // moved.
    if (isMaximized() || isMinimized() || m_designedBounds.isEmpty()
        || frameGeometry() == m_designedBounds || --m_restoreTries < 0) {
        m_restoreTimer.stop();
        return;
    }
    QMargins frame;
    if (const QWindow* window = windowHandle())
        frame = window->frameMargins();
    // setGeometry takes the area inside the frame, so the margins come off the outer bounds: 800
    // wide with 4 pixels each side gives 792.
    setGeometry(QRect(m_designedBounds.left() + frame.left(), m_designedBounds.top() + frame.top(),
        m_designedBounds.width() - frame.left() - frame.right(),
        m_designedBounds.height() - frame.top() - frame.bottom()));
}

} // namespace platform
