/*
 * Plots each channel's live readings on four charts: value, temperature, deviation from the
 * nominal characteristic and drift. Only the chart chosen in cbValue is shown. The constructor
 * hooks AddReading and ClearSeries into the application state, and the destructor replaces those
 * hooks with no-ops. AddReading stores each reading in the channel's SeriesStore, updates the
 * canvas copies and calls RefreshSoon, which arms a single-shot redraw whose delay follows the
 * cost of the last plot paint. Refresh works out the automatic ranges of all four charts; unless a
 * Batch is open, ApplyShownChart then brings the shown chart's decimated copies and axes up to
 * date. Tool buttons, mouse zoom, the channel popup and section "Graph" all change state through
 * these paths.
 */
#include "fgrafik_u.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLegend>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRubberBand>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app_state.h"
#include "chan_u.h"
#include "data_u.h"
#include "inifile.h"
#include "look_u.h"
#include "main_link.h"
#include "prompts.h"
#include "wmf.h"

namespace kord4 {

// The position of an item is its chart's number: ShownChart uses cbValue's index directly.
const QStringList TfrmGrafik::ValueItems = {
    QStringLiteral("Значение"), QStringLiteral("Температура"), QStringLiteral("Откл. от НСХ"),
    QStringLiteral("Дрейф")};

// Item k pairs with TimeRanges[k]; the empty item 0 means no fixed range and is ignored by
// cbTimeChange.
const QStringList TfrmGrafik::TimeItems = {
    QString(),
    QStringLiteral("за 1    минуту"),
    QStringLiteral("за 5    минут"),
    QStringLiteral("за 10  минут"),
    QStringLiteral("за 15  минут"),
    QStringLiteral("за 30  минут"),
    QStringLiteral("за 1    час"),
    QStringLiteral("за 2    часа"),
    QStringLiteral("за 6    часов"),
    QStringLiteral("за 12  часов"),
    QStringLiteral("за 24  часа"),
    QStringLiteral("за 2     дня"),
    QStringLiteral("за 3     дня"),
    QStringLiteral("за 1     неделю"),
    QStringLiteral("за 1/2 месяца"),
    QStringLiteral("за 1     месяц"),
};

// Minutes. For example, item 6, one hour, is 60, and item 15, one month, is 43200 (30 × 1440).
const std::array<double, 16> TfrmGrafik::TimeRanges = {
    0, 1, 5, 10, 15, 30, 60, 120, 360, 720, 1440, 2880, 4320, 10080, 21600, 43200};

namespace {

// Each chart's title is ChartTitleHead followed by the tail of the same index.
const QStringList ChartTitleTails = {
    QStringLiteral("измеряемого значения"), QStringLiteral("температуры"),
    QStringLiteral("отклонения от НСХ"), QStringLiteral("дрейфа")};
const QString ChartTitleHead = QStringLiteral("График изменения ");
const QString SaveCaption = QStringLiteral("Сохранение графика");
const QString SaveFilter = QStringLiteral("Windows Meta File (*.wmf)|*.wmf");

// A vertical axis over the values lo..hi. A steady value (lo = hi, also the first
// reading of a run) gets half a unit above and below, so its line lies across the
// plot's middle, not on its edge.
void SetValueRange(TfrmGrafik::Axis& axis, double lo, double hi)
{
    // Example: lo = hi = 20 gives 19.5..20.5. Only hi > lo keeps the data's own bounds.
    axis.min = hi > lo ? lo : lo - 0.5;
    axis.max = hi > lo ? hi : lo + 0.5;
}

// The tool bar's glyphs, drawn here so the page needs no image files.
enum class Glyph { ZoomOutX, ZoomOutY, ZoomInY, ZoomInX, Left, Down, Up, Right, AutoX, AutoY,
                   Clear, Legend, View3D, Print, Save };

QIcon DrawGlyph(Glyph g)
{
    // 16×16 to match the icon size set in ToolButton.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0, 0, 96);
    p.setPen(QPen(ink, 1.2));
    p.setBrush(ink);
    auto triangle = [&p](QPointF a, QPointF b, QPointF c) { p.drawPolygon(QPolygonF{a, b, c}); };
    auto letters = [&p, &ink](const QString& text) {
        QFont f = p.font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
    };
    switch (g) {
    case Glyph::ZoomOutX:  // arrows pointing in: compress along x
        triangle({1, 4}, {6, 8}, {1, 12});
        triangle({15, 4}, {10, 8}, {15, 12});
        p.drawLine(QPointF(8, 2), QPointF(8, 14));
        break;
    case Glyph::ZoomInX:
        triangle({6, 4}, {1, 8}, {6, 12});
        triangle({10, 4}, {15, 8}, {10, 12});
        p.drawLine(QPointF(8, 2), QPointF(8, 14));
        break;
    case Glyph::ZoomOutY:
        triangle({4, 1}, {8, 6}, {12, 1});
        triangle({4, 15}, {8, 10}, {12, 15});
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
        break;
    case Glyph::ZoomInY:
        triangle({4, 6}, {8, 1}, {12, 6});
        triangle({4, 10}, {8, 15}, {12, 10});
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
        break;
    case Glyph::Left: triangle({11, 3}, {4, 8}, {11, 13}); break;
    case Glyph::Right: triangle({5, 3}, {12, 8}, {5, 13}); break;
    case Glyph::Up: triangle({3, 11}, {8, 4}, {13, 11}); break;
    case Glyph::Down: triangle({3, 5}, {8, 12}, {13, 5}); break;
    case Glyph::AutoX: letters(QStringLiteral("AX")); break;
    case Glyph::AutoY: letters(QStringLiteral("AY")); break;
    case Glyph::Clear:
        p.setPen(QPen(QColor(176, 0, 0), 2.2));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        break;
    case Glyph::Legend:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        for (int i = 0; i < 3; ++i) {
            // The legend glyph shows swatches in the first three channel colours.
            p.fillRect(QRectF(3.5, 3.5 + 3.5 * i, 2.5, 2.5), QColor::fromRgb(ChannelColors[static_cast<size_t>(i)]));
            p.drawLine(QPointF(7.5, 4.8 + 3.5 * i), QPointF(12.5, 4.8 + 3.5 * i));
        }
        break;
    case Glyph::View3D: letters(QStringLiteral("3D")); break;
    case Glyph::Print:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(160, 160, 176));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        break;
    case Glyph::Save:
        p.setBrush(QColor(64, 64, 160));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
        break;
    }
    return QIcon(pm);
}

// A tick step of 1, 2 or 5 times a power of ten giving about eight labels.
double NiceStep(double span)
{
    // A zero, negative, NaN or infinite span gets step 1.
    if (!(span > 0) || !std::isfinite(span))
        return 1;
    const double raw = span / 8;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double n = raw / magnitude;
    // Example: span 37 gives raw 4.625, magnitude 1 and n 4.625, so the step is 5. Span 0.9 gives
    // raw 0.1125, magnitude 0.1 and n 1.125, so the step is 0.1.
    return (n < 1.5 ? 1 : n < 3 ? 2 : n < 7 ? 5 : 10) * magnitude;
}

// A NoValue or non-finite reading is left out of that chart only; the other charts still take
// theirs.
bool IsReading(long double v) { return v != NoValue && std::isfinite(static_cast<double>(v)); }

std::unique_ptr<QPrinter> DefaultPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // Without a default printer the result is null, and PrintShownChart tells the operator.
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

}  // namespace

