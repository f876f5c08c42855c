// The instrument object: one 16-channel measuring instrument on one serial port,
// its frame protocol (header, data block, checksum, DeviceFloat), the six
// instrument commands and the instrument's parameter table.
//
// device_u.cpp holds the link, the frames, the commands and the parameter table;
// device_measure.cpp holds the measurement (Measure, GetMeasureValue,
// GetTemperature, Correction) on top of MeasureExchange.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "global_u.h"
#include "qx_com.h"

namespace kord4 {

class TADCCfg;

// A parameter as it crosses the library interface (14 bytes, packed): Code is
// the 32-bit number the instrument keeps with the value (the program writes the
// day number of the calibration there), carried as a double. Packed, Code may
// be misaligned in a lone record: read it by value (double(rec.Code)), never
// through a reference or pointer.
#pragma pack(push, 1)
struct ParamRecord {
    double Code = 0;
    Real6 Value;
};
#pragma pack(pop)
static_assert(sizeof(ParamRecord) == 14);

// The instrument's 5-byte real: byte 0 the exponent (bias 129, 0 = zero), bit 7
// of byte 1 the sign, then a 31-bit fraction most significant first. It is a
// Real6 without its lowest fraction byte, in the reverse byte order.
using DeviceFloat = std::array<uint8_t, 5>;

inline constexpr int ParamCount = 18;            // parameters 0..17
inline constexpr int CorrectedParamCount = 6;    // 0..5 also keep a corrected value
inline constexpr int FrameLength = 9;            // request and reply headers
inline constexpr uint8_t FrameStart = 0xAA;
inline constexpr uint16_t EepromSize = 1000;     // addresses 0..999
inline constexpr uint16_t EepromChunk = 40;      // bytes per EEPROM command
inline constexpr int MaxMeasureSteps = 6;
// The instrument refuses a parameter write or a change of its number unless the
// high byte of the request argument holds this value; reads send 0 there.
inline constexpr uint8_t WriteGuardByte = 0xA5;
// Port names are Linux device paths ("/dev/ttyUSB0", a pseudo-terminal), far
// longer than a Windows "COMn"; names beyond this are refused.
inline constexpr std::size_t MaxPortName = QX_MaxPortName;

// Instrument command codes and the reply codes the library expects.
enum : uint8_t {
    CmdMeasure = 1,
    CmdWriteEeprom = 2,
    CmdReadEeprom = 3,
    CmdReadParameter = 6,
    CmdWriteParameter = 7,
    CmdChangeNumber = 8,
};
enum : uint8_t {
    ReplyDone = 9,      // the write is done, a status block follows
    ReplyAccepted = 5,  // the request is accepted
    ReplyResults = 4,   // results follow
};

// The 16-bit wrapping byte sum of all bytes but the last two, stored there low
// byte first. Both answer StatusBadArgument for Length < 3.
int32_t AppendChecksum(uint8_t* Block, uint16_t Length);
int32_t VerifyChecksum(const uint8_t* Block, uint16_t Length);

// Real6 -> DeviceFloat rounds half up in magnitude on the dropped fraction byte.
// A carry out of exponent 255 cannot be represented: such a value (above 2^126)
// is sent as the largest DeviceFloat of its sign rather than wrapping to zero.
DeviceFloat RealToDeviceFloat(const Real6& Value);
Real6 DeviceFloatToReal(const DeviceFloat& Value);

// One entry of the parameter table; Corrected is kept for entries 0..5 only.
// Aligned so that the packed record's Code sits on an 8-byte boundary in the
// table and may be read through a reference.
struct alignas(8) ParamEntry {
    ParamRecord Rec;
    Real6 Corrected;
};

class TDevice {
public:
    TDevice();
    ~TDevice();
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;

    // ---- link fields -----------------------------------------------------------
    int32_t LastError = 0;  // status of the latest step (ends as the close's status)
    QX_HANDLE Port = nullptr;
    std::string COMN = "COM1";
    uint16_t BaudRate = 9600;
    // Request header being built: byte 0 the start byte, byte 1 the instrument
    // number (the number lives only here).
    std::array<uint8_t, FrameLength> TxFrame{FrameStart, 1, 0, 0, 0, 0, 0, 0, 0};
    std::array<uint8_t, FrameLength> RxFrame{};  // last reply header that passed its checksum
    std::array<ParamEntry, ParamCount> ParamTable{};

