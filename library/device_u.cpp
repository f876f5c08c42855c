// The instrument object: link, frames, the six commands and the parameter table.
#include "device_u.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace kord4 {

namespace {

using Clock = std::chrono::steady_clock;

int32_t LittleInt32(const uint8_t* p)
{
    uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(u);
}

void PutLittle(uint8_t* p, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The low `bits` bits of an integral value in two's complement, computed exactly
// in 80-bit arithmetic so that no value, however large, overflows a conversion.
uint32_t LowBits(Extended integral, int bits)
{
    const Extended modulus = std::ldexp(1.0L, bits);
    Extended r = std::fmod(integral, modulus);
    if (r < 0)
        r += modulus;
    return static_cast<uint32_t>(r);
}

// Runs Chunk(offset, size) over Count bytes in full EEPROM chunks and a final
// shorter one; stops at the first failing chunk and returns its status.
template <class ChunkFn>
int32_t InChunks(uint16_t Count, ChunkFn Chunk)
{
    for (uint16_t done = 0; done < Count; done = static_cast<uint16_t>(done + EepromChunk)) {
        const uint16_t size = std::min<uint16_t>(EepromChunk, static_cast<uint16_t>(Count - done));
        const int32_t status = Chunk(done, size);
        if (status != 0)
            return status;
    }
    return StatusOk;
}

// Data bytes a parameter's record occupies: the 4-byte code and its value.
uint8_t ParamDataLength(uint8_t no)
{
    return no <= 15 ? 9 : no == 16 ? 5 : 7;
}

}  // namespace

DeviceFloat RealToDeviceFloat(const Real6& Value)
{
    const auto& r = Value.bytes;
    DeviceFloat d{r[0], r[5], r[4], r[3], r[2]};
    if (r[1] & 0x80) {
        const uint8_t sign = d[1] & 0x80;
        uint32_t m = (uint32_t(d[1] | 0x80) << 24) | (uint32_t(d[2]) << 16) |
                     (uint32_t(d[3]) << 8) | d[4];
        ++m;
        if (m == 0 && d[0] == 0xFF)
            return DeviceFloat{0xFF, static_cast<uint8_t>(sign | 0x7F), 0xFF, 0xFF, 0xFF};
        if (m == 0)
            ++d[0];
        d[1] = static_cast<uint8_t>(((m >> 24) & 0x7F) | sign);
        d[2] = static_cast<uint8_t>(m >> 16);
        d[3] = static_cast<uint8_t>(m >> 8);
        d[4] = static_cast<uint8_t>(m);
    }
    return d;
}

Real6 DeviceFloatToReal(const DeviceFloat& Value)
{
    Real6 r;
    r.bytes = {Value[0], 0, Value[4], Value[3], Value[2], Value[1]};
    return r;
}

// ---- replies -----------------------------------------------------------------------

namespace {

// Checksum of a reply's data block, which must carry at least one data byte: an
// empty one (N = 0) is a reply the instrument cut short.
int32_t VerifyReplyBlock(std::span<const uint8_t> block)
{
    if (block.size() < 3)
        return StatusDeviceRefused;
    return VerifyChecksum(block.data(), static_cast<uint16_t>(block.size()));
}

}  // namespace

int32_t CheckReplyHeader(std::span<const uint8_t> Header, uint8_t Number)
{
    const int32_t status = VerifyChecksum(Header.data(), static_cast<uint16_t>(Header.size()));
    if (status != StatusOk)
        return status;
    return Header[1] != Number ? StatusWrongDevice : StatusOk;
}

ReplyReader::ReplyReader(const ReplyForm& Form, uint8_t Number, const ReplyTimeouts& Timeouts,
                         ReceiveBytes Receive)
    : form_(Form), number_(Number), timeouts_(Timeouts), receive_(std::move(Receive))
{
}

uint32_t ReplyReader::WaitFor(int Piece) const
{
    return form_.resultsLast && Piece == form_.headers - 1 ? timeouts_.resultMs : timeouts_.replyMs;
}

int32_t ReplyReader::ReadPiece(uint32_t TimeoutMs)
{
    buffer_.assign(IsData(piece_) ? static_cast<std::size_t>(dataLength_) : FrameLength, 0);
    got_ = static_cast<uint16_t>(buffer_.size());
    pieceWhole_ = false;
    const int32_t status = receive_(buffer_.data(), got_, TimeoutMs);
    pieceWhole_ = status == StatusOk;
    return status;
}

int32_t ReplyReader::TakeHeader(std::array<uint8_t, FrameLength>* RxFrame)
{
    int32_t status = CheckReplyHeader(buffer_, number_);
    if (status == StatusOk || status == StatusWrongDevice) {
        if (RxFrame)
            std::copy(buffer_.begin(), buffer_.end(), RxFrame->begin());
        if (piece_ == form_.headers - 1)
            dataLength_ = buffer_[5] + 2;
    }
    const int expected = form_.codes[static_cast<std::size_t>(piece_)];
    if (status == StatusOk && expected != AnyReplyCode && buffer_[2] != expected)
        status = StatusDeviceRefused;
    return status;
}

int32_t ReplyReader::Read(std::array<uint8_t, FrameLength>& RxFrame, std::vector<uint8_t>& Data)
{
    dataLength_ = -1;
    for (piece_ = 0; piece_ <= form_.headers; ++piece_) {
        int32_t status = ReadPiece(WaitFor(piece_));
        if (status == StatusOk && !IsData(piece_))
            status = TakeHeader(&RxFrame);
        if (status != StatusOk)
            return status;
    }
    piece_ = form_.headers;  // the whole reply is in
    Data = buffer_;
    return StatusOk;
}

bool ReplyReader::SkipRest()
{
    int piece = piece_;
    if (!pieceWhole_) {
        // The rest of the piece that did not come in time, one reply time-out more.
        if (piece > form_.headers)
            return false;
        uint16_t rest = static_cast<uint16_t>(buffer_.size() - got_);
        if (receive_(buffer_.data() + got_, rest, timeouts_.replyMs) != StatusOk)
            return rest == 0;
        if (!IsData(piece))
            TakeHeader(nullptr);
    }
    for (piece_ = piece + 1; piece_ <= form_.headers; ++piece_) {
        if (IsData(piece_) && dataLength_ < 0)
            return false;
        if (ReadPiece(WaitFor(piece_)) != StatusOk)
            return got_ == 0;
        if (!IsData(piece_))
            TakeHeader(nullptr);
    }
    return false;
}

int32_t DecodeStatusBlock(std::span<const uint8_t> Block)
{
    const int32_t status = VerifyReplyBlock(Block);
    if (status != StatusOk)
        return status;
    return Block[0] == 0 ? StatusOk : StatusDeviceRefused;
}

int32_t DecodeParameterBlock(uint8_t No, std::span<const uint8_t> Block, ParamRecord& Rec)
{
    if (No >= ParamCount)
        return StatusDeviceRefused;
    const int32_t status = VerifyReplyBlock(Block);
    if (status != StatusOk)
        return status;
    if (Block.size() - 2 < ParamDataLength(No))
        return StatusDeviceRefused;
    ParamRecord read;
    read.Code = LittleInt32(&Block[0]);
    if (No <= 15)
        read.Value = DeviceFloatToReal(DeviceFloat{Block[4], Block[5], Block[6], Block[7], Block[8]});
    else if (No == 16)
        read.Value = MakeReal6(Block[4]);
    else
        read.Value = MakeReal6(uint32_t(Block[4]) | uint32_t(Block[5]) << 8 | uint32_t(Block[6]) << 16);
    Rec = read;
    return StatusOk;
}

int32_t DecodeEepromBlock(std::span<const uint8_t> Block, std::span<uint8_t> Out)
{
    const int32_t status = VerifyReplyBlock(Block);
    if (status != StatusOk)
        return status;
    const std::size_t sent = std::min(Block.size() - 2, Out.size());
    std::fill(std::copy_n(Block.begin(), sent, Out.begin()), Out.end(), uint8_t{0});
    return StatusOk;
}

int32_t DecodeMeasurementBlock(std::span<const uint8_t> Block, uint8_t UsedSteps,
                               std::array<int32_t, MaxMeasureSteps>& Sums)
{
    // A sum that the line changed on the way is a wrong temperature, not a reading.
    if (Block.size() >= 3) {
        const int32_t status = VerifyChecksum(Block.data(), static_cast<uint16_t>(Block.size()));
        if (status != StatusOk)
            return status;
    }
    const std::size_t n = Block.size() < 2 ? 0 : Block.size() - 2;
    // A count that disagrees, or a block too short for the sums it announces,
    // must not be read past its end.
    if (UsedSteps > MaxMeasureSteps || n < 1 || Block[0] != UsedSteps || n < 1 + 4u * UsedSteps)
        return StatusDeviceRefused;
    for (int k = 0; k < UsedSteps; ++k)
        Sums[k] = LittleInt32(&Block[1 + 4 * k]);
    return StatusOk;
}

// ---- TDevice -----------------------------------------------------------------------

TDevice::TDevice() : Port(QX_CreateCOM()) {}

TDevice::~TDevice()
{
    QX_FreeCOM(&Port);
}

int32_t TDevice::SetLastError(int32_t Status)
{
    LastError = Status;
    return Status;
}

int32_t TDevice::SetCOMN(const char* Name)
{
    if (!Name || strnlen(Name, MaxPortName + 1) > MaxPortName)
        return StatusBadArgument;
    COMN = Name;
    return StatusOk;
}

int32_t TDevice::OpenPort()
{
    int32_t status = SetLastError(QX_SetBaudRate(Port, BaudRate));
    if (status != 0)
        return status;
    return SetLastError(QX_OpenCOM(Port, COMN.c_str()));
}

void TDevice::ClosePort()
{
    SetLastError(QX_CloseCOM(Port));
}

int32_t TDevice::CheckReply(const uint8_t* Buffer, uint16_t Length)
{
    if (!Buffer)
        return SetLastError(StatusBadArgument);
    const int32_t status = CheckReplyHeader(std::span<const uint8_t>(Buffer, Length), TxFrame[1]);
    if (status == StatusOk || status == StatusWrongDevice)
        std::memcpy(RxFrame.data(), Buffer, std::min<std::size_t>(Length, RxFrame.size()));
    return SetLastError(status);
}

int32_t TDevice::Command(uint8_t Cmd, uint16_t Arg, uint8_t A, uint8_t B,
                         std::span<const uint8_t> Data, const ReplyForm& Form,
                         const std::function<int32_t(std::span<const uint8_t>)>& Decode)
{
    // Opening the port discards whatever input was waiting, so each request starts
    // on an empty line.
    int32_t status = OpenPort();
    if (status == 0) {
        TxFrame[2] = Cmd;
        TxFrame[3] = static_cast<uint8_t>(Arg & 0xFF);
        TxFrame[4] = static_cast<uint8_t>(Arg >> 8);
        TxFrame[5] = A;
        TxFrame[6] = B;
        AppendChecksum(TxFrame.data(), FrameLength);
        std::vector<uint8_t> request(TxFrame.begin(), TxFrame.end());
        request.insert(request.end(), Data.begin(), Data.end());
        status = SetLastError(QX_TransmitBlock(Port, request.data(), static_cast<uint16_t>(request.size())));
        bool lineQuiet = false;
        if (status == 0) {
            ReplyReader reply(Form, TxFrame[1], {ReplyTimeoutMs, ResultTimeoutMs},
                              [this](uint8_t* buffer, uint16_t& length, uint32_t timeoutMs) {
                                  const int32_t s = SetLastError(QX_SetTimeout(Port, timeoutMs));
                                  if (s != 0) {
                                      length = 0;
                                      return s;
                                  }
                                  return SetLastError(QX_ReceiveBlock(Port, buffer, &length));
                              });
            std::vector<uint8_t> block;
            status = SetLastError(reply.Read(RxFrame, block));
            if (status == 0)
                status = SetLastError(Decode(block));
            // Nothing of a failed exchange may be left for the next command to read
            // as its own reply: neither the rest of this reply, which the
            // instrument sends on whatever the library made of its start, nor a
            // copy of it that comes late.
            if (status != 0)
                lineQuiet = reply.SkipRest();
        }
        if (status != 0 && !lineQuiet)
            LetLineFallQuiet();
    }
    ClosePort();
    return status;
}

void TDevice::LetLineFallQuiet()
{
    // Four character times of ten bits; never under 20 ms, for USB adapters pass
    // received bytes on in bursts (every 16 ms by default) and the line must not
    // look quiet in the pause between two bursts.
    const uint32_t characterUs = 10'000'000u / std::max<uint32_t>(BaudRate, 1);
    const uint32_t quietMs = std::max<uint32_t>(20, (4 * characterUs + 999) / 1000);
    // A line that never falls quiet costs one reply time-out, no more.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ReplyTimeoutMs);
    uint8_t sink[64];
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return;
        uint16_t length = sizeof sink;
        QX_SetTimeout(Port, std::min<uint32_t>(quietMs, static_cast<uint32_t>(left)));
        if (QX_ReceiveBlock(Port, sink, &length) != 0 && length == 0)
            return;  // a whole quiet gap without a byte (or the port is gone)
    }
}

