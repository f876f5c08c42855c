// Cost of one resistance-thermometer conversion through the entry, per family: the
// measurement converts every channel on every reading, so these run thousands of
// times a minute.
#include <vector>

#include <benchmark/benchmark.h>

#include "nsh_u.h"

using namespace kord4;

namespace {

// Empty: codes 16, 8 and 19 take no individual coefficients.
const std::vector<Extended> NoCoeffs;
const std::vector<Extended> Polynomial = {100, 3.9083E-3L, -5.775E-7L, -4.183E-10L};
const std::vector<Extended> Sprt = {25.5L, -1.2E-4L, -1.5E-5L, 0, -1.1E-4L, 1.2E-5L};

void Direct(benchmark::State& state, uint8_t code, const std::vector<Extended>& coeffs,
            Extended ohms)
{
    // Set up once per benchmark run, outside the timed loop; the same holds in Reverse.
    InitNshTable();
    for (auto _ : state) {
        // Reset inside the loop, so each timed iteration also pays for this store.
        Extended t = 0;
        // Range bounds 0 and 1 are passed as the resistance families in nsh_bench pass them.
        benchmark::DoNotOptimize(CalcDirect(code, coeffs, ohms, 0, 1, t));
        benchmark::DoNotOptimize(t);
    }
}

void Reverse(benchmark::State& state, uint8_t code, const std::vector<Extended>& coeffs,
             Extended celsius)
{
    InitNshTable();
    for (auto _ : state) {
        Extended r = 0;
        benchmark::DoNotOptimize(CalcReverse(code, coeffs, celsius, 0, 1, r));
        benchmark::DoNotOptimize(r);
    }
}

}  // namespace

// BENCHMARK_CAPTURE appends the arguments after the state: Direct with code 16, no coefficients
// and ohms = 60.2558.
BENCHMARK_CAPTURE(Direct, Pt100_below_zero, 16, NoCoeffs, 60.2558L);
BENCHMARK_CAPTURE(Direct, Pt100_above_zero, 16, NoCoeffs, 247.092L);
BENCHMARK_CAPTURE(Direct, Copper1426_below_zero_iterated, 8, NoCoeffs, 80.0L);
BENCHMARK_CAPTURE(Direct, Nickel_above_100, 19, NoCoeffs, 200.0L);
BENCHMARK_CAPTURE(Direct, Polynomial36_iterated, 36, Polynomial, 200.0L);
BENCHMARK_CAPTURE(Direct, Its90_above_zero, 37, Sprt, 60.0L);
BENCHMARK_CAPTURE(Direct, Its90_below_zero, 37, Sprt, 10.0L);
BENCHMARK_CAPTURE(Reverse, Pt100, 16, NoCoeffs, -100.0L);
BENCHMARK_CAPTURE(Reverse, Its90_above_zero, 37, Sprt, 400.0L);
// The Reverse cases at 400 and −150 match the ITS-90 families in nsh_bench.
BENCHMARK_CAPTURE(Reverse, Its90_below_zero_bisection, 37, Sprt, -150.0L);

BENCHMARK_MAIN();
