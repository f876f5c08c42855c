// Cost of one CalcDirect and one CalcReverse per characteristic family, with the
// iterated branches (copper 1.426 below 0 °C, polynomials, ITS-90 below 0 °C) apart:
// the measurement converts every channel on every reading.
// Run: nsh_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// and read the median.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "nsh_u.h"

using namespace kord4;

namespace {

// One benchmark case: a characteristic code with its individual coefficients (empty for the
// standard ones) and the temperature whose signal the direct conversion starts from. Every entry
// in Families leaves reverse at its default, so each family that converts gets both benchmarks.
struct Family {
    std::string name;
    uint8_t code;
    std::vector<Extended> coeffs;
    Extended t;             // temperature converted; the signal is its reverse
    Extended tLow, tHigh;   // passed to both directions
    Extended refHigh;       // THigh used to obtain the signal (2: reference function)
    bool reverse = true;    // codes 54, 55 have no reverse
};

// Twelve coefficients for code 38, the first and the last three zero; the families at 300 and at
// 1000 share it.
const std::vector<Extended> NistS = {
    0, 0.540313308631E-02L, 0.125934289740E-04L, -0.232477968689E-07L,
    0.322028823036E-10L, -0.331465196389E-13L, 0.255744251786E-16L,
    -0.125068871393E-19L, 0.271443176145E-23L, 0, 0, 0};

const std::vector<Extended> Cubic36 = {100, 3.9083E-3L, -5.775E-7L, -4.183E-10L};
// A reference thermometer with deviation coefficients above (a, b, c) and below (a, b) 0 °C.
const std::vector<Extended> Sprt = {25.5L, -1.2E-4L, -1.5E-5L, 0, -1.1E-4L, 1.2E-5L};

// The hand-written families, then twelve thermocouples; every family here uses tLow 0, and tHigh
// equals refHigh in each, so the signal is made with the same range the benchmarks pass.
std::vector<Family> Families()
{
    std::vector<Family> f = {
        {"copper 100M1", 4, {}, 50, 0, 1, 1},
        {"copper 100M2 below 0, iterated", 8, {}, -50, 0, 1, 1},
        {"platinum Pt100", 16, {}, 100, 0, 1, 1},
        {"platinum Pt100 below 0", 16, {}, -100, 0, 1, 1},
        {"nickel 100N", 19, {}, 50, 0, 1, 1},
        {"nickel 100N above 100", 19, {}, 150, 0, 1, 1},
        {"current 4-20mA", 33, {}, 25, 0, 100, 100},
        {"voltage 0-300mV", 35, {}, 250, 0, 1000, 1000},
        {"individual R polynomial (36)", 36, {100, 0.0039083L, -5.775E-7L, 0}, 100, 0, 1, 1},
        {"individual R polynomial with a cubic term (36)", 36, Cubic36, 260, 0, 1, 1},
        {"individual ITS-90 (37)", 37, {25.5L, 0, 0, 0, 0, 0}, 100, 0, 1, 1},
        {"individual ITS-90 with deviation (37)", 37, Sprt, 400, 0, 1, 1},
        {"individual ITS-90 with deviation below 0 (37)", 37, Sprt, -150, 0, 1, 1},
        {"individual TC polynomial S 300 (38)", 38, NistS, 300, 0, 1, 1},
        {"individual TC polynomial S 1000, fallback (38)", 38, NistS, 1000, 0, 1, 1},
        {"individual three points (51)", 51, {0, 0, 4.096L, 100, 8.138L, 200}, 150, 0, 1, 1},
        {"individual line (56)", 56, {4, 20, 0, 100}, 50, 0, 1, 1},
    };
    // Parallel to temps: entry i becomes code 20 + i, so K is code 20 at 500 and E is code 31 at
    // 500.
    const char* types[] = {"K", "L", "J", "T", "N", "R", "S", "A-1", "A-2", "A-3", "B", "E"};
    const Extended temps[] = {500, 400, 500, 200, 500, 1000, 1000, 1000, 1000, 1000, 1000, 500};
    for (int i = 0; i < 12; ++i)
        f.push_back({std::string("thermocouple ") + types[i], static_cast<uint8_t>(20 + i), {},
                     temps[i], 0, 2, 2});
    return f;
}

void RegisterAll()
{
    for (const Family& fam : Families()) {
        // The signal comes from the reverse conversion with refHigh; a family whose reverse fails
        // gets neither benchmark, so a direct case never starts from an unset signal.
        Extended signal = 0;
        if (CalcReverse(fam.code, fam.coeffs, fam.t, fam.tLow, fam.refHigh, signal) != StatusOk)
            continue;
        // The lambda holds fam and signal by value: the list Families returned is gone once the
        // loop ends, while the benchmark runs later.
        benchmark::RegisterBenchmark(("CalcDirect/" + fam.name).c_str(),
                                     [fam, signal](benchmark::State& state) {
                                         Extended t = 0;
                                         for (auto _ : state) {
                                             benchmark::DoNotOptimize(CalcDirect(
                                                 fam.code, fam.coeffs, signal, fam.tLow,
                                                 fam.tHigh, t));
                                             // Both the status and t pass through DoNotOptimize so
                                             // the conversion is not dropped as unused.
                                             benchmark::DoNotOptimize(t);
                                         }
                                     });
        if (!fam.reverse)
            continue;
        // Times the conversion the signal was made with, but from tHigh; the two match in every
        // family.
        benchmark::RegisterBenchmark(("CalcReverse/" + fam.name).c_str(),
                                     [fam](benchmark::State& state) {
                                         Extended e = 0;
                                         for (auto _ : state) {
                                             benchmark::DoNotOptimize(CalcReverse(
                                                 fam.code, fam.coeffs, fam.t, fam.tLow,
                                                 fam.tHigh, e));
                                             benchmark::DoNotOptimize(e);
                                         }
                                     });
    }
    // Sensitivity tables convert one way only: from a pair near the signal.
    for (uint8_t code : {uint8_t{54}, uint8_t{55}}) {
        // Codes 54 and 55 are timed in the direct direction only, from signal 9.6, which lies
        // between the second and third pairs' signals 9.587 and 13.159.
        benchmark::RegisterBenchmark(
            ("CalcDirect/individual sensitivity table (" + std::to_string(code) + ")").c_str(),
            [code](benchmark::State& state) {
                const std::vector<Extended> pairs = {5.239L, 600, 9.587L, 1000, 13.159L, 1300};
                Extended t = 0;
                for (auto _ : state) {
                    benchmark::DoNotOptimize(CalcDirect(code, pairs, 9.6L, 0, 1, t));
                    benchmark::DoNotOptimize(t);
                }
            });
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // RegisterAll already converts while it registers, so this set-up comes first.
    InitNshTable();
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    // A misspelt flag ends the run with status 1 instead of being ignored.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
