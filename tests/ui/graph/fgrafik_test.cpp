// The graph view on the real charts, offscreen: charts, channel menu, tool bar,
// time ranges, zooming, the section "Graph", printing and the metafile.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QFile>
#include <QGridLayout>
#include <QLegend>
#include <QLineSeries>
#include <QMenu>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>
#include <QToolButton>
#include <QValueAxis>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app_state.h"
#include "chan_u.h"
#include "cp1251.h"
#include "fgrafik_u.h"
#include "inifile.h"
#include "main_link_stub.h"
#include "model_fixture.h"
#include "project_pages.h"
#include "scripted_prompts.h"
#include "wait_until.h"
#include "wmf_reader.h"

namespace kord4 {
namespace {

// The picture carries the measured-value chart's title among its texts.
void ExpectChartTitle(const test::WmfFile& f)
{
    QByteArray texts;
    for (const test::WmfRecord* r : f.All(test::WmfTextOut))
        texts += test::TextOutBytes(*r) + "|";
    EXPECT_NE(texts.toStdString().find(test::Cp1251("График изменения измеряемого значения")),
              std::string::npos)
        << texts.toStdString();
}

QString ArtifactsDir()
{
    const QString dir = QStringLiteral(KORD4_BINARY_DIR "/artifacts");
    QDir().mkpath(dir);
    return dir;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class GraphPage : public ::testing::Test {
protected:
    GraphPage()
    {
        setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
        state = std::make_unique<AppState>();
        state->prompts = &prompts;
        state->CreateChannels();
        link = std::make_unique<test::MainLinkStub>(*state);
        panel = std::make_unique<QWidget>();
        panel->resize(780, 420);
        page = new TfrmGrafik(*link, panel.get());
        panel->show();
        QApplication::processEvents();
    }
    ~GraphPage() override
    {
        panel.reset();  // the page before the channels whose series it draws
        state.reset();
    }

    // A reading of channel n (1-based) at minute x.
    void Reading(int n, double x, long double value, long double temperature,
                 long double deviation, long double drift)
    {
        page->AddReading(n - 1, x, value, temperature, deviation, drift);
    }
    SeriesStore& Series(int n, int chart) { return state->ChanList[static_cast<size_t>(n - 1)]->series[static_cast<size_t>(chart)]; }
    TfrmGrafik::Axis Time(int chart) const { return page->TimeAxis(chart); }
    TfrmGrafik::Axis Value(int chart) const { return page->ValueAxis(chart); }
    void ChooseTime(int item)
    {
        page->cbTime->setCurrentIndex(item);
        page->cbTimeChange();
    }
    void ChooseChart(int item)
    {
        page->cbValue->setCurrentIndex(item);
        page->CBChange();
    }
    void Shown(std::initializer_list<int> channels)
    {
        for (int n : channels)
            page->SetChannelVisible(true, n - 1);
    }

    QTemporaryDir config;
    QTemporaryDir files;
    test::ScriptedPrompts prompts;
    std::unique_ptr<AppState> state;
    std::unique_ptr<test::MainLinkStub> link;
    std::unique_ptr<QWidget> panel;
    TfrmGrafik* page = nullptr;
};

TEST_F(GraphPage, ANewPageShowsChartZeroWithNothingInIt)
{
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Визуализация"));
    EXPECT_EQ(page->cbValue->count(), 4);
    EXPECT_EQ(page->cbValue->currentIndex(), 0);
    EXPECT_EQ(page->cbTime->currentIndex(), 0);
    EXPECT_EQ(page->cbTime->currentText(), QString());
    EXPECT_EQ(page->cbTime->count(), 16);
    EXPECT_EQ(page->cbTime->itemText(5), QStringLiteral("за 30  минут"));
    EXPECT_EQ(page->cbTime->itemText(13), QStringLiteral("за 1     неделю"));
    EXPECT_TRUE(page->AutoX->isChecked());
    EXPECT_TRUE(page->AutoY->isChecked());
    EXPECT_TRUE(page->cbValue->isEnabled());
    EXPECT_TRUE(page->cbTime->isEnabled());
    const char* tails[] = {"измеряемого значения", "температуры", "отклонения от НСХ", "дрейфа"};
    for (int c = 0; c < TfrmGrafik::ChartCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(page->Charts[static_cast<size_t>(c)]->isVisible(), c == 0);
        QChart* chart = page->ChartOf(c);
        EXPECT_EQ(chart->title(), QStringLiteral("График изменения ") + QString::fromUtf8(tails[c]));
        EXPECT_TRUE(chart->titleFont().bold());
        EXPECT_EQ(chart->titleFont().pixelSize(), 13);
        EXPECT_FALSE(chart->legend()->isVisible());
        EXPECT_EQ(page->Charts[static_cast<size_t>(c)]->viewport()->cursor().shape(), Qt::CrossCursor);
        ASSERT_EQ(chart->series().size(), 16);
        for (int i = 0; i < 16; ++i) {
            QLineSeries* s = page->SeriesOf(c, i);
            EXPECT_FALSE(s->isVisible());
            EXPECT_EQ(s->name(), QStringLiteral("Канал %1").arg(i + 1));
            EXPECT_EQ(s->pen().color(), ChannelColor(i + 1));
        }
        EXPECT_TRUE(Time(c).automatic);
        EXPECT_TRUE(Value(c).automatic);
    }
    struct Hint {
        QWidget* control;
        const char* text;
    };
    const Hint hints[] = {
        {page->ZoomOutX, "Сжать график по оси X"}, {page->ZoomOutY, "Сжать график по оси Y"},
        {page->ZoomInY, "Растянуть график по оси Y"}, {page->ZoomInX, "Растянуть график по оси X"},
        {page->Left, "Сдвинуть график влево"}, {page->Down, "Сдвинуть график вниз"},
        {page->Up, "Сдвинуть график вверх"}, {page->Right, "Сдвинуть график вправо"},
        {page->AutoX, "Автоматическое масштабирование по оси X"},
        {page->AutoY, "Автоматическое масштабирование по оси Y"},
        {page->BtnClear, "Очистить график"}, {page->BtnLegend, "Легенда"},
        {page->Btn3D, "Объемное изображение"}, {page->BtnPrint, "Печать"},
        {page->BtnSave, "Сохранить в WMF"}, {page->cbTime, "Диапазон времени"},
        {page->cbValue, "Ось Y"},
    };
    for (const Hint& h : hints)
        EXPECT_EQ(h.control->toolTip(), QString::fromUtf8(h.text));
}

TEST_F(GraphPage, ChannelMenuHasTwoColumnsOfEightWithSwatches)
{
    ASSERT_EQ(page->ChanItems.size(), 16);
    ASSERT_EQ(page->ilColor.size(), 16);
    auto* grid = qobject_cast<QGridLayout*>(page->ChanButtons[0]->parentWidget()->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rowCount(), 8);
    EXPECT_EQ(grid->columnCount(), 2);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page->ChanItems[i]->text(), QStringLiteral("Канал %1").arg(i + 1));
        EXPECT_FALSE(page->ChanItems[i]->isChecked());
        int row = -1, col = -1, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(page->ChanButtons[i]), &row, &col, &rs, &cs);
        EXPECT_EQ(col, i < 8 ? 0 : 1);
        EXPECT_EQ(row, i % 8);
        // Unticked swatch: the colour square sits 4 pixels in.
        EXPECT_EQ(page->ilColor[i].pixelColor(5, 5), ChannelColor(i + 1));
        EXPECT_EQ(page->ilColor[i].pixelColor(4, 4), QColor(Qt::black));
    }
    // The menu opens on the chart's right button.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), page->Charts[0]->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(page->Charts[0]->viewport(), &event);
    EXPECT_TRUE(page->ChanPopup->isVisible());

