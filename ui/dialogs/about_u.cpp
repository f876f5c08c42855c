/*
 * Shows a fixed-size about dialog. At the top is a painted gradient band with the caption and the
 * version at its right. Below it, a word-wrapped notice describes the program, and an Ok button
 * accepts the dialog. Every child is placed by absolute geometry within the constants' client
 * size.
 */
#include "about_u.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include "look_u.h"

namespace kord4 {

namespace {

// Pixel sizes; the notice and the button are placed from these.
constexpr int ClientWidth = 280;
constexpr int ClientHeight = 200;
constexpr int BandHeight = 86;

// The upper band: a gradient with the product caption and the version at the right.
class AboutBand : public QWidget {
public:
    explicit AboutBand(QWidget* parent) : QWidget(parent) {}

protected:
    // The gradient runs diagonally from the top-left to the bottom-right corner. Both texts share
    // one inner rectangle, the caption at its top right and the version at its bottom right.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(16, 48, 128));
        g.setColorAt(1, QColor(168, 196, 236));
        p.fillRect(rect(), g);
        p.setPen(Qt::white);
        p.setFont(TahomaFont(40, true));
        const QRect inner = rect().adjusted(10, 6, -12, -6);
        p.drawText(inner, Qt::AlignRight | Qt::AlignTop, QString::fromUtf8("КЛВ"));
        p.setFont(TahomaFont(13, true));
        p.drawText(inner, Qt::AlignRight | Qt::AlignBottom, QString::fromUtf8("(версия 4.22)"));
    }
};

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8("О Программе..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);

    auto* band = new AboutBand(this);
    band->setGeometry(0, 0, ClientWidth, BandHeight);

    auto* notice = new QLabel(this);
    notice->setFont(TahomaFont(11));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notice->setText(QString::fromUtf8(
        "Автоматизированная поверка термометров сопротивления, термопар и датчиков "
        "с унифицированным выходом на измерителе КОРД.\n"
        "Протоколы поверки, самокалибровка прибора, настройка АЦП."));
    // Starts 8 pixels below the band and leaves 48 pixels at the bottom for the button.
    notice->setGeometry(10, BandHeight + 8, ClientWidth - 20, ClientHeight - BandHeight - 48);

    OkBtn = new QPushButton("Ok", this);
    OkBtn->setDefault(true);
    // In the 280 × 200 client area this puts the 75 × 25 button at x 195, y 167, 10 pixels from
    // the right edge.
    OkBtn->setGeometry(ClientWidth - 85, ClientHeight - 33, 75, 25);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
}

// Closes the dialog with the Accepted result.
void TfrmAbout::OkBtnClick() { accept(); }

}  // namespace kord4
