/*
 * Tracks the reference temperature of one measurement run. Init chooses either a measurement-table
 * row or a manual value, and AddSample keeps the last two samples in a sliding window with slot 0
 * the older. ReferenceAt extrapolates linearly from that window to a reading's time and gives the
 * channel's deviation from it. A manual reference always holds two equal samples, so the value
 * passes through unchanged. Init resets the sample count, so it comes before any AddSample or
 * ReferenceAt of a run.
 */
#include "term_ex_u.h"

#include "app_state.h"

namespace kord4 {

namespace {

// An exact comparison with the NoValue sentinel; every other number counts as a real value.
bool IsNoValue(long double v) { return v == NoValue; }

}  // namespace

void TTermEx::Init(const AppState& state, const ReferenceChoice& chooser, long double manual, double now)
{
    // Clearing the count keeps samples from an earlier run out of this run's extrapolation.
    sampleCount = 0;
    // Rows outside 1..ChanCount, including 0, fall through to the manual reference below.
    if (chooser.row >= 1 && chooser.row <= ChanCount) {
        referenceRow = static_cast<uint8_t>(chooser.row);
        // A row whose thermometer the lists no longer hold (renamed or deleted
        // since the chooser was filled) names no thermometer; -1 would claim the
        // manual reference.
        const int at = TermNamed(state, chooser.name);
        term = at >= 0 ? TermAt(state, at) : EntryRef{0, UnknownEntry, {}};
        return;
    }
    referenceRow = 0;
    term = EntryRef{};
    // The manual value becomes a sample at once, so ReferenceAt has a result before any further
    // AddSample.
    AddSample(manual, now);
}

void TTermEx::AddSample(long double temperature, double time)
{
    if (referenceRow == 0) {
        sampleTime = {time, time};
        sampleTemp = {temperature, temperature};
        sampleCount = 2;
    } else if (sampleCount >= 2) {
        sampleTime[0] = sampleTime[1];
        sampleTemp[0] = sampleTemp[1];
        sampleTime[1] = time;
        sampleTemp[1] = temperature;
    } else {
        sampleTime[sampleCount] = time;
        sampleTemp[sampleCount] = temperature;
        ++sampleCount;
    }
}

void TTermEx::ReferenceAt(long double& reference, long double& deviation, long double x,
                          double time) const
{
    // A missing channel value x gives a missing deviation, whatever the reference is.
    const auto deviationFrom = [x](long double r) { return IsNoValue(x) ? NoValue : x - r; };
    const double t0 = sampleTime[0];
    const double t1 = sampleTime[1];
    const long double T0 = sampleTemp[0];
    const long double T1 = sampleTemp[1];
    if (sampleCount == 0) {
        reference = NoValue;
        deviation = NoValue;
    } else if (referenceRow == 0) {
        if (IsNoValue(T0) || IsNoValue(T1)) {
            reference = NoValue;
            deviation = NoValue;
        } else {
            reference = T0;
            deviation = deviationFrom(T0);
        }
    } else if (t1 - t0 == 0) {
        // Two samples at one instant give no slope; the channel is reported on the
        // reference exactly, as the workstation always has (kept for its records).
        reference = T0;
        deviation = 0;
    } else if (sampleCount >= 2) {
        // With either sample missing there is no slope, so the newer temperature stands in and the
        // deviation stays unknown.
        if (IsNoValue(T0) || IsNoValue(T1)) {
            reference = T1;
            deviation = NoValue;
        } else {
            // Linear extrapolation past the newer sample. With t0 = 1, t1 = 2, T0 = 20 and T1 =
            // 21, a reading at time 2.5 gives (0.5 × 1) / 1 + 21 = 21.5.
            reference = static_cast<long double>(time - t1) * (T1 - T0) /
                            static_cast<long double>(t1 - t0) + T1;
            deviation = deviationFrom(reference);
        }
    } else if (IsNoValue(T0)) {
        reference = NoValue;
        deviation = NoValue;
    } else {
        reference = T0;
        deviation = deviationFrom(T0);
    }
}

long double TTermEx::NewerTemperature() const
{
    if (sampleCount >= 2)
        return sampleTemp[1];
    return sampleCount == 1 ? sampleTemp[0] : NoValue;
}

long double TTermEx::OlderTemperature() const
{
    return sampleCount == 0 ? NoValue : sampleTemp[0];
}

}  // namespace kord4
