// The instrument simulator: request parsing, replies, faults and pacing.
#include "instrument_sim.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace kord4::sim {

namespace {

using Clock = std::chrono::steady_clock;

// Every frame begins with this byte; Consume throws away whatever comes before it, which is how it
// finds its place again after noise.
constexpr uint8_t Start = 0xAA;
// A header is the start byte, instrument number, code, two argument bytes (low first), a count
// byte, one more byte and a two-byte sum. Header() shows the layout of a reply.
constexpr int HeaderSize = 9;
// A request that stays incomplete this long is line noise: the instrument starts over.
constexpr auto StaleInput = std::chrono::milliseconds(500);

struct FaultInfo {
    Fault fault;
    std::string_view name;
};
// FaultName and ParseFault both scan this table in order, so every name has to be unique for the
// two lookups to stay inverses.
constexpr FaultInfo FaultNames[] = {
    {Fault::None, "none"},
    {Fault::BadHeaderChecksum, "bad-header-checksum"},
    {Fault::BadDataChecksum, "bad-data-checksum"},
    {Fault::OtherNumber, "other-number"},
    {Fault::WrongReplyCode, "wrong-reply-code"},
    {Fault::NonZeroStatus, "nonzero-status"},
    {Fault::WrongValueCount, "wrong-value-count"},
    {Fault::ShortData, "short-data"},
    {Fault::TruncatedReply, "truncated-reply"},
    {Fault::Silence, "silence"},
    {Fault::LateReply, "late-reply"},
    {Fault::CorruptResultData, "corrupt-result-data"},
    {Fault::CorruptValidResult, "corrupt-valid-result"},
};

uint16_t Sum16(const uint8_t* p, std::size_t n)
{
    // The sum is a plain byte sum cut to 16 bits. For example, bytes FF 02 add up to 0x101 and are
    // stored as 01 01.
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += p[i];
    return static_cast<uint16_t>(sum & 0xFFFF);
}

// Writes the two-byte sum (low byte first) over everything before it.
void Seal(std::vector<uint8_t>& frame)
{
    uint16_t sum = Sum16(frame.data(), frame.size() - 2);
    frame[frame.size() - 2] = static_cast<uint8_t>(sum);
    frame[frame.size() - 1] = static_cast<uint8_t>(sum >> 8);
}

bool Sealed(const uint8_t* p, std::size_t n)
{
    // A frame shorter than its own checksum can never pass.
    if (n < 2)
        return false;
    uint16_t sum = Sum16(p, n - 2);
    return p[n - 2] == static_cast<uint8_t>(sum) && p[n - 1] == static_cast<uint8_t>(sum >> 8);
}

std::size_t RecordLength(uint8_t no)
{
    // Parameters 0–15 hold a 4-byte code and a 5-byte device float; parameter 16 holds a code and
    // one byte; every other parameter holds a code and three bytes. SetParameter and
    // ParameterValue rely on these sizes.
    return no < 16 ? 9 : no == 16 ? 5 : 7;
}

// Bytes after the header (data and its checksum) that a request carries.
std::size_t RequestTail(const uint8_t* header)
{
    // Commands 1 and 2 carry as many data bytes as header byte 5 says. Command 7 carries the
    // record of the parameter in header byte 3, and numbers above 17 are sized as parameter 0.
    // Every other command carries no tail.
    switch (header[2]) {
    case 1:
    case 2:
        return header[5] + 2u;
    case 7:
        return RecordLength(header[3] <= 17 ? header[3] : 0) + 2;
    default:
        return 0;
    }
}

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char part[4];
    // Each "%02X " takes three characters plus the terminator, which fills part exactly. The space
    // after the last byte is removed below, so {0xAA, 0x01} becomes "AA 01".
    for (uint8_t b : bytes) {
        std::snprintf(part, sizeof part, "%02X ", b);
        text += part;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

std::string_view FaultName(Fault fault)
{
    for (const auto& f : FaultNames)
        if (f.fault == fault)
            return f.name;
    // Values missing from the table print as "?" instead of failing.
    return "?";
}

bool ParseFault(std::string_view name, Fault& fault)
{
    for (const auto& f : FaultNames) {
        // Matching is exact and case-sensitive; on a miss, fault is left unchanged.
        if (f.name == name) {
            fault = f.fault;
            return true;
        }
    }
    return false;
}

std::array<uint8_t, 5> EncodeDeviceFloat(long double value)
{
    // Zero, infinities and NaN all encode as five zero bytes, and a zero exponent byte decodes
    // back to 0.
    if (value == 0 || !std::isfinite(value))
        return {0, 0, 0, 0, 0};
    const bool negative = value < 0;
    int e = 0;
    const long double m = std::frexp(std::fabs(value), &e);  // |value| = m 2^e, m in [0.5, 1)
    // (1 + f/2^31) 2^(E-129) = 2m 2^(e-1), so E = e + 128 and f = (2m - 1) 2^31.
    int exponent = e + 128;
    // For example, 3.0 gives m = 0.75 and e = 2, so the exponent byte is 130 and fraction =
    // 0.5·2^31 = 0x40000000. The result is {130, 0x40, 0, 0, 0}, and -3.0 sets the top bit of the
    // second byte: 0xC0.
    long long fraction = std::llroundl((2 * m - 1) * 2147483648.0L);
    // When m is so close to 1 that the rounded fraction reaches 2^31, it carries into the exponent
    // instead of overflowing 31 bits.
    if (fraction == 2147483648LL) {
        fraction = 0;
        ++exponent;
    }
    // Magnitudes below the smallest exponent are flushed to zero, and those above the largest are
    // clamped to the largest encodable magnitude.
    if (exponent < 1)
        return {0, 0, 0, 0, 0};
    if (exponent > 255) {
        exponent = 255;
        fraction = 0x7FFFFFFF;
    }
    const auto f = static_cast<uint32_t>(fraction);
    return {static_cast<uint8_t>(exponent),
            static_cast<uint8_t>((negative ? 0x80 : 0) | (f >> 24)),
            static_cast<uint8_t>(f >> 16), static_cast<uint8_t>(f >> 8), static_cast<uint8_t>(f)};
}

long double DecodeDeviceFloat(std::span<const uint8_t, 5> b)
{
    if (b[0] == 0)
        return 0;
    const uint32_t f = (uint32_t(b[1] & 0x7F) << 24) | (uint32_t(b[2]) << 16) |
                       (uint32_t(b[3]) << 8) | b[4];
    // This is the inverse of the encoder: {129, 0, 0, 0, 0} gives ldexp(1, 0) = 1, and {130, 0x40,
    // 0, 0, 0} gives 1.5·2 = 3.
    const long double magnitude = std::ldexp(1 + f / 2147483648.0L, b[0] - 129);
    return (b[1] & 0x80) ? -magnitude : magnitude;
}

// ---- construction ------------------------------------------------------------------

InstrumentSimulator::InstrumentSimulator()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Each failure path closes whatever it opened before throwing, so a constructor that fails
    // leaves no descriptor behind.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        if (master_ >= 0)
            close(master_);
        throw std::runtime_error("no pseudo-terminal available");
    }
    char name[256];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        close(master_);
        throw std::runtime_error("pseudo-terminal has no name");
    }
    portName_ = name;
    // Holding the slave side open keeps the terminal alive between the
    // library's open and close, and makes it raw before anyone else opens it,
    // so nothing is echoed back or translated.
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) {
        close(master_);
        if (slave_ >= 0)
            close(slave_);
        throw std::runtime_error("pseudo-terminal cannot be opened");
    }
    cfmakeraw(&tio);
    tcsetattr(slave_, TCSANOW, &tio);
    // The master is non-blocking, so Run's reads and Send's writes return at once. Send waits for
    // room with poll.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Run polls this eventfd next to the master so the destructor can wake it from an indefinite
    // poll.
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The thread starts last, once every descriptor it uses is in place.
    thread_ = std::thread([this] { Run(); });
}