    // Clicking an item (no Ctrl) shows the channel and ticks its swatch.
    QTest::mouseClick(page->ChanButtons[6], Qt::LeftButton);
    EXPECT_FALSE(page->ChanPopup->isVisible());
    EXPECT_TRUE(page->ChanItems[6]->isChecked());
    EXPECT_TRUE(page->ChannelShown(6));
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(page->SeriesOf(c, 6)->isVisible());
    EXPECT_EQ(page->ilColor[6].pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(page->ilColor[6].pixelColor(3, 3), QColor(Qt::black));
    EXPECT_EQ(page->ilColor[6].pixelColor(4, 4), ChannelColor(7));
    // Clicked again: hidden.
    page->ChanPopupClick(6, Qt::NoModifier);
    EXPECT_FALSE(page->ChannelShown(6));
    EXPECT_EQ(page->ilColor[6].pixelColor(4, 4), QColor(Qt::black));
}

TEST_F(GraphPage, CtrlItemRecoloursThroughTheColourChooser)
{
    for (int i = 0; i < 5; ++i)
        Reading(5, i, 10 + i, 20, 0.1, 0.01);
    Shown({5});
    // Ctrl + the menu button: the chooser opens on its last colour (black at first).
    prompts.colors = {QColor(0x12, 0x34, 0x56)};
    page->ChanPopup->popup(QPoint(10, 10));
    QTest::mouseClick(page->ChanButtons[4], Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(prompts.colorInitials.size(), 1u);
    EXPECT_EQ(prompts.colorInitials[0], QColor(Qt::black));
    EXPECT_TRUE(page->ChannelShown(4)) << "Ctrl recolours, it does not hide";
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(page->SeriesOf(c, 4)->pen().color(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(page->ChannelColorValue(4), 0x563412u);
    EXPECT_EQ(page->ilColor[4].pixelColor(4, 4), QColor(0x12, 0x34, 0x56));  // ticked: 3 + 1

    // Cancelled: nothing changes; the next chooser opens on the colour chosen last.
    prompts.colors = {QColor()};
    page->ChanPopupClick(4, Qt::ControlModifier);
    ASSERT_EQ(prompts.colorInitials.size(), 2u);
    EXPECT_EQ(prompts.colorInitials[1], QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(page->ChannelColorValue(4), 0x563412u);
    EXPECT_TRUE(page->ChannelShown(4));
    EXPECT_EQ(page->SeriesOf(0, 4)->pen().color(), QColor(0x12, 0x34, 0x56));
}

TEST_F(GraphPage, TimeRangesAndAutoX)
{
    Shown({1});
    for (int i = 0; i <= 60; ++i)
        Reading(1, i, 100 + i, 20, 0, 0);
    ChooseTime(5);  // "за 30  минут"
    EXPECT_FALSE(page->AutoX->isChecked());
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Time(c).min, 0);
        EXPECT_EQ(Time(c).max, 30);
        EXPECT_FALSE(Time(c).automatic);
    }
    EXPECT_EQ(page->TimeAxisOf(0)->max(), 30);
    // The drawn copy covers the range and the one point beyond its right edge.
    const QList<QPointF> drawn = page->DrawnPoints(0, 0);
    ASSERT_GT(drawn.size(), 0);
    EXPECT_EQ(drawn.first(), QPointF(0, 100));
    EXPECT_EQ(drawn.last(), QPointF(31, 131));

    page->AutoX->click();
    EXPECT_TRUE(page->AutoX->isChecked());
    EXPECT_EQ(page->cbTime->currentIndex(), 0);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(Time(c).automatic);
    EXPECT_EQ(Time(0).min, 0);
    EXPECT_EQ(Time(0).max, 60);
    // The empty item changes nothing.
    ChooseTime(0);
    EXPECT_TRUE(page->AutoX->isChecked());
}

TEST_F(GraphPage, ZoomAndShiftSteps)
{
    Reading(3, 0, 20, 20, 0, 0);
    Shown({3});
    struct Case {
        const char* name;
        QRectF start;  // time min, value min, time span, value span
        double leftBound;
        QToolButton* TfrmGrafik::*button;
        double tMin, tMax, vMin, vMax;
    };
    const Case cases[] = {
        {"Left at the left bound keeps the width", {0, 10, 30, 30}, 0, &TfrmGrafik::Left, 0, 30, 10, 40},
        {"Right", {0, 10, 30, 30}, 0, &TfrmGrafik::Right, 1, 31, 10, 40},
        {"Left by a step", {3, 10, 30, 30}, 0, &TfrmGrafik::Left, 2, 32, 10, 40},
        {"Left stops at the bound", {0.5, 10, 30, 30}, 0, &TfrmGrafik::Left, 0, 30, 10, 40},
        {"Left moves right from below the bound", {0, 10, 30, 30}, 5, &TfrmGrafik::Left, 5, 35, 10, 40},
        {"ZoomInY", {0, 10, 30, 30}, 0, &TfrmGrafik::ZoomInY, 0, 30, 11, 39},
        {"ZoomOutY", {0, 10, 30, 30}, 0, &TfrmGrafik::ZoomOutY, 0, 30, 9, 41},
        {"ZoomOutX", {0, 10, 30, 30}, 0, &TfrmGrafik::ZoomOutX, 0, 31, 10, 40},
        {"ZoomInX", {0, 10, 30, 30}, 0, &TfrmGrafik::ZoomInX, 0, 29, 10, 40},
        {"Down adds a step", {0, 10, 30, 30}, 0, &TfrmGrafik::Down, 0, 30, 11, 41},
        {"Up takes a step", {0, 10, 30, 30}, 0, &TfrmGrafik::Up, 0, 30, 9, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->ZoomShownChart(c.start);
        // The left bound comes from the shown channel's drift series.
        Series(3, TfrmGrafik::DriftChart).Clear();
        Series(3, TfrmGrafik::DriftChart).Add(c.leftBound, 0);
        page->SetChannelVisible(false, 2);
        page->SetChannelVisible(true, 2);
        page->ZoomShownChart(c.start);
        ASSERT_EQ(page->LeftBound(), c.leftBound);
        (page->*c.button)->click();
        EXPECT_NEAR(Time(0).min, c.tMin, 1e-9);
        EXPECT_NEAR(Time(0).max, c.tMax, 1e-9);
        EXPECT_NEAR(Value(0).min, c.vMin, 1e-9);
        EXPECT_NEAR(Value(0).max, c.vMax, 1e-9);
        EXPECT_FALSE(page->AutoX->isChecked());
        EXPECT_FALSE(page->AutoY->isChecked());
    }
    // 10 .. 40: ZoomInY gives 11 .. 39, then ZoomOutY about 10.07 .. 39.93.
    page->ZoomShownChart({0, 10, 30, 30});
    page->ZoomInY->click();
    page->ZoomOutY->click();
    EXPECT_NEAR(Value(0).min, 10.0667, 1e-4);
    EXPECT_NEAR(Value(0).max, 39.9333, 1e-4);
    // Only the shown chart's axis moves, but every chart's time axis stops being
    // automatic.
    page->AutoX->click();
    ASSERT_TRUE(Time(1).automatic);
    page->Right->click();
    EXPECT_FALSE(Time(1).automatic);
}

TEST_F(GraphPage, ZoomButtonsDoNothingWithoutChannels)
{
    // A page over an empty channel list: zooming and shifting are ignored; AutoX and
    // AutoY still toggle.
    AppState empty;
    empty.prompts = &prompts;
    test::MainLinkStub emptyLink(empty);
    QWidget host;
    TfrmGrafik bare(emptyLink, &host);
    EXPECT_EQ(bare.ChannelCount(), 0);
    const TfrmGrafik::Axis before = bare.TimeAxis(0);
    bare.Right->click();
    bare.ZoomInY->click();
    EXPECT_EQ(bare.TimeAxis(0).min, before.min);
    EXPECT_TRUE(bare.AutoX->isChecked());
    bare.AutoX->click();
    EXPECT_FALSE(bare.AutoX->isChecked());
}

TEST_F(GraphPage, ShowingOneChannelTakesItsRanges)
{
    // Channel 3 between 20.1 and 20.4; the other quantities their own ranges. Channel
    // 1 holds a constant series, channel 2 no data at all.
    const double values[] = {20.2, 20.1, 20.4, 20.3};
    for (int i = 0; i < 4; ++i)
        Reading(3, 2 + i, values[i], 100 + i, -0.5 + 0.1 * i, 0.01 * i);
    for (int i = 0; i < 4; ++i)
        Reading(1, i, 7.5, 7.5, 7.5, 7.5);
    struct Case {
        const char* name;
        bool autoY;
        int channel;
        double v0[4], v1[4];
    };
    const Case cases[] = {
        {"channel 3, automatic axes", true, 3, {20.1, 100, -0.5, 0}, {20.4, 103, -0.2, 0.03}},
        {"channel 3, fixed axes", false, 3, {20.1, 100, -0.5, 0}, {20.4, 103, -0.2, 0.03}},
        // A constant series keeps a width around its value: y - 0.5 .. y + 0.5.
        {"constant, fixed axes", false, 1, {7, 7, 7, 7}, {8, 8, 8, 8}},
        {"constant, automatic axes", true, 1, {7, 7, 7, 7}, {8, 8, 8, 8}},
        // No data: the axes stay as they were.
        {"empty, fixed axes", false, 2, {10, 10, 10, 10}, {40, 40, 40, 40}},
        {"empty, automatic axes", true, 2, {10, 10, 10, 10}, {40, 40, 40, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 16; ++i)
            page->SetChannelVisible(false, i);
        for (int chart = 0; chart < 4; ++chart) {
            ChooseChart(chart);
            page->ZoomShownChart({0, 10, 30, 30});
        }
        ChooseChart(0);
        if (page->AutoY->isChecked() != c.autoY)
            page->AutoY->click();
        page->SetChannelVisible(true, c.channel - 1);
        for (int chart = 0; chart < 4; ++chart) {
            EXPECT_NEAR(Value(chart).min, c.v0[chart], 1e-12) << "chart " << chart;
            EXPECT_NEAR(Value(chart).max, c.v1[chart], 1e-12) << "chart " << chart;
            EXPECT_LT(Value(chart).min, Value(chart).max);
        }
        EXPECT_LT(page->ValueAxisOf(0)->min(), page->ValueAxisOf(0)->max());
        // A step of the zoom buttons is never 0.
        const double before = Value(0).max;
        page->Down->click();
        EXPECT_GT(Value(0).max, before);
    }
    // The left bound is the smallest time of the drift series; an empty one gives 0.
    for (int i = 0; i < 16; ++i)
        page->SetChannelVisible(false, i);
    page->SetChannelVisible(true, 2);
    EXPECT_EQ(page->LeftBound(), 2);
    page->SetChannelVisible(false, 2);
    page->SetChannelVisible(true, 1);
    EXPECT_EQ(page->LeftBound(), 0);
}

TEST_F(GraphPage, ChartSwitchAndMouseZoomKeepTheButtonsInLine)
{
    Shown({2});
    for (int i = 0; i < 50; ++i)
        Reading(2, i * 0.5, 50 + std::sin(i * 0.3), 25, 0.01, 0.001 * i);
    GraphChartView* view = page->Charts[0];
    QApplication::processEvents();
    const QRectF plot = page->ChartOf(0)->plotArea();
    ASSERT_GT(plot.width(), 100);
    const TfrmGrafik::Axis before = Time(0);

    // A drag toward the bottom right zooms into the rectangle.
    const QPoint from = plot.topLeft().toPoint() + QPoint(int(plot.width() / 4), 20);
    const QPoint to = from + QPoint(int(plot.width() / 2), int(plot.height() / 2));
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_FALSE(page->AutoX->isChecked());
    EXPECT_FALSE(page->AutoY->isChecked());
    EXPECT_FALSE(Time(0).automatic);
    EXPECT_FALSE(Value(0).automatic);
    EXPECT_NEAR(Time(0).min, before.min + (before.max - before.min) / 4, (before.max - before.min) / 50);
    EXPECT_NEAR(Time(0).max - Time(0).min, (before.max - before.min) / 2, (before.max - before.min) / 50);
    // The other charts keep automatic axes.
    EXPECT_TRUE(Time(1).automatic);

    // Switching to chart 1 brings the buttons into line with its automatic axes.
    ChooseChart(1);
    EXPECT_TRUE(page->Charts[1]->isVisible());
    EXPECT_FALSE(page->Charts[0]->isVisible());
    EXPECT_TRUE(page->AutoX->isChecked());
    EXPECT_TRUE(page->AutoY->isChecked());
    // A time range on chart 1, then back to the zoomed chart 0: both buttons up.
    ChooseTime(3);
    ChooseChart(0);
    EXPECT_FALSE(page->AutoX->isChecked());
    EXPECT_FALSE(page->AutoY->isChecked());
    EXPECT_EQ(page->cbTime->currentIndex(), 3);

    // A drag toward the top left undoes the zoom: automatic axes, buttons down,
    // time range cleared.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    QTest::mouseMove(view->viewport(), from);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_TRUE(Time(0).automatic);
    EXPECT_TRUE(Value(0).automatic);
    EXPECT_TRUE(page->AutoX->isChecked());
    EXPECT_TRUE(page->AutoY->isChecked());
    EXPECT_EQ(page->cbTime->currentIndex(), 0);
    EXPECT_EQ(Time(0).min, 0);
    EXPECT_EQ(Time(0).max, 24.5);

    // A short drag or one toward another corner is no gesture.
    const TfrmGrafik::Axis still = Time(0);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(100, -40));
    EXPECT_TRUE(Time(0).automatic);
    EXPECT_EQ(Time(0).max, still.max);
}

TEST_F(GraphPage, ReadingsReachOnlyTheirSeriesAndNoValueIsNoPoint)
{
    Shown({4});
    Reading(4, 0.0, 10, NoValue, 0.5, NoValue);
    Reading(4, 1.0, 11, 30, NoValue, 0.2);
    Reading(5, 1.0, 99, 99, 99, 99);  // hidden: kept, not drawn
    EXPECT_EQ(Series(4, 0).Count(), 2u);
    EXPECT_EQ(Series(4, 1).Count(), 1u);
    EXPECT_EQ(Series(4, 2).Count(), 1u);
    EXPECT_EQ(Series(4, 3).Count(), 1u);
    EXPECT_EQ(Series(5, 0).Count(), 1u);
    EXPECT_EQ(page->DrawnPoints(0, 3).size(), 2);
    EXPECT_EQ(page->DrawnPoints(0, 4).size(), 0);
    EXPECT_EQ(Value(0).min, 10);
    EXPECT_EQ(Value(0).max, 11);

    // A day of readings is drawn thinned: per pixel column at most four points, the
    // one spike among them.
    SeriesStore& day = Series(4, 0);
    day.Clear();
    for (int i = 0; i < 86400; ++i)
        day.Add(i / 60.0, i == 50000 ? 500.0 : 100.0 + std::sin(i / 3000.0));
    page->SetChannelVisible(false, 3);
    page->SetChannelVisible(true, 3);
    const QList<QPointF> drawn = page->DrawnPoints(0, 3);
    const double columns = page->ChartOf(0)->plotArea().width();
    EXPECT_LE(drawn.size(), 4 * std::ceil(SeriesDecimator::AutoGrowth * columns) + 2);
    EXPECT_GT(drawn.size(), columns);
    bool spike = false;
    for (const QPointF& p : drawn)
        spike = spike || p.y() == 500.0;
    EXPECT_TRUE(spike);
    EXPECT_EQ(Value(0).max, 500.0);
    // New readings extend the drawn copy without drawing everything anew.
    Reading(4, 86400 / 60.0, 101, NoValue, NoValue, NoValue);
    EXPECT_EQ(page->DrawnPoints(0, 3).last(), QPointF(1440, 101));
}

// Where the chart's axes put a value, in the pixels of the chart's view.
QPoint ViewPixel(TfrmGrafik& page, int chart, int index, QPointF value)
{
    QChart* c = page.ChartOf(chart);
    const QPointF at = c->mapToScene(c->mapToPosition(value, page.SeriesOf(chart, index)));
    return page.Charts[static_cast<size_t>(chart)]->mapFromScene(at);
}

// Pixels of one colour in the view, counted inside and outside a rectangle.
struct ColourCount {
    int inside = 0;
    int outside = 0;
};
ColourCount CountColour(const QImage& image, QColor colour, const QRect& inside)
{
    ColourCount n;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++(inside.contains(x, y) ? n.inside : n.outside);
    return n;
}

bool ColourNear(const QImage& image, QPoint at, QColor colour)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.valid(at + QPoint(dx, dy)) && image.pixelColor(at + QPoint(dx, dy)) == colour)
                return true;
    return false;
}

TEST_F(GraphPage, LinesAreDrawnWhereTheAxesPutThemAndNowhereElse)
{
    // Channel 1 (red) rises from 10 to 70 over an hour, channel 4 (blue) stays at 40.
    for (int i = 0; i <= 60; ++i) {
        Reading(1, i, 10 + i, 20, 0, 0);
        Reading(4, i, 40, 20, 0, 0);
    }
    Shown({1, 4});
    // 0 .. 30 min by 20 .. 50: the red line enters through the bottom and leaves
    // through the right edge; the points beyond them must not be drawn.
    page->ZoomShownChart({0, 20, 30, 30});
    QApplication::processEvents();
    GraphChartView* view = page->Charts[0];
    const QRect plot = QRectF(view->mapFromScene(page->ChartOf(0)->mapToScene(page->ChartOf(0)->plotArea()))
                                  .boundingRect())
                           .toAlignedRect()
                           .adjusted(-1, -1, 1, 1);
    const QColor red = ChannelColor(1), blue = ChannelColor(4);
    struct Case {
        int index;
        QColor colour;
        QPointF value;
    };
    const Case onLines[] = {{0, red, {12, 22}}, {0, red, {20, 30}}, {0, red, {29, 39}},
                            {3, blue, {1, 40}}, {3, blue, {15, 40}}, {3, blue, {29, 40}}};
    QImage shot = view->viewport()->grab().toImage();
    for (const Case& c : onLines)
        EXPECT_TRUE(ColourNear(shot, ViewPixel(*page, 0, c.index, c.value), c.colour))
            << c.index << " at " << c.value.x() << ", " << c.value.y();
    // Below 20 and left of x = 10 the red line lies under the plot's bottom edge.
    EXPECT_FALSE(ColourNear(shot, ViewPixel(*page, 0, 0, {5, 20.2}), red));
    for (QColor colour : {red, blue}) {
        const ColourCount n = CountColour(shot, colour, plot);
        EXPECT_GT(n.inside, plot.width() / 3) << colour.name().toStdString();
        EXPECT_EQ(n.outside, 0) << colour.name().toStdString();
    }

    // Recoloured: the line already drawn takes the new colour at once.
    const QColor chosen(0x12, 0x34, 0x56);
    prompts.colors = {chosen};
    page->ChanPopupClick(0, Qt::ControlModifier);
    shot = view->viewport()->grab().toImage();
    EXPECT_EQ(CountColour(shot, red, shot.rect()).inside, 0);
    EXPECT_TRUE(ColourNear(shot, ViewPixel(*page, 0, 0, {20, 30}), chosen));
    // Hidden: its line is gone; the other stays.
    page->SetChannelVisible(false, 3);
    shot = view->viewport()->grab().toImage();
    EXPECT_EQ(CountColour(shot, blue, shot.rect()).inside, 0);
    EXPECT_TRUE(ColourNear(shot, ViewPixel(*page, 0, 0, {20, 30}), chosen));
}

TEST_F(GraphPage, AChartShownAgainDrawsWhatCameWhileItWasHidden)
{
    Shown({2});
    for (int i = 0; i < 20; ++i)
        Reading(2, i, 50 + i, 20 + i, 0.1, 0.01);
    ChooseChart(1);
    ASSERT_EQ(page->DrawnPoints(1, 1).size(), 20);
    EXPECT_EQ(page->DrawnPoints(1, 1).last(), QPointF(19, 39));
    // Readings while the value chart is hidden, within the time its copy already
    // spans (it grows by a quarter at a time), so only keeping it up to date shows
    // them.
    for (int i = 20; i < 23; ++i)
        Reading(2, i, 50 + i, 20 + i, 0.1, 0.01);
    ChooseChart(0);
    ASSERT_EQ(page->DrawnPoints(0, 1).size(), 23);
    EXPECT_EQ(page->DrawnPoints(0, 1).last(), QPointF(22, 72));
    // A time range chosen on one chart holds for all; the hidden ones draw it when
    // shown.
    ChooseTime(1);  // 0 .. 1 min
    ChooseChart(2);
    EXPECT_EQ(page->DrawnPoints(2, 1).size(), 3) << "0 and 1, and the point beyond";
    // A channel hidden and shown again, and the series cleared, while another chart
    // is shown.
    page->SetChannelVisible(false, 1);
    Reading(2, 23, 73, 43, 0.1, 0.01);
    page->SetChannelVisible(true, 1);
    page->AutoX->click();
    ChooseChart(1);
    EXPECT_EQ(page->DrawnPoints(1, 1).size(), 24);
    page->BtnClear->click();
    ChooseChart(3);
    EXPECT_TRUE(page->DrawnPoints(3, 1).isEmpty());
    Reading(2, 0, 1, 2, 3, 4);
    Reading(2, 1, 1, 2, 3, 5);
    ChooseChart(0);
    EXPECT_EQ(page->DrawnPoints(0, 1), (QList<QPointF>{{0, 1}, {1, 1}}));
}

TEST_F(GraphPage, ClearSeriesAndBtnClear)
{
    Shown({1});
    for (int i = 0; i < 10; ++i)
        Reading(1, i, i, i, i, i);
    ChooseTime(2);  // AutoX up
    page->ZoomInY->click();  // AutoY up
    const TfrmGrafik::Axis value = Value(0);

    page->BtnClear->click();
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(Series(1, c).Empty());
    EXPECT_EQ(page->DrawnPoints(0, 0).size(), 0);
    EXPECT_FALSE(page->AutoX->isChecked()) << "the axes are left as they are";
    EXPECT_EQ(Value(0).max, value.max);
    EXPECT_EQ(Time(0).max, 5);

    Reading(1, 0, 1, 1, 1, 1);
    page->ClearSeries();
    EXPECT_TRUE(Series(1, 0).Empty());
    EXPECT_TRUE(page->AutoX->isChecked());
    EXPECT_TRUE(page->AutoY->isChecked());
    EXPECT_EQ(page->cbTime->currentIndex(), 0);
    for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(Time(c).automatic);
        EXPECT_TRUE(Value(c).automatic);
    }
    // Legend and 3D are toggles; the legend shows on every chart.
    page->BtnLegend->click();
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(page->ChartOf(c)->legend()->isVisible());
    page->Btn3D->click();
    EXPECT_TRUE(page->Btn3D->isChecked());
}

TEST_F(GraphPage, SectionGraphWrittenReadBackAndReset)
{
    const QString path = ArtifactsDir() + "/graph-section.prj";
    QFile::remove(path);
    page->SetChannelVisible(true, 1);
    prompts.colors = {QColor(0x12, 0x34, 0x56)};
    page->ChanPopupClick(4, Qt::ControlModifier);
    // "Сохранить" of a project with no points, this page showing its graph.
    test::ModelStandIns standIns;
    test::ProjectPages pages;
    pages.graph = page;
    ASSERT_TRUE(pages.Save(standIns.State(), path));

    const QByteArray bytes = ReadAll(path);
    const std::string text = bytes.toStdString();
    EXPECT_NE(text.find("[Graph]\r\n"), std::string::npos);
    EXPECT_NE(text.find("Legend=0\r\n"), std::string::npos);
    EXPECT_NE(text.find("3D=0\r\n"), std::string::npos);
    EXPECT_NE(text.find("ChanState2=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("ChanState1=0\r\n"), std::string::npos);
    EXPECT_NE(text.find("ColorForChan5=$00563412\r\n"), std::string::npos);
    const char* defaults[] = {"clRed", "clGreen", "clYellow", "clBlue", nullptr, "clMaroon",
                              "clOlive", "clNavy", "clPurple", "clTeal", "clGray", "clGray",
                              "clLime", "clFuchsia", "clWhite", "clAqua"};
    for (int i = 1; i <= 16; ++i) {
        if (defaults[i - 1] == nullptr)
            continue;
        EXPECT_NE(text.find("ColorForChan" + std::to_string(i) + "=" + defaults[i - 1] + "\r\n"),
                  std::string::npos) << i;
        if (i != 2) {
            EXPECT_NE(text.find("ChanState" + std::to_string(i) + "=0\r\n"), std::string::npos) << i;
        }
    }
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));

    // Read back into a fresh page.
    QWidget host;
    TfrmGrafik fresh(*link, &host);
    test::ProjectPages freshPages;
    freshPages.graph = &fresh;
    ASSERT_TRUE(freshPages.Open(standIns.State(), path));
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fresh.ChannelShown(i), i == 1);
        EXPECT_EQ(fresh.ChanItems[i]->isChecked(), i == 1);
        const QColor expected = i == 4 ? QColor(0x12, 0x34, 0x56) : ChannelColor(i + 1);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(fresh.SeriesOf(c, i)->pen().color(), expected);
        EXPECT_EQ(fresh.ilColor[i].pixelColor(i == 1 ? 4 : 5, i == 1 ? 4 : 5), expected);
    }

    // Legend and 3D on, then the project is closed.
    fresh.BtnLegend->click();
    fresh.Btn3D->click();
    fresh.ResetDefaults();
    EXPECT_FALSE(fresh.BtnLegend->isChecked());
    EXPECT_FALSE(fresh.Btn3D->isChecked());
    EXPECT_FALSE(fresh.ChartOf(0)->legend()->isVisible());
    for (int i = 0; i < 16; ++i) {
        EXPECT_FALSE(fresh.ChannelShown(i));
        EXPECT_EQ(fresh.SeriesOf(3, i)->pen().color(), ChannelColor(i + 1));
        EXPECT_EQ(fresh.ilColor[i].pixelColor(4, 4), QColor(Qt::black));
    }

    // In a project file: only the section "Graph" is rewritten; colour texts that are
    // no colour keep the channel's own colour; legend and 3D come back.
    const QString project = files.filePath("project.prj");
    {
        QFile f(project);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Common]\r\nActivePage=4\r\n[Graph]\r\nLegend=1\r\n3D=1\r\nColorForChan1=clPink\r\n"
                "ColorForChan2=$0000FF00\r\nColorForChan3=\r\nChanState3=1\r\nOld=1\r\n[Channels]\r\nx=1\r\n");
    }
    IniFile ini(project.toStdString());
    ASSERT_TRUE(fresh.LoadFromFile(ini));
    EXPECT_TRUE(fresh.BtnLegend->isChecked());
    EXPECT_TRUE(fresh.Btn3D->isChecked());
    EXPECT_TRUE(fresh.ChartOf(2)->legend()->isVisible());
    EXPECT_EQ(fresh.SeriesOf(0, 0)->pen().color(), ChannelColor(1));
    EXPECT_EQ(fresh.SeriesOf(0, 1)->pen().color(), QColor(0x00, 0xFF, 0x00));
    EXPECT_EQ(fresh.SeriesOf(0, 2)->pen().color(), ChannelColor(3));
    EXPECT_TRUE(fresh.ChannelShown(2));
    EXPECT_FALSE(fresh.ChannelShown(1));
    ASSERT_TRUE(fresh.SaveToFile(ini));
    ini.UpdateFile();
    const IniFile after(project.toStdString());
    EXPECT_EQ(after.ReadString("Common", "ActivePage", ""), "4");
    EXPECT_EQ(after.ReadString("Channels", "x", ""), "1");
    EXPECT_FALSE(after.ValueExists("Graph", "Old"));
    EXPECT_EQ(after.ReadString("Graph", "ColorForChan1", ""), "clRed");
    EXPECT_EQ(after.ReadString("Graph", "ColorForChan2", ""), "clLime");
    EXPECT_EQ(after.ReadString("Graph", "Legend", ""), "1");
}

