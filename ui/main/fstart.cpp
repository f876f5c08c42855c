/*
 * The splash form paints its own light-to-blue gradient with a one-pixel frame. On it sit a small
 * drawn picture at the left, a three-line caption beside it and a blocky progress bar along the
 * bottom, and the form then centres itself on the primary screen's free area. SetProgress sets the
 * bar and repaints at once while the form is visible, because the start-up calls it between long
 * steps without returning to the event loop.
 */
#include "fstart.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>

#include "look_u.h"

namespace kord4 {

namespace {

// The form's fixed size; the caption and bar are placed from it: the caption is 342 - 62 = 280
// wide, and the bar sits at y 103 - 26 = 77 and is 342 - 20 = 322 wide.
constexpr int ClientWidth = 342;
constexpr int ClientHeight = 103;

// The program's picture: a thermometer over a measuring scale.
class StartPicture : public QWidget {
public:
    // The paint coordinates below assume exactly this 32 × 32 field.
    explicit StartPicture(QWidget* parent) : QWidget(parent) { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(30, 30, 60), 1.2));
        // Four scale ticks at y 6, 12, 18 and 24, to the right of the tube.
        for (int y = 6; y <= 24; y += 6)
            p.drawLine(QPointF(20, y), QPointF(26, y));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(11, 2, 7, 22), 3.5, 3.5);
        p.setBrush(QColor(200, 30, 30));
        p.setPen(Qt::NoPen);
        // The red column ends at y 24, inside the bulb drawn next, whose centre is at 25.5 with
        // radius 5, so the bulb covers the column's foot; the bulb keeps the red brush and gets
        // the dark pen back.
        p.drawRect(QRectF(13, 10, 3, 14));
        p.setPen(QPen(QColor(30, 30, 60), 1.2));
        p.drawEllipse(QPointF(14.5, 25.5), 5, 5);
    }
};

}  // namespace

TfrmStart::TfrmStart(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QString::fromUtf8("КЛВ"));
    setFixedSize(ClientWidth, ClientHeight);

    auto* picture = new StartPicture(this);
    picture->move(10, 10);

    auto* caption = new QLabel(this);
    caption->setFont(TahomaFont(13, true));
    caption->setText(QString::fromUtf8(
        "Поверка датчиков температуры\nна измерителе КОРД\n(версия 4.22)"));
    caption->setStyleSheet("color: #10306a;");
    caption->setGeometry(52, 8, ClientWidth - 62, 60);

    PB = new QProgressBar(this);
    PB->setRange(0, 100);
    PB->setValue(0);
    PB->setTextVisible(false);
    // Blocks rather than a smooth bar, as the LED style draws it.
    PB->setStyleSheet(
        "QProgressBar { border: 1px solid #7080a0; background: #f4f6fa; padding: 1px; }"
        "QProgressBar::chunk { background: #2050c0; width: 8px; margin: 1px; }");
    PB->setGeometry(10, ClientHeight - 26, ClientWidth - 20, 16);

    // The offset between the screen's centre and the form's own centre moves the form to the
    // middle; with no primary screen it stays where Qt puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmStart::SetProgress(int percent)
{
    PB->setValue(percent);
    // Before the form is shown only the value is stored, and the first show paints it.
    if (isVisible())
        repaint();
}

void TfrmStart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(250, 252, 255));
    g.setColorAt(1, QColor(176, 198, 232));
    p.fillRect(rect(), g);
    p.setPen(QColor(60, 80, 120));
    // The rectangle is shrunk by one pixel at the right and bottom so the frame's last column and
    // row fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kord4