InstrumentSimulator::~InstrumentSimulator()
{
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the mutex, so both Run's check after poll and SleepUntil's
        // predicate see it.
        stopping_ = true;
    }
    // This wakes a Send that is pacing bytes in SleepUntil. The eventfd write below wakes a Run
    // blocked in poll.
    changed_.notify_all();
    uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0) {
        // The thread also sees stopping_ at its next wake-up.
    }
    // Joining before the closes means the thread never touches a closed descriptor.
    thread_.join();
    close(wake_);
    close(slave_);
    close(master_);
    if (!linkPath_.empty())
        unlink(linkPath_.c_str());
}

bool InstrumentSimulator::MakeLink(const std::string& path)
{
    // Any entry already at path is removed first. The path is remembered for removal in the
    // destructor only when the link was made.
    unlink(path.c_str());
    if (symlink(portName_.c_str(), path.c_str()) != 0)
        return false;
    linkPath_ = path;
    return true;
}

// ---- settings ------------------------------------------------------------------------

void InstrumentSimulator::SetNumber(uint8_t number)
{
    std::lock_guard lock(mutex_);
    number_ = number;
}

uint8_t InstrumentSimulator::Number() const
{
    std::lock_guard lock(mutex_);
    return number_;
}

void InstrumentSimulator::SetPacing(uint32_t baud)
{
    std::lock_guard lock(mutex_);
    baud_ = baud;
}