// ---- GraphChartView ---------------------------------------------------------------

GraphChartView::GraphChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent)
{
    // The view's own rubber-band zoom is off: the drag is turned into the page's zoom signals.
    setRubberBand(QChartView::NoRubberBand);
    setRenderHint(QPainter::Antialiasing, false);
    setDragMode(QGraphicsView::NoDrag);
    viewport()->setCursor(Qt::CrossCursor);
    band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
}

void GraphChartView::paintEvent(QPaintEvent* event)
{
    QElapsedTimer clock;
    clock.start();
    QChartView::paintEvent(event);
    // Only a paint that drew the lines tells what a redraw costs, not one of an axis
    // label or the rubber band's corner.
    const QRect plot = mapFromScene(chart()->plotArea()).boundingRect();
    const QRect drawn = event->rect() & plot;
    // The paint must cover at least 90% of the plot. For a plot of 800×400 (320000 pixels), that
    // is 288000. The products are taken as long long.
    if (!plot.isEmpty() && 10LL * drawn.width() * drawn.height() >= 9LL * plot.width() * plot.height())
        lastPaintMs_ = static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void GraphChartView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QChartView::mousePressEvent(event);
        return;
    }
    // The drag is kept in viewport coordinates; the page maps it to chart values.
    origin_ = event->position().toPoint();
    dragging_ = true;
    band_->setGeometry(QRect(origin_, QSize()));
    band_->show();
    event->accept();
}

void GraphChartView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) {
        band_->setGeometry(QRect(origin_, event->position().toPoint()).normalized());
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void GraphChartView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_) {
        QChartView::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    band_->hide();
    const QPoint end = event->position().toPoint();
    const QPoint d = end - origin_;
    // A drag right and down of at least MinimumDrag on both axes zooms, and one left and up
    // undoes. A shorter or mixed drag only hides the band.
    if (d.x() >= MinimumDrag && d.y() >= MinimumDrag)
        emit zoomRequested(QRectF(origin_, end));
    else if (d.x() <= -MinimumDrag && d.y() <= -MinimumDrag)
        emit undoZoomRequested();
    event->accept();
}

void GraphChartView::contextMenuEvent(QContextMenuEvent* event)
{
    emit menuRequested(event->globalPos());
    event->accept();
}

// ---- construction -------------------------------------------------------------------

