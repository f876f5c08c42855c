/*
 * Builds a font of the given pixel size that asks for Tahoma first and then similar faces; when
 * the face actually chosen is not Tahoma, the font is condensed.
 */
#include "form_font.h"

#include <QFontInfo>
#include <QStringList>

namespace kord4 {

QFont TahomaFont(int pixels, bool bold)
{
    QFont font;
    font.setFamilies({"Tahoma", "Liberation Sans", "Arial", "DejaVu Sans Condensed"});
    font.setPixelSize(pixels);
    font.setBold(bold);
    if (QFontInfo(font).family() != "Tahoma")
        font.setStretch(QFont::Condensed);
    return font;
}

}  // namespace kord4
