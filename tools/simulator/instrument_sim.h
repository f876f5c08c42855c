// The instrument's side of the serial link, played over a pseudo-terminal pair:
// the library (or the workstation) opens PortName() as its serial port.
//
// It parses requests as the instrument does (header checksum, its own number,
// the data length per command), keeps an 18-entry parameter table and a
// 1000-byte EEPROM, answers measurements with scripted per-step sums, and can
// pace its output at a baud rate and inject one fault at a time. It encodes
// DeviceFloat on its own (from the format's definition, checked against hand-made
// vectors) and shares no code with the library's frame layer.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kord4::sim {

// One switch each; a fault stays on until switched off (Fault::None).
enum class Fault {
    None,
    BadHeaderChecksum,  // a reply header (the first, unless chosen) with a wrong checksum
    BadDataChecksum,    // the data or status block with a wrong checksum
    OtherNumber,        // a reply header carrying another instrument number
    WrongReplyCode,     // a reply header with an unexpected reply code
    NonZeroStatus,      // the status block of a write says "not done"
    WrongValueCount,    // a measurement result announcing one value more than the steps
    ShortData,          // the data block one byte shorter than its content needs
    TruncatedReply,     // the last block of the reply stops half-way
    Silence,            // no reply at all
    LateReply,          // the whole reply, but only after LateDelay
    CorruptResultData,  // a bit of a measurement's first sum flipped after its checksum was made
    CorruptValidResult, // the sign bit of a measurement's first sum flipped, the checksum made
                        // over the changed data (a multi-bit error the byte sum misses)
};
inline constexpr Fault AllFaults[] = {
    Fault::None,          Fault::BadHeaderChecksum, Fault::BadDataChecksum, Fault::OtherNumber,
    Fault::WrongReplyCode, Fault::NonZeroStatus,    Fault::WrongValueCount, Fault::ShortData,
    Fault::TruncatedReply, Fault::Silence,          Fault::LateReply,   Fault::CorruptResultData,
    Fault::CorruptValidResult,
};
// Command-line names: "bad-header-checksum", "late-reply", ...
std::string_view FaultName(Fault fault);
bool ParseFault(std::string_view name, Fault& fault);

// The instrument requires this byte in the high byte of the argument of a
// parameter write and of a change of number.
inline constexpr uint8_t InstrumentWriteGuard = 0xA5;
inline constexpr int InstrumentParams = 18;
inline constexpr int InstrumentEepromSize = 1000;

// DeviceFloat as the instrument stores it: (-1)^s (1 + f/2^31) 2^(e-129).
// Encoding rounds the fraction to nearest (halves away from zero).
std::array<uint8_t, 5> EncodeDeviceFloat(long double value);
long double DecodeDeviceFloat(std::span<const uint8_t, 5> bytes);

// Bytes as the log shows them: two hex digits each, separated by blanks ("AA 01 06").
std::string Hex(const std::vector<uint8_t>& bytes);

// A sum for the k-th step of a measurement block, from that step's 9 bytes.
// It runs on the simulator's thread under its lock: it must not call back into
// the simulator.
using SumFunction = std::function<int32_t(int k, std::span<const uint8_t, 9> step)>;

class InstrumentSimulator {
public:
    using Milliseconds = std::chrono::milliseconds;

    // Opens the pseudo-terminal pair and starts answering; throws
    // std::runtime_error when no pseudo-terminal can be had.
    InstrumentSimulator();
    ~InstrumentSimulator();
    InstrumentSimulator(const InstrumentSimulator&) = delete;
    InstrumentSimulator& operator=(const InstrumentSimulator&) = delete;

    const std::string& PortName() const { return portName_; }
    // A stable name for the port (replaces an existing link); false on failure.
    // The link is removed again when the simulator ends.
    bool MakeLink(const std::string& path);

    // ---- behaviour -------------------------------------------------------------
    void SetNumber(uint8_t number);
    uint8_t Number() const;
    // Replies leave at the pace of this baud rate (10 bits a byte), and a request
    // counts as arrived only when its last byte would have; 0 = no pacing.
    void SetPacing(uint32_t baud);
    void SetResultDelay(Milliseconds delay);  // before the results header of command 1
    // `header` picks the reply header a header fault applies to (0 = first header,
    // 1 = second header of a measurement or write); -1 = the first.
    void SetFault(Fault fault, int header = -1);
    // Limits the fault to the requests this accepts (header and data block as
    // received); none = every request.
    void SetFaultWhen(std::function<bool(std::span<const uint8_t> request)> when);
    // Limits the fault further to every nth of those requests (the nth, 2nth, ...),
    // counted from this call; 1 = each of them.
    void SetFaultEvery(int n);
    void SetLateDelay(Milliseconds delay);  // default 3000 ms

