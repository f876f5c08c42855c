/*
 * Builds a channel's big-digit window as a top-level widget of three stacked panels: an underlined
 * title, a large value and an empty bottom strip. It keeps a shown flag that the show event,
 * ShowWindow and the close event set and clear. The measurement page and the run reach the window
 * through the LargeValueWindow interface: they set the title, the display mode and the value text,
 * and read IsShown. GiveLargeValueWindows gives each channel that has no window one of its own.
 */
#include "flargevalues_u.h"

#include <QCloseEvent>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app_state.h"
#include "chan_u.h"
#include "look_u.h"

namespace kord4 {

namespace {

constexpr int WindowWidth = 535;
constexpr int WindowHeight = 240;
constexpr int TitleHeight = 41;
constexpr int BottomHeight = 20;

// Each panel is a raised, centred label that fills its own background.
QLabel* Panel(QWidget* parent)
{
    auto* panel = new QLabel(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    return panel;
}

}  // namespace

TfrmLargeValues::TfrmLargeValues(QWidget* parent) : QWidget(parent, Qt::Window)
{
    resize(WindowWidth, WindowHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = Panel(this);
    Panel1->setObjectName("Panel1");
    QFont title = TahomaFont(33, true);
    title.setUnderline(true);
    Panel1->setFont(title);
    Panel1->setFixedHeight(TitleHeight);

    Panel2 = Panel(this);
    Panel2->setObjectName("Panel2");
    // The value panel draws its digits in black.
    Panel2->setFont(TahomaFont(80, true));
    QPalette black = Panel2->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Panel2->setPalette(black);

    Panel3 = Panel(this);
    Panel3->setObjectName("Panel3");
    Panel3->setFixedHeight(BottomHeight);

    layout->addWidget(Panel1);
    // Only the value panel stretches; the title and bottom strips keep their fixed heights, so at
    // the 240-pixel starting height the value gets 240 - 41 - 20 = 179 pixels.
    layout->addWidget(Panel2, 1);
    layout->addWidget(Panel3);
    FormCreate();
}

void TfrmLargeValues::FormCreate()
{
    shown = false;
    displayMode = 0;
}

void TfrmLargeValues::FormShow() { shown = true; }

void TfrmLargeValues::FormClose() { shown = false; }

void TfrmLargeValues::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TfrmLargeValues::closeEvent(QCloseEvent* event)
{
    // The window is the channel's for the program's whole run: closing hides it.
    FormClose();
    event->accept();
}

void TfrmLargeValues::SetValueText(const QString& text) { Panel2->setText(text); }

QString TfrmLargeValues::ValueText() const { return Panel2->text(); }

void TfrmLargeValues::SetTitle(const QString& text)
{
    // One text serves both the title panel and the window's title bar, and Title reads it back
    // from the panel.
    Panel1->setText(text);
    setWindowTitle(text);
}

QString TfrmLargeValues::Title() const { return Panel1->text(); }

// Any int is narrowed to a byte; the measurement page passes 0, 1 or 2.
void TfrmLargeValues::SetDisplayMode(int mode) { displayMode = static_cast<uint8_t>(mode); }

void TfrmLargeValues::ShowWindow()
{
    show();
    raise();
    // A window shown already (even minimised or behind others) counts as shown.
    FormShow();
}

void GiveLargeValueWindows(AppState& state)
{
    for (const auto& chan : state.ChanList)
        if (chan->largeValues == nullptr)
            chan->largeValues = std::make_unique<TfrmLargeValues>();
}

}  // namespace kord4
