// The graph view ("Визуализация"): for every channel how its value, temperature,
// deviation from the characteristic and drift change during a run, one chart per
// quantity of which one is shown at a time, with the tool bar that zooms, shifts,
// picks time ranges, prints and saves the shown chart as a Windows metafile, and the
// channel menu that shows, hides and colours the channels.
//
// The channels own their series (TChan::series, every reading of the run); each
// chart draws a decimated copy of the shown channels' series over its time axis
// (GraphCanvas), and every chart keeps its copies while another is shown.
//
// Mouse on a chart: a left-button drag toward the bottom right zooms into the drawn
// rectangle; a left-button drag toward the top left (the end above and left of the
// start) undoes the zoom, giving both axes of the chart back their automatic ranges;
// the right button opens the channel menu.
#pragma once

#include <QChartView>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "func_graf_u.h"
#include "graph_canvas.h"
#include "series_u.h"

class QAction;
class QChart;
class QComboBox;
class QLineSeries;
class QMenu;
class QPrinter;
class QRubberBand;
class QToolButton;
class QValueAxis;

namespace kord4 {

class IniFile;
class MainLink;

// A chart view with the graph view's mouse gestures (see the unit's comment).
class GraphChartView : public QChartView {
    Q_OBJECT

public:
    explicit GraphChartView(QChart* chart, QWidget* parent = nullptr);

    // A drag shorter than this in either direction is no gesture.
    static constexpr int MinimumDrag = 8;

    // How long the view's last paint of the whole plot took, in milliseconds; 0
    // before the first.
    double LastPaintMs() const { return lastPaintMs_; }

signals:
    void zoomRequested(const QRectF& viewRect);
    void undoZoomRequested();
    void menuRequested(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double lastPaintMs_ = 0;
    QRubberBand* band_ = nullptr;
    QPoint origin_;
    bool dragging_ = false;
};

class TfrmGrafik : public QWidget {
    Q_OBJECT

public:
    enum Chart { ValueChart = 0, TemperatureChart = 1, DeviationChart = 2, DriftChart = 3 };
    static constexpr int ChartCount = 4;
    // The range of one axis. While `automatic`, min and max follow the shown channels'
    // data (the time axis: first to last reading; the vertical axis: lowest to
    // highest value).
    struct Axis {
        double min = 0;
        double max = 1;
        bool automatic = true;
    };

    // Builds the page into parentPanel (filling it) with the four charts and one
    // set of series per channel of the state's channel list, and takes the state's
    // graph hooks (ClearSeries, AddGraphPoints) that the measurement run calls. The
    // state object and its channels outlive the page (it draws their series).
    TfrmGrafik(MainLink& link, QWidget* parentPanel);
    ~TfrmGrafik() override;

    // ---- what the rest of the program calls ----
    // Start of a run: every series emptied, both automatic ranges on.
    void ClearSeries();
    // One reading of a run: channel `index`'s (0-based, ChanList order) points at
    // x = minutes since the run started; a NoValue quantity adds no point to its
    // series.
    void AddReading(int index, double minutes, long double value, long double temperature,
                    long double deviation, long double drift);
    // The section "Graph" of the project file that the project's writer or reader
    // holds open.
    bool SaveToFile(IniFile& ini);
    bool LoadFromFile(const IniFile& ini);
    // Closing a project: no legend, flat, every channel hidden in its own colour.
    void ResetDefaults();

    // ---- the page's own steps ----
    // Registers a channel's four series under a title; false when the title is
    // registered already.
    bool AddChannelSeries(std::array<SeriesStore, 4>& series, const QString& title);
    // Shows or hides channel `index` (0-based) in every chart.
    void SetChannelVisible(bool visible, int index);
    void SetupChart(QChart* chart);
    void SetToolsEnabled(bool enabled);

    // ---- handlers ----
    void BtnClick(QObject* sender);      // BtnClear, BtnLegend, Btn3D, BtnPrint, BtnSave
    void BtnZoomClick(QObject* sender);  // ZoomOutX, ZoomOutY, ZoomInY, ZoomInX, AutoX, AutoY
    void BtnPosClick(QObject* sender);   // Left, Down, Up, Right
    void CBChange();
    void cbTimeChange();
    // A channel item of ChanPopup; Ctrl held recolours the channel instead.
    void ChanPopupClick(int index, Qt::KeyboardModifiers modifiers);
    void ChartZoom();
    void ChartUndoZoom();

    // ---- the mouse's zoom, in values of the shown chart ----
    void ZoomShownChart(const QRectF& values);
    void UndoZoomShownChart();

    // ---- state, as the tests and the project writer see it ----
    int ShownChart() const;
    int ChannelCount() const { return static_cast<int>(channels_.size()); }
    Axis TimeAxis(int chart) const { return charts_[static_cast<size_t>(chart)].time; }
    Axis ValueAxis(int chart) const { return charts_[static_cast<size_t>(chart)].value; }
    double LeftBound() const { return leftBound_; }
    bool ChannelShown(int index) const;
    ColorValue ChannelColorValue(int index) const;
    QChart* ChartOf(int chart) const;
    // The chart's series of a channel: its title, pen and visibility (the legend's),
    // without points; the chart's canvas draws them.
    QLineSeries* SeriesOf(int chart, int index) const;
    // What the chart draws for a channel now: the thinned copy of its series over the
    // time axis (nothing while the channel is hidden).
    QList<QPointF> DrawnPoints(int chart, int index) const;
    // The chart's time axis as the chart draws it now.
    QValueAxis* TimeAxisOf(int chart) const;
    QValueAxis* ValueAxisOf(int chart) const;

