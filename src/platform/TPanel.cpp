/*
 * Draws a one-pixel bevel over a background that Qt has already filled with the button colour when
 * paintEvent runs.
 */
#include "platform/TPanel.h"

#include <QPainter>

namespace platform {

TPanel::TPanel(QWidget* parent)
    : QWidget(parent)
    , TControl(static_cast<QWidget&>(*this))
{
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    // Drawn after the light edges, so the dark colour takes the corners both share, bottom left
    // and top right.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

} // namespace platform