int32_t TDevice::MeasureExchange(std::span<const uint8_t> Block, uint8_t UsedSteps,
                                 std::array<int32_t, MaxMeasureSteps>& Sums)
{
    if (UsedSteps > MaxMeasureSteps || Block.size() < 3 || Block.size() - 2 > 0xFF)
        return SetLastError(StatusBadArgument);
    return Command(CmdMeasure, 0, static_cast<uint8_t>(Block.size() - 2), 0, Block, MeasureReply,
                   [&](std::span<const uint8_t> data) {
                       return DecodeMeasurementBlock(data, UsedSteps, Sums);
                   });
}

int32_t TDevice::WriteEepromChunk(uint16_t Address, const uint8_t* Data, uint16_t Count)
{
    if (Address + Count > EepromSize || Count > EepromChunk)
        return SetLastError(StatusDeviceRefused);
    std::vector<uint8_t> block(Data, Data + Count);
    block.resize(Count + 2u);
    AppendChecksum(block.data(), static_cast<uint16_t>(block.size()));
    return Command(CmdWriteEeprom, Address, static_cast<uint8_t>(Count), 0, block, WriteReply,
                   DecodeStatusBlock);
}

int32_t TDevice::WriteEEPROM(uint16_t Address, const uint8_t* Data, uint16_t Count)
{
    if (Address + Count > EepromSize)
        return SetLastError(StatusDeviceRefused);
    if (!Data && Count > 0)
        return SetLastError(StatusBadArgument);
    return InChunks(Count, [&](uint16_t done, uint16_t size) {
        return WriteEepromChunk(static_cast<uint16_t>(Address + done), Data + done, size);
    });
}