    // The shown chart on a printer, as large as the page allows.
    void PrintChart(QPrinter& printer);
    // The shown chart as a Windows metafile; false with the reason on failure.
    bool WriteMetafile(const QString& fileName, QString* error);

    // ---- controls, as the form names them ----
    QToolButton* ZoomOutX = nullptr;
    QToolButton* ZoomOutY = nullptr;
    QToolButton* ZoomInY = nullptr;
    QToolButton* ZoomInX = nullptr;
    QToolButton* Left = nullptr;
    QToolButton* Down = nullptr;
    QToolButton* Up = nullptr;
    QToolButton* Right = nullptr;
    QToolButton* AutoX = nullptr;
    QToolButton* AutoY = nullptr;
    QToolButton* BtnClear = nullptr;
    QToolButton* BtnLegend = nullptr;
    QToolButton* Btn3D = nullptr;
    QToolButton* BtnPrint = nullptr;
    QToolButton* BtnSave = nullptr;
    QComboBox* cbTime = nullptr;
    QComboBox* cbValue = nullptr;
    std::array<GraphChartView*, ChartCount> Charts{};
    QMenu* ChanPopup = nullptr;
    // One checkable item per channel (ticked = shown), and the buttons that stand for
    // them in the menu's two columns.
    QList<QAction*> ChanItems;
    QList<QToolButton*> ChanButtons;
    QList<QImage> ilColor;

    // Where BtnPrint prints: the desktop's default printer; nil when there is none.
    // Tests put a PDF printer here.
    std::function<std::unique_ptr<QPrinter>()> printerSeam;

    // Texts of the page.
    static const QStringList ValueItems;  // cbValue: the four quantities
    static const QStringList TimeItems;   // cbTime, with their runs of blanks
    static const std::array<double, 16> TimeRanges;  // minutes, per cbTime item
    static constexpr const char* Section = "Graph";

private:
    struct ChartParts {
        QChart* chart = nullptr;
        GraphChartView* view = nullptr;
        QValueAxis* x = nullptr;
        QValueAxis* y = nullptr;
        Axis time;
        Axis value{0, 1, true};
        GraphCanvas* canvas = nullptr;  // draws the copies, one line per channel
        std::vector<QLineSeries*> series;    // per channel
        std::vector<unsigned long long> drawn;  // the copy's version the canvas has drawn
    };
    struct ChannelEntry {
        std::array<SeriesStore, 4>* series = nullptr;
        QString title;
        bool shown = false;
        ColorValue color = 0;
    };

    void BuildToolBar(QWidget* bar);
    QToolButton* ToolButton(QWidget* bar, const QIcon& icon, const QString& hint, bool toggle);
    void SetChannelColor(int index, ColorValue color);
    void RedrawSwatch(int index);
    // Presses a toggle button as the operator would, running its handler.
    void Press(QToolButton* button);

    // Automatic ranges of every chart from the data; the shown chart's axes and
    // copies brought up to date and drawn.
    void Refresh();
    // A fast run brings hundreds of readings a second: the ranges follow each one at
    // once, the chart is drawn again RedrawInterval() after it.
    void RefreshSoon();
    // At most ten redraws a second, and fewer when a redraw is dear: drawing the
    // chart may take no more than 1/PaintShare of the window's thread, which also
    // serves the run, so sixteen long noisy lines do not slow the run down. Never
    // less than one redraw a second.
    int RedrawInterval() const;
    void UpdateAutomaticRanges(int chart);
    void ApplyShownChart();
    bool AxisMoves(const QValueAxis* axis, const Axis& range, double pixels) const;
    void ApplyAxis(QValueAxis* axis, const Axis& range, double pixels);
    int PlotColumns(int chart) const;
    void DropCopies(int chart);
    // Lays the shown chart out at its view's size before it is rendered elsewhere.
    void PrepareRender(int chart);
    void SaveChart();
    void PrintShownChart();

    MainLink& link_;
    std::array<ChartParts, ChartCount> charts_;
    std::vector<ChannelEntry> channels_;
    QStringList titles_;  // registered series titles, for the page's whole life
    QWidget* chanGrid_ = nullptr;
    double leftBound_ = 0;
    QColor lastChosen_ = Qt::black;
    bool exactAxes_ = false;  // rendering for a printer or a file: no half-pixel lag
    // Steps that show, hide or recolour many channels redraw once at their end.
    int batch_ = 0;
    bool refreshPending_ = false;
    static constexpr int RedrawMs = 100;
    static constexpr int SlowestRedrawMs = 1000;
    static constexpr int PaintShare = 50;
    QTimer redraw_;
    class Batch {
    public:
        explicit Batch(TfrmGrafik& page) : page_(page) { ++page_.batch_; }
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TfrmGrafik& page_;
    };
};

}  // namespace kord4