    // ---- parameter table and EEPROM ----------------------------------------------
    // Stores the value in the parameter's own form: DeviceFloat for 0..15, a byte
    // for 16, 24 bits for 17.
    void SetParameter(uint8_t no, int32_t code, long double value);
    // The record bytes exactly as the instrument sends them (code, then value).
    void SetParameterBytes(uint8_t no, std::vector<uint8_t> bytes);
    std::vector<uint8_t> ParameterBytes(uint8_t no) const;
    int32_t ParameterCode(uint8_t no) const;
    long double ParameterValue(uint8_t no) const;
    void SetEeprom(uint16_t address, std::span<const uint8_t> bytes);
    std::vector<uint8_t> Eeprom() const;

    // ---- measurement -----------------------------------------------------------------
    // Sums by position in the block (the k-th used step); missing ones are 0.
    void SetStepSums(std::vector<int32_t> sums);
    // Sums for the next measurements, one list each, before the standing ones.
    void QueueStepSums(std::vector<int32_t> sums);
    // Computes sums from each step's settings instead of the standing list.
    void SetSumFunction(SumFunction function);
    // The ADC block of the latest measurement request, with its checksum.
    std::vector<uint8_t> LastAdcBlock() const;
    int Measurements() const;

    // ---- what arrived ------------------------------------------------------------
    // Every request whose header passed its checksum (header and data block), in
    // order of arrival, whichever instrument it was addressed to.
    std::vector<std::vector<uint8_t>> Requests() const;
    void ClearRequests();
    // Frames dropped: bad header or data checksum, a length that does not fit.
    int RejectedFrames() const;
    // Waits until at least n requests arrived; false on time-out.
    bool WaitForRequests(std::size_t n, Milliseconds timeout) const;
    // Waits until every reply held back by LateReply has been sent.
    bool WaitForLateReplies(Milliseconds timeout) const;

    // Receives one line per request and reply (hex), for a person watching.
    void SetLog(std::function<void(const std::string&)> log);

private:
    struct Piece {
        std::vector<uint8_t> bytes;
        bool header = false;
        Milliseconds delayBefore{0};
        bool late = false;  // held back by LateReply
    };
    void Run();
    void Consume(std::chrono::steady_clock::time_point arrival);
    std::vector<Piece> Answer(const std::vector<uint8_t>& request);
    void Send(std::vector<Piece> pieces, std::chrono::steady_clock::time_point requestEnd);
    bool SleepUntil(std::chrono::steady_clock::time_point when);
    std::vector<uint8_t> Header(uint8_t number, uint8_t code, const std::vector<uint8_t>& request,
                                uint8_t n) const;
    void Log(const std::string& line);

    std::string portName_;
    std::string linkPath_;
    int master_ = -1;
    int slave_ = -1;
    int wake_ = -1;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    uint8_t number_ = 1;
    uint32_t baud_ = 0;
    Milliseconds resultDelay_{0};
    Milliseconds lateDelay_{3000};
    Fault fault_ = Fault::None;
    int faultHeader_ = -1;
    std::function<bool(std::span<const uint8_t>)> faultWhen_;
    int faultEvery_ = 1;
    int faultCandidates_ = 0;
    std::array<std::vector<uint8_t>, InstrumentParams> params_;
    std::vector<uint8_t> eeprom_ = std::vector<uint8_t>(InstrumentEepromSize, 0);
    std::vector<int32_t> sums_;
    std::deque<std::vector<int32_t>> queuedSums_;
    SumFunction sumFunction_;
    std::vector<uint8_t> lastBlock_;
    int measurements_ = 0;
    std::vector<std::vector<uint8_t>> requests_;
    int rejected_ = 0;
    int lateInFlight_ = 0;
    std::function<void(const std::string&)> log_;

    // Touched by the answering thread only.
    std::vector<uint8_t> input_;
    std::chrono::steady_clock::time_point firstByte_{};

    std::thread thread_;
};

}  // namespace kord4::sim
