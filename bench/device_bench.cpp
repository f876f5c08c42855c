// Instrument exchanges against the simulator pacing its replies at 9600 Bd:
// how close a parameter read and a measurement come to the time their bytes
// need on the wire (counter "ratio" = mean measured / wire time; goal <= 1.02;
// "ratio_median" is the typical exchange, unmoved by a loaded machine's
// occasional late wake-up); and what a failing read costs, in reply time-outs
// ("timeouts_median", "timeouts_max"; goal: at most one more than the failure
// itself waited).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <vector>

#include "device_u.h"
#include "instrument_sim.h"

namespace {

using namespace kord4;
constexpr uint32_t Baud = 9600;

double WireSeconds(std::size_t bytes)
{
    return 10.0 * static_cast<double>(bytes) / Baud;
}

template <class Exchange>
void Measure(benchmark::State& state, std::size_t wireBytes, Exchange exchange)
{
    double elapsed = 0;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int32_t status = exchange();
        const auto end = std::chrono::steady_clock::now();
        if (status != 0) {
            state.SkipWithError("exchange failed");
            return;
        }
        const double seconds = std::chrono::duration<double>(end - start).count();
        elapsed += seconds;
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    const double wire = WireSeconds(wireBytes);
    state.counters["wire_ms"] = wire * 1e3;
    state.counters["ratio"] = elapsed / (static_cast<double>(state.iterations()) * wire);
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    state.counters["ratio_median"] = times[times.size() / 2] / wire;
}

// A parameter read: request header 9; reply header 9 and the record's data
// bytes with their checksum.
void ParameterRead(benchmark::State& state, uint8_t no, long double value, std::size_t dataBytes)
{
    sim::InstrumentSimulator sim;
    sim.SetPacing(Baud);
    sim.SetParameter(no, 0, value);
    TDevice dev;
    dev.SetCOMN(sim.PortName().c_str());
    ParamRecord rec;
    Measure(state, 9 + 9 + dataBytes + 2, [&] { return dev.ReadParameter(no, rec); });
}

// The serial number: 7 data bytes.
void BM_ParameterRead(benchmark::State& state)
{
    ParameterRead(state, 17, 12345, 7);
}

// A reference resistor: 9 data bytes.
void BM_ParameterReadReference(benchmark::State& state)
{
    ParameterRead(state, 0, 15.0L, 9);
}

void BM_MeasurementSixSteps(benchmark::State& state)
{
    sim::InstrumentSimulator sim;
    sim.SetPacing(Baud);
    sim.SetStepSums({1, 2, 3, 4, 5, 6});
    TDevice dev;
    dev.SetCOMN(sim.PortName().c_str());
    std::vector<uint8_t> block{6};
    for (int step = 0; step < 6; ++step)
        block.insert(block.end(), {0x1F, 0x1B, 0, 1, 0, static_cast<uint8_t>(step), 8, 4, 8});
    block.resize(block.size() + 2);
    AppendChecksum(block.data(), static_cast<uint16_t>(block.size()));
    std::array<int32_t, MaxMeasureSteps> sums{};
    // Request 9 + 57; replies 9 + 9 + (1 + 24 + 2); the instrument's own
    // measuring time is set to 0.
    Measure(state, 9 + 57 + 9 + 9 + 27, [&] { return dev.MeasureExchange(block, 6, sums); });
}

// A read that fails: the call also takes the rest of the reply off the line and
// waits for it to fall quiet, so the next command starts clean.
void FailedRead(benchmark::State& state, sim::Fault fault)
{
    constexpr uint32_t TimeoutMs = 200;
    sim::InstrumentSimulator sim;
    sim.SetPacing(Baud);
    sim.SetParameter(17, 0, 12345);
    sim.SetFault(fault);
    TDevice dev;
    dev.SetCOMN(sim.PortName().c_str());
    dev.ReplyTimeoutMs = TimeoutMs;
    ParamRecord rec;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int32_t status = dev.ReadParameter(17, rec);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status == 0) {
            state.SkipWithError("the read did not fail");
            return;
        }
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    std::sort(times.begin(), times.end());
    state.counters["timeouts_median"] = times[times.size() / 2] / (TimeoutMs / 1e3);
    state.counters["timeouts_max"] = times.back() / (TimeoutMs / 1e3);
}

// Nothing comes: the call's own time-out and one more.
void BM_FailedReadSilence(benchmark::State& state)
{
    FailedRead(state, sim::Fault::Silence);
}

// The header is refused as it arrives; the data block is still on the wire.
void BM_FailedReadBadHeader(benchmark::State& state)
{
    FailedRead(state, sim::Fault::BadHeaderChecksum);
}

}  // namespace

BENCHMARK(BM_ParameterRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_ParameterReadReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_MeasurementSixSteps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FailedReadSilence)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FailedReadBadHeader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_MAIN();