void InstrumentSimulator::SetResultDelay(Milliseconds delay)
{
    std::lock_guard lock(mutex_);
    resultDelay_ = delay;
}

void InstrumentSimulator::SetFault(Fault fault, int header)
{
    std::lock_guard lock(mutex_);
    fault_ = fault;
    faultHeader_ = header;
}

void InstrumentSimulator::SetFaultWhen(std::function<bool(std::span<const uint8_t>)> when)
{
    std::lock_guard lock(mutex_);
    faultWhen_ = std::move(when);
}

void InstrumentSimulator::SetFaultEvery(int n)
{
    std::lock_guard lock(mutex_);
    // Values below 1 count as 1, meaning every candidate request. Resetting the counter makes the
    // fault land on the n-th candidate after this call.
    faultEvery_ = std::max(n, 1);
    faultCandidates_ = 0;
}

void InstrumentSimulator::SetLateDelay(Milliseconds delay)
{
    std::lock_guard lock(mutex_);
    lateDelay_ = delay;
}

void InstrumentSimulator::SetParameter(uint8_t no, int32_t code, long double value)
{
    std::vector<uint8_t> bytes;
    PutLe(bytes, static_cast<uint32_t>(code), 4);
    // The code goes first as four little-endian bytes, followed by the value in the form
    // RecordLength gives that parameter. Values that are not parameters 0–15 are rounded to
    // integers.
    if (no < 16) {
        auto d = EncodeDeviceFloat(value);
        bytes.insert(bytes.end(), d.begin(), d.end());
    } else if (no == 16) {
        bytes.push_back(static_cast<uint8_t>(std::lround(static_cast<double>(value))));
    } else {
        PutLe(bytes, static_cast<uint32_t>(std::llround(static_cast<double>(value))), 3);
    }
    SetParameterBytes(no, std::move(bytes));
}

void InstrumentSimulator::SetParameterBytes(uint8_t no, std::vector<uint8_t> bytes)
{
    std::lock_guard lock(mutex_);
    // Bytes are stored as given, with no length check. Numbers outside the table are ignored.
    if (no < InstrumentParams)
        params_[no] = std::move(bytes);
}

std::vector<uint8_t> InstrumentSimulator::ParameterBytes(uint8_t no) const
{
    std::lock_guard lock(mutex_);
    if (no >= InstrumentParams)
        return {};
    auto bytes = params_[no];
    // Readers always get exactly the record length: short records are padded with zeros and long
    // ones are cut.
    bytes.resize(RecordLength(no), 0);
    return bytes;
}

int32_t InstrumentSimulator::ParameterCode(uint8_t no) const
{
    auto b = ParameterBytes(no);
    // This cannot happen for a stored parameter, since every record length is at least 5. It only
    // happens for numbers beyond the table.
    if (b.size() < 4)
        return 0;
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                uint32_t(b[3]) << 24);
}

long double InstrumentSimulator::ParameterValue(uint8_t no) const
{
    auto b = ParameterBytes(no);
    if (b.empty())
        return 0;  // no such parameter
    if (no < 16)
        return DecodeDeviceFloat(std::span<const uint8_t, 5>(b.data() + 4, 5));
    if (no == 16)
        return b[4];
    return uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16;
}

