/*
 * Draws each channel's thinned points as polylines over the chart's plot area, mapping them
 * through the two axes' current ranges on every paint. The constructor ties the item's bounds to
 * the chart's plot area and schedules a repaint whenever an axis range changes. AddLine pairs a
 * series with a decimator whose points Copy exposes, and paint reads those points along with the
 * series' pen and visibility.
 */
#include "graph_canvas.h"

#include <QChart>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <cmath>

namespace kord4 {

GraphCanvas::GraphCanvas(QChart* chart, QValueAxis* x, QValueAxis* y)
    : QGraphicsObject(chart), x_(x), y_(y), plot_(chart->plotArea())
{
    setZValue(SeriesZ);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    connect(chart, &QChart::plotAreaChanged, this, &GraphCanvas::PlotAreaChanged);
    // paint reads the ranges afresh each time, so a repaint is all that a range change needs.
    for (QValueAxis* axis : {x, y})
        connect(axis, &QValueAxis::rangeChanged, this, [this] { update(); });
}

int GraphCanvas::AddLine(QLineSeries* series)
{
    lines_.push_back(Line{series, SeriesDecimator()});
    // Lines are only ever appended, so the returned index stays valid for Copy.
    return LineCount() - 1;
}

void GraphCanvas::PlotAreaChanged(const QRectF& plot)
{
    if (plot == plot_)
        return;
    // Must run before plot_ changes, because boundingRect returns plot_ and the scene has to learn
    // the old bounds first.
    prepareGeometryChange();
    plot_ = plot;
}

QRectF GraphCanvas::boundingRect() const { return plot_; }

void GraphCanvas::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // The negated comparisons also skip a range that is NaN, zero-width or inverted.
    if (plot_.isEmpty() || !(x_->max() > x_->min()) || !(y_->max() > y_->min()))
        return;
    // As the chart maps a series' points: the axes' ranges onto the plot area, the
    // vertical axis growing upwards.
    const double x0 = x_->min(), y0 = y_->min();
    // Pixels per axis unit: a 400-pixel-wide plot over x from 0 to 10 gives dx = 40, so x = 2.5
    // lands 100 pixels right of the left edge.
    const double dx = plot_.width() / (x_->max() - x0);
    const double dy = plot_.height() / (y_->max() - y0);
    const double left = plot_.left(), bottom = plot_.bottom();
    painter->save();
    painter->setClipRect(plot_, Qt::IntersectClip);
    painter->setBrush(Qt::NoBrush);
    for (const Line& line : lines_) {
        const std::vector<SeriesPoint>& points = line.copy.Points();
        if (points.size() < 2 || !line.series->isVisible())
            continue;
        painter->setPen(line.series->pen());
        polyline_.clear();
        polyline_.reserve(static_cast<qsizetype>(points.size()));
        for (const SeriesPoint& p : points) {
            const QPointF at(left + (p.x - x0) * dx, bottom - (p.y - y0) * dy);
            // An overflowing or NaN coordinate ends the current piece, and the points after it
            // start a new one.
            if (std::isfinite(at.x()) && std::isfinite(at.y())) {
                polyline_.append(at);
                continue;
            }
            // A value too large to place breaks the line, as a gap would.
            if (polyline_.size() > 1)
                painter->drawPolyline(polyline_);
            polyline_.clear();
        }
        if (polyline_.size() > 1)
            painter->drawPolyline(polyline_);
    }
    polyline_.clear();
    painter->restore();
}

}  // namespace kord4
