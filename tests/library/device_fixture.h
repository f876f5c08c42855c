// An instrument object wired to the simulator over a pseudo-terminal, with
// time-outs short enough that a silent instrument costs a fraction of a second.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>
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

// The commands the fault tables run, each with arguments that reach the instrument.
enum class Op { ReadParam, ReadParam16, ReadParam17, WriteParam, ChangeNumber, ReadEeprom, WriteEeprom, Measure };

inline const char* OpName(Op op)
{
    switch (op) {
    case Op::ReadParam: return "read parameter 3";
    case Op::ReadParam16: return "read parameter 16";
    case Op::ReadParam17: return "read parameter 17";
    case Op::WriteParam: return "write parameter 3";
    case Op::ChangeNumber: return "change number";
    case Op::ReadEeprom: return "read EEPROM";
    case Op::WriteEeprom: return "write EEPROM";
    case Op::Measure: return "measure";
    }
    return "?";
}

// "read parameter 3, bad-header-checksum, header 1"
inline std::string Describe(Op op, sim::Fault fault, int header)
{
    return std::string(OpName(op)) + ", " + std::string(sim::FaultName(fault)) +
           (header >= 0 ? ", header " + std::to_string(header) : "");
}

// A two-step ADC block: 1 + 2 x 9 bytes and the checksum. Its results carry
// 1 + 2 x 4 = 9 data bytes, as many as a reference parameter's record, so a
// stale result could pass for one.
inline std::vector<uint8_t> TwoStepBlock()
{
    std::vector<uint8_t> b{2, 0x1F, 0x1B, 0, 1, 0, 2, 8, 4, 8, 0x1F, 0x1B, 0, 1, 0, 3, 8, 4, 8, 0, 0};
    AppendChecksum(b.data(), static_cast<uint16_t>(b.size()));
    return b;
}

inline int32_t RunOp(TDevice& dev, Op op)
{
    ParamRecord rec;
    std::vector<uint8_t> bytes(10, 0x5A);
    uint16_t count = 10;
    std::array<int32_t, MaxMeasureSteps> sums{};
    switch (op) {
    case Op::ReadParam: return dev.ReadParameter(3, rec);
    case Op::ReadParam16: return dev.ReadParameter(16, rec);
    case Op::ReadParam17: return dev.ReadParameter(17, rec);
    case Op::WriteParam:
        rec.Value = MakeReal6(99.5L);
        return dev.WriteParameter(3, rec);
    case Op::ChangeNumber: return dev.ChangeNumber(7);
    case Op::ReadEeprom: return dev.ReadEEPROM(100, bytes.data(), count);
    case Op::WriteEeprom: return dev.WriteEEPROM(100, bytes.data(), 10);
    case Op::Measure: return dev.MeasureExchange(TwoStepBlock(), 2, sums);
    }
    return 0;
}

}  // namespace kord4::test