void InstrumentSimulator::SetEeprom(uint16_t address, std::span<const uint8_t> bytes)
{
    std::lock_guard lock(mutex_);
    // Bytes that would fall past the end of the EEPROM image are dropped silently.
    for (std::size_t i = 0; i < bytes.size() && address + i < eeprom_.size(); ++i)
        eeprom_[address + i] = bytes[i];
}

std::vector<uint8_t> InstrumentSimulator::Eeprom() const
{
    std::lock_guard lock(mutex_);
    return eeprom_;
}

void InstrumentSimulator::SetStepSums(std::vector<int32_t> sums)
{
    std::lock_guard lock(mutex_);
    sums_ = std::move(sums);
}

void InstrumentSimulator::QueueStepSums(std::vector<int32_t> sums)
{
    std::lock_guard lock(mutex_);
    // Each queued list is used by exactly one measurement, in order, before the fixed sums_ are
    // used again.
    queuedSums_.push_back(std::move(sums));
}

void InstrumentSimulator::SetSumFunction(SumFunction function)
{
    std::lock_guard lock(mutex_);
    sumFunction_ = std::move(function);
}

std::vector<uint8_t> InstrumentSimulator::LastAdcBlock() const
{
    std::lock_guard lock(mutex_);
    return lastBlock_;
}

int InstrumentSimulator::Measurements() const
{
    std::lock_guard lock(mutex_);
    return measurements_;
}

std::vector<std::vector<uint8_t>> InstrumentSimulator::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void InstrumentSimulator::ClearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

int InstrumentSimulator::RejectedFrames() const
{
    std::lock_guard lock(mutex_);
    return rejected_;
}

bool InstrumentSimulator::WaitForRequests(std::size_t n, Milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // This returns false on timeout. The count covers every request recorded since the last
    // ClearRequests, including those addressed to other numbers.
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

bool InstrumentSimulator::WaitForLateReplies(Milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return lateInFlight_ == 0; });
}

void InstrumentSimulator::SetLog(std::function<void(const std::string&)> log)
{
    std::lock_guard lock(mutex_);
    log_ = std::move(log);
}

void InstrumentSimulator::Log(const std::string& line)
{
    // The callback is copied under the lock and called after releasing it, so it runs without the
    // mutex held.
    std::function<void(const std::string&)> log;
    {
        std::lock_guard lock(mutex_);
        log = log_;
    }
    if (log)
        log(line);
}

// ---- the answering thread ---------------------------------------------------------------

void InstrumentSimulator::Run()
{
    // Paced bytes leave on timed waits; the default 50 us timer slack would
    // make each of them late by that much.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    uint8_t chunk[512];
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // The poll has a timeout only while a request is half received; with no partial input it
        // waits indefinitely.
        const int timeout = input_.empty() ? -1 : static_cast<int>(StaleInput.count());
        const int ready = poll(fds, 2, timeout);
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        // A failed poll (for example one interrupted by a signal) is simply retried.
        if (ready < 0)
            continue;
        // If nothing arrived within StaleInput while a request was incomplete, the partial bytes
        // are discarded.
        if (ready == 0) {
            input_.clear();
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n > 0) {
                const auto arrival = Clock::now();
                // firstByte_ marks when the pending request started to arrive, and Consume uses it
                // to pace the reply.
                if (input_.empty())
                    firstByte_ = arrival;
                input_.insert(input_.end(), chunk, chunk + n);
                Consume(arrival);
            }
        }
    }
}

