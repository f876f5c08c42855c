// The reading window on a hand clock: sequences of readings through
// ReadingWindowStep, the mean converted by the real library, and the trace of the
// cases a person should read (artifacts/reading-window-trace.csv).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "clock.h"
#include "data_u.h"
#include "kord4.h"
#include "reading_window_u.h"

namespace kord4::test {
namespace {

constexpr long double NV = NoValue;

struct Reading {
    double sec;        // since the case's start
    long double v;     // the reading value
    long double t;     // the reading temperature
    int n = -1;        // window size from this reading on (-1: unchanged)
};

// What one or more consecutive steps must give; unset fields are not checked.
struct Expect {
    size_t from = 0;
    size_t to = 0;
    std::optional<long double> shown;
    std::optional<long double> T;
    std::optional<long double> drift;
    std::optional<long double> sd;
    std::optional<bool> stable;
    std::optional<int> stableCount;
    std::optional<bool> ready;
    std::optional<int> count;  // readings the window holds after the step
    std::optional<int32_t> status;
};

struct WindowCase {
    const char* name;
    const char* trace;  // the case's name in the trace file, nullptr when not traced
    int n;
    bool averaging;
    int mode;
    long double limit;
    int settle;
    uint8_t scheme;
    uint8_t code;
    const char* tMin;
    const char* tMax;
    std::vector<Reading> readings = {};
    std::vector<Expect> expects = {};
};

// `count` readings `every` seconds apart from `sec`, value and temperature rising
// by dv and dt per reading.
std::vector<Reading> Ramp(int count, double sec, double every, long double v, long double dv,
                          long double t, long double dt)
{
    std::vector<Reading> r;
    for (int i = 0; i < count; ++i)
        r.push_back({sec + i * every, v + i * dv, t + i * dt});
    return r;
}

std::vector<Reading> Join(std::initializer_list<std::vector<Reading>> parts)
{
    std::vector<Reading> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Expect Steps(size_t from, size_t to)
{
    Expect e;
    e.from = from;
    e.to = to;
    return e;
}

Expect Filling(size_t from, size_t to)
{
    Expect e = Steps(from, to);
    e.drift = NV;
    e.sd = NV;
    e.stable = false;
    e.stableCount = 0;
    e.ready = false;
    return e;
}
Expect Stable(size_t from, size_t to, bool stable, bool ready)
{
    Expect e = Steps(from, to);
    e.stable = stable;
    e.ready = ready;
    return e;
}
Expect At(size_t step) { return Steps(step, step); }

// Standard deviation (n - 1) of 0, 1, …, 9 times 0.01: the spread of ten readings
// 0.01 apart.
const long double Sd10 = 0.01L * std::sqrt(55.0L / 6.0L);
const long double Sd5 = 0.01L * std::sqrt(2.5L);

long double Pt100(long double r)
{
    long double t = 0;
    EXPECT_EQ(KORD_DirectCalculation(16, r, 0, 1, nullptr, -1, &t), 0);
    return t;
}
long double Current420(long double i, long double low, long double high)
{
    long double t = 0;
    EXPECT_EQ(KORD_DirectCalculation(33, i, low, high, nullptr, -1, &t), 0);
    return t;
}
// The mean as a 6-byte real, as the window shows it.
long double Mean6(std::initializer_list<long double> v)
{
    long double s = 0;
    for (long double x : v)
        s += x;
    return FromReal6(ToReal6(s / static_cast<long double>(v.size())));
}

std::vector<WindowCase> Cases()
{
    std::vector<WindowCase> c;

    {   // Ten readings fill the window; the eleventh drops the first (an outlier), and
        // the channel turns stable with the first full-window reading more than a
        // minute after the last filling one (63 s, the ninth reading after it).
        WindowCase w{"fill of 10, the eleventh reading, settle", "fill", 10, false, 0, 0.5L, 1,
                     7, 0, "", ""};
        w.readings = Join({{{0, 200, 30}}, Ramp(19, 7, 7, 100.01L, 0.01L, 20.001L, 0.001L)});
        Expect e9 = At(9);
        e9.count = 10;
        Expect e10 = At(10);
        e10.sd = Sd10 / 10;  // the temperatures' spread: they step by 0.001 °C
        e10.drift = 0.001L / 7 * 60;
        e10.stable = false;
        e10.shown = 100.10L;
        e10.T = 20.010L;
        Expect e18 = At(18);
        e18.stable = true;
        e18.stableCount = 1;
        e18.ready = true;
        w.expects = {Filling(0, 9), e9, e10, Stable(10, 17, false, false), e18,
                     Stable(19, 19, true, true)};
        c.push_back(w);
    }
    {   // Stable, then one reading 1 °C up: the drift (1.2 °C/min) is above the limit.
        WindowCase w{"a stable channel loses it to the drift", "limit", 5, false, 1, 0.5L, 1, 7, 0,
                     "", ""};
        w.readings = Join({Ramp(15, 0, 7, 1, 0, 20, 0), {{105, 1, 21}, {112, 1, 21}}});
        Expect e13 = At(13);
        e13.stable = true;
        e13.stableCount = 1;
        e13.ready = false;  // mode 1 wants two stable readings
        Expect e14 = At(14);
        e14.stable = true;
        e14.stableCount = 2;
        e14.ready = true;
        Expect e15 = At(15);
        e15.drift = 60.0L * 14 / 490;  // slope of 20, 20, 20, 20, 21 over 0, 7, …, 28 s
        e15.stable = false;
        e15.stableCount = 0;
        e15.ready = false;
        w.expects = {Filling(0, 4), Stable(5, 12, false, false), e13, e14, e15,
                     Stable(16, 16, false, false)};
        c.push_back(w);
    }
    {   // Mode 2: ready from the fourth stable reading; a reading above the limit
        // resets the count and the settle time.
        WindowCase w{"mode 2 ready after four stable readings", "mode2", 5, false, 2, 0.5L, 1, 7,
                     0, "", ""};
        w.readings = Join({Ramp(18, 0, 7, 1, 0, 20, 0), {{126, 1, 22}},
                           Ramp(16, 133, 7, 1, 0, 20, 0)});
        Expect e16 = At(16);
        e16.stableCount = 4;
        e16.ready = true;
        Expect e18 = At(18);
        e18.stable = false;
        e18.stableCount = 0;
        e18.ready = false;
        Expect e34 = At(34);
        e34.stableCount = 4;
        e34.ready = true;
        // The spike drifts the window while it passes through (level only while it
        // sits in the middle); the settle time starts again after the last reading
        // above the limit (154 s), so the channel is stable again from 217 s.
        w.expects = {Filling(0, 4), Stable(5, 12, false, false), Stable(13, 15, true, false),
                     e16, Stable(17, 17, true, true), e18, Stable(19, 30, false, false),
                     Stable(31, 33, true, false), e34};
        c.push_back(w);
    }
    {   // n 10 -> 5 keeps the five newest and goes on full; 5 -> 10 refills (the
        // statistics stay NoValue until the window is full again), averaging on.
        WindowCase w{"shrink 10 to 5 and grow again, averaging", "shrink-grow", 10, true, 0, 0.5L,
                     1, 7, 0, "", ""};
        w.readings = Ramp(10, 0, 7, 1.00L, 0.01L, 1.00L, 0.01L);
        w.readings.push_back({70, 1.10L, 1.10L, 5});
        w.readings.push_back({77, 1.11L, 1.11L});
        w.readings.push_back({84, 1.12L, 1.12L, 10});
        for (int i = 0; i < 5; ++i)
            w.readings.push_back({91.0 + 7 * i, 1.13L + 0.01L * i, 1.13L + 0.01L * i});
        Expect e10 = At(10);
        e10.count = 5;
        e10.shown = Mean6({1.06L, 1.07L, 1.08L, 1.09L, 1.10L});
        e10.T = e10.shown;
        e10.sd = Sd5;
        e10.drift = 0.01L / 7 * 60;
        Expect e12 = Filling(12, 12);
        e12.count = 6;
        e12.shown = 1.12L;
        e12.T = 1.12L;
        Expect e16 = Filling(16, 16);
        e16.count = 10;
        Expect e17 = At(17);
        e17.count = 10;
        e17.shown = Mean6({1.08L, 1.09L, 1.10L, 1.11L, 1.12L, 1.13L, 1.14L, 1.15L, 1.16L, 1.17L});
        e17.sd = Sd10;
        w.expects = {Filling(0, 9), e10, e12, Filling(13, 16), e16, e17};
        c.push_back(w);
    }
    {   // A reading without a result enters the window as 9999: no averaging for it,
        // but the means and the drift take the number while it is in the window.
        WindowCase w{"a NoValue reading in a full window", "novalue", 5, true, 0, 0.5L, 1, 7, 0, "",
                     ""};
        w.readings = Join({Ramp(16, 0, 7, 2, 0, 2, 0), {{112, NV, NV}}, Ramp(8, 119, 7, 2, 0, 2, 0)});
        Expect e16 = At(16);
        e16.shown = NV;
        e16.T = NV;
        Expect e17 = At(17);
        e17.shown = Mean6({2, 2, 2, NV, 2});
        e17.T = e17.shown;
        w.expects = {Stable(13, 15, true, true), e16, e17, Stable(16, 24, false, false)};
        c.push_back(w);
    }
    {   // More readings than the window holds, all at one time: no slope, no drift.
        WindowCase w{"equal times", "equal-times", 3, false, 0, 100, 0, 7, 0, "", ""};
        w.readings = Join({Ramp(5, 0, 0, 1, 0.01L, 20, 0.01L), Ramp(3, 7, 7, 1.05L, 0.01L, 20.05L, 0.01L)});
        Expect e3 = At(3);
        e3.drift = NV;
        e3.sd = 0.01L;
        e3.stable = false;
        e3.ready = false;
        Expect e5 = At(5);
        e5.stable = true;
        w.expects = {Filling(0, 2), e3, Stable(4, 4, false, false), e5};
        c.push_back(w);
    }
    {   // The first full-window reading 59.9 s after the last filling one is not
        // stable, the one 60.1 s after it is.
        WindowCase w{"settle just under and over 60 s", nullptr, 2, false, 0, 1, 1, 7, 0, "", ""};
        w.readings = {{0, 1, 20}, {1, 1, 20}, {60.9, 1, 20}, {61.1, 1, 20}};
        w.expects = {Filling(0, 1), Stable(2, 2, false, false), Stable(3, 3, true, true)};
        c.push_back(w);
    }
    {
        WindowCase w{"drift limit 0: never stable", nullptr, 3, false, 0, 0, 0, 7, 0, "", ""};
        w.readings = Ramp(20, 0, 7, 1, 0, 20, 0);
        w.expects = {Stable(0, 19, false, false)};
        c.push_back(w);
    }
    {
        WindowCase w{"mode 1 ready from the second stable reading", nullptr, 2, false, 1, 1, 0, 7,
                     0, "", ""};
        w.readings = Ramp(5, 0, 7, 1, 0, 20, 0);
        Expect e2 = At(2);
        e2.stable = true;
        e2.stableCount = 1;
        e2.ready = false;
        Expect e3 = At(3);
        e3.stableCount = 2;
        e3.ready = true;
        w.expects = {Filling(0, 1), e2, e3};
        c.push_back(w);
    }
    {   // The spin edit's minimum is 2; a project's "Average" may hold 1 or 0.
        WindowCase w{"a window below 2 counts as 2", nullptr, 1, false, 0, 1, 0, 7, 0, "", ""};
        w.readings = {{0, 1, 20}, {7, 2, 21}, {14, 3, 22}, {21, 4, 23, 0}};
        Expect e2 = At(2);
        e2.count = 2;
        e2.sd = std::sqrt(0.5L);
        w.expects = {Filling(0, 1), e2};
        c.push_back(w);
    }
    {   // Scheme 7 without averaging: the reading as it came.
        WindowCase w{"averaging off", nullptr, 3, false, 0, 1, 0, 7, 0, "", ""};
        w.readings = Ramp(5, 0, 7, 1, 0.5L, 20, 0.5L);
        Expect e4 = At(4);
        e4.shown = 3;
        e4.T = 22;
        e4.status = 0;
        w.expects = {e4};
        c.push_back(w);
    }
    {   // Scheme 1, Pt100 (code 16): the mean resistance converted with limits 0 and 1.
        WindowCase w{"averaging, scheme 1, Pt100", nullptr, 4, true, 0, 1, 0, 1, 16, "-50", "200"};
        w.readings = Ramp(6, 0, 7, 119.37L, 0.01L, 49.99L, 0.0026L);
        Expect e4 = At(4);
        e4.shown = Mean6({119.38L, 119.39L, 119.40L, 119.41L});
        e4.T = Pt100(*e4.shown);
        e4.status = 0;
        Expect e5 = At(5);
        e5.T = Pt100(Mean6({119.39L, 119.40L, 119.41L, 119.42L}));
        w.expects = {e4, e5};
        c.push_back(w);
    }
    {   // Scheme 6, 4-20 mA (code 33): the limits are the channel's range texts.
        WindowCase w{"averaging, scheme 6, range texts as limits", nullptr, 4, true, 0, 1, 0, 6, 33,
                     "-50", "150"};
        w.readings = Ramp(5, 0, 7, 11.97L, 0.01L, 49.7L, 0.1L);
        Expect e4 = At(4);
        e4.shown = Mean6({11.98L, 11.99L, 12.00L, 12.01L});
        e4.T = Current420(*e4.shown, -50, 150);
        e4.status = 0;
        w.expects = {e4};
        c.push_back(w);
    }
    {   // A conversion the library refuses: T is NoValue and its status is reported.
        WindowCase w{"averaging, failed conversion of the mean", nullptr, 2, true, 0, 1, 0, 1, 53,
                     "", ""};
        w.readings = Ramp(3, 0, 7, 100, 1, 0, 2.6L);
        Expect e2 = At(2);
        e2.shown = 101.5L;
        e2.T = NV;
        e2.status = StatusCalcFailed;
        w.expects = {e2};
        c.push_back(w);
    }
    {   // A range text that is no number: no conversion, T NoValue.
        WindowCase w{"averaging, scheme 6, a limit that is no number", nullptr, 2, true, 0, 1, 0, 6,
                     33, "-50", "abc"};
        w.readings = Ramp(3, 0, 7, 12, 0, 50, 0);
        Expect e2 = At(2);
        e2.shown = 12;
        e2.T = NV;
        e2.status = StatusBadArgument;
        w.expects = {e2};
        c.push_back(w);
    }
    {   // Fault: a shrink while filling kept the count and moved empty entries to the
        // front; now the readings stay in front and the window goes on filling.
        WindowCase w{"shrink while filling", nullptr, 10, true, 0, 1, 0, 7, 0, "", ""};
        w.readings = Ramp(3, 0, 7, 1, 1, 20, 1);
        w.readings.push_back({21, 4, 23, 5});
        w.readings.push_back({28, 5, 24});
        w.readings.push_back({35, 6, 25});
        Expect e3 = Filling(3, 3);
        e3.count = 4;
        Expect e4 = Filling(4, 4);
        e4.count = 5;
        Expect e5 = At(5);
        e5.shown = 4;  // (2 + 3 + 4 + 5 + 6) / 5
        e5.sd = std::sqrt(2.5L);  // 21 .. 25 °C
        w.expects = {Filling(0, 2), e3, e4, e5};
        c.push_back(w);
    }
    {   // Fault: the spread was taken over the values, so a Pt10's 0.002 Ω went into
        // the uncertainty as 0.002 °C. Readings 10.002, 9.998, 10.000 Ω at 0.05,
        // -0.05, 0 °C: the spread is that of the temperatures, 0.05 °C.
        WindowCase w{"the spread in °C, a Pt10", "sd-celsius", 3, false, 0, 100, 0, 1, 6, "", ""};
        w.readings = {{0, 10.000L, 0}, {7, 10.002L, 0.05L}, {14, 9.998L, -0.05L},
                      {21, 10.000L, 0}};
        Expect e3 = At(3);
        e3.sd = 0.05L;
        w.expects = {Filling(0, 2), e3};
        c.push_back(w);
    }
    {   // A reference with a three-point characteristic is read without a conversion
        // (code 0, temperature NoValue): its spread stays that of its values.
        WindowCase w{"no temperature: the spread of the values", "sd-values", 3, false, 0, 100, 0,
                     8, 0, "", ""};
        w.readings = {{0, 100.000L, NV}, {7, 100.002L, NV}, {14, 99.998L, NV}, {21, 100.000L, NV}};
        Expect e3 = At(3);
        e3.sd = 0.002L;
        w.expects = {Filling(0, 2), e3};
        c.push_back(w);
    }
    // A window grown during a run refills, and the count of stable readings starts
    // again with it: modes 1 and 2 wait for two and four stable readings after the
    // refill as after the first fill. Window 2 stable and ready until reading 6 grows
    // it to 4; readings 6 and 7 fill it, 8 is its first stable reading.
    for (const int mode : {1, 2}) {
        WindowCase w{mode == 1 ? "grown during a run, mode 1" : "grown during a run, mode 2",
                     mode == 1 ? "grow-mode1" : "grow-mode2", 2, false, mode, 1, 0, 7, 0, "", ""};
        w.readings = Ramp(12, 0, 7, 1, 0, 20, 0);
        w.readings[6].n = 4;
        Expect e5 = At(5);
        e5.stableCount = 4;
        e5.ready = true;
        Expect e7 = At(7);
        e7.count = 4;
        Expect e8 = At(8);
        e8.stable = true;
        e8.stableCount = 1;
        e8.ready = false;
        Expect e9 = At(9);
        e9.stableCount = 2;
        e9.ready = mode == 1;
        w.expects = {e5, Filling(6, 7), e7, e8, e9, Stable(10, 10, true, mode == 1),
                     Stable(11, 11, true, true)};
        c.push_back(w);
    }
    {   // The inverted voltage (scheme 13) is shown as measured, like scheme 7: the
        // window mean of the negative readings is both the value and T, unconverted.
        WindowCase w{"averaging, scheme 13, inverted voltage", "scheme13", 3, true, 0, 100, 0, 13,
                     35, "0", "300"};
        w.readings = {{0, -12.00L, -12.00L}, {7, -12.03L, -12.03L}, {14, -11.97L, -11.97L},
                      {21, -12.06L, -12.06L}};
        Expect e3 = At(3);
        e3.shown = Mean6({-12.03L, -11.97L, -12.06L});
        e3.T = e3.shown;
        e3.status = 0;
        e3.sd = 0.0458257569495584L;  // √((0.01² + 0.05² + 0.04²) / 2)
        w.expects = {Filling(0, 2), e3};
        c.push_back(w);
    }
    return c;
}

// Values and means agree to the 6-byte real's precision; drifts and spreads come from
// differences of times read off a clock in days, good to about a microsecond.
void ExpectReal(std::optional<long double> expected, long double actual, const char* what,
                double relative = 1e-9)
{
    if (!expected)
        return;
    if (*expected == NV) {
        EXPECT_EQ(actual, NV) << what;
        return;
    }
    EXPECT_NEAR(static_cast<double>(actual), static_cast<double>(*expected),
                relative * std::max(1.0, std::fabs(static_cast<double>(*expected))))
        << what;
}

QString G(long double v) { return GeneralText(v); }

TEST(ReadingWindow, SequencesOnHandClock)
{
    const QString dir = QStringLiteral(KORD4_BINARY_DIR) + "/artifacts";
    QDir().mkpath(dir);
    QFile file(dir + "/reading-window-trace.csv");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    QTextStream out(&file);
    out << "case;seconds;n;averaging;mode;limit;settle;value;temp;shown;T;drift;sd;stable;"
           "stable_count;ready\n";

    const QDateTime start(QDate(2026, 3, 2), QTime(9, 30, 0));
    for (const WindowCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ManualClock clock(start);
        ReadingWindow w;
        WindowStepInput in;
        in.n = c.n;
        in.averaging = c.averaging;
        in.mode = c.mode;
        in.driftLimit = c.limit;
        in.settleMinutes = c.settle;
        in.scheme = c.scheme;
        in.code = c.code;
        in.tMin = QString::fromUtf8(c.tMin);
        in.tMax = QString::fromUtf8(c.tMax);
        std::vector<WindowStepResult> results;
        std::vector<int> counts;
        std::vector<int> stableCounts;
        for (const Reading& r : c.readings) {
            clock.Set(start.addMSecs(std::llround(r.sec * 1000)));
            if (r.n >= 0)
                in.n = r.n;
            in.value = ToReal6(r.v);
            in.temperature = ToReal6(r.t);
            in.time = clock.Now();
            const WindowStepResult res = ReadingWindowStep(w, in);
            results.push_back(res);
            counts.push_back(w.count);
            stableCounts.push_back(w.stableCount);
            EXPECT_EQ(w.times.size(), static_cast<size_t>(EffectiveWindowSize(in.n)));
            EXPECT_EQ(w.values.size(), w.times.size());
            EXPECT_EQ(w.temps.size(), w.times.size());
            EXPECT_LE(w.count, static_cast<int>(w.times.size()));
            if (!res.stable) {
                EXPECT_EQ(w.stableCount, 0);
            }
            if (res.sd == NV) {
                EXPECT_EQ(res.sdMean, NV);
            } else {
                const long double n = EffectiveWindowSize(in.n);
                EXPECT_NEAR(static_cast<double>(res.sdMean),
                            static_cast<double>(res.sd / std::sqrt(n)), 1e-12);
            }
            if (c.trace != nullptr)
                out << c.trace << ';' << G(r.sec) << ';' << in.n << ';' << (c.averaging ? 1 : 0)
                    << ';' << c.mode << ';' << G(c.limit) << ';' << c.settle << ';'
                    << G(FromReal6(in.value)) << ';' << G(FromReal6(in.temperature)) << ';'
                    << G(FromReal6(res.shown)) << ';' << G(res.temperature) << ';' << G(res.drift)
                    << ';' << G(res.sd) << ';' << (res.stable ? 1 : 0) << ';' << w.stableCount
                    << ';' << (res.ready ? 1 : 0) << '\n';
        }
        for (const Expect& e : c.expects) {
            ASSERT_LT(e.to, results.size());
            for (size_t s = e.from; s <= e.to; ++s) {
                SCOPED_TRACE("step " + std::to_string(s));
                const WindowStepResult& r = results[s];
                ExpectReal(e.shown, FromReal6(r.shown), "shown");
                ExpectReal(e.T, r.temperature, "T");
                ExpectReal(e.drift, r.drift, "drift", 1e-6);
                ExpectReal(e.sd, r.sd, "sd", 1e-6);
                if (e.stable) {
                    EXPECT_EQ(r.stable, *e.stable);
                }
                if (e.ready) {
                    EXPECT_EQ(r.ready, *e.ready);
                }
                if (e.stableCount) {
                    EXPECT_EQ(stableCounts[s], *e.stableCount);
                }
                if (e.count) {
                    EXPECT_EQ(counts[s], *e.count);
                }
                if (e.status) {
                    EXPECT_EQ(r.status, *e.status);
                    EXPECT_EQ(r.converted, c.scheme != 7 && c.scheme != 13 && c.averaging);
                }
            }
        }
    }
}

// The step's rounding of its partial sums gives what the 6-byte real gives: random
// values over the whole range, the halfway cases of the last kept bit, and the ends.
TEST(ReadingWindow, RoundingAsTheSixByteReal)
{
    std::vector<long double> values = {0.0L, -0.0L, 1.0L, -1.0L, 9999.0L, 100.01L, -273.15L,
                                       1e-40L, 1e40L, 1e-39L, 1.7e38L, 1.8e38L, 1e300L,
                                       std::numeric_limits<long double>::infinity(),
                                       -std::numeric_limits<long double>::infinity(),
                                       std::numeric_limits<long double>::quiet_NaN(),
                                       std::numeric_limits<long double>::denorm_min()};
    // 1 + k / 2^41: every other one is a tie between two 40-bit significands.
    for (int k = 0; k < 8; ++k)
        for (int e : {-129, -128, -60, 0, 1, 20, 126, 127})
            for (long double sign : {1.0L, -1.0L})
                values.push_back(sign * std::ldexp(1.0L + std::ldexp(static_cast<long double>(k), -41), e));
    // The largest 40-bit significand and its neighbours, which round up into the next
    // power of two.
    for (int e : {-129, 0, 126}) {
        const long double top = std::ldexp(2.0L - std::ldexp(1.0L, -39), e);
        values.push_back(top);
        values.push_back(std::nextafter(top, 4.0L * top));
        values.push_back(top + std::ldexp(1.0L, e - 40));
    }
    uint64_t seed = 7;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const long double m = 1.0L + static_cast<long double>(seed >> 11) / 9007199254740992.0L;
        const int e = static_cast<int>(seed % 280) - 140;
        values.push_back(((seed >> 5) & 1 ? -1 : 1) * std::ldexp(m, e));
    }
    for (long double v : values) {
        const long double expected = FromReal6(ToReal6(v));
        const long double actual = RoundToReal6(v);
        EXPECT_TRUE(actual == expected && std::signbit(actual) == std::signbit(expected))
            << static_cast<double>(v) << ": " << static_cast<double>(actual) << " instead of "
            << static_cast<double>(expected);
    }
}

// A drift exactly at the limit is not within it; the next larger limit is.
TEST(ReadingWindow, DriftEqualToTheLimitIsNotWithin)
{
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 30, 0));
    const auto run = [&start](long double limit) {
        ManualClock clock(start);
        ReadingWindow w;
        WindowStepInput in;
        in.n = 3;
        in.driftLimit = limit;
        in.settleMinutes = 0;
        in.scheme = 7;
        WindowStepResult last;
        for (int i = 0; i < 4; ++i) {
            clock.Set(start.addSecs(7 * i));
            in.value = ToReal6(1);
            in.temperature = ToReal6(20 + 0.1L * i);
            in.time = clock.Now();
            last = ReadingWindowStep(w, in);
        }
        return last;
    };
    const long double drift = run(100).drift;
    ASSERT_NEAR(static_cast<double>(drift), 0.1 / 7 * 60, 1e-6);
    EXPECT_FALSE(run(drift).stable);
    EXPECT_TRUE(run(std::nextafter(drift, 1.0L)).stable);
}

// The window keeps its memory across steps and runs: once sized, a step allocates
// nothing (the vectors' storage stays where it is), and an emptied window keeps it.
TEST(ReadingWindow, StorageStaysWhileTheSizeStays)
{
    ReadingWindow w;
    WindowStepInput in;
    in.n = 10;
    in.averaging = true;
    in.scheme = 7;
    in.value = ToReal6(1);
    in.temperature = ToReal6(20);
    in.time = 46000;
    ReadingWindowStep(w, in);
    const double* times = w.times.data();
    const long double* values = w.values.data();
    for (int i = 0; i < 50; ++i) {
        in.time += 1.0 / 86400;
        ReadingWindowStep(w, in);
    }
    EXPECT_EQ(w.times.data(), times);
    EXPECT_EQ(w.values.data(), values);
    w.Clear();
    EXPECT_EQ(w.count, 0);
    EXPECT_TRUE(w.times.empty());
    ReadingWindowStep(w, in);
    EXPECT_EQ(w.times.data(), times);
    EXPECT_EQ(w.count, 1);
}

}  // namespace
}  // namespace kord4::test