int32_t TDevice::ReadEepromChunk(uint16_t Address, uint8_t* Buffer, uint16_t Count)
{
    if (Address + Count > EepromSize || Count > EepromChunk)
        return SetLastError(StatusDeviceRefused);
    return Command(CmdReadEeprom, Address, 0, static_cast<uint8_t>(Count), {}, EepromReadReply,
                   [&](std::span<const uint8_t> data) {
                       return DecodeEepromBlock(data, std::span<uint8_t>(Buffer, Count));
                   });
}

int32_t TDevice::ReadEEPROM(uint16_t Address, uint8_t* Buffer, uint16_t& Count)
{
    const uint16_t wanted = Count;
    // Nothing is delivered by a refused request, so Count says 0 then as well.
    Count = 0;
    if (Address + wanted > EepromSize)
        return SetLastError(StatusDeviceRefused);
    if (!Buffer && wanted > 0)
        return SetLastError(StatusBadArgument);
    return InChunks(wanted, [&](uint16_t done, uint16_t size) {
        const int32_t status = ReadEepromChunk(static_cast<uint16_t>(Address + done), Buffer + done, size);
        if (status == 0)
            Count = static_cast<uint16_t>(Count + size);
        return status;
    });
}

int32_t TDevice::ReadParameter(uint8_t No, ParamRecord& Rec)
{
    if (No >= ParamCount)
        return SetLastError(StatusDeviceRefused);
    return Command(CmdReadParameter, No, 0, 0, {}, ParameterReadReply,
                   [&](std::span<const uint8_t> data) { return DecodeParameterBlock(No, data, Rec); });
}

