/*
 * Turns font and colour values into Qt's and converts between pixels and points; system colours
 * are read from the application palette at each call, so a QColor obtained earlier does not follow
 * a palette change.
 */
#include "platform/TFont.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>
#include <QScreen>
#include <cmath>

namespace platform {

QColor ColorToQColor(TColor color)
{
    const auto value = static_cast<std::uint32_t>(color);
    // System colours are negative as TColor, hence the unsigned copy; their low byte picks the
    // palette role, and an unlisted one gets the text colour.
    if ((value & 0x80000000u) != 0) {
        const QPalette palette = QApplication::palette();
        switch (value & 0xFFu) {
        case 0x05:
            return palette.color(QPalette::Active, QPalette::Base);
        case 0x0F:
            return palette.color(QPalette::Active, QPalette::Button);
        case 0x08:
        default:
            return palette.color(QPalette::Active, QPalette::Text);
        }
    }
    // Red is the lowest byte: 0x000080 gives red 128, green 0, blue 0.
    return QColor(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
        static_cast<int>((value >> 16) & 0xFFu));
}

void setColorInAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& color)
{
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        palette.setColor(group, role, color);
}

QFont TFont::ToQFont() const
{
    QFont font(Name);
    font.setBold(Style.fsBold);
    font.setItalic(Style.fsItalic);
    font.setUnderline(Style.fsUnderline);
    font.setStrikeOut(Style.fsStrikeOut);
    if (Pitch == TFontPitch::fpFixed)
        font.setFixedPitch(true);
    // A zero height matches neither branch and leaves the size QFont chose.
    if (Height < 0) {
        font.setPixelSize(-Height);
    } else if (Height > 0) {
        // A cell height includes the internal leading: scale the pixel size down to fit it.
        font.setPixelSize(Height);
        // Measured at Height first: 16 with a cell of 20 gives 16 * 16 / 20 = 12.8, so 13 pixels.
        const QFontMetrics metrics(font);
        const int cell = metrics.ascent() + metrics.descent();
        if (cell > 0)
            font.setPixelSize(qMax(1, qRound(Height * static_cast<double>(Height) / cell)));
    }
    return font;
}

// Adding 36, half of 72, rounds to nearest: at 96 per inch, 804 / 72 gives 11, returned as -11.
int DefaultFontHeight(int pixelsPerInch)
{
    // 8 points at the density, rounded as the platform rounds it.
    return -((8 * pixelsPerInch + 36) / 72);
}

int screenPixelsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? qRound(screen->logicalDotsPerInch()) : 96;
}

double pointsFromPixels(int pixels, int pixelsPerInch) { return pixels * 72.0 / pixelsPerInch; }

int pixelsFromPoints(double points, int pixelsPerInch)
{
    return static_cast<int>(std::lround(points * pixelsPerInch / 72.0));
}

int wholePointsFromPixels(int pixels, int pixelsPerInch)
{
    // At 96 per inch, 11 pixels are 8.25 points, so 8.
    return static_cast<int>(std::lround(pointsFromPixels(pixels, pixelsPerInch)));
}

} // namespace platform