    // Reply time-outs in ms: every header and block, and the header that ends a
    // measurement. Tests shorten them; the exports never change them.
    uint32_t ReplyTimeoutMs = 2000;
    uint32_t ResultTimeoutMs = 60000;

    // nil or longer than MaxPortName bytes: StatusBadArgument, name unchanged.
    int32_t SetCOMN(const char* Name);
    uint8_t Number() const { return TxFrame[1]; }
    void SetNumber(uint8_t Number) { TxFrame[1] = Number; }

    // ---- exchange steps ----------------------------------------------------------
    int32_t OpenPort();
    void ClosePort();  // its status goes to LastError only
    // Checks a received header: checksum, then the instrument number.
    int32_t CheckReply(const uint8_t* Buffer, uint16_t Length);

    // ---- commands ------------------------------------------------------------------
    // Command 1: sends the ADC block (Block holds it with its two checksum bytes,
    // as the configuration builds it) and waits for the results. On success
    // Sums[k] is the sum of the k-th used step, k < UsedSteps. A value count
    // other than UsedSteps, or fewer data bytes than the sums need, is
    // StatusDeviceRefused; Sums is then unchanged.
    int32_t MeasureExchange(std::span<const uint8_t> Block, uint8_t UsedSteps,
                            std::array<int32_t, MaxMeasureSteps>& Sums);
    int32_t WriteEEPROM(uint16_t Address, const uint8_t* Data, uint16_t Count);
    // Count in: bytes wanted; out: bytes delivered before any failure.
    int32_t ReadEEPROM(uint16_t Address, uint8_t* Buffer, uint16_t& Count);
    int32_t ReadParameter(uint8_t No, ParamRecord& Rec);
    int32_t WriteParameter(uint8_t No, const ParamRecord& Rec);
    int32_t ChangeNumber(uint8_t NewNumber);

    // ---- parameter table ---------------------------------------------------------
    // Reads parameters 0..17 into ParamTable; stops at the first failure.
    int32_t Initialize();
    // Copies from the table, no exchange; an index out of range (above 17, or
    // above 5 for the corrected value) is StatusBadArgument and V is untouched.
    int32_t GetParamValue(uint8_t Index, Real6& V) const;
    int32_t GetCorrectParamValue(uint8_t Index, Real6& V) const;

    // ---- measurement (defined in device_measure.cpp) -------------------------------
    // May use: MeasureExchange, ParamTable (Rec.Value and Corrected; the
    // correction writes Corrected of 0..5), LastError. The link fields, frames and
    // time-outs belong to the exchange above.
    //
    // Values holds six entries, indexed by step number; unused steps are not written.
    int32_t Measure(TADCCfg& Cfg, Real6 Values[MaxMeasureSteps]);
    int32_t GetMeasureValue(TADCCfg& Cfg, uint8_t Scheme, uint8_t Code, const Real6& TLow,
                            const Real6& THigh, const Real6& RShunt,
                            std::span<const Extended> Coeffs, Real6& Value, Real6& Temp);
    int32_t GetTemperature(Real6& T);
    int32_t Correction();

private:
    int32_t Step(int32_t Status);
    // One complete exchange: open, send header and data block, run Replies,
    // close; the first non-zero status.
    int32_t Command(uint8_t Cmd, uint16_t Arg, uint8_t A, uint8_t B,
                    std::span<const uint8_t> Data, const std::function<int32_t()>& Replies);
    // ExpectedCode < 0 accepts any reply code.
    int32_t ReceiveHeader(uint32_t TimeoutMs, int ExpectedCode);
    // The block of RxFrame[5] data bytes and its checksum into Block.
    int32_t ReceiveData(uint32_t TimeoutMs, bool TestChecksum, std::vector<uint8_t>& Block);
    int32_t ReceiveStatus();
    int32_t WriteEepromChunk(uint16_t Address, const uint8_t* Data, uint16_t Count);
    int32_t ReadEepromChunk(uint16_t Address, uint8_t* Buffer, uint16_t Count);
};

}  // namespace kord4