int32_t TDevice::WriteParameter(uint8_t No, const ParamRecord& Rec)
{
    if (No >= ParamCount)
        return SetLastError(StatusDeviceRefused);
    // A code that is not a number has no integer to send.
    if (!std::isfinite(Rec.Code))
        return SetLastError(StatusBadArgument);
    const uint8_t n = ParamDataLength(No);
    std::vector<uint8_t> block(n + 2u, 0);
    PutLittle(&block[0], LowBits(std::trunc(static_cast<Extended>(Rec.Code)), 32), 4);
    const Extended value = FromReal6(Rec.Value);
    if (No <= 15) {
        const DeviceFloat d = RealToDeviceFloat(Rec.Value);
        std::memcpy(&block[4], d.data(), d.size());
    } else if (No == 16) {
        block[4] = static_cast<uint8_t>(LowBits(std::nearbyint(value), 8));
    } else {
        PutLittle(&block[4], LowBits(std::trunc(value), 24), 3);
    }
    AppendChecksum(block.data(), static_cast<uint16_t>(block.size()));
    // Byte 5 says 9 whatever the parameter: the instrument takes the length from
    // the parameter number.
    return Command(CmdWriteParameter, static_cast<uint16_t>(No | WriteGuardByte << 8), 9, 0, block,
                   WriteReply, DecodeStatusBlock);
}