void InstrumentSimulator::Consume(Clock::time_point arrival)
{
    while (true) {
        auto start = std::find(input_.begin(), input_.end(), Start);
        // Everything before the next start byte is noise and goes.
        input_.erase(input_.begin(), start);
        if (input_.size() < HeaderSize)
            return;
        // On a bad header only the start byte is dropped, so a real header starting inside the
        // rejected bytes can still be found.
        if (!Sealed(input_.data(), HeaderSize)) {
            std::lock_guard lock(mutex_);
            ++rejected_;
            input_.erase(input_.begin());
            continue;
        }
        // The header is trusted at this point, so its fields decide how many tail bytes to wait
        // for.
        const std::size_t total = HeaderSize + RequestTail(input_.data());
        if (input_.size() < total)
            return;
        std::vector<uint8_t> request(input_.begin(), input_.begin() + total);
        input_.erase(input_.begin(), input_.begin() + total);
        const auto requestStart = firstByte_;
        // Any bytes left over arrived in this same read, so they are taken to start at this
        // chunk's arrival.
        firstByte_ = arrival;

        // A request whose data checksum fails is counted and dropped. It is neither recorded nor
        // answered.
        if (total > HeaderSize && !Sealed(request.data() + HeaderSize, total - HeaderSize)) {
            std::lock_guard lock(mutex_);
            ++rejected_;
            continue;
        }
        uint32_t baud;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            baud = baud_;
        }
        // This wakes WaitForRequests callers.
        changed_.notify_all();
        Log("<- " + Hex(request));
        // The last byte of the request reaches a real instrument only after the
        // whole request has crossed the wire.
        auto requestEnd = requestStart;
        if (baud > 0)
            requestEnd += std::chrono::nanoseconds(10'000'000'000LL * total / baud);
        // The reply is sent on this same thread, so no new input is read until it has been paced
        // out completely.
        Send(Answer(request), requestEnd);
    }
}

std::vector<uint8_t> InstrumentSimulator::Header(uint8_t number, uint8_t code,
                                                 const std::vector<uint8_t>& request, uint8_t n) const
{
    // The reply echoes the request's two argument bytes and carries the data count n, followed by
    // a zero byte and the sum.
    std::vector<uint8_t> h{Start, number, code, request[3], request[4], n, 0, 0, 0};
    Seal(h);
    return h;
}