// A fast run brings hundreds of readings a second: each is in its series at once,
// while the chart is drawn again at most ten times a second, and the last reading is
// drawn when the run pauses.
TEST_F(GraphPage, ReadingsReachTheSeriesAtOnceAndTheChartIsDrawnAtMostTenTimesASecond)
{
    page->SetChannelVisible(true, 0);
    QApplication::processEvents();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    page->Charts[0]->viewport()->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    const int readings = 80;
    for (int i = 0; i < readings; ++i) {
        Reading(1, i / 60.0, 100 + i, 20, 0.1, 0.01);
        ASSERT_EQ(Series(1, 0).Count(), static_cast<size_t>(i + 1));
        // The run's next reading comes after the window's thread had its turn.
        QApplication::processEvents();
    }
    const qint64 elapsed = clock.elapsed();
    EXPECT_LE(counter.paints, elapsed / 100 + 2) << "in " << elapsed << " ms";
    const double last = (readings - 1) / 60.0;
    EXPECT_TRUE(test::WaitUntil([&] {
        return page->TimeAxisOf(0)->max() >= last && page->ValueAxisOf(0)->max() >= 100 + readings - 1;
    }));
    page->Charts[0]->viewport()->removeEventFilter(&counter);
}

// A chart that takes long to draw (sixteen long, noisy lines on a slow machine) is
// drawn less often during a fast run, so that drawing it does not take the window's
// thread from the run: at most a twentieth of the time goes to it.
TEST_F(GraphPage, AChartThatIsDearToDrawIsDrawnLessOften)
{
    page->SetChannelVisible(true, 0);
    Reading(1, 0, 100, 20, 0.1, 0.01);
    QApplication::processEvents();
    // Every paint of the view now takes at least this long: the item lies under
    // whatever part of the chart is drawn again.
    constexpr int SlowPaintMs = 20;
    struct SlowItem : QGraphicsItem {
        QRectF boundingRect() const override { return {-1e4, -1e4, 2e4, 2e4}; }
        void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override
        {
            QThread::msleep(SlowPaintMs);
        }
    };
    auto* slow = new SlowItem;
    page->ChartOf(0)->scene()->addItem(slow);
    struct PaintClock : QObject {
        QElapsedTimer clock;
        std::vector<qint64> at;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                at.push_back(clock.elapsed());
            return false;
        }
    } paints;
    paints.clock.start();
    page->Charts[0]->viewport()->installEventFilter(&paints);
    ASSERT_TRUE(test::WaitUntil([&] { return !paints.at.empty(); }));
    // Readings as fast as the window's thread takes them, until the chart has been
    // drawn four more times. The first of these may still be the redraw the first
    // reading asked for, before any paint had been slow.
    for (int i = 1; paints.at.size() < 5; ++i) {
        Reading(1, i / 60.0, 100 + i % 7, 20, 0.1, 0.01);
        QApplication::processEvents();
    }
    page->Charts[0]->viewport()->removeEventFilter(&paints);
    page->ChartOf(0)->scene()->removeItem(slow);
    delete slow;
    // Twenty times the paint, less what a coarse timer may fire early.
    const qint64 least = 20 * SlowPaintMs * 9 / 10;
    for (size_t i = 2; i < paints.at.size(); ++i)
        EXPECT_GE(paints.at[i] - paints.at[i - 1], least) << "between paints " << i << " and " << i + 1;
}

