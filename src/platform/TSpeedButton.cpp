/*
 * Paints a button by hand and turns Qt's clicked signal into OnClick. SetGlyph keeps the whole
 * strip of frames and asks for a repaint; each paint then fills the face, draws two nested bevels
 * and puts the first frame on top, reading the pressed state afresh.
 */
#include "platform/TSpeedButton.h"

#include <QPainter>

namespace platform {

TSpeedButton::TSpeedButton(QWidget* parent)
    : QAbstractButton(parent)
    , TControl(static_cast<QWidget&>(*this))
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { dispatchClick(OnClick, this); });
}

void TSpeedButton::SetGlyph(const QString& resource, int numGlyphs)
{
    // The paint code reads pixels as QRgb, which needs this 32-bit format. An image that fails to
    // load stays null, and the button then shows its bevels alone.
    m_glyph = QImage(resource).convertToFormat(QImage::Format_ARGB32);
    // Painting divides by this count, so zero or less becomes 1.
    m_numGlyphs = qMax(1, numGlyphs);
    update();
}

void TSpeedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const bool down = isDown();
    painter.fillRect(rect(), pal.color(QPalette::Button));

    // Outer edge: highlight and dark shadow; inner edge: light and shadow. Sunken swaps them.
    const QColor outerLight = down ? pal.color(QPalette::Shadow) : pal.color(QPalette::Light);
    const QColor outerDark = down ? pal.color(QPalette::Light) : pal.color(QPalette::Shadow);
    const QColor innerLight = down ? pal.color(QPalette::Dark) : pal.color(QPalette::Midlight);
    const QColor innerDark = down ? pal.color(QPalette::Midlight) : pal.color(QPalette::Dark);
    auto bevel = [&painter](const QRect& box, const QColor& light, const QColor& dark) {
        painter.setPen(light);
        // Light lines stop one pixel short, leaving the shared corners to the dark lines.
        painter.drawLine(box.topLeft(), box.topRight() - QPoint(1, 0));
        painter.drawLine(box.topLeft(), box.bottomLeft() - QPoint(0, 1));
        painter.setPen(dark);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
    };
    bevel(r, outerLight, outerDark);
    bevel(r.adjusted(1, 1, -1, -1), innerLight, innerDark);

    if (m_glyph.isNull())
        return;
    // The first frame is drawn while the button is enabled or pressed.
    const int frameWidth = m_glyph.width() / m_numGlyphs;
    // A strip 32 pixels wide with 2 frames gives a frame of 16. Recolouring this copy leaves
    // m_glyph intact for later paints under another palette.
    QImage frame = m_glyph.copy(0, 0, frameWidth, m_glyph.height());
    const QRgb transparent = m_glyph.pixel(0, m_glyph.height() - 1);
    const QRgb face = pal.color(QPalette::Button).rgba();
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            if (line[x] == transparent)
                line[x] = face;
        }
    }
    // The image moves one pixel right and down while pressed.
    const int offset = down ? 5 : 4;
    painter.drawImage(offset, offset, frame);
}

} // namespace platform
