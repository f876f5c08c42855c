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

// Real6 -> DeviceFloat rounds half up in magnitude on the dropped fraction byte.
// A carry out of exponent 255 cannot be represented: such a value (above 2^126)
// is sent as the largest DeviceFloat of its sign rather than wrapping to zero.
DeviceFloat RealToDeviceFloat(const Real6& Value);
Real6 DeviceFloatToReal(const DeviceFloat& Value);

// ---- replies as byte buffers --------------------------------------------------------
// Every reply is one or two headers, then one data block of the N data bytes the
// last header announces (byte 5) and their checksum. The functions below read
// them without any port, so a captured reply is decoded exactly as the
// exchange decodes it.

// A reply header against the request's instrument number: its checksum, then
// its byte 1. Bytes 0, 3, 4 and 6 are not examined.
int32_t CheckReplyHeader(std::span<const uint8_t> Header, uint8_t Number);

inline constexpr int AnyReplyCode = -1;

// What a command expects back.
struct ReplyForm {
    uint8_t headers = 1;                        // 1 or 2 before the data block
    std::array<int, 2> codes{AnyReplyCode, AnyReplyCode};  // code each header must carry
    bool resultsLast = false;  // the last header ends a measurement (the long time-out)
};
inline constexpr ReplyForm MeasureReply{2, {ReplyAccepted, ReplyResults}, true};
// EEPROM write, parameter write and change of number: "accepted", "done", status.
inline constexpr ReplyForm WriteReply{2, {ReplyAccepted, ReplyDone}, false};
inline constexpr ReplyForm EepromReadReply{1, {ReplyResults, AnyReplyCode}, false};
// Instruments answer a parameter read with differing reply codes; any is taken.
inline constexpr ReplyForm ParameterReadReply{1, {AnyReplyCode, AnyReplyCode}, false};

// Receives exactly Length bytes into Buffer within TimeoutMs: the serial layer's
// status, and Length set to the bytes that did arrive.
using ReceiveBytes = std::function<int32_t(uint8_t* Buffer, uint16_t& Length, uint32_t TimeoutMs)>;

struct ReplyTimeouts {
    uint32_t replyMs = 0;   // every header and block
    uint32_t resultMs = 0;  // the header that ends a measurement
};

// Reads one reply through Receive, piece by piece as its form says: the headers,
// then the data block of the length the last header announces.
class ReplyReader {
public:
    ReplyReader(const ReplyForm& Form, uint8_t Number, const ReplyTimeouts& Timeouts,
                ReceiveBytes Receive);

    // The whole reply. RxFrame takes each header that passed its checksum, Data
    // the data block with its two checksum bytes (the decoders test them). The
    // first failing status: the serial layer's, or a header's.
    int32_t Read(std::array<uint8_t, FrameLength>& RxFrame, std::vector<uint8_t>& Data);

    // After a failure: takes off the line what the instrument still owes of this
    // reply, so that none of it is read as the next command's answer. A refused
    // piece is passed over; one that did not come in time is waited for one reply
    // time-out more; the pieces after it as long as each may take (a measurement's
    // results their own time-out). Stops at a piece that does not come, and where
    // the length of the rest is unknown (a last header with a wrong checksum).
    // True when it stopped at a piece of which not a byte came: the line has been
    // quiet for that whole wait.
    bool SkipRest();

private:
    int32_t ReadPiece(uint32_t TimeoutMs);
    // Checks the header just read; RxFrame (if given) takes it when it may be kept.
    int32_t TakeHeader(std::array<uint8_t, FrameLength>* RxFrame);
    uint32_t WaitFor(int Piece) const;
    bool IsData(int Piece) const { return Piece == form_.headers; }

    ReplyForm form_;
    uint8_t number_;
    ReplyTimeouts timeouts_;
    ReceiveBytes receive_;
    int piece_ = 0;           // 0.. the headers, form_.headers the data block
    bool pieceWhole_ = false; // piece_ arrived whole (it was refused, not missing)
    uint16_t got_ = 0;        // bytes of piece_ that arrived
    int dataLength_ = -1;     // data block with its checksum; -1 while unknown
    std::vector<uint8_t> buffer_;
};

// The data blocks of each command. A block too short for what the command needs,
// N = 0 included, is the instrument's fault: StatusDeviceRefused.
// The status block of a write: 0 in its first byte when the data was stored.
int32_t DecodeStatusBlock(std::span<const uint8_t> Block);
// A parameter record; Rec is written only on success.
int32_t DecodeParameterBlock(uint8_t No, std::span<const uint8_t> Block, ParamRecord& Rec);
// EEPROM bytes: exactly Out.size() of them, what the instrument left out reads
// as 0 and what it sent beyond is dropped.
int32_t DecodeEepromBlock(std::span<const uint8_t> Block, std::span<uint8_t> Out);
// Measurement results: the value count, then one 32-bit sum per used step, with
// their checksum tested like every other block's. Sums is written only on success.
int32_t DecodeMeasurementBlock(std::span<const uint8_t> Block, uint8_t UsedSteps,
                               std::array<int32_t, MaxMeasureSteps>& Sums);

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
    // Keeps a step's status in LastError and passes it on.
    int32_t SetLastError(int32_t Status);
    // One complete exchange: open, send header and data block, read the reply of
    // that Form and hand its data block to Decode, close; the first non-zero status.
    int32_t Command(uint8_t Cmd, uint16_t Arg, uint8_t A, uint8_t B,
                    std::span<const uint8_t> Data, const ReplyForm& Form,
                    const std::function<int32_t(std::span<const uint8_t>)>& Decode);
    // After a failed exchange: discards whatever still arrives until the line has
    // been quiet for a few character times (one reply time-out at the most).
    void LetLineFallQuiet();
    int32_t WriteEepromChunk(uint16_t Address, const uint8_t* Data, uint16_t Count);
    int32_t ReadEepromChunk(uint16_t Address, uint8_t* Buffer, uint16_t Count);
};

}  // namespace kord4