// Chart 0 with channels 1, 4 and 13 shown, a few hundred readings each.
void FillChartForPictures(TfrmGrafik& page)
{
    for (int i = 0; i < 300; ++i) {
        const double x = i / 60.0 * 5;
        page.AddReading(0, x, 100.0 + 0.8 * std::sin(i / 25.0), 0.1, 0.01, 0.001);
        page.AddReading(3, x, 100.5 + 0.3 * std::cos(i / 40.0), 0.1, 0.01, 0.001);
        page.AddReading(12, x, 99.6 + 0.002 * i, 0.1, 0.01, 0.001);
    }
    for (int index : {0, 3, 12})
        page.SetChannelVisible(true, index);
}

TEST_F(GraphPage, MetafileThroughBtnSave)
{
    FillChartForPictures(*page);
    QApplication::processEvents();
    const QString path = ArtifactsDir() + "/graph.wmf";
    QFile::remove(path);
    prompts.saveNames = {path};
    page->BtnSave->click();
    ASSERT_EQ(prompts.fileDialogs.size(), 1u);
    EXPECT_EQ(prompts.fileDialogs[0].caption, QStringLiteral("Сохранение графика"));
    EXPECT_EQ(prompts.fileDialogs[0].text, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(prompts.filters[0], QStringLiteral("Windows Meta File (*.wmf)"));
    EXPECT_EQ(prompts.lastSuffix, QStringLiteral("wmf"));
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_TRUE(prompts.messages.empty());

    const QByteArray bytes = ReadAll(path);
    const test::WmfFile f = test::ReadWmf(bytes);
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.checksum, f.computedChecksum);
    EXPECT_EQ(f.right, page->Charts[0]->viewport()->width());
    EXPECT_EQ(f.bottom, page->Charts[0]->viewport()->height());
    EXPECT_EQ(test::CheckObjects(f), "");
    std::set<uint32_t> pens;
    for (const test::WmfRecord* r : f.All(test::WmfCreatePen))
        pens.insert(test::PenRgb(*r));
    for (uint32_t rgb : {0xFF0000u, 0x0000FFu, 0x00FF00u})
        EXPECT_TRUE(pens.count(rgb)) << std::hex << rgb;
    ExpectChartTitle(f);
    // The series are lines, each channel drawn with at least a few hundred points
    // over the whole plot.
    EXPECT_GE(f.All(test::WmfPolyline).size(), 3u);

    // An existing file and the answer No: the file stays byte for byte.
    prompts.saveNames = {path};
    prompts.answers = {QMessageBox::No};
    Reading(1, 30, 150, 0, 0, 0);
    page->BtnSave->click();
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(prompts.questions[0].text, QStringLiteral("Файл уже существует. Перезаписать?"));
    EXPECT_EQ(ReadAll(path), bytes);
    // Yes rewrites it.
    prompts.saveNames = {files.filePath("copy.wmf")};
    page->BtnSave->click();
    prompts.saveNames = {files.filePath("copy.wmf")};
    prompts.answers = {QMessageBox::Yes};
    page->SetChannelVisible(false, 12);
    page->BtnSave->click();
    EXPECT_NE(ReadAll(files.filePath("copy.wmf")), bytes);
    EXPECT_TRUE(prompts.messages.empty());

    // A name without extension gets ".wmf"; a cancelled dialog writes nothing.
    prompts.saveNames = {files.filePath("noext")};
    page->BtnSave->click();
    EXPECT_TRUE(QFile::exists(files.filePath("noext.wmf")));
    prompts.saveNames = {QString()};
    page->BtnSave->click();

    // A folder that cannot take the file: the operator is told, with the reason.
    QFile plain(files.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    prompts.saveNames = {files.filePath("plain/graph.wmf")};
    page->BtnSave->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Сохранение графика"));
    EXPECT_TRUE(prompts.messages[0].text.contains(files.filePath("plain/graph.wmf")));
    EXPECT_EQ(prompts.lastIcon, QMessageBox::Critical);
}

// A steady reading, from the first readings of a run on: the value lies inside the
// plot, across its middle, not on an edge. Picture: artifacts/graph-steady.png.
TEST_F(GraphPage, ASteadyReadingLiesInsideThePlot)
{
    struct Case {
        const char* name;
        bool autoY;  // the vertical axis follows the data, or takes the series' range
        int readings;
    };
    const Case cases[] = {
        {"one reading, automatic axis", true, 1},
        {"a short run, axis from showing the channel", false, 4},
        {"a short run, automatic axis", true, 6},
    };
    const double value = 25.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->SetChannelVisible(false, 0);
        page->ClearSeries();
        if (page->AutoY->isChecked() != c.autoY)
            page->AutoY->click();
        for (int i = 0; i < c.readings; ++i)
            Reading(1, 0.25 * i, value, value, value, value);
        page->SetChannelVisible(true, 0);
        ASSERT_TRUE(test::WaitUntil([&] {
            const QValueAxis* axis = page->ValueAxisOf(0);
            return axis->min() < value && value < axis->max();
        }));
        for (int chart = 0; chart < TfrmGrafik::ChartCount; ++chart) {
            const TfrmGrafik::Axis a = Value(chart);
            EXPECT_NEAR((value - a.min) / (a.max - a.min), 0.5, 1e-9) << "chart " << chart;
        }
        if (c.readings < 2)
            continue;
        // Once the chart has laid its axis labels out beside the plot, the drawn line:
        // channel 1's red pixels, in the plot and away from its edges.
        const QValueAxis* axis = page->ValueAxisOf(0);
        const int labels = QFontMetrics(axis->labelsFont()).horizontalAdvance("25.00000");
        ASSERT_TRUE(test::WaitUntil([&] { return page->ChartOf(0)->plotArea().left() > labels; }));
        const QRectF plot = page->ChartOf(0)->plotArea();
        int top = -1, bottom = -1;
        ASSERT_TRUE(test::WaitUntil([&] {
            const QImage shot = page->Charts[0]->grab().toImage();
            top = bottom = -1;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = int(plot.left()); x < int(plot.right()); ++x) {
                    const QColor p = shot.pixelColor(x, y);
                    if (p.red() > 200 && p.green() < 80 && p.blue() < 80) {
                        top = top < 0 ? y : top;
                        bottom = y;
                    }
                }
            return top >= 0;
        }));
        EXPECT_GT(top, plot.top() + plot.height() / 4);
        EXPECT_LT(bottom, plot.bottom() - plot.height() / 4);
        EXPECT_TRUE(panel->grab().save(ArtifactsDir() + "/graph-steady.png"));
    }
}