std::vector<InstrumentSimulator::Piece> InstrumentSimulator::Answer(const std::vector<uint8_t>& request)
{
    // The lock is held for the whole answer, so settings cannot change in the middle of building a
    // reply.
    std::lock_guard lock(mutex_);
    const uint8_t number = number_;
    // The request was already recorded in Consume, so tests can see requests that the instrument
    // ignored.
    if (request[1] != number)
        return {};  // addressed to another instrument on the line
    const uint8_t command = request[2];
    const uint16_t argument = static_cast<uint16_t>(request[3] | request[4] << 8);
    std::vector<uint8_t> data(request.begin() + HeaderSize, request.end());
    if (!data.empty())
        data.resize(data.size() - 2);  // its checksum was tested on arrival

    std::vector<Piece> pieces;
    auto block = [](std::vector<uint8_t> content) {
        content.resize(content.size() + 2);
        Seal(content);
        return content;
    };
    // A status reply is three pieces: an empty header with code 5, a header with code 9 announcing
    // one byte, and that byte, 0 when the command succeeded and 1 when it did not.
    auto statusReply = [&](bool done) {
        pieces.push_back({Header(number, 5, request, 0), true});
        pieces.push_back({Header(number, 9, request, 1), true});
        pieces.push_back({block({static_cast<uint8_t>(done ? 0 : 1)})});
    };
    bool numberChanges = false;

    switch (command) {
    case 1: {
        const std::size_t steps = data.empty() ? 0 : data[0];
        // The data is a step count followed by 9 bytes per step, with at most 6 steps. Two steps
        // means 19 data bytes. Any other shape is counted as rejected and gets no reply.
        if (data.size() != 1 + 9 * steps || steps > 6) {
            ++rejected_;
            return {};
        }
        // The stored block still ends with the request's two checksum bytes.
        lastBlock_.assign(request.begin() + HeaderSize, request.end());
        ++measurements_;
        std::vector<int32_t> sums = sums_;
        if (!queuedSums_.empty()) {
            sums = queuedSums_.front();
            queuedSums_.pop_front();
        }
        std::vector<uint8_t> result{static_cast<uint8_t>(steps)};
        for (std::size_t k = 0; k < steps; ++k) {
            int32_t s = k < sums.size() ? sums[k] : 0;
            // When a sum function is set, it replaces the listed sum for every step and receives
            // that step's 9 bytes.
            if (sumFunction_)
                s = sumFunction_(static_cast<int>(k), std::span<const uint8_t, 9>(&data[1 + 9 * k], 9));
            PutLe(result, static_cast<uint32_t>(s), 4);
        }
        pieces.push_back({Header(number, 5, request, 0), true});
        // Only the result header waits resultDelay_; the first empty header goes out straight
        // after the request.
        pieces.push_back({Header(number, 4, request, static_cast<uint8_t>(result.size())), true, resultDelay_});
        pieces.push_back({block(result)});
        break;
    }
    case 2: {
        const std::size_t count = request[5];
        // Writes go in only when they fit the image and hold at most 40 bytes; anything else gets
        // a failing status.
        const bool ok = argument + count <= eeprom_.size() && count <= 40;
        if (ok)
            std::copy(data.begin(), data.end(), eeprom_.begin() + argument);
        statusReply(ok);
        break;
    }
    case 3: {
        const std::size_t count = request[6];
        std::vector<uint8_t> bytes;
        // A read that is out of range still gets an answer, but with zero data bytes.
        if (argument + count <= eeprom_.size() && count <= 40)
            bytes.assign(eeprom_.begin() + argument, eeprom_.begin() + argument + count);
        pieces.push_back({Header(number, 4, request, static_cast<uint8_t>(bytes.size())), true});
        pieces.push_back({block(bytes)});
        break;
    }
    case 6: {
        const uint8_t no = request[3];
        std::vector<uint8_t> bytes;
        if (no < InstrumentParams) {
            bytes = params_[no];
            bytes.resize(RecordLength(no), 0);
        }
        pieces.push_back({Header(number, 4, request, static_cast<uint8_t>(bytes.size())), true});
        pieces.push_back({block(bytes)});
        break;
    }
    case 7: {
        const uint8_t no = request[3];
        // Header byte 4 must equal InstrumentWriteGuard, and the data is stored exactly as sent.
        const bool ok = no < InstrumentParams && request[4] == InstrumentWriteGuard;
        if (ok)
            params_[no] = data;
        statusReply(ok);
        break;
    }
    case 8: {
        const bool ok = request[4] == InstrumentWriteGuard;
        statusReply(ok);
        // The reply headers already carry the old number. The new one, taken from the argument's
        // low byte, applies from the next request on.
        numberChanges = ok;
        break;
    }
    default:
        return {};
    }

    // ---- faults ----
    std::vector<std::size_t> headers;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].header)
            headers.push_back(i);
    // faultHeader_ picks among the header pieces and is clamped to their range. For example, 5 on
    // a status reply, which has two headers, hits the second one.
    const std::size_t target =
        headers.empty() ? 0 : headers[std::min<std::size_t>(faultHeader_ < 0 ? 0 : faultHeader_, headers.size() - 1)];
    auto& last = pieces.back().bytes;
    // The every-n counter advances only for requests that the faultWhen_ predicate accepts. With n
    // = 3, faults land on the 3rd, 6th and so on of those.
    bool chosen = !faultWhen_ || faultWhen_(request);
    if (chosen && faultEvery_ > 1)
        chosen = ++faultCandidates_ % faultEvery_ == 0;
    const Fault fault = chosen ? fault_ : Fault::None;
    switch (fault) {
    case Fault::None:
        break;
    case Fault::BadHeaderChecksum:
        // This bumps the first checksum byte without resealing, so only the sum is wrong.
        ++pieces[target].bytes[7];
        break;
    case Fault::OtherNumber:
        // Resealing keeps the checksum valid, so the only thing wrong is the number.
        pieces[target].bytes[1] = static_cast<uint8_t>(number + 1);
        Seal(pieces[target].bytes);
        break;
    case Fault::WrongReplyCode:
        pieces[target].bytes[2] = 0x0E;
        Seal(pieces[target].bytes);
        break;
    case Fault::BadDataChecksum:
        ++last[last.size() - 2];
        break;
    case Fault::NonZeroStatus:
        // Only the status replies of commands 2, 7 and 8 have a status byte. A failed number
        // change is also cancelled.
        if (command == 2 || command == 7 || command == 8) {
            last[0] = 1;
            Seal(last);
            numberChanges = false;
        }
        break;
    case Fault::WrongValueCount:
        if (command == 1) {
            ++last[0];
            Seal(last);
        }
        break;
    case Fault::ShortData:
        if (last.size() > 2) {
            // This removes the last data byte (the two checksum bytes follow it), then fixes the
            // sum and the count in the header just before it, so the frame stays consistent but
            // short.
            last.erase(last.end() - 3);
            Seal(last);
            auto& header = pieces[pieces.size() - 2].bytes;
            header[5] = static_cast<uint8_t>(last.size() - 2);
            Seal(header);
        }
        break;
    case Fault::TruncatedReply:
        // Half the final piece is sent, and its checksum is lost with the rest.
        last.resize(last.size() / 2);
        break;
    case Fault::Silence:
        pieces.clear();
        break;
    case Fault::CorruptResultData:
        // As line noise would: the checksum stays the one the instrument sent.
        if (command == 1 && last.size() > 2)
            last[std::min<std::size_t>(3, last.size() - 3)] ^= 0x10;
        break;
    case Fault::CorruptValidResult:
        // The errors a 16-bit byte sum cannot see: the reply passes its checksum.
        if (command == 1 && last.size() > 6) {
            // This flips the top bit of the first sum and reseals, so the damaged reply still
            // passes its checksum.
            last[4] ^= 0x80;
            Seal(last);
        }
        break;
    case Fault::LateReply:
        // The delay is added on top of any resultDelay_ of the first piece. lateInFlight_ drops
        // again once Send finishes with this reply.
        pieces.front().delayBefore += lateDelay_;
        pieces.front().late = true;
        ++lateInFlight_;
        break;
    }
    if (numberChanges)
        number_ = static_cast<uint8_t>(argument & 0xFF);
    return pieces;
}