TfrmGrafik::TfrmGrafik(MainLink& link, QWidget* parentPanel) : QWidget(parentPanel), link_(link)
{
    setWindowTitle(QStringLiteral("Визуализация"));
    // Single-shot, so a burst of readings gives one redraw per interval: RefreshSoon starts it
    // only when it is idle.
    redraw_.setSingleShot(true);
    connect(&redraw_, &QTimer::timeout, this, [this] { Refresh(); });
    FillPanel(parentPanel, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    BuildToolBar(bar);
    layout->addWidget(bar);

    ChanPopup = new QMenu(this);
    // The channel buttons sit in a grid widget inside the menu through a QWidgetAction, not as
    // plain menu items.
    chanGrid_ = new QWidget(ChanPopup);
    auto* grid = new QGridLayout(chanGrid_);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    auto* gridAction = new QWidgetAction(ChanPopup);
    gridAction->setDefaultWidget(chanGrid_);
    ChanPopup->addAction(gridAction);

    for (int c = 0; c < ChartCount; ++c) {
        ChartParts& parts = charts_[static_cast<size_t>(c)];
        parts.chart = new QChart;
        SetupChart(parts.chart);
        parts.chart->setTitle(ChartTitleHead + ChartTitleTails[c]);
        parts.x = new QValueAxis(parts.chart);
        parts.y = new QValueAxis(parts.chart);
        for (QValueAxis* axis : {parts.x, parts.y}) {
            // Dynamic ticks, so the anchor and interval set by ApplyAxis decide the labels; four
            // minor ticks fall between each pair.
            axis->setMinorTickCount(4);
            axis->setTickType(QValueAxis::TicksDynamic);
        }
        // As near as the axis allows to "#,##0.##" and "#,##0.00000".
        parts.x->setLabelFormat(QStringLiteral("%g"));
        parts.y->setLabelFormat(QStringLiteral("%.5f"));
        parts.chart->addAxis(parts.x, Qt::AlignBottom);
        parts.chart->addAxis(parts.y, Qt::AlignLeft);
        // The canvas draws the lines from decimated copies of the stores; the QLineSeries hold no
        // points.
        parts.canvas = new GraphCanvas(parts.chart, parts.x, parts.y);
        parts.view = new GraphChartView(parts.chart, this);
        Charts[static_cast<size_t>(c)] = parts.view;
        // Only chart 0 starts visible, matching cbValue's index 0 set below.
        parts.view->setVisible(c == 0);
        layout->addWidget(parts.view, 1);
        connect(parts.view, &GraphChartView::zoomRequested, this, [this, c](const QRectF& r) {
            // A signal from a chart that is not shown is ignored.
            if (c != ShownChart())
                return;
            const ChartParts& p = charts_[static_cast<size_t>(c)];
            const QRectF plot = p.chart->plotArea();
            if (plot.width() <= 0 || plot.height() <= 0)
                return;
            auto toValues = [&](QPointF viewPoint) {
                const QPointF at = p.chart->mapFromScene(p.view->mapToScene(viewPoint.toPoint()));
                // Linear mapping, with y inverted. For a plot at left 50, width 500 and time
                // 0..100, pixel x 300 gives 0 + 250/500 × 100 = 50.
                return QPointF(p.time.min + (at.x() - plot.left()) / plot.width() * (p.time.max - p.time.min),
                               p.value.max - (at.y() - plot.top()) / plot.height() * (p.value.max - p.value.min));
            };
            const QPointF a = toValues(r.topLeft()), b = toValues(r.bottomRight());
            // The top-left corner carries the largest value, so the corners are swapped to put the
            // smaller value first; ZoomShownChart normalises anyway.
            ZoomShownChart(QRectF(QPointF(a.x(), b.y()), QPointF(b.x(), a.y())));
        });
        connect(parts.view, &GraphChartView::undoZoomRequested, this, [this, c] {
            if (c == ShownChart())
                UndoZoomShownChart();
        });
        connect(parts.view, &GraphChartView::menuRequested, this,
                [this](const QPoint& at) { ChanPopup->popup(at); });
        // The chart announces a new plot from inside its layout. Moving the axes there
        // (a page first shown during a run, its axes behind the readings) laid the
        // chart out again at its old size and left the plot a few pixels wide; the
        // copies and axes follow at the next redraw instead.
        connect(parts.chart, &QChart::plotAreaChanged, this, [this, c] {
            if (c == ShownChart())
                RefreshSoon();
        });
    }

    cbValue->addItems(ValueItems);
    cbValue->setCurrentIndex(0);
    cbTime->addItems(TimeItems);
    // Setting the index in code does not emit activated, so no handler runs here.
    cbTime->setCurrentIndex(0);

    // One series set for each channel that exists at construction, titled "Канал N".
    for (const auto& chan : link_.State().ChanList)
        AddChannelSeries(chan->series, QStringLiteral("Канал %1").arg(chan->number));
    // Both buttons start unchecked; Press toggles them on and runs their handler, so every chart
    // starts on automatic axes.
    Press(AutoX);
    Press(AutoY);
    SetToolsEnabled(true);

    // The measurement run feeds the series through the state object.
    AppState& state = link_.State();
    state.ClearSeries = [this] { ClearSeries(); };
    state.AddGraphPoints = [this](int channel, double minutes, long double value,
                                  long double temperature, long double deviation,
                                  long double drift) {
        // The run counts channels from 1, while the page's index starts at 0.
        AddReading(channel - 1, minutes, value, temperature, deviation, drift);
    };
}

TfrmGrafik::~TfrmGrafik()
{
    AppState& state = link_.State();
    // No-ops, so the run can still call the hooks after the page is gone.
    state.ClearSeries = [] {};
    state.AddGraphPoints = [](int, double, long double, long double, long double, long double) {};
}

QToolButton* TfrmGrafik::ToolButton(QWidget* bar, const QIcon& icon, const QString& hint, bool toggle)
{
    auto* b = new QToolButton(bar);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setCheckable(toggle);
    bar->layout()->addWidget(b);
    return b;
}

void TfrmGrafik::BuildToolBar(QWidget* bar)
{
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(1);
    ZoomOutX = ToolButton(bar, DrawGlyph(Glyph::ZoomOutX), QStringLiteral("Сжать график по оси X"), false);
    ZoomOutY = ToolButton(bar, DrawGlyph(Glyph::ZoomOutY), QStringLiteral("Сжать график по оси Y"), false);
    ZoomInY = ToolButton(bar, DrawGlyph(Glyph::ZoomInY), QStringLiteral("Растянуть график по оси Y"), false);
    ZoomInX = ToolButton(bar, DrawGlyph(Glyph::ZoomInX), QStringLiteral("Растянуть график по оси X"), false);
    row->addSpacing(6);
    Left = ToolButton(bar, DrawGlyph(Glyph::Left), QStringLiteral("Сдвинуть график влево"), false);
    Down = ToolButton(bar, DrawGlyph(Glyph::Down), QStringLiteral("Сдвинуть график вниз"), false);
    Up = ToolButton(bar, DrawGlyph(Glyph::Up), QStringLiteral("Сдвинуть график вверх"), false);
    Right = ToolButton(bar, DrawGlyph(Glyph::Right), QStringLiteral("Сдвинуть график вправо"), false);
    row->addSpacing(6);
    AutoX = ToolButton(bar, DrawGlyph(Glyph::AutoX), QStringLiteral("Автоматическое масштабирование по оси X"), true);
    AutoY = ToolButton(bar, DrawGlyph(Glyph::AutoY), QStringLiteral("Автоматическое масштабирование по оси Y"), true);
    row->addSpacing(6);
    BtnClear = ToolButton(bar, DrawGlyph(Glyph::Clear), QStringLiteral("Очистить график"), false);
    BtnLegend = ToolButton(bar, DrawGlyph(Glyph::Legend), QStringLiteral("Легенда"), true);
    Btn3D = ToolButton(bar, DrawGlyph(Glyph::View3D), QStringLiteral("Объемное изображение"), true);
    BtnPrint = ToolButton(bar, DrawGlyph(Glyph::Print), QStringLiteral("Печать"), false);
    BtnSave = ToolButton(bar, DrawGlyph(Glyph::Save), QStringLiteral("Сохранить в WMF"), false);
    row->addSpacing(6);
    cbTime = new QComboBox(bar);
    cbTime->setToolTip(QStringLiteral("Диапазон времени"));
    cbTime->setMinimumWidth(120);
    row->addWidget(cbTime);
    cbValue = new QComboBox(bar);
    cbValue->setToolTip(QStringLiteral("Ось Y"));
    cbValue->setMinimumWidth(120);
    row->addWidget(cbValue);
    row->addStretch(1);

    for (QToolButton* b : {ZoomOutX, ZoomOutY, ZoomInY, ZoomInX, AutoX, AutoY})
        connect(b, &QToolButton::clicked, this, [this, b] { BtnZoomClick(b); });
    for (QToolButton* b : {Left, Down, Up, Right})
        connect(b, &QToolButton::clicked, this, [this, b] { BtnPosClick(b); });
    for (QToolButton* b : {BtnClear, BtnLegend, Btn3D, BtnPrint, BtnSave})
        connect(b, &QToolButton::clicked, this, [this, b] { BtnClick(b); });
    // The operator's choices only: the page moves the choosers itself without these.
    connect(cbValue, &QComboBox::activated, this, [this] { CBChange(); });
    connect(cbTime, &QComboBox::activated, this, [this] { cbTimeChange(); });
}

void TfrmGrafik::SetupChart(QChart* chart)
{
    QFont title;
    title.setPixelSize(13);
    title.setBold(true);
    chart->setTitleFont(title);
    chart->setTitleBrush(Qt::black);
    // A plain page-coloured background: no gradient, no shadow, no rounded border.
    chart->setBackgroundBrush(palette().color(QPalette::Window));
    chart->setBackgroundPen(Qt::NoPen);
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setMargins(QMargins(4, 4, 4, 4));
    // Animations cost every repaint of a day's run; the zoom is immediate.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setVisible(false);
    chart->legend()->setAlignment(Qt::AlignRight);
}

void TfrmGrafik::SetToolsEnabled(bool enabled)
{
    cbValue->setEnabled(enabled);
    cbTime->setEnabled(enabled);
}

void TfrmGrafik::Press(QToolButton* button)
{
    // The button is toggled first, as a click would do, because both handlers read isChecked.
    button->toggle();
    if (button == AutoX || button == AutoY)
        BtnZoomClick(button);
    else
        BtnClick(button);
}

// ---- channels -----------------------------------------------------------------------

bool TfrmGrafik::AddChannelSeries(std::array<SeriesStore, 4>& series, const QString& title)
{
    // A repeated title is refused with false and adds nothing.
    if (titles_.contains(title))
        return false;
    titles_ << title;
    const int index = static_cast<int>(channels_.size());
    // Colour number = the series count of chart 0 after this one.
    channels_.push_back({&series, title, false, ToColorValue(ChannelColor(index + 1))});
    const QColor color = FromColorValue(channels_.back().color);
    for (ChartParts& parts : charts_) {
        // Without points: the chart's canvas draws the channel (see GraphCanvas).
        auto* s = new QLineSeries(parts.chart);
        s->setName(title);
        QPen pen(color);
        pen.setWidth(1);
        s->setPen(pen);
        parts.chart->addSeries(s);
        s->attachAxis(parts.x);
        s->attachAxis(parts.y);
        // Hidden until it is ticked in the popup.
        s->setVisible(false);
        parts.series.push_back(s);
        parts.canvas->AddLine(s);
        // ~0ull marks that no copy version has been drawn yet for this channel.
        parts.drawn.push_back(~0ull);
    }
    auto* item = new QAction(title, ChanPopup);
    item->setCheckable(true);
    item->setChecked(false);
    ChanItems << item;
    auto* button = new QToolButton(chanGrid_);
    button->setText(title);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    ChanButtons << button;
    connect(button, &QToolButton::clicked, this,
            [this, index] { ChanPopupClick(index, QGuiApplication::keyboardModifiers()); });
    // The ninth item starts the second column.
    const int half = ChanCount / 2;
    // Channels below half fill column 0 by index; the rest go to column 1 at row index − half.
    const int column = index < half ? 0 : 1;
    static_cast<QGridLayout*>(chanGrid_->layout())->addWidget(button, index - column * half, column);
    RedrawSwatch(index);
    return true;
}

bool TfrmGrafik::ChannelShown(int index) const
{
    // An out-of-range index answers false instead of failing.
    return index >= 0 && index < ChannelCount() && channels_[static_cast<size_t>(index)].shown;
}

ColorValue TfrmGrafik::ChannelColorValue(int index) const
{
    return channels_.at(static_cast<size_t>(index)).color;
}

QChart* TfrmGrafik::ChartOf(int chart) const { return charts_.at(static_cast<size_t>(chart)).chart; }

QLineSeries* TfrmGrafik::SeriesOf(int chart, int index) const
{
    return charts_.at(static_cast<size_t>(chart)).series.at(static_cast<size_t>(index));
}

QList<QPointF> TfrmGrafik::DrawnPoints(int chart, int index) const
{
    const ChartParts& parts = charts_.at(static_cast<size_t>(chart));
    QList<QPointF> drawn;
    if (!ChannelShown(index))
        return drawn;
    for (const SeriesPoint& p : parts.canvas->Copy(index).Points())
        drawn.append(QPointF(p.x, p.y));
    return drawn;
}

QValueAxis* TfrmGrafik::TimeAxisOf(int chart) const { return charts_.at(static_cast<size_t>(chart)).x; }
QValueAxis* TfrmGrafik::ValueAxisOf(int chart) const { return charts_.at(static_cast<size_t>(chart)).y; }

// An empty chooser's −1 is clamped to chart 0.
int TfrmGrafik::ShownChart() const { return std::clamp(cbValue->currentIndex(), 0, ChartCount - 1); }

void TfrmGrafik::RedrawSwatch(int index)
{
    const auto i = static_cast<size_t>(index);
    // The swatch is drawn with the item's checked state, so ticked and unticked channels look
    // different.
    MakeChannelColorBitmap(ilColor, index, FromColorValue(channels_[i].color),
                           ChanItems[index]->isChecked());
    const QIcon icon(QPixmap::fromImage(ilColor[index]));
    ChanItems[index]->setIcon(icon);
    ChanButtons[index]->setIcon(icon);
}

void TfrmGrafik::SetChannelColor(int index, ColorValue color)
{
    if (index < 0 || index >= ChannelCount())
        return;
    channels_[static_cast<size_t>(index)].color = color;
    // A series has one colour, so the points already drawn take it too.
    const QColor c = FromColorValue(color);
    for (ChartParts& parts : charts_) {
        QLineSeries* s = parts.series[static_cast<size_t>(index)];
        QPen pen = s->pen();
        pen.setColor(c);
        s->setPen(pen);
        parts.canvas->update();
    }
    RedrawSwatch(index);
}

void TfrmGrafik::SetChannelVisible(bool visible, int index)
{
    if (index < 0 || index >= ChannelCount())
        return;
    const auto i = static_cast<size_t>(index);
    ChanItems[index]->setChecked(visible);
    channels_[i].shown = visible;
    for (ChartParts& parts : charts_) {
        parts.series[i]->setVisible(visible);
        // Copies of a hidden channel are dropped, and they are rebuilt from the store when it is
        // shown again.
        if (!visible)
            parts.canvas->Copy(index).Invalidate();
        // Every visibility change resets each chart's automatic flags from the two buttons, which
        // drops a per-chart zoom.
        parts.time.automatic = AutoX->isChecked();
        parts.value.automatic = AutoY->isChecked();
    }
    const auto shownCount = std::count_if(channels_.begin(), channels_.end(),
                                          [](const ChannelEntry& e) { return e.shown; });
    if (visible && shownCount == 1) {
        // The only channel shown: every vertical axis takes its series' range. A
        // constant series gets a width of 1 around its value, so the line lies inside
        // the plot and the axis has a width to zoom and shift by; an empty one leaves
        // the axis. The left bound is the smallest time of the last chart's series,
        // the drift.
        for (int c = 0; c < ChartCount; ++c) {
            ChartParts& parts = charts_[static_cast<size_t>(c)];
            const SeriesStore& s = (*channels_[i].series)[static_cast<size_t>(c)];
            if (!s.Empty())
                SetValueRange(parts.value, s.MinY(), s.MaxY());
            leftBound_ = s.Empty() ? 0 : s.MinX();
        }
    }
    RedrawSwatch(index);
    // Refreshed at once, not through the timer.
    Refresh();
}

// ---- readings -----------------------------------------------------------------------

void TfrmGrafik::AddReading(int index, double minutes, long double value, long double temperature,
                            long double deviation, long double drift)
{
    // Readings with a NaN or infinite time are dropped.
    if (index < 0 || index >= ChannelCount() || !std::isfinite(minutes))
        return;
    const auto i = static_cast<size_t>(index);
    ChannelEntry& e = channels_[i];
    const long double values[ChartCount] = {value, temperature, deviation, drift};
    bool touched = false;
    for (int c = 0; c < ChartCount; ++c) {
        if (!IsReading(values[c]))
            continue;
        SeriesStore& s = (*e.series)[static_cast<size_t>(c)];
        // The store is filled even for a hidden channel, so showing it later draws its whole
        // history.
        const bool appended = s.Add(minutes, static_cast<double>(values[c]));
        if (!e.shown)
            continue;
        touched = true;
        // Hidden charts keep their copies up to date too, so switching to one draws
        // at once.
        charts_[static_cast<size_t>(c)].canvas->Copy(index).PointAdded(s, appended);
    }
    if (touched)
        RefreshSoon();
}

void TfrmGrafik::ClearSeries()
{
    // The Press calls below each refresh; the Batch holds the drawing back to one apply at its
    // end.
    const Batch batch(*this);
    for (ChannelEntry& e : channels_)
        for (SeriesStore& s : *e.series)
            s.Clear();
    for (int c = 0; c < ChartCount; ++c)
        DropCopies(c);
    // A clear always returns both axes to automatic.
    if (!AutoX->isChecked())
        Press(AutoX);
    if (!AutoY->isChecked())
        Press(AutoY);
    Refresh();
}

// ---- ranges and drawing -------------------------------------------------------------

void TfrmGrafik::UpdateAutomaticRanges(int chart)
{
    ChartParts& parts = charts_[static_cast<size_t>(chart)];
    bool any = false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (const ChannelEntry& e : channels_) {
        if (!e.shown)
            continue;
        const SeriesStore& s = (*e.series)[static_cast<size_t>(chart)];
        if (s.Empty())
            continue;
        if (!any) {
            // The union of the shown channels' bounds for this chart; hidden or empty stores are
            // skipped.
            x0 = s.MinX(), x1 = s.MaxX(), y0 = s.MinY(), y1 = s.MaxY();
            any = true;
        } else {
            x0 = std::min(x0, s.MinX());
            x1 = std::max(x1, s.MaxX());
            y0 = std::min(y0, s.MinY());
            y1 = std::max(y1, s.MaxY());
        }
    }
    // Without data an automatic axis stays where it is; constant data keeps a width
    // (a steady value is drawn across the middle of the plot, not along its edge).
    if (!any)
        return;
    if (parts.time.automatic) {
        parts.time.min = x0;
        // Example: a single reading at minute 3 gives a time axis of 3..4.
        parts.time.max = x1 > x0 ? x1 : x0 + 1;
    }
    if (parts.value.automatic)
        SetValueRange(parts.value, y0, y1);
}

bool TfrmGrafik::AxisMoves(const QValueAxis* axis, const Axis& range, double pixels) const
{
    if (axis->min() == range.min && axis->max() == range.max)
        return false;
    // An automatic axis moves with every reading, by a hair over a long run. A move of
    // at most half a pixel draws the same picture, while a new range makes the chart
    // lay its axes and their labels out again and redraw the whole plot: the axis
    // follows once the move is visible.
    if (range.automatic && !exactAxes_ && pixels > 0) {
        // Example: 0..100 over 500 pixels gives a tolerance of 0.1, so a move of 0.05 is skipped.
        const double tolerance = 0.5 * (range.max - range.min) / pixels;
        return std::abs(axis->min() - range.min) > tolerance ||
               std::abs(axis->max() - range.max) > tolerance;
    }
    return true;
}

void TfrmGrafik::ApplyAxis(QValueAxis* axis, const Axis& range, double pixels)
{
    if (!AxisMoves(axis, range, pixels))
        return;
    const double step = NiceStep(range.max - range.min);
    // Example: a range of 3.7..41 has a span of 37.3, so the step is 5 and the anchor is
    // floor(0.74) × 5 = 0.
    const double anchor = std::floor(range.min / step) * step;
    // In the order that never asks the axis for more ticks than before or after: a
    // finer step over the old, wider range would lay out thousands of them.
    if (step < axis->tickInterval()) {
        axis->setRange(range.min, range.max);
        axis->setTickAnchor(anchor);
        axis->setTickInterval(step);
    } else {
        axis->setTickAnchor(anchor);
        axis->setTickInterval(step);
        axis->setRange(range.min, range.max);
    }
}

int TfrmGrafik::PlotColumns(int chart) const
{
    const double w = charts_[static_cast<size_t>(chart)].chart->plotArea().width();
    // At least one column, so a collapsed plot still gets a copy.
    return std::max(1, static_cast<int>(std::lround(w)));
}

void TfrmGrafik::DropCopies(int chart)
{
    GraphCanvas& canvas = *charts_[static_cast<size_t>(chart)].canvas;
    for (int i = 0; i < canvas.LineCount(); ++i)
        canvas.Copy(i).Invalidate();
    canvas.update();
}

void TfrmGrafik::ApplyShownChart()
{
    const int c = ShownChart();
    ChartParts& parts = charts_[static_cast<size_t>(c)];
    const QRectF plot = parts.chart->plotArea();
    const int columns = PlotColumns(c);
    bool changed = false;
    for (size_t i = 0; i < channels_.size(); ++i) {
        // Copies of hidden channels are not covered again, but their versions are still compared.
        SeriesDecimator& copy = parts.canvas->Copy(static_cast<int>(i));
        if (channels_[i].shown) {
            const SeriesStore& s = (*channels_[i].series)[static_cast<size_t>(c)];
            if (parts.time.automatic)
                copy.CoverAutomatic(s, parts.time.min, parts.time.max, columns);
            else
                copy.CoverFixed(s, parts.time.min, parts.time.max, columns);
        }
        if (parts.drawn[i] != copy.Version()) {
            parts.drawn[i] = copy.Version();
            changed = true;
        }
    }
    // The canvas repaints by itself when an axis moves.
    ApplyAxis(parts.x, parts.time, plot.width());
    ApplyAxis(parts.y, parts.value, plot.height());
    // The canvas is repainted only when some copy has a new version.
    if (changed)
        parts.canvas->update();
}

void TfrmGrafik::Refresh()
{
    for (int c = 0; c < ChartCount; ++c)
        UpdateAutomaticRanges(c);
    // Inside a batch, the ranges are still worked out now and only the drawing waits.
    if (batch_ > 0) {
        refreshPending_ = true;
        return;
    }
    ApplyShownChart();
}

void TfrmGrafik::RefreshSoon()
{
    for (int c = 0; c < ChartCount; ++c)
        UpdateAutomaticRanges(c);
    // While the timer runs, a new reading waits for the redraw already due.
    if (!redraw_.isActive())
        redraw_.start(RedrawInterval());
}

int TfrmGrafik::RedrawInterval() const
{
    const double paint = charts_[static_cast<size_t>(ShownChart())].view->LastPaintMs();
    const double interval = std::ceil(PaintShare * paint);
    // The delay grows with the last full-plot paint time, clamped to RedrawMs..SlowestRedrawMs.
    return static_cast<int>(std::clamp(interval, double(RedrawMs), double(SlowestRedrawMs)));
}

TfrmGrafik::Batch::~Batch()
{
    // Nested batches apply only when the outermost one ends, and only if a refresh was asked for.
    if (--page_.batch_ == 0 && page_.refreshPending_) {
        page_.refreshPending_ = false;
        page_.ApplyShownChart();
    }
}

// ---- tool bar -----------------------------------------------------------------------

void TfrmGrafik::BtnZoomClick(QObject* sender)
{
    if (sender == AutoX) {
        // The button has toggled already.
        if (AutoX->isChecked() && cbTime->currentIndex() != 0)
            cbTime->setCurrentIndex(0);
        for (ChartParts& parts : charts_)
            parts.time.automatic = AutoX->isChecked();
        Refresh();
        return;
    }
    if (sender == AutoY) {
        for (ChartParts& parts : charts_)
            parts.value.automatic = AutoY->isChecked();
        Refresh();
        return;
    }
    // Zooming and shifting do nothing until a channel exists.
    if (channels_.empty())
        return;
    ChartParts& shown = charts_[static_cast<size_t>(ShownChart())];
    if (sender == ZoomOutX || sender == ZoomInX) {
        AutoX->setChecked(false);
        for (ChartParts& parts : charts_)
            parts.time.automatic = false;
        Axis& a = shown.time;
        // Only the maximum moves. For example, 0..60 gives a step of 2, so zooming out reaches
        // 0..62 and zooming in 0..58.
        const double step = (a.max - a.min) / 30;
        a.max += sender == ZoomOutX ? step : -step;
    } else if (sender == ZoomOutY || sender == ZoomInY) {
        AutoY->setChecked(false);
        for (ChartParts& parts : charts_)
            parts.value.automatic = false;
        Axis& a = shown.value;
        const double step = (a.max - a.min) / 30;
        // Y zooms about both ends: 10..40 (step 1) becomes 9..41 when zooming out.
        if (sender == ZoomOutY) {
            a.max += step;
            a.min -= step;
        } else {
            a.min += step;
            a.max -= step;
        }
    } else {
        return;
    }
    Refresh();
}

void TfrmGrafik::BtnPosClick(QObject* sender)
{
    if (channels_.empty())
        return;
    ChartParts& shown = charts_[static_cast<size_t>(ShownChart())];
    if (sender == Left || sender == Right) {
        AutoX->setChecked(false);
        for (ChartParts& parts : charts_)
            parts.time.automatic = false;
        Axis& a = shown.time;
        const double step = (a.max - a.min) / 30;
        if (sender == Right) {
            a.min += step;
            a.max += step;
        } else if (a.min - step >= leftBound_) {
            a.min -= step;
            a.max -= step;
        } else {
            // Not past the left bound; the width stays. A minimum already left of the
            // bound moves right, as the workstation has always done.
            a.max -= a.min - leftBound_;
            a.min = leftBound_;
        }
    } else if (sender == Down || sender == Up) {
        AutoY->setChecked(false);
        for (ChartParts& parts : charts_)
            parts.value.automatic = false;
        Axis& a = shown.value;
        const double step = (a.max - a.min) / 30;
        // Down adds to both bounds, so the line moves down on the plot.
        const double by = sender == Down ? step : -step;
        a.min += by;
        a.max += by;
    } else {
        return;
    }
    Refresh();
}

void TfrmGrafik::cbTimeChange()
{
    const int k = cbTime->currentIndex();
    // The empty item or an unknown index leaves the axes as they are.
    if (k <= 0 || k >= static_cast<int>(TimeRanges.size()))
        return;
    // Drawn once, for the new range: not also for the old one as AutoX goes up.
    const Batch batch(*this);
    // Press releases AutoX through its handler, so every chart's time flag turns false before the
    // fixed range is set.
    if (AutoX->isChecked())
        Press(AutoX);
    for (ChartParts& parts : charts_)
        parts.time = Axis{0, TimeRanges[static_cast<size_t>(k)], false};
    Refresh();
}

void TfrmGrafik::CBChange()
{
    const int k = ShownChart();
    for (int c = 0; c < ChartCount; ++c)
        if (c != k)
            charts_[static_cast<size_t>(c)].view->hide();
    // The buttons take the newly shown chart's own automatic flags.
    ChartUndoZoom();
    charts_[static_cast<size_t>(k)].view->show();
    Refresh();
}

void TfrmGrafik::ChartZoom()
{
    ChartParts& shown = charts_[static_cast<size_t>(ShownChart())];
    // Only the shown chart loses its automatic flags; the other charts keep theirs.
    if (AutoX->isChecked()) {
        AutoX->setChecked(false);
        shown.time.automatic = false;
    }
    if (AutoY->isChecked()) {
        AutoY->setChecked(false);
        shown.value.automatic = false;
    }
}

void TfrmGrafik::ChartUndoZoom()
{
    const ChartParts& shown = charts_[static_cast<size_t>(ShownChart())];
    AutoX->setChecked(shown.time.automatic);
    if (shown.time.automatic && cbTime->currentIndex() != 0)
        cbTime->setCurrentIndex(0);
    AutoY->setChecked(shown.value.automatic);
}

void TfrmGrafik::ZoomShownChart(const QRectF& values)
{
    ChartParts& shown = charts_[static_cast<size_t>(ShownChart())];
    const QRectF r = values.normalized();
    // A zero-width or zero-height rectangle is ignored.
    if (!(r.width() > 0) || !(r.height() > 0))
        return;
    shown.time = Axis{r.left(), r.right(), false};
    shown.value = Axis{r.top(), r.bottom(), false};
    Refresh();
    ChartZoom();
}

void TfrmGrafik::UndoZoomShownChart()
{
    ChartParts& shown = charts_[static_cast<size_t>(ShownChart())];
    // Undo returns both axes of the shown chart to automatic; the buttons follow in ChartUndoZoom.
    shown.time.automatic = true;
    shown.value.automatic = true;
    Refresh();
    ChartUndoZoom();
}

void TfrmGrafik::ChanPopupClick(int index, Qt::KeyboardModifiers modifiers)
{
    if (index < 0 || index >= ChannelCount())
        return;
    ChanPopup->hide();
    // A plain click toggles the channel; Ctrl-click chooses its colour instead.
    if (!(modifiers & Qt::ControlModifier)) {
        SetChannelVisible(!ChanItems[index]->isChecked(), index);
        return;
    }
    const QColor chosen = link_.State().prompts->ChooseColor(this, lastChosen_);
    // A cancelled colour choice is invalid and changes nothing.
    if (!chosen.isValid())
        return;
    lastChosen_ = chosen;
    SetChannelColor(index, ToColorValue(chosen));
}

void TfrmGrafik::BtnClick(QObject* sender)
{
    // Clears like ClearSeries, but the axes keep their automatic or fixed state.
    if (sender == BtnClear) {
        for (ChannelEntry& e : channels_)
            for (SeriesStore& s : *e.series)
                s.Clear();
        for (int c = 0; c < ChartCount; ++c)
            DropCopies(c);
        Refresh();
    } else if (sender == BtnLegend) {
        for (ChartParts& parts : charts_)
            parts.chart->legend()->setVisible(BtnLegend->isChecked());
    } else if (sender == Btn3D) {
        // Kept as a setting of the project; the charts have no 3D line view and stay flat.
    } else if (sender == BtnPrint) {
        PrintShownChart();
    } else if (sender == BtnSave) {
        SaveChart();
    }
}

// ---- printing and the metafile ---------------------------------------------------------

void TfrmGrafik::PrepareRender(int chart)
{
    // A redraw still waiting for its time is made now: the picture shows every reading.
    if (redraw_.isActive()) {
        redraw_.stop();
        Refresh();
    }
    ChartParts& parts = charts_[static_cast<size_t>(chart)];
    const QSize size = parts.view->viewport()->size();
    // A view that was never shown has not laid its chart out: titles would come out
    // cut to "…" and the plot at its default size.
    if (parts.chart->size().toSize() != size) {
        // The chart is sized to the viewport, and the scene rect with it, so rendering works for a
        // view that has never been shown.
        parts.chart->resize(size);
        parts.view->setSceneRect(QRectF(QPointF(0, 0), size));
    }
    if (parts.chart->layout() != nullptr)
        parts.chart->layout()->activate();
    // The layouts still asked for (the chart's, its legend's and axes') are made now;
    // nothing else that waits is delivered, a run's update least of all, which would
    // change the series in the middle of the picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Exact axes skip the half-pixel tolerance, so the picture's axes match the readings exactly.
    exactAxes_ = true;
    ApplyShownChart();
    exactAxes_ = false;
}

void TfrmGrafik::PrintChart(QPrinter& printer)
{
    const int c = ShownChart();
    PrepareRender(c);
    GraphChartView* view = charts_[static_cast<size_t>(c)].view;
    QPainter painter;
    if (!painter.begin(&printer)) {
        link_.State().prompts->Tell(this, QStringLiteral("Печать"),
                                    QStringLiteral("Печать невозможна: принтер не отвечает."),
                                    QMessageBox::Warning);
        return;
    }
    const QRect source(QPoint(0, 0), view->viewport()->size());
    const QRect page = painter.viewport();
    // The aspect ratio is kept. Example: 800×400 on a page of 4800×6000 gives a scale of min(6,
    // 15) = 6, so 4800×2400 at the page's top-left.
    const double scale = std::min(page.width() / static_cast<double>(source.width()),
                                  page.height() / static_cast<double>(source.height()));
    const QRectF target(page.left(), page.top(), source.width() * scale, source.height() * scale);
    view->render(&painter, target, source);
    painter.end();
}

void TfrmGrafik::PrintShownChart()
{
    // printerSeam, when set, supplies the printer instead of the system default.
    std::unique_ptr<QPrinter> printer = printerSeam ? printerSeam() : DefaultPrinter();
    if (!printer) {
        link_.State().prompts->Tell(this, QStringLiteral("Печать"),
                                    QStringLiteral("Принтер по умолчанию не установлен."),
                                    QMessageBox::Warning);
        return;
    }
    PrintChart(*printer);
}

bool TfrmGrafik::WriteMetafile(const QString& fileName, QString* error)
{
    const int c = ShownChart();
    PrepareRender(c);
    GraphChartView* view = charts_[static_cast<size_t>(c)].view;
    const QSize size = view->viewport()->size();
    WmfDevice device(size);
    QPainter painter(&device);
    view->render(&painter, QRectF(QPointF(0, 0), size), QRect(QPoint(0, 0), size));
    painter.end();
    return device.Save(fileName, error);
}

void TfrmGrafik::SaveChart()
{
    Prompts& prompts = *link_.State().prompts;
    // The documents folder: the program's own folder is no place for the operator's
    // files (and is not writable once installed).
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString name = prompts.SaveFileName(this, SaveCaption, folder, QtFileFilter(SaveFilter),
                                        QStringLiteral("wmf"));
    if (name.isEmpty())
        return;
    // A name without a suffix gets ".wmf".
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".wmf");
    const auto refused = [&](const QString& why) {
        prompts.Tell(this, SaveCaption, QStringLiteral("График не сохранен в файл %1:\n%2").arg(name, why),
                     QMessageBox::Critical);
    };
    // A named pipe or a device there is never replaced: asking first would be for nothing.
    if (const std::optional<std::string> why = NotAFileToReplace(QFile::encodeName(name).toStdString())) {
        refused(QString::fromStdString(*why));
        return;
    }
    // Only an existing file is asked about; a "No" answer writes nothing.
    if (QFileInfo::exists(name) &&
        prompts.Ask(this, QStringLiteral("Warning"), QStringLiteral("Файл уже существует. Перезаписать?"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    QString error;
    if (!WriteMetafile(name, &error))
        refused(error);
}

// ---- section "Graph" ---------------------------------------------------------------------

bool TfrmGrafik::SaveToFile(IniFile& ini)
{
    // The section is erased first, so keys of channels that no longer exist are not left behind.
    ini.EraseSection(Section);
    ini.WriteBool(Section, "Legend", BtnLegend->isChecked());
    ini.WriteBool(Section, "3D", Btn3D->isChecked());
    for (int i = 1; i <= ChannelCount(); ++i) {
        const std::string n = std::to_string(i);
        // Keys are numbered from 1: channel index 0 is stored as ColorForChan1.
        ini.WriteString(Section, "ColorForChan" + n,
                        ColorToString(channels_[static_cast<size_t>(i - 1)].color).toStdString());
        ini.WriteBool(Section, "ChanState" + n, ChanItems[i - 1]->isChecked());
    }
    return true;
}

bool TfrmGrafik::LoadFromFile(const IniFile& ini)
{
    const Batch batch(*this);
    // The button is pressed only when it differs, since Press toggles it.
    if (ini.ReadBool(Section, "Legend", false) != BtnLegend->isChecked())
        Press(BtnLegend);
    if (ini.ReadBool(Section, "3D", false) != Btn3D->isChecked())
        Press(Btn3D);
    for (int i = 1; i <= ChannelCount(); ++i) {
        const std::string n = std::to_string(i);
        // A text that is neither a colour name nor a number keeps the channel's own
        // colour.
        const auto read = StringToColor(
            QString::fromStdString(ini.ReadString(Section, "ColorForChan" + n, "")));
        // A missing or unreadable colour falls back to the same default numbering as
        // AddChannelSeries.
        SetChannelColor(i - 1, read.value_or(ToColorValue(ChannelColor(i))));
        // Channels are hidden unless their ChanState says otherwise.
        SetChannelVisible(ini.ReadBool(Section, "ChanState" + n, false), i - 1);
    }
    return true;
}

void TfrmGrafik::ResetDefaults()
{
    // One apply for all the colour and visibility changes, when the batch ends.
    const Batch batch(*this);
    if (BtnLegend->isChecked())
        Press(BtnLegend);
    if (Btn3D->isChecked())
        Press(Btn3D);
    for (int i = 0; i < ChannelCount(); ++i) {
        SetChannelColor(i, ToColorValue(ChannelColor(i + 1)));
        SetChannelVisible(false, i);
    }
}

}  // namespace kord4
