// The lines of one graph chart, drawn by the page on the chart's plot area.
//
// A Qt Charts line series lays itself out in full whenever its points or its axes
// change, at about a microsecond a point (it builds a stroked outline of the whole
// line for hovering), so sixteen shown channels cost more than a repaint may take
// after every new time range or chart switch. The chart's line series therefore stay
// empty: they still carry each channel's title, pen and visibility, which the legend
// shows. This item sits among them (above the grid and the axes, below the legend),
// holds each channel's thinned copy and draws it with the series' pen over the axes'
// current ranges. It paints through QPainter as the series did, so the view, the
// printer and the metafile get the same lines.
#pragma once

#include <QGraphicsObject>
#include <QPolygonF>
#include <QRectF>
#include <vector>

#include "series_u.h"

class QChart;
class QLineSeries;
class QValueAxis;

namespace kord4 {

class GraphCanvas : public QGraphicsObject {
    Q_OBJECT

public:
    // Becomes a child of the chart; follows its plot area and its two axes.
    GraphCanvas(QChart* chart, QValueAxis* x, QValueAxis* y);

    // Where Qt Charts puts its series: above the grid (2) and the axes (3), below
    // the legend (5).
    static constexpr double SeriesZ = 4;

    // A line per channel, drawn in the order added (later ones on top) while its
    // series is visible, in the series' pen.
    int AddLine(QLineSeries* series);
    int LineCount() const { return static_cast<int>(lines_.size()); }
    SeriesDecimator& Copy(int line) { return lines_[static_cast<size_t>(line)].copy; }
    const SeriesDecimator& Copy(int line) const { return lines_[static_cast<size_t>(line)].copy; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    struct Line {
        QLineSeries* series = nullptr;
        SeriesDecimator copy;
    };
    void PlotAreaChanged(const QRectF& plot);

    QValueAxis* x_;
    QValueAxis* y_;
    QRectF plot_;
    std::vector<Line> lines_;
    QPolygonF polyline_;  // reused by every paint
};

}  // namespace kord4
