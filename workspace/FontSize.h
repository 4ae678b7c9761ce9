#pragma once
#include <QFont>
#include <QString>
#include <QtGlobal>
#include <cmath>

namespace zarn
{

// Font sizes in the settings are points; the program's fonts are given in pixels at 96 pixels per
// inch, so a size reads back as it was written whatever the screen.
constexpr int FontPixelsPerInch = 96;

inline int FontPoints(const QFont &font)
{
    if (font.pointSize() > 0)
        return font.pointSize();
    return int(std::lround(double(font.pixelSize()) * 72 / FontPixelsPerInch));
}

inline QFont WithFontPoints(QFont font, int points)
{
    font.setPixelSize(qMax(1, int(std::lround(double(points) * FontPixelsPerInch / 72))));
    return font;
}

// A font of FAMILY PIXELS high, as the windows' layouts give their fonts.
inline QFont PixelFont(const QString &family, int pixels, bool fixedPitch = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    if (fixedPitch) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::Monospace);
    }
    return font;
}

} // namespace zarn
