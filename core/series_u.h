// The channels' graph series and the thinned copies that the graph view draws.
//
// A channel keeps four series (value, temperature, deviation from the
// characteristic, drift), each every (minutes since the run started, value) point of
// the run. A day at one reading a second is 86,400 points a series and 64 series in
// all, far more than a chart can draw quickly, so the view draws a decimated copy of
// the shown time range instead: for every bucket of the range (never wider than a
// pixel column) the first, lowest, highest and last point in x order, plus the one
// point just outside each edge so that the lines run on to the plot's border. The
// copy follows new readings at the cost of its last bucket; it is rebuilt only when
// the range or the plot width changes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace kord4 {

struct SeriesPoint {
    double x = 0;  // minutes since the run started
    double y = 0;
};

// Every point of one series, in x order. Points are kept in fixed-size chunks so a
// day-long series grows without copying itself and without holding twice its size.
class SeriesStore {
public:
    static constexpr size_t ChunkSize = 4096;

    SeriesStore() = default;
    SeriesStore(const SeriesStore&) = delete;
    SeriesStore& operator=(const SeriesStore&) = delete;

    // Readings arrive in time order and go to the end; a point with a smaller x than
    // the last one still goes to its place in x order (a chart series keeps its x
    // values ascending). Returns false in that case.
    bool Add(double x, double y);
    // Empties the series and gives back its memory.
    void Clear();

    size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    const SeriesPoint& operator[](size_t i) const
    {
        return chunks_[i / ChunkSize][i % ChunkSize];
    }
    // The points from i to the end of the chunk that holds it, for scans that walk
    // many points in order.
    std::span<const SeriesPoint> RunFrom(size_t i) const
    {
        const size_t end = std::min(count_, (i / ChunkSize + 1) * ChunkSize);
        return {&chunks_[i / ChunkSize][i % ChunkSize], end - i};
    }
    // Bounds of the points; meaningless while the series is empty.
    double MinX() const { return (*this)[0].x; }
    double MaxX() const { return (*this)[count_ - 1].x; }
    double MinY() const { return minY_; }
    double MaxY() const { return maxY_; }

    // Index of the first point with x >= value (Count() when there is none).
    size_t LowerBound(double value) const;
    // Index of the first point with x > value (Count() when there is none).
    size_t UpperBound(double value) const;

    // Bumped by every change, so a copy knows when it must be rebuilt.
    unsigned long long Revision() const { return revision_; }

private:
    SeriesPoint& At(size_t i) { return chunks_[i / ChunkSize][i % ChunkSize]; }

    std::vector<std::unique_ptr<SeriesPoint[]>> chunks_;
    size_t count_ = 0;
    double minY_ = 0;
    double maxY_ = 0;
    unsigned long long revision_ = 0;
};

// The thinned copy of one series over a range of x, kept in step with the store.
class SeriesDecimator {
public:
    // The copy of [x0, x1] with `columns` buckets, one per pixel column: the range of
    // a fixed axis. Rebuilds only when the range changed or the plot grew wider (or
    // much narrower); true then.
    bool CoverFixed(const SeriesStore& store, double x0, double x1, int columns);
    // For an axis that follows the data (its maximum moves with every reading): keeps
    // the bucket grid while it still covers [x0, x1] with buckets no wider than a
    // pixel column, else lays a new grid a quarter longer than the range (AutoGrowth),
    // so that a run rebuilds only each time its length grew by a quarter. True when
    // the copy was rebuilt.
    static constexpr double AutoGrowth = 1.25;
    bool CoverAutomatic(const SeriesStore& store, double x0, double x1, int columns);

    // Brings the copy up to date after store.Add; `appended` is what Add returned.
    // Returns the first index of the copy that changed, or -1 when nothing did.
    long long PointAdded(const SeriesStore& store, bool appended);

    // Refills the copy from the store on the grid it has (after the store changed
    // other than by Add).
    void Refill(const SeriesStore& store);

    const std::vector<SeriesPoint>& Points() const { return points_; }
    // Bumped whenever Points() changes, so a drawn series knows when to take it again.
    unsigned long long Version() const { return version_; }
    // Forgets the grid and the copy; the next Cover lays a new one.
    void Invalidate();
    bool Valid() const { return valid_; }

private:
    struct Bucket {
        long long index = -1;  // bucket number, -1 for none yet
        size_t first = 0, low = 0, high = 0, last = 0;  // store indexes
        double lowY = 0, highY = 0;  // the values at low and high
        static Bucket Open(long long index, size_t i, double y) { return {index, i, i, i, i, y, y}; }
        void Include(size_t i, double y)
        {
            if (y < lowY) {
                lowY = y;
                low = i;
            }
            if (y > highY) {
                highY = y;
                high = i;
            }
            last = i;
        }
    };
    void Build(const SeriesStore& store, double gridStart, double gridEnd, long long buckets);
    double EdgeAfter(long long bucket) const;  // right edge; infinite for the last
    long long BucketOf(double x) const;
    void EmitBucket(const Bucket& b, const SeriesStore& store);

    bool valid_ = false;
    bool fixed_ = false;
    int columns_ = 0;
    double gridStart_ = 0;   // left edge of bucket 0
    double gridEnd_ = 0;     // right edge of the last bucket (inclusive)
    double width_ = 1;       // of one bucket
    long long buckets_ = 0;  // in the grid
    std::vector<SeriesPoint> points_;
    bool hasBefore_ = false;  // points_[0] is the last point left of the grid
    bool hasAfter_ = false;   // points_.back() is the first point right of the grid
    Bucket open_;             // the rightmost bucket that holds points
    size_t openStart_ = 0;    // where its points begin in points_
    size_t seen_ = 0;         // store points the copy has taken into account
    unsigned long long version_ = 0;
};

}  // namespace kord4
