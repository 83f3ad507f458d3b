#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <cstdint>

namespace platform {

// NOLINTBEGIN(readability-identifier-naming): names of the font and colour values.

// A colour value: a red/green/blue triple (0x00BBGGRR) or a named system colour (high bit set).
using TColor = std::int32_t;
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008u);
inline constexpr TColor clWindow = static_cast<TColor>(0x80000005u);
inline constexpr TColor clBtnFace = static_cast<TColor>(0x8000000Fu);

enum class TFontPitch { fpDefault, fpVariable, fpFixed };

struct TFontStyles {
    bool fsBold = false;
    bool fsItalic = false;
    bool fsUnderline = false;
    bool fsStrikeOut = false;
    friend bool operator==(const TFontStyles&, const TFontStyles&) = default;
};

// The colour a colour value draws with now; system colours follow the current palette.
QColor ColorToQColor(TColor color);

// Sets a colour role to the same colour in the active, inactive and disabled groups.
void setColorInAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& color);

// A font: face name, height in pixels (negative: the character height without internal leading),
// pitch, style and colour.
class TFont {
public:
    QString Name = QStringLiteral("MS Sans Serif");
    int Height = -11;
    TFontPitch Pitch = TFontPitch::fpDefault;
    TFontStyles Style;
    TColor Color = clWindowText;

    // The Qt font that draws this font. A negative height is the pixel size; a positive one is
    // the cell height and is converted through the face's metrics.
    QFont ToQFont() const;

    friend bool operator==(const TFont&, const TFont&) = default;
};

// The height of the platform's default font, 8 points, at a pixel density.
int DefaultFontHeight(int pixelsPerInch);

// NOLINTEND(readability-identifier-naming)

// The screen's pixel density: the primary screen's logical dots per inch, 96 without a screen.
int screenPixelsPerInch();

// The point size that a pixel size makes at a pixel density (72 points to the inch).
double pointsFromPixels(int pixels, int pixelsPerInch);

// The pixel size, rounded to the nearest pixel, that a point size makes at a pixel density.
int pixelsFromPoints(double points, int pixelsPerInch);

// The size in whole points, rounded to the nearest, that a pixel size makes at a pixel density:
// the size chosen in the font dialog, whose whole points pixelsFromPoints made that pixel size
// (at 72 pixels per inch or more, the rounding of the pixels moves it less than half a point).
int wholePointsFromPixels(int pixels, int pixelsPerInch);

} // namespace platform
