// An instrument object wired to the simulator over a pseudo-terminal, with
// time-outs short enough that a silent instrument costs a fraction of a second.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

#include "device_u.h"
#include "instrument_sim.h"

namespace kord4::test {

inline constexpr uint32_t ShortTimeoutMs = 150;

struct SimulatedDevice {
    sim::InstrumentSimulator sim;
    TDevice dev;

    SimulatedDevice()
    {
        dev.SetCOMN(sim.PortName().c_str());
        dev.ReplyTimeoutMs = ShortTimeoutMs;
        dev.ResultTimeoutMs = ShortTimeoutMs;
    }

    // Descriptors of this process open on the simulator's terminal. The simulator
    // holds one itself, so 1 means the library has closed the port.
    int OpenOnPort() const
    {
        int count = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            std::error_code readError;
            auto target = std::filesystem::read_symlink(entry.path(), readError);
            if (!readError && target == sim.PortName())
                ++count;
        }
        return count;
    }
};

// Requests are compared in the simulator's own log notation.
using sim::Hex;

}  // namespace kord4::test