TEST_F(GraphPage, PrintAndScreenshot)
{
    FillChartForPictures(*page);
    QApplication::processEvents();
    // No printer on the desktop: the operator is told.
    page->printerSeam = [] { return std::unique_ptr<QPrinter>(); };
    page->BtnPrint->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Печать"));

    const QString pdf = ArtifactsDir() + "/graph-print.pdf";
    QFile::remove(pdf);
    page->printerSeam = [pdf] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        printer->setPageOrientation(QPageLayout::Landscape);
        return printer;
    };
    page->BtnPrint->click();
    EXPECT_EQ(prompts.messages.size(), 1u);
    const QByteArray bytes = ReadAll(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_GT(bytes.size(), 5000);

    ASSERT_EQ(panel->size(), QSize(780, 420));
    const QImage shot = panel->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(780, 420));
    EXPECT_TRUE(shot.save(ArtifactsDir() + "/graph-page.png"));
}

// A run goes on while the graph page has never been shown: the chart is laid out at
// its smallest, and its axes follow the readings only by whole pixels of that plot.
// When the operator opens the page, the chart fills it and the axes catch up.
TEST_F(GraphPage, AChartFirstShownDuringARunFillsThePage)
{
    QWidget hidden;
    hidden.resize(780, 420);
    auto* late = new TfrmGrafik(*link, &hidden);
    late->SetChannelVisible(true, 0);
    for (int i = 0; i < 100; ++i)
        late->AddReading(0, i / 60.0, 100 + i % 7, 20, 0.1, 0.01);
    QApplication::processEvents();
    ASSERT_LT(late->ChartOf(0)->plotArea().width(), 100) << "laid out hidden, at its smallest";
    // Less than a pixel of that plot further: the axis stays where it is.
    late->AddReading(0, 100 / 60.0, 103, 20, 0.1, 0.01);
    QApplication::processEvents();
    hidden.show();
    EXPECT_TRUE(test::WaitUntil([&] { return late->ChartOf(0)->plotArea().width() > 600; }, 5000))
        << "plot " << late->ChartOf(0)->plotArea().width() << " × " << late->ChartOf(0)->plotArea().height();
    EXPECT_TRUE(test::WaitUntil([&] { return late->TimeAxisOf(0)->max() >= 100 / 60.0; }));
}

// A run's view update waiting on the window's thread when a picture is made is
// delivered after the picture, not in the middle of it; the picture is laid out all
// the same.
TEST_F(GraphPage, APictureLeavesARunsUpdateWaiting)
{
    FillChartForPictures(*page);
    QApplication::processEvents();
    bool delivered = false;
    // As the run's view update comes: a call posted to the window's thread.
    QMetaObject::invokeMethod(
        page,
        [&] {
            delivered = true;
            Reading(1, 30, 150, 0, 0, 0);
        },
        Qt::QueuedConnection);
    const QString path = files.filePath("waiting.wmf");
    QString error;
    ASSERT_TRUE(page->WriteMetafile(path, &error)) << error.toStdString();
    EXPECT_FALSE(delivered);
    QApplication::processEvents();
    EXPECT_TRUE(delivered);

    const test::WmfFile f = test::ReadWmf(ReadAll(path));
    ASSERT_EQ(f.error, "");
    ExpectChartTitle(f);
}

}  // namespace
}  // namespace kord4
