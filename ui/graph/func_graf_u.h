// Small pieces of the graph view: the channel colours, the channel menu's colour
// swatches and the colour texts of the project file's "Graph" section.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kord4 {

// A colour as the project file stores it: 0x00BBGGRR for an RGB colour (red in the
// lowest byte), 0x80000000 + index for a system colour of the desktop (clBtnFace is
// 0x8000000F), 0x1FFFFFFF for none.
using ColorValue = uint32_t;

// The channels' default colours, number k = 1..16 at index k - 1 (11 and 12 are both
// gray, 15 is white, as the workstation has always drawn them).
extern const std::array<QRgb, 16> ChannelColors;
// Colour number k (1-based); numbers past 16 start again at 1.
QColor ChannelColor(int k);

ColorValue ToColorValue(const QColor& color);
// A system colour takes the matching colour of the application's palette.
QColor FromColorValue(ColorValue value);

// The colour's standard name ("clRed", "clBtnFace", …) when it has one, else "$"
// and eight capital hexadecimal digits ("$00563412").
QString ColorToString(ColorValue value);
// A name (any letter case), "$" and hexadecimal digits, or a decimal number; nothing
// for any other text.
std::optional<ColorValue> StringToColor(const QString& text);

// The 16 × 16 swatch of a channel menu item: white behind a ticked item, the button
// face behind an unticked one; a black 10 × 10 square 3 pixels (ticked) or 4 pixels
// (unticked) from the top left corner, and inside it, one pixel in, an 8 × 8 square of
// the channel's colour.
QImage ChannelSwatch(const QColor& color, bool ticked);

// Draws channel `index`'s swatch (0-based) into the image list: replaces the image
// that is there, or appends it.
void MakeChannelColorBitmap(QList<QImage>& ilColor, int index, const QColor& color, bool ticked);

}  // namespace kord4
