// One reading of a channel through its window of the last n readings: the shown
// value (the window mean when averaging), its temperature, the drift as a
// least-squares slope in °C per minute, the spread in °C, and the stable and ready
// decisions. Runs on the measurement thread; no allocation while n stays the same.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "data_u.h"
#include "kord4.h"

namespace kord4 {

// The window kept in each channel; the three arrays always have one length, and
// the readings stored stand at indexes 0 .. count-1, oldest first.
struct ReadingWindow {
    std::vector<double> times;        // days, oldest first
    std::vector<long double> values;  // reading values
    std::vector<long double> temps;   // reading temperatures as the library returned them
    int32_t count = 0;                // readings stored since the window was emptied (≤ length)
    double stableStart = 0;           // since when the drift stays within the limit
    int32_t stableCount = 0;          // consecutive stable readings

    void Clear();  // empties the windows (end of a run); their memory is kept for the next
};

struct WindowStepInput {
    int n = 10;                 // window size (below 2 counts as 2)
    bool averaging = false;
    long double driftLimit = 0;  // °C per minute
    int settleMinutes = 1;
    int mode = 0;               // 0 "Опрос", 1 "Поверка ТС", 2 "Поверка ТП"
    uint8_t scheme = 0;
    uint8_t code = 0;
    const long double* coeffs = nullptr;
    int32_t coeffsHigh = -1;    // index of the last coefficient, -1 for none
    QString tMin;               // the channel's range texts (limits of schemes 6, 10, 12)
    QString tMax;
    Real6 value{};              // the reading as the library returned it
    Real6 temperature{};
    double time = 0;            // the reading's time, days
};

struct WindowStepResult {
    Real6 shown{};               // the window mean when averaged, else the reading
    long double temperature = NoValue;
    long double drift = NoValue;  // °C per minute
    // Standard deviation of the window's temperatures (°C); of its values when no
    // reading of the window has a temperature (a channel without a characteristic).
    long double sd = NoValue;
    long double sdMean = NoValue; // sd / √n, the channel's SD of the mean
    bool stable = false;
    bool ready = false;
    bool converted = false;       // the mean was converted (its status below)
    // The conversion's status: 0, the library's status, or StatusBadArgument when a
    // range text that a scheme takes as a limit is not a number (no conversion made).
    int32_t status = 0;
};

WindowStepResult ReadingWindowStep(ReadingWindow& window, const WindowStepInput& in);

// The window size a step works with: n, but at least 2.
int EffectiveWindowSize(int n);

// The value as the 6-byte real holds it: FromReal6(ToReal6(value)), without the bytes.
long double RoundToReal6(long double value);

}  // namespace kord4