int32_t TDevice::ChangeNumber(uint8_t NewNumber)
{
    const int32_t status = Command(CmdChangeNumber, static_cast<uint16_t>(NewNumber | WriteGuardByte << 8),
                                   0, 0, {}, WriteReply, DecodeStatusBlock);
    if (status == 0)
        TxFrame[1] = NewNumber;
    return status;
}

int32_t TDevice::Initialize()
{
    // A reply the line corrupted is asked for again, twice at most, as the program
    // measures again after a corrupted reading: on a noisy line eighteen reads in a
    // row would otherwise seldom all come through.
    constexpr int CorruptReplyRetries = 2;
    for (uint8_t no = 0; no < ParamCount; ++no) {
        ParamRecord rec;
        int32_t status = ReadParameter(no, rec);
        for (int retry = 0; status == StatusChecksumError && retry < CorruptReplyRetries; ++retry)
            status = ReadParameter(no, rec);
        if (status != 0)
            return status;
        ParamTable[no].Rec = rec;
        if (no < CorrectedParamCount)
            ParamTable[no].Corrected = rec.Value;
    }
    return StatusOk;
}

int32_t TDevice::GetParamValue(uint8_t Index, Real6& V) const
{
    if (Index >= ParamCount)
        return StatusBadArgument;
    V = ParamTable[Index].Rec.Value;
    return StatusOk;
}

int32_t TDevice::GetCorrectParamValue(uint8_t Index, Real6& V) const
{
    if (Index >= CorrectedParamCount)
        return StatusBadArgument;
    V = ParamTable[Index].Corrected;
    return StatusOk;
}

}  // namespace kord4
