/*
 * Converts between the graph's colours and the forms the project file stores, and draws the
 * channel menu's swatches. Channel numbers pick from the fixed ChannelColors table. ColorValue
 * packs an RGB colour with red in the low byte, and FromColorValue turns the special values and
 * system-colour indices into colours of the application's palette. ColorToString and StringToColor
 * share one name table: writing skips the read-only names and falls back to hexadecimal, while
 * reading takes every name in any case, and numbers too. ChannelSwatch draws one swatch, and
 * MakeChannelColorBitmap stores it in an image list.
 */
#include "func_graf_u.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace kord4 {

const std::array<QRgb, 16> ChannelColors = {
    0xFF0000, 0x008000, 0xFFFF00, 0x0000FF, 0x000000, 0x800000, 0x808000, 0x000080,
    0x800080, 0x008080, 0x808080, 0x808080, 0x00FF00, 0xFF00FF, 0xFFFFFF, 0x00FFFF,
};

QColor ChannelColor(int k)
{
    const int n = static_cast<int>(ChannelColors.size());
    // Wraps k into 0..15, also for zero and negative k: k = 17 gives (16 % 16 + 16) % 16 = 0, the
    // same as k = 1, and k = 0 gives (-1 + 16) % 16 = 15, colour 16.
    const int i = ((k - 1) % n + n) % n;
    return QColor(ChannelColors[static_cast<size_t>(i)]);
}

namespace {

// A set top byte of 0x80 marks a system colour whose low byte is the index. None and default lie
// outside that range, so FromColorValue must test for them by their exact values.
constexpr ColorValue SystemColor = 0x80000000u;
constexpr ColorValue ColorNone = 0x1FFFFFFFu;
constexpr ColorValue ColorDefault = 0x20000000u;

struct NamedColor {
    const char* name;
    ColorValue value;
};

// The desktop's colour names as the project files carry them; a colour is written
// under the first name that has its value. The four after clWhite are read only:
// project files that earlier versions wrote may hold them.
constexpr NamedColor ColorNames[] = {
    {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000},
    {"clOlive", 0x008080}, {"clNavy", 0x800000}, {"clPurple", 0x800080},
    {"clTeal", 0x808000}, {"clGray", 0x808080}, {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clScrollBar", SystemColor | 0}, {"clBackground", SystemColor | 1},
    {"clActiveCaption", SystemColor | 2}, {"clInactiveCaption", SystemColor | 3},
    {"clMenu", SystemColor | 4}, {"clWindow", SystemColor | 5},
    {"clWindowFrame", SystemColor | 6}, {"clMenuText", SystemColor | 7},
    {"clWindowText", SystemColor | 8}, {"clCaptionText", SystemColor | 9},
    {"clActiveBorder", SystemColor | 10}, {"clInactiveBorder", SystemColor | 11},
    {"clAppWorkSpace", SystemColor | 12}, {"clHighlight", SystemColor | 13},
    {"clHighlightText", SystemColor | 14}, {"clBtnFace", SystemColor | 15},
    {"clBtnShadow", SystemColor | 16}, {"clGrayText", SystemColor | 17},
    {"clBtnText", SystemColor | 18}, {"clInactiveCaptionText", SystemColor | 19},
    {"clBtnHighlight", SystemColor | 20}, {"cl3DDkShadow", SystemColor | 21},
    {"cl3DLight", SystemColor | 22}, {"clInfoText", SystemColor | 23},
    {"clInfoBk", SystemColor | 24}, {"clHotLight", SystemColor | 26},
    {"clGradientActiveCaption", SystemColor | 27},
    {"clGradientInactiveCaption", SystemColor | 28}, {"clMenuHighlight", SystemColor | 29},
    {"clMenuBar", SystemColor | 30}, {"clNone", ColorNone}, {"clDefault", ColorDefault},
};
// Index of clMoneyGreen. The four entries from here up to FirstSystemName are matched when reading
// but skipped when writing, so 0xC0DCC0 is written as "$00C0DCC0".
constexpr size_t FirstReadOnlyName = 16;
constexpr size_t FirstSystemName = 20;

}  // namespace

// Drops alpha and packs red into bits 0–7, green into bits 8–15 and blue into bits 16–23:
// QColor(0x12, 0x34, 0x56) gives 0x00563412.
ColorValue ToColorValue(const QColor& color)
{
    return static_cast<ColorValue>(color.red()) | static_cast<ColorValue>(color.green()) << 8 |
           static_cast<ColorValue>(color.blue()) << 16;
}

QColor FromColorValue(ColorValue value)
{
    if (value == ColorNone)
        return QColor(Qt::transparent);
    if (value == ColorDefault)
        return QColor(Qt::black);
    // Only the low byte selects the palette role. Indices without a case of their own, such as
    // clBtnFace (15) or clMenu (4), fall to the button colour.
    if ((value & 0xFF000000u) == SystemColor) {
        const QPalette palette = QApplication::palette();
        switch (value & 0xFF) {
        case 5: return palette.color(QPalette::Base);
        case 6: case 7: case 8: case 9: return palette.color(QPalette::WindowText);
        case 13: case 29: return palette.color(QPalette::Highlight);
        case 14: return palette.color(QPalette::HighlightedText);
        case 16: return palette.color(QPalette::Dark);
        case 17: return palette.color(QPalette::Disabled, QPalette::Text);
        case 18: case 19: return palette.color(QPalette::ButtonText);
        case 20: return palette.color(QPalette::Light);
        case 21: return palette.color(QPalette::Shadow);
        case 22: return palette.color(QPalette::Midlight);
        case 23: return palette.color(QPalette::ToolTipText);
        case 24: return palette.color(QPalette::ToolTipBase);
        case 1: case 12: return palette.color(QPalette::Dark);
        default: return palette.color(QPalette::Button);
        }
    }
    // Any other value is read as RGB from the low three bytes, and its top byte is ignored.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>(value >> 8 & 0xFF),
                  static_cast<int>(value >> 16 & 0xFF));
}