bool InstrumentSimulator::SleepUntil(Clock::time_point when)
{
    std::unique_lock lock(mutex_);
    // This returns false as soon as the destructor sets stopping_, which cuts a pacing wait short.
    return !changed_.wait_until(lock, when, [&] { return stopping_; });
}

void InstrumentSimulator::Send(std::vector<Piece> pieces, Clock::time_point requestEnd)
{
    uint32_t baud;
    {
        std::lock_guard lock(mutex_);
        baud = baud_;
    }
    const bool late = !pieces.empty() && pieces.front().late;
    // One byte takes ten bit times: 1,041,666 ns at 9600 baud. A baud of 0 turns pacing off and
    // writes each piece at once.
    const auto byteTime = baud > 0 ? std::chrono::nanoseconds(10'000'000'000LL / baud)
                                   : std::chrono::nanoseconds(0);
    // The reply cannot start before the request could have finished arriving.
    auto lineFree = std::max(Clock::now(), requestEnd);
    bool stopped = false;
    for (const auto& piece : pieces) {
        if (stopped)
            break;
        if (piece.delayBefore.count() > 0) {
            // A delay counts from whichever is later, the end of the previous piece or now.
            lineFree = std::max(lineFree, Clock::now()) + piece.delayBefore;
            if (!SleepUntil(lineFree)) {
                stopped = true;
                break;
            }
        }
        const auto start = std::max(Clock::now(), lineFree);
        std::size_t sent = 0;
        while (sent < piece.bytes.size()) {
            std::size_t due = piece.bytes.size();
            if (baud > 0) {
                const auto now = Clock::now();
                // Byte i has crossed the line at start + (i + 1) byte times.
                due = now < start ? 0 : std::min<std::size_t>(piece.bytes.size(), (now - start) / byteTime);
                if (due <= sent) {
                    if (!SleepUntil(start + byteTime * (sent + 1))) {
                        stopped = true;
                        break;
                    }
                    continue;
                }
            }
            const ssize_t n = write(master_, piece.bytes.data() + sent, due - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                stopped = true;
                break;
            } else {
                pollfd p{master_, POLLOUT, 0};
                poll(&p, 1, 10);
            }
        }
        // The next piece starts where this one would have ended on the line, not when the writes
        // happened to finish.
        lineFree = start + byteTime * piece.bytes.size();
        Log("-> " + Hex(piece.bytes));
    }
    // The count drops whether or not the reply was sent in full, so WaitForLateReplies cannot wait
    // on a reply that was cut short by a stop.
    if (late) {
        {
            std::lock_guard lock(mutex_);
            --lateInFlight_;
        }
        changed_.notify_all();
    }
}

}  // namespace kord4::sim
