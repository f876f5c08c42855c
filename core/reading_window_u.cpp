#include "reading_window_u.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "real6.h"
#include "text.h"

namespace kord4 {

namespace {

// A range text as a limit of the conversion, read without a heap allocation (the
// step runs for every reading).
bool LimitOf(const QString& text, long double& limit)
{
    char buf[64];
    if (text.size() >= static_cast<qsizetype>(sizeof buf))
        return false;
    size_t n = 0;
    for (const QChar c : text) {
        if (c.unicode() >= 128)
            return false;
        buf[n++] = static_cast<char>(c.unicode());
    }
    return ParseStrictNumber(std::string_view(buf, n), limit);
}

// Keeps the newest min(count, n) readings at the front and caps the count there,
// so that a window grown again refills instead of counting empty entries.
void FitLength(ReadingWindow& w, size_t n)
{
    const size_t length = w.times.size();
    size_t count = static_cast<size_t>(std::clamp<int32_t>(w.count, 0, static_cast<int32_t>(length)));
    if (length != n) {
        const size_t keep = std::min(count, n);
        const size_t from = count - keep;
        if (from > 0) {
            std::move(w.times.begin() + from, w.times.begin() + count, w.times.begin());
            std::move(w.values.begin() + from, w.values.begin() + count, w.values.begin());
            std::move(w.temps.begin() + from, w.temps.begin() + count, w.temps.begin());
        }
        w.times.resize(n, 0.0);
        w.values.resize(n, 0.0L);
        w.temps.resize(n, 0.0L);
        count = keep;
    }
    w.count = static_cast<int32_t>(count);
}

template <class T>
void PushNewest(std::vector<T>& window, T value)
{
    std::move(window.begin() + 1, window.end(), window.begin());
    window.back() = value;
}

// The mean of the value window converted to a temperature by the reading's scheme.
void ConvertMean(const WindowStepInput& in, long double mean, WindowStepResult& r)
{
    long double low = 0.0L;
    long double high = 1.0L;
    switch (in.scheme) {
    case 7:
    case 13:
        // A voltage is shown as measured.
        r.temperature = mean;
        return;
    case 6:
    case 10:
    case 12:
        // The channel table only lets numbers through; a text that is none anyway
        // makes no conversion rather than one with a made-up limit.
        if (!LimitOf(in.tMin, low) || !LimitOf(in.tMax, high)) {
            r.converted = true;
            r.status = StatusBadArgument;
            r.temperature = NoValue;
            return;
        }
        break;
    default:
        break;
    }
    r.converted = true;
    long double t = NoValue;
    r.status = KORD_DirectCalculation(in.code, mean, low, high, in.coeffs, in.coeffsHigh, &t);
    r.temperature = r.status == 0 ? t : NoValue;
}

// Least-squares slope of the temperatures over the seconds since the oldest reading,
// in °C per minute; false when the times give no slope (all equal).
bool Drift(const ReadingWindow& w, size_t n, long double& drift)
{
    long double sx = 0, sy = 0, sxy = 0, sxx = 0;
    const double t0 = w.times[0];
    for (size_t i = 0; i < n; ++i) {
        const long double x = RoundToReal6(static_cast<long double>(w.times[i] - t0) * 86400.0L);
        const long double y = w.temps[i];
        sx = RoundToReal6(sx + x);
        sy = RoundToReal6(sy + y);
        sxy = RoundToReal6(sxy + x * y);
        sxx = RoundToReal6(sxx + x * x);
    }
    const long double nn = static_cast<long double>(n);
    const long double denominator = nn * sxx - sx * sx;
    // Zero when every reading of the window carries one time; never negative but
    // for rounding.
    if (!(denominator > 0))
        return false;
    drift = (nn * sxy - sx * sy) / denominator * 60.0L;
    return true;
}

// The spread of one reading in °C: taken over the window's temperatures, since its
// SD of the mean enters a point's uncertainty as the spread of a temperature. A
// channel read without a characteristic (no reading of the window has a
// temperature) has only its values to spread.
long double StandardDeviation(const ReadingWindow& w, size_t n)
{
    const auto end = w.temps.begin() + static_cast<std::ptrdiff_t>(n);
    const bool hasTemperature =
        std::any_of(w.temps.begin(), end, [](long double t) { return t != NoValue; });
    const std::vector<long double>& x = hasTemperature ? w.temps : w.values;
    long double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += x[i];
    const long double mean = sum / static_cast<long double>(n);
    long double squares = 0;
    for (size_t i = 0; i < n; ++i) {
        const long double d = x[i] - mean;
        squares += d * d;
    }
    return std::sqrt(squares / static_cast<long double>(n - 1));
}

}  // namespace

// The partial sums of the mean and of the regression are held in the 6-byte real
// between additions (about 12 significant digits), as the workstation has always
// computed them, so that means and drifts agree with its earlier records.
long double RoundToReal6(long double value)
{
    long double rounded = 0;
    return real6::Round(value, rounded) ? rounded : NoValue;
}

void ReadingWindow::Clear()
{
    times.clear();
    values.clear();
    temps.clear();
    count = 0;
    stableStart = 0;
    stableCount = 0;
}

int EffectiveWindowSize(int n) { return std::max(n, 2); }

WindowStepResult ReadingWindowStep(ReadingWindow& w, const WindowStepInput& in)
{
    const size_t n = static_cast<size_t>(EffectiveWindowSize(in.n));
    FitLength(w, n);

    const long double v = FromReal6(in.value);
    const long double t = FromReal6(in.temperature);
    WindowStepResult r;
    r.shown = in.value;
    r.temperature = t;

    if (static_cast<size_t>(w.count) < n) {
        const size_t i = static_cast<size_t>(w.count);
        w.times[i] = in.time;
        w.values[i] = v;
        w.temps[i] = t;
        w.stableStart = in.time;
        ++w.count;
        w.stableCount = 0;
        return r;
    }

    PushNewest(w.times, in.time);
    PushNewest(w.values, v);
    PushNewest(w.temps, t);

    if (in.averaging && v != NoValue) {
        long double sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum = RoundToReal6(sum + w.values[i]);
        r.shown = ToReal6(sum / static_cast<long double>(n));
        ConvertMean(in, FromReal6(r.shown), r);
    }

    long double drift = 0;
    const bool sloped = Drift(w, n, drift);
    r.drift = sloped ? drift : NoValue;

    if (sloped && in.driftLimit > std::fabs(drift)) {
        r.stable = static_cast<long double>(in.settleMinutes) * 60.0L <
                   static_cast<long double>(in.time - w.stableStart) * 86400.0L;
    } else {
        w.stableStart = in.time;
        r.stable = false;
        w.stableCount = 0;
    }
    w.stableCount = r.stable ? w.stableCount + 1 : 0;

    r.sd = StandardDeviation(w, n);
    r.sdMean = r.sd / std::sqrt(static_cast<long double>(n));

    switch (in.mode) {
    case 1:
        r.ready = r.stable && w.stableCount >= 2;
        break;
    case 2:
        r.ready = r.stable && w.stableCount >= 4;
        break;
    default:
        r.ready = r.stable;
        break;
    }
    return r;
}

}  // namespace kord4
