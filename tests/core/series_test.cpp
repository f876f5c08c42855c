// The graph series store and the decimated copies the charts draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "series_u.h"

namespace kord4 {
namespace {

// Exact equality on both coordinates: the tests expect the copy to hold the store's own values,
// not values near them.
bool Same(const SeriesPoint& a, const SeriesPoint& b) { return a.x == b.x && a.y == b.y; }

bool Holds(const std::vector<SeriesPoint>& points, const SeriesPoint& p)
{
    return std::any_of(points.begin(), points.end(), [&](const SeriesPoint& q) { return Same(p, q); });
}

bool InXOrder(const std::vector<SeriesPoint>& points)
{
    // Not strict: equal x values side by side still count as sorted, because the check fails only
    // when a later x is smaller.
    return std::is_sorted(points.begin(), points.end(),
                          [](const SeriesPoint& a, const SeriesPoint& b) { return a.x < b.x; });
}

// One reading a second for a day: x in minutes, a slow sine as the value.
void FillDay(SeriesStore& s, size_t count = 86400)
{
    // 86400 readings at i / 60 put x between 0 and about 1439.98 minutes, and y stays between 19
    // and 21.
    for (size_t i = 0; i < count; ++i)
        s.Add(static_cast<double>(i) / 60.0, 20.0 + std::sin(static_cast<double>(i) / 5000.0));
}

// For every pixel column of [x0, x1] (a point on an edge belongs to the column
// right of it): the copy holds the column's first, lowest, highest and last point.
void ExpectColumnsKept(const SeriesStore& s, const std::vector<SeriesPoint>& copy, double x0,
                       double x1, int columns)
{
    const double w = (x1 - x0) / columns;
    // Walks the columns from 0 instead of dividing, so each column edge comes from the same x0 +
    // (c + 1) * w product used for `edge` below. A point exactly on an edge goes to the right, and
    // the last column takes everything up to x1.
    const auto columnOf = [&](double x) {
        long long c = 0;
        while (c + 1 < columns && x >= x0 + static_cast<double>(c + 1) * w)
            ++c;
        return c;
    };
    // Starts at the first stored point at or after x0, so points left of the range are never
    // assigned a column.
    size_t i = s.LowerBound(x0);
    long long col = 0;
    while (i < s.Count() && s[i].x <= x1) {
        col = columnOf(s[i].x);
        // The last column has no inner edge: its edge is x1, and the loop below keeps it open
        // through col + 1 == columns.
        const double edge = col + 1 < columns ? x0 + static_cast<double>(col + 1) * w : x1;
        // The comparisons are strict, so on equal y the earliest point of the column stays lowest
        // or highest.
        size_t first = i, low = i, high = i, last = i;
        for (++i; i < s.Count() && s[i].x <= x1 && (s[i].x < edge || col + 1 == columns); ++i) {
            if (s[i].y < s[low].y) low = i;
            if (s[i].y > s[high].y) high = i;
            last = i;
        }
        // ASSERT_TRUE returns only from this helper; the test goes on with the next case.
        for (size_t k : {first, low, high, last})
            ASSERT_TRUE(Holds(copy, s[k])) << "column " << col << " point " << k;
    }
}

TEST(SeriesStore, KeepsPointsInXOrderAndTheirBounds)
{
    struct Case {
        const char* name;
        std::vector<SeriesPoint> added;
        std::vector<double> xs;  // expected order
        // Whether Add reports the point as going on the end; false for a point placed before one
        // already stored.
        std::vector<bool> appended;
        double minY, maxY;
    };
    // In the second case a point whose x equals the last x still counts as appended.
    const Case cases[] = {
        {"in time order", {{0, 5}, {1, 3}, {2, 7}}, {0, 1, 2}, {true, true, true}, 3, 7},
        {"equal times stay in arrival order", {{1, 1}, {1, 2}}, {1, 1}, {true, true}, 1, 2},
        {"a late point goes to its place", {{0, 1}, {2, 2}, {1, -4}}, {0, 1, 2}, {true, true, false}, -4, 2},
        {"before all", {{5, 0}, {3, 9}}, {3, 5}, {true, false}, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeriesStore s;
        for (size_t i = 0; i < c.added.size(); ++i)
            EXPECT_EQ(s.Add(c.added[i].x, c.added[i].y), c.appended[i]) << i;
        ASSERT_EQ(s.Count(), c.xs.size());
        for (size_t i = 0; i < c.xs.size(); ++i)
            EXPECT_EQ(s[i].x, c.xs[i]) << i;
        EXPECT_EQ(s.MinY(), c.minY);
        EXPECT_EQ(s.MaxY(), c.maxY);
        EXPECT_EQ(s.MinX(), c.xs.front());
        EXPECT_EQ(s.MaxX(), c.xs.back());
    }
}

TEST(SeriesStore, GrowsOverChunksAndClears)
{
    SeriesStore s;
    // Three full chunks plus 17 points spill into a fourth, so the late point shifts points across
    // three chunk borders.
    const size_t n = 3 * SeriesStore::ChunkSize + 17;
    for (size_t i = 0; i < n; ++i)
        s.Add(static_cast<double>(i), static_cast<double>(i % 100));
    // A late point near the start shifts every later point across the chunk borders.
    s.Add(0.5, -1);
    ASSERT_EQ(s.Count(), n + 1);
    EXPECT_EQ(s[1].x, 0.5);
    // After the insert, index 1 holds 0.5, so index ChunkSize holds what was at ChunkSize - 1.
    EXPECT_EQ(s[SeriesStore::ChunkSize].x, static_cast<double>(SeriesStore::ChunkSize - 1));
    EXPECT_EQ(s[n].x, static_cast<double>(n - 1));
    // The x values run 0, 0.5, 1 … 100 …, so 100 sits at index 101 and the point past it is at
    // index 102.
    EXPECT_EQ(s.LowerBound(100), 101u);
    EXPECT_EQ(s.UpperBound(100), 102u);
    // Below every x gives 0, and above every x gives Count().
    EXPECT_EQ(s.LowerBound(-1), 0u);
    EXPECT_EQ(s.LowerBound(1e9), s.Count());
    const auto revision = s.Revision();
    s.Clear();
    EXPECT_TRUE(s.Empty());
    EXPECT_GT(s.Revision(), revision);
    s.Add(7, 8);
    // After Clear the bounds start afresh from the first new point, not from the old range of -1
    // to 99.
    EXPECT_EQ(s.MinY(), 8);
    EXPECT_EQ(s.MaxY(), 8);
}

TEST(SeriesDecimator, KeepsWhatEachPixelColumnShows)
{
    struct Case {
        const char* name;
        double x0, x1;  // the axis range, minutes
        int columns;
        bool automatic;
    };
    // A day at one reading a second: 1440 minutes.
    const Case cases[] = {
        {"whole day, fixed", 0, 1440, 700, false},
        {"an hour in the middle", 600, 660, 700, false},
        {"range starting before the data", -30, 30, 500, false},
        {"range past the data", 1400, 1500, 300, false},
        {"whole day, automatic", 0, 1439.99, 700, true},
    };
    SeriesStore s;
    FillDay(s);
    // One spike among the 86,400 points.
    SeriesStore spiked;
    // Copied in x order, so every Add appends; reading 43210 is at about 720.17 minutes, and only
    // the whole-day cases contain it.
    for (size_t i = 0; i < s.Count(); ++i)
        spiked.Add(s[i].x, i == 43210 ? 95.0 : s[i].y);
    const SeriesPoint spike = spiked[43210];

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeriesDecimator d;
        // 1439.99 still takes in the last reading, which is at about 1439.983 minutes.
        const bool built = c.automatic ? d.CoverAutomatic(spiked, c.x0, c.x1, c.columns)
                                       : d.CoverFixed(spiked, c.x0, c.x1, c.columns);
        EXPECT_TRUE(built);
        const auto& copy = d.Points();
        EXPECT_TRUE(InXOrder(copy));
        // At most four points per column plus the two points just beyond the edges, e.g. 4 * 700 +
        // 2 = 2802 for the fixed whole day. An automatic grid may have up to AutoGrowth times as
        // many columns.
        EXPECT_LE(copy.size(), 4 * std::ceil((c.automatic ? SeriesDecimator::AutoGrowth : 1) * c.columns) + 2);
        if (spike.x >= c.x0 && spike.x <= c.x1) {
            EXPECT_TRUE(Holds(copy, spike));
        }
        // The range's first and last point, and the one just beyond each edge.
        const size_t first = spiked.LowerBound(c.x0);
        const size_t last = spiked.UpperBound(c.x1);
        if (first < spiked.Count() && spiked[first].x <= c.x1) {
            EXPECT_TRUE(Holds(copy, spiked[first]));
            EXPECT_TRUE(Holds(copy, spiked[last - 1]));
        }
        // The range that starts before the data has no point before it: first is 0 and the check
        // is skipped.
        if (first > 0) {
            EXPECT_TRUE(Holds(copy, spiked[first - 1]));
        }
        if (last < spiked.Count()) {
            EXPECT_TRUE(Holds(copy, spiked[last]));
        }
        // An automatic grid's column count differs from c.columns, so the per-column check applies
        // only to fixed ranges.
        if (!c.automatic) {
            ExpectColumnsKept(spiked, copy, c.x0, c.x1, c.columns);
        }
    }
}

TEST(SeriesDecimator, AFixedRangeIsLaidAgainOnlyWhenItMustBe)
{
    SeriesStore s;
    // 3600 readings: x from 0 to about 59.98 minutes.
    FillDay(s, 3600);
    struct Case {
        const char* name;
        double x0, x1;
        int columns;
        bool rebuilt;
    };
    // In order, each against the grid the one before left.
    const Case cases[] = {
        {"first cover", 0, 30, 600, true},
        {"the same", 0, 30, 600, false},
        {"the plot a few pixels narrower (its labels grew)", 0, 30, 594, false},
        {"back to the width of the grid", 0, 30, 600, false},
        {"wider than the grid: buckets would span two pixels", 0, 30, 601, true},
        {"much narrower: too many points for the plot", 0, 30, 300, true},
        {"another range", 5, 35, 300, true},
    };
    SeriesDecimator d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // CoverFixed returns true only when it laid a new grid. A grid laid for 600 columns still
        // serves 594, but not 601 or 300.
        EXPECT_EQ(d.CoverFixed(s, c.x0, c.x1, c.columns), c.rebuilt);
    }
}

TEST(SeriesDecimator, ReadingsUpdateTheCopyAsARebuildWould)
{
    // Readings arrive one by one with noise and an occasional spike; after each
    // reading the kept copy equals a copy built afresh on the same grid.
    struct Case {
        const char* name;
        bool automatic;
        double x0, x1;
    };
    const Case cases[] = {
        {"fixed range 0..30 min", false, 0, 30},
        {"fixed range starting later", false, 10, 20},
        {"automatic range following the run", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixed seed makes the noise and the spikes the same on every run.
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0, 0.05);
        SeriesStore s;
        SeriesDecimator d;
        const int columns = 120;
        int rebuilds = 0;
        for (int i = 0; i < 3000; ++i) {
            const double x = i / 60.0;
            // Adds a spike of 3 at readings 0, 997, 1994 and 2991.
            const double y = 100 + noise(rng) + (i % 997 == 0 ? 3 : 0);
            const bool appended = s.Add(x, y);
            // The first reading lays the grid. The automatic range uses 1 while x is 0, since 0..0
            // would be an empty range.
            if (!d.Valid()) {
                c.automatic ? d.CoverAutomatic(s, 0, x > 0 ? x : 1, columns)
                            : d.CoverFixed(s, c.x0, c.x1, columns);
                continue;
            }
            const std::vector<SeriesPoint> previous = d.Points();
            // Returns the first index of the copy that may have changed, or a negative value when
            // nothing in it moved.
            const long long changed = d.PointAdded(s, appended);
            const std::vector<SeriesPoint> kept = d.Points();
            // Nothing before the reported index moved.
            const size_t unchanged = changed < 0 ? kept.size() : static_cast<size_t>(changed);
            for (size_t k = 0; k < std::min({unchanged, previous.size(), kept.size()}); ++k)
                ASSERT_TRUE(Same(previous[k], kept[k])) << "reading " << i << " point " << k;
            if (changed < 0) {
                ASSERT_EQ(previous.size(), kept.size());
            }
            // Only a grid that stayed as it was can be compared with a fresh fill, so a relaid
            // grid skips the comparison.
            const bool rebuilt = c.automatic ? d.CoverAutomatic(s, 0, x, columns)
                                             : d.CoverFixed(s, c.x0, c.x1, columns);
            rebuilds += rebuilt;
            if (rebuilt)
                continue;
            ASSERT_LE(changed, static_cast<long long>(kept.size())) << "reading " << i;
            // The copy keeps its grid, and Refill builds the points afresh from the store on that
            // same grid; the result is the reference.
            SeriesDecimator fresh = d;
            fresh.Refill(s);
            ASSERT_EQ(fresh.Points().size(), kept.size()) << "reading " << i;
            for (size_t k = 0; k < kept.size(); ++k)
                ASSERT_TRUE(Same(fresh.Points()[k], kept[k])) << "reading " << i << " point " << k;
        }
        if (c.automatic) {
            // The grid grows by a quarter with the run: from the second reading (a
            // second) to 3000 seconds it is laid some log(3000) / log(1.25) times, not
            // on every reading.
            const double growths = std::log(3000.0) / std::log(SeriesDecimator::AutoGrowth);
            EXPECT_LE(rebuilds, growths + 3);
            EXPECT_GE(rebuilds, growths / 2);
        } else {
            // The readings reach 50 minutes, past both fixed ranges, yet a fixed grid is never
            // relaid.
            EXPECT_EQ(rebuilds, 0);
        }
    }
}

}  // namespace
}  // namespace kord4
