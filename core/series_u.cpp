#include "series_u.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kord4 {

// ---- SeriesStore --------------------------------------------------------------

bool SeriesStore::Add(double x, double y)
{
    const bool appended = count_ == 0 || x >= MaxX();
    if (count_ == chunks_.size() * ChunkSize)
        chunks_.push_back(std::make_unique<SeriesPoint[]>(ChunkSize));
    if (appended) {
        At(count_) = {x, y};
        ++count_;
    } else {
        // Out of time order: shift the later points up by one. Never the case for a
        // run's readings, whose times only grow.
        const size_t pos = UpperBound(x);
        ++count_;
        for (size_t i = count_ - 1; i > pos; --i)
            At(i) = At(i - 1);
        At(pos) = {x, y};
    }
    if (count_ == 1) {
        minY_ = maxY_ = y;
    } else {
        minY_ = std::min(minY_, y);
        maxY_ = std::max(maxY_, y);
    }
    ++revision_;
    return appended;
}

void SeriesStore::Clear()
{
    chunks_.clear();
    chunks_.shrink_to_fit();
    count_ = 0;
    minY_ = maxY_ = 0;
    ++revision_;
}

size_t SeriesStore::LowerBound(double value) const
{
    size_t lo = 0, hi = count_;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if ((*this)[mid].x < value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

size_t SeriesStore::UpperBound(double value) const
{
    size_t lo = 0, hi = count_;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if ((*this)[mid].x <= value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// ---- SeriesDecimator ------------------------------------------------------------

void SeriesDecimator::Invalidate()
{
    valid_ = false;
    points_.clear();
    points_.shrink_to_fit();
    ++version_;
}

bool SeriesDecimator::CoverFixed(const SeriesStore& store, double x0, double x1, int columns)
{
    columns = std::max(columns, 1);
    // A plot a little narrower than the grid (its labels took a few pixels) keeps it:
    // the buckets stay no wider than a pixel column.
    if (valid_ && fixed_ && gridStart_ == x0 && gridEnd_ == x1 && columns_ >= columns &&
        columns_ <= std::ceil(AutoGrowth * columns))
        return false;
    fixed_ = true;
    columns_ = columns;
    Build(store, x0, std::max(x0, x1), columns);
    return true;
}

bool SeriesDecimator::CoverAutomatic(const SeriesStore& store, double x0, double x1, int columns)
{
    columns = std::max(columns, 1);
    const double span = x1 - x0;
    // A change of the plot's width alone keeps the grid while its buckets stay no
    // wider than a pixel column.
    if (valid_ && !fixed_ && gridStart_ == x0 && x1 <= gridEnd_ && width_ * columns <= span)
        return false;
    fixed_ = false;
    columns_ = columns;
    if (span > 0)
        Build(store, x0, x0 + AutoGrowth * span,
              static_cast<long long>(std::ceil(AutoGrowth * columns)));
    else
        Build(store, x0, x0, 1);
    return true;
}

double SeriesDecimator::EdgeAfter(long long b) const
{
    return b + 1 >= buckets_ ? std::numeric_limits<double>::infinity()
                             : gridStart_ + static_cast<double>(b + 1) * width_;
}

long long SeriesDecimator::BucketOf(double x) const
{
    if (!(width_ > 0))
        return 0;
    const double q = std::floor((x - gridStart_) / width_);
    long long b = q < 0 ? 0 : q >= static_cast<double>(buckets_) ? buckets_ - 1 : static_cast<long long>(q);
    // The edges decide, so a point near one lands in the same bucket however it is
    // reached (a rebuild walks the edges, a new reading divides).
    while (x >= EdgeAfter(b))
        ++b;
    while (b > 0 && x < EdgeAfter(b - 1))
        --b;
    return b;
}

void SeriesDecimator::EmitBucket(const Bucket& b, const SeriesStore& store)
{
    size_t idx[4] = {b.first, b.low, b.high, b.last};
    std::sort(idx, idx + 4);
    const size_t* end = std::unique(idx, idx + 4);
    for (const size_t* p = idx; p != end; ++p)
        points_.push_back(store[*p]);
}

void SeriesDecimator::Build(const SeriesStore& store, double gridStart, double gridEnd,
                            long long buckets)
{
    gridStart_ = gridStart;
    gridEnd_ = gridEnd;
    buckets_ = std::max<long long>(buckets, 1);
    width_ = (gridEnd - gridStart) / static_cast<double>(buckets_);
    points_.clear();
    hasBefore_ = hasAfter_ = false;
    open_ = Bucket{};
    openStart_ = 0;

    const size_t n = store.Count();
    size_t i = store.LowerBound(gridStart_);
    if (i > 0) {
        points_.push_back(store[i - 1]);
        hasBefore_ = true;
    }
    // Points come in x order: a division only where a bucket ends. A new time range
    // over a day's run walks every point of every shown series here, so the scan
    // goes a chunk at a time with the open bucket's extremes at hand.
    double edge = -std::numeric_limits<double>::infinity();
    Bucket open;
    for (bool inside = true; inside && i < n;) {
        for (const SeriesPoint& p : store.RunFrom(i)) {
            if (p.x > gridEnd_) {
                inside = false;
                break;
            }
            if (p.x < edge) {
                open.Include(i, p.y);
            } else {
                const long long b = BucketOf(p.x);
                if (b != open.index) {
                    if (open.index >= 0)
                        EmitBucket(open, store);
                    open = Bucket::Open(b, i, p.y);
                } else {
                    open.Include(i, p.y);
                }
                edge = EdgeAfter(b);
            }
            ++i;
        }
    }
    open_ = open;
    openStart_ = points_.size();
    if (open_.index >= 0)
        EmitBucket(open_, store);
    if (i < n) {
        points_.push_back(store[i]);
        hasAfter_ = true;
    }
    seen_ = n;
    valid_ = true;
    ++version_;
}

void SeriesDecimator::Refill(const SeriesStore& store)
{
    if (valid_)
        Build(store, gridStart_, gridEnd_, buckets_);
}

long long SeriesDecimator::PointAdded(const SeriesStore& store, bool appended)
{
    if (!valid_)
        return -1;
    if (!appended || store.Count() < seen_ || (hasAfter_ && store.Count() > seen_ &&
                                               store[store.Count() - 1].x <= gridEnd_)) {
        Refill(store);
        return 0;
    }
    long long first = -1;
    auto changed = [&first](size_t at) {
        if (first < 0 || static_cast<long long>(at) < first)
            first = static_cast<long long>(at);
    };
    for (size_t i = seen_; i < store.Count(); ++i) {
        const SeriesPoint& p = store[i];
        if (p.x < gridStart_) {
            // Everything so far lies left of the grid: the copy is just this point.
            points_.assign(1, p);
            hasBefore_ = true;
            openStart_ = 1;
            changed(0);
        } else if (p.x <= gridEnd_) {
            const long long b = BucketOf(p.x);
            if (b == open_.index) {
                open_.Include(i, p.y);
                points_.resize(openStart_);
            } else {
                open_ = Bucket::Open(b, i, p.y);
                openStart_ = points_.size();
            }
            changed(openStart_);
            EmitBucket(open_, store);
        } else if (!hasAfter_) {
            points_.push_back(p);
            hasAfter_ = true;
            changed(points_.size() - 1);
        }
    }
    seen_ = store.Count();
    if (first >= 0)
        ++version_;
    return first;
}

}  // namespace kord4
