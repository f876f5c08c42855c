// Channel colours, their texts in the project file and the channel menu's swatches.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "func_graf_u.h"

namespace kord4 {
namespace {

TEST(ChannelColors, SixteenWithTheTwoGraysAndTheWhite)
{
    const QRgb expected[] = {0xFF0000, 0x008000, 0xFFFF00, 0x0000FF, 0x000000, 0x800000,
                             0x808000, 0x000080, 0x800080, 0x008080, 0x808080, 0x808080,
                             0x00FF00, 0xFF00FF, 0xFFFFFF, 0x00FFFF};
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(ChannelColor(k).rgb() & 0xFFFFFF, expected[k - 1]) << "colour " << k;
}

TEST(ColorText, WrittenAndReadAsTheProjectFileHoldsIt)
{
    struct Case {
        QRgb rgb;
        const char* text;
    };
    // Every named colour under its name; any other as "$" and the value with blue in
    // the high byte of the low three.
    const Case written[] = {
        {0x000000, "clBlack"}, {0x800000, "clMaroon"}, {0x008000, "clGreen"},
        {0x808000, "clOlive"}, {0x000080, "clNavy"}, {0x800080, "clPurple"},
        {0x008080, "clTeal"}, {0x808080, "clGray"}, {0xC0C0C0, "clSilver"},
        {0xFF0000, "clRed"}, {0x00FF00, "clLime"}, {0xFFFF00, "clYellow"},
        {0x0000FF, "clBlue"}, {0xFF00FF, "clFuchsia"}, {0x00FFFF, "clAqua"},
        {0xFFFFFF, "clWhite"}, {0x123456, "$00563412"}, {0xC0DCC0, "$00C0DCC0"},
        {0x0000FE, "$00FE0000"},
    };
    for (const Case& c : written) {
        SCOPED_TRACE(c.text);
        const ColorValue v = ToColorValue(QColor(c.rgb));
        EXPECT_EQ(ColorToString(v).toStdString(), c.text);
        const auto back = StringToColor(QString::fromLatin1(c.text));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, v);
        EXPECT_EQ(FromColorValue(*back).rgb() & 0xFFFFFF, c.rgb);
    }

    struct Read {
        const char* text;
        std::optional<ColorValue> value;
    };
    const Read read[] = {
        {"CLRED", 0x0000FF},           // names in any case
        {"  clBlue ", 0xFF0000},
        {"clMoneyGreen", 0xC0DCC0},   // written by the desktop of old files
        {"clBtnFace", 0x8000000F},     // a system colour
        {"$00563412", 0x563412},
        {"$ff", 0xFF},
        {"0x10", 0x10},
        {"255", 0xFF},
        {"-1", 0xFFFFFFFF},
        {"$1FFFFFFF", 0x1FFFFFFF},
        {"", std::nullopt},
        {"clPink", std::nullopt},
        {"12ab", std::nullopt},
        {"$", std::nullopt},
        {"$123456789", std::nullopt},   // more than 32 bits
        {"4294967296", std::nullopt},
        {"красный", std::nullopt},
    };
    for (const Read& r : read) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(StringToColor(QString::fromUtf8(r.text)), r.value);
    }
    // A system colour is written back under its name.
    EXPECT_EQ(ColorToString(0x8000000F).toStdString(), "clBtnFace");
    EXPECT_EQ(FromColorValue(0x8000000F), QApplication::palette().color(QPalette::Button));
}

TEST(ChannelSwatch, TickedAndUntickedPixels)
{
    const QColor face = QApplication::palette().color(QPalette::Button);
    const QColor olive(0x80, 0x80, 0x00);
    struct Case {
        bool ticked;
        QColor background;
        int frame;  // top-left of the black 10 × 10 square
    };
    for (const Case& c : {Case{true, Qt::white, 3}, Case{false, face, 4}}) {
        SCOPED_TRACE(c.ticked ? "ticked" : "unticked");
        const QImage img = ChannelSwatch(olive, c.ticked);
        ASSERT_EQ(img.size(), QSize(16, 16));
        auto at = [&img](int x, int y) { return img.pixelColor(x, y).rgb(); };
        const int f = c.frame;
        EXPECT_EQ(at(0, 0), c.background.rgb());
        EXPECT_EQ(at(f - 1, f - 1), c.background.rgb());
        EXPECT_EQ(at(15, 15), c.background.rgb());
        // The black frame is one pixel wide around the 8 × 8 colour.
        for (auto [x, y] : {std::pair{f, f}, {f + 9, f}, {f, f + 9}, {f + 9, f + 9}, {f + 4, f}})
            EXPECT_EQ(at(x, y), QColor(Qt::black).rgb()) << x << "," << y;
        for (auto [x, y] : {std::pair{f + 1, f + 1}, {f + 8, f + 8}, {f + 4, f + 5}})
            EXPECT_EQ(at(x, y), olive.rgb()) << x << "," << y;
        EXPECT_EQ(at(f + 10, f + 10), c.background.rgb());
    }

    QList<QImage> list;
    MakeChannelColorBitmap(list, 0, Qt::red, false);
    MakeChannelColorBitmap(list, 1, Qt::green, false);
    MakeChannelColorBitmap(list, 0, Qt::blue, true);  // replaces image 0
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(list[0].pixelColor(0, 0), QColor(Qt::white));
}

}  // namespace
}  // namespace kord4
