// A day of a full instrument through the reading window: 16 channels at one
// reading a second for 24 hours (1,382,400 steps) on a hand clock, software
// averaging on, every mean converted as a Pt100 resistance (scheme 1, code 16)
// through the library. Reported per window size: the median time of one step, the
// heap allocations made by the steps once the windows have their size (every
// operator new of this program is counted), and how much the heap and the resident
// memory grew over the day.
// Run: reading_window_bench (one iteration per size; the counters are the figures).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "data_u.h"
#include "reading_window_u.h"

namespace {

// ---- every heap allocation of the program, counted ----
uint64_t allocations = 0;
int64_t heapBytes = 0;

// A header in front of each block keeps its size for the count on release.
constexpr size_t Header = alignof(std::max_align_t);

void* CountedAlloc(size_t size)
{
    void* p = std::malloc(size + Header);
    if (p == nullptr)
        throw std::bad_alloc();
    *static_cast<size_t*>(p) = size;
    ++allocations;
    heapBytes += static_cast<int64_t>(size);
    return static_cast<char*>(p) + Header;
}

void CountedFree(void* p) noexcept
{
    if (p == nullptr)
        return;
    char* block = static_cast<char*>(p) - Header;
    heapBytes -= static_cast<int64_t>(*reinterpret_cast<size_t*>(block));
    std::free(block);
}

void* CountedAlignedAlloc(size_t size, std::align_val_t align)
{
    const size_t a = std::max(static_cast<size_t>(align), Header);
    void* p = std::aligned_alloc(a, (size + a + a - 1) / a * a);
    if (p == nullptr)
        throw std::bad_alloc();
    ++allocations;
    return static_cast<char*>(p) + a;
}

void CountedAlignedFree(void* p, std::align_val_t align) noexcept
{
    if (p == nullptr)
        return;
    const size_t a = std::max(static_cast<size_t>(align), Header);
    std::free(static_cast<char*>(p) - a);
}

}  // namespace

void* operator new(size_t size) { return CountedAlloc(size); }
void* operator new[](size_t size) { return CountedAlloc(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return CountedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    try {
        return CountedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(size_t size, std::align_val_t a) { return CountedAlignedAlloc(size, a); }
void* operator new[](size_t size, std::align_val_t a) { return CountedAlignedAlloc(size, a); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete(void* p, std::align_val_t a) noexcept { CountedAlignedFree(p, a); }
void operator delete[](void* p, std::align_val_t a) noexcept { CountedAlignedFree(p, a); }
void operator delete(void* p, size_t, std::align_val_t a) noexcept { CountedAlignedFree(p, a); }
void operator delete[](void* p, size_t, std::align_val_t a) noexcept { CountedAlignedFree(p, a); }

namespace {

using namespace kord4;

constexpr int Channels = 16;
constexpr int Seconds = 24 * 3600;
constexpr long Steps = static_cast<long>(Channels) * Seconds;

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The reading of channel c at second s: a Pt100 in a bath drifting slowly through a
// few tenths of a degree around 20 °C, with a few milliohms of noise.
struct Readings {
    uint64_t seed = 12345;
    long double Noise()
    {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<long double>(static_cast<int64_t>(seed >> 33) % 1000) * 1e-6L;
    }
    void At(int c, int s, Real6& value, Real6& temperature)
    {
        const long double t = 20 + 0.3L * (s % 7200) / 7200 + 0.01L * c;
        const long double r = 100 * (1 + 3.9083e-3L * t - 5.775e-7L * t * t) + Noise();
        value = ToReal6(r);
        temperature = ToReal6(t);
    }
};

void Day(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<uint32_t> nanos(static_cast<size_t>(Steps), 0);  // touched before the count
    std::array<ReadingWindow, Channels> windows;
    WindowStepInput in;
    in.n = n;
    in.averaging = true;
    in.driftLimit = 0.01L;
    in.settleMinutes = 2;
    in.mode = 1;
    in.scheme = 1;
    in.code = 16;
    in.tMin = "0";
    in.tMax = "1";
    Readings readings;
    // The hand clock: the day starts at 10:00 on 2 March 2026, in days since 1899.
    const double start = 46083.0 + 10.0 / 24;
    const auto timeOf = [start](int s, int c) {
        return start + (s + c / static_cast<double>(Channels)) / 86400.0;
    };

    for (auto _ : state) {
        // The first reading of each channel gives its window its size.
        for (int c = 0; c < Channels; ++c) {
            readings.At(c, 0, in.value, in.temperature);
            in.time = timeOf(0, c);
            benchmark::DoNotOptimize(ReadingWindowStep(windows[static_cast<size_t>(c)], in));
        }
        const long residentBefore = ResidentKiB();
        const uint64_t allocationsBefore = allocations;
        const int64_t heapBefore = heapBytes;
        long stableSteps = 0;
        long failedConversions = 0;
        size_t k = 0;
        for (int s = 1; s <= Seconds; ++s) {
            for (int c = 0; c < Channels; ++c) {
                readings.At(c, s, in.value, in.temperature);
                in.time = timeOf(s, c);
                const auto t0 = std::chrono::steady_clock::now();
                const WindowStepResult r = ReadingWindowStep(windows[static_cast<size_t>(c)], in);
                const auto t1 = std::chrono::steady_clock::now();
                if (k < nanos.size())
                    nanos[k++] = static_cast<uint32_t>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
                stableSteps += r.stable ? 1 : 0;
                failedConversions += r.status != 0 ? 1 : 0;
            }
        }
        const uint64_t stepAllocations = allocations - allocationsBefore;
        const int64_t heapGrowth = heapBytes - heapBefore;
        const long residentGrowth = ResidentKiB() - residentBefore;

        nanos.resize(k);
        std::nth_element(nanos.begin(), nanos.begin() + static_cast<long>(k / 2), nanos.end());
        const uint32_t median = nanos[k / 2];
        const uint32_t p99Index = static_cast<uint32_t>(k * 99 / 100);
        std::nth_element(nanos.begin(), nanos.begin() + p99Index, nanos.end());
        state.counters["steps"] = static_cast<double>(k);
        state.counters["median_ns"] = median;
        state.counters["p99_ns"] = nanos[p99Index];
        state.counters["allocations"] = static_cast<double>(stepAllocations);
        state.counters["heap_growth_B"] = static_cast<double>(heapGrowth);
        state.counters["rss_growth_KiB"] = static_cast<double>(residentGrowth);
        state.counters["stable_steps"] = static_cast<double>(stableSteps);
        state.counters["failed_conversions"] = static_cast<double>(failedConversions);
    }
}

BENCHMARK(Day)->Arg(10)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