QString ColorToString(ColorValue value)
{
    // The first entry with the value wins, so a value's name is always the one at its lowest index
    // outside the skipped range.
    for (size_t i = 0; i < std::size(ColorNames); ++i) {
        if (i >= FirstReadOnlyName && i < FirstSystemName)
            continue;
        if (ColorNames[i].value == value)
            return QString::fromLatin1(ColorNames[i].name);
    }
    // Pads to eight hexadecimal digits and upper-cases them: 0x1234 gives "$00001234", and an
    // unnamed system index such as 25 gives "$80000019".
    return QStringLiteral("$%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<ColorValue> StringToColor(const QString& text)
{
    // Surrounding spaces are ignored, and the names, including the read-only ones, are tried
    // before any number, so "CLRED" gives 0x0000FF.
    const QString t = text.trimmed();
    for (const NamedColor& c : ColorNames)
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.value;
    // A 32-bit integer as the desktop's number reader takes it: decimal with a sign,
    // or hexadecimal after "$" or "0x".
    QString digits = t;
    bool negative = false;
    // The sign comes before the prefix, so "-$10" is accepted.
    if (digits.startsWith('-') || digits.startsWith('+')) {
        negative = digits.startsWith('-');
        digits.remove(0, 1);
    }
    int base = 10;
    if (digits.startsWith('$')) {
        base = 16;
        digits.remove(0, 1);
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits.remove(0, 2);
    }
    // A bare sign or prefix, such as "$" or "-", leaves no digits and is rejected.
    if (digits.isEmpty())
        return std::nullopt;
    // Allows nothing but plain ASCII digits of the base, so spaces, a second sign or a second
    // prefix fail here: "$0x1F" stops at 'x'. The check above 127 rejects non-ASCII digits that
    // isDigit would accept.
    for (QChar ch : digits) {
        const bool ok = base == 16 ? std::isxdigit(ch.toLatin1()) != 0 : ch.isDigit();
        if (!ok || ch.unicode() > 127)
            return std::nullopt;
    }
    bool ok = false;
    // ok is false when the digits exceed 64 bits.
    const qulonglong magnitude = digits.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    if (base == 10) {
        // Decimal keeps to the int32 range: "-2147483648" passes and gives 0x80000000, while
        // "2147483648" fails.
        if (magnitude > (negative ? 2147483648ull : 2147483647ull))
            return std::nullopt;
    } else if (magnitude > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    const auto bits = static_cast<uint32_t>(magnitude);
    // A minus sign gives the two's complement: "-1" and "-$1" both give 0xFFFFFFFF.
    return negative ? static_cast<ColorValue>(0u - bits) : static_cast<ColorValue>(bits);
}

QImage ChannelSwatch(const QColor& color, bool ticked)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(ticked ? QColor(Qt::white) : QApplication::palette().color(QPalette::Button));
    const int offset = ticked ? 3 : 4;
    QPainter p(&image);
    p.fillRect(offset, offset, 10, 10, Qt::black);
    // The 8 × 8 fill inside the 10 × 10 black square leaves a one-pixel black frame. For a ticked
    // item the square covers pixels 3..12 and the colour covers 4..11.
    p.fillRect(offset + 1, offset + 1, 8, 8, color);
    return image;
}

void MakeChannelColorBitmap(QList<QImage>& ilColor, int index, const QColor& color, bool ticked)
{
    const QImage swatch = ChannelSwatch(color, ticked);
    // A negative index, or one at or past the end, appends the swatch, so the new image lands at
    // the list's old size and not at index.
    if (index >= 0 && index < ilColor.size())
        ilColor[index] = swatch;
    else
        ilColor.append(swatch);
}

}  // namespace kord4
