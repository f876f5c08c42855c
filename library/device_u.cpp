// The instrument object: link, frames, the six commands and the parameter table.
#include "device_u.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kord4 {

namespace {

uint16_t ByteSum(const uint8_t* bytes, std::size_t count)
{
    uint16_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<uint16_t>(sum + bytes[i]);
    return sum;
}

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

int32_t AppendChecksum(uint8_t* Block, uint16_t Length)
{
    if (!Block || Length < 3)
        return StatusBadArgument;
    uint16_t sum = ByteSum(Block, Length - 2u);
    Block[Length - 2] = static_cast<uint8_t>(sum & 0xFF);
    Block[Length - 1] = static_cast<uint8_t>(sum >> 8);
    return StatusOk;
}

int32_t VerifyChecksum(const uint8_t* Block, uint16_t Length)
{
    if (!Block || Length < 3)
        return StatusBadArgument;
    uint16_t sum = ByteSum(Block, Length - 2u);
    if (Block[Length - 2] != (sum & 0xFF) || Block[Length - 1] != (sum >> 8))
        return StatusChecksumError;
    return StatusOk;
}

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

// ---- TDevice -----------------------------------------------------------------------

TDevice::TDevice() : Port(QX_CreateCOM()) {}

TDevice::~TDevice()
{
    QX_FreeCOM(&Port);
}

int32_t TDevice::Step(int32_t Status)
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
    int32_t status = Step(QX_SetBaudRate(Port, BaudRate));
    if (status != 0)
        return status;
    return Step(QX_OpenCOM(Port, COMN.c_str()));
}

void TDevice::ClosePort()
{
    Step(QX_CloseCOM(Port));
}

int32_t TDevice::CheckReply(const uint8_t* Buffer, uint16_t Length)
{
    int32_t status = Step(VerifyChecksum(Buffer, Length));
    if (status != 0)
        return status;
    std::memcpy(RxFrame.data(), Buffer, std::min<std::size_t>(Length, RxFrame.size()));
    return Step(Buffer[1] != TxFrame[1] ? StatusWrongDevice : StatusOk);
}

int32_t TDevice::Command(uint8_t Cmd, uint16_t Arg, uint8_t A, uint8_t B,
                         std::span<const uint8_t> Data, const std::function<int32_t()>& Replies)
{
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
        status = Step(QX_TransmitBlock(Port, request.data(), static_cast<uint16_t>(request.size())));
        if (status == 0)
            status = Replies();
    }
    ClosePort();
    return status;
}

int32_t TDevice::ReceiveHeader(uint32_t TimeoutMs, int ExpectedCode)
{
    int32_t status = Step(QX_SetTimeout(Port, TimeoutMs));
    if (status != 0)
        return status;
    uint8_t header[FrameLength];
    uint16_t length = FrameLength;
    status = Step(QX_ReceiveBlock(Port, header, &length));
    if (status != 0)
        return status;
    status = CheckReply(header, length);
    if (status != 0)
        return status;
    if (ExpectedCode >= 0 && RxFrame[2] != ExpectedCode)
        return Step(StatusDeviceRefused);
    return StatusOk;
}

int32_t TDevice::ReceiveData(uint32_t TimeoutMs, bool TestChecksum, std::vector<uint8_t>& Block)
{
    int32_t status = Step(QX_SetTimeout(Port, TimeoutMs));
    if (status != 0)
        return status;
    Block.assign(RxFrame[5] + 2u, 0);
    uint16_t length = static_cast<uint16_t>(Block.size());
    status = Step(QX_ReceiveBlock(Port, Block.data(), &length));
    if (status != 0)
        return status;
    Block.resize(length);
    if (TestChecksum)
        return Step(VerifyChecksum(Block.data(), length));
    return StatusOk;
}

// The end of every write: header "accepted", header "done", then a status block
// whose first byte is 0 when the instrument stored the data.
int32_t TDevice::ReceiveStatus()
{
    int32_t status = ReceiveHeader(ReplyTimeoutMs, ReplyAccepted);
    if (status == 0)
        status = ReceiveHeader(ReplyTimeoutMs, ReplyDone);
    std::vector<uint8_t> block;
    if (status == 0)
        status = ReceiveData(ReplyTimeoutMs, true, block);
    if (status == 0 && block[0] != 0)
        status = Step(StatusDeviceRefused);
    return status;
}

int32_t TDevice::MeasureExchange(std::span<const uint8_t> Block, uint8_t UsedSteps,
                                 std::array<int32_t, MaxMeasureSteps>& Sums)
{
    if (UsedSteps > MaxMeasureSteps || Block.size() < 3 || Block.size() - 2 > 0xFF)
        return Step(StatusBadArgument);
    std::array<int32_t, MaxMeasureSteps> sums{};
    int32_t status = Command(CmdMeasure, 0, static_cast<uint8_t>(Block.size() - 2), 0, Block, [&] {
        int32_t s = ReceiveHeader(ReplyTimeoutMs, ReplyAccepted);
        if (s == 0)
            s = ReceiveHeader(ResultTimeoutMs, ReplyResults);
        std::vector<uint8_t> data;
        // The instrument's checksum over the results is not tested: instruments in
        // the field are known to send it wrong, and the sums are taken regardless.
        if (s == 0)
            s = ReceiveData(ReplyTimeoutMs, false, data);
        if (s != 0)
            return s;
        const std::size_t n = data.size() - 2;
        // A count that disagrees, or a block too short for the sums it announces,
        // must not be read past its end.
        if (n < 1 || data[0] != UsedSteps || n < 1 + 4u * UsedSteps)
            return Step(StatusDeviceRefused);
        for (int k = 0; k < UsedSteps; ++k)
            sums[k] = LittleInt32(&data[1 + 4 * k]);
        return StatusOk;
    });
    if (status == 0)
        Sums = sums;
    return status;
}

int32_t TDevice::WriteEepromChunk(uint16_t Address, const uint8_t* Data, uint16_t Count)
{
    if (Address + Count > EepromSize || Count > EepromChunk)
        return Step(StatusDeviceRefused);
    std::vector<uint8_t> block(Data, Data + Count);
    block.resize(Count + 2u);
    AppendChecksum(block.data(), static_cast<uint16_t>(block.size()));
    return Command(CmdWriteEeprom, Address, static_cast<uint8_t>(Count), 0, block,
                   [&] { return ReceiveStatus(); });
}

int32_t TDevice::WriteEEPROM(uint16_t Address, const uint8_t* Data, uint16_t Count)
{
    if (Address + Count > EepromSize)
        return Step(StatusDeviceRefused);
    if (!Data && Count > 0)
        return Step(StatusBadArgument);
    return InChunks(Count, [&](uint16_t done, uint16_t size) {
        return WriteEepromChunk(static_cast<uint16_t>(Address + done), Data + done, size);
    });
}

int32_t TDevice::ReadEepromChunk(uint16_t Address, uint8_t* Buffer, uint16_t Count)
{
    if (Address + Count > EepromSize || Count > EepromChunk)
        return Step(StatusDeviceRefused);
    return Command(CmdReadEeprom, Address, 0, static_cast<uint8_t>(Count), {}, [&] {
        int32_t s = ReceiveHeader(ReplyTimeoutMs, ReplyResults);
        std::vector<uint8_t> data;
        if (s == 0)
            s = ReceiveData(ReplyTimeoutMs, true, data);
        if (s != 0)
            return s;
        // Exactly the bytes asked for: what the instrument left out reads as 0,
        // what it sent beyond is dropped.
        const std::size_t sent = data.size() - 2;
        std::memset(Buffer, 0, Count);
        std::memcpy(Buffer, data.data(), std::min<std::size_t>(sent, Count));
        return StatusOk;
    });
}

int32_t TDevice::ReadEEPROM(uint16_t Address, uint8_t* Buffer, uint16_t& Count)
{
    const uint16_t wanted = Count;
    // Nothing is delivered by a refused request, so Count says 0 then as well.
    Count = 0;
    if (Address + wanted > EepromSize)
        return Step(StatusDeviceRefused);
    if (!Buffer && wanted > 0)
        return Step(StatusBadArgument);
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
        return Step(StatusDeviceRefused);
    ParamRecord read;
    int32_t status = Command(CmdReadParameter, No, 0, 0, {}, [&] {
        // Instruments answer a parameter read with differing reply codes; any is taken.
        int32_t s = ReceiveHeader(ReplyTimeoutMs, -1);
        std::vector<uint8_t> data;
        if (s == 0)
            s = ReceiveData(ReplyTimeoutMs, true, data);
        if (s != 0)
            return s;
        if (data.size() - 2 < ParamDataLength(No))
            return Step(StatusDeviceRefused);
        read.Code = LittleInt32(&data[0]);
        if (No <= 15) {
            read.Value = DeviceFloatToReal(DeviceFloat{data[4], data[5], data[6], data[7], data[8]});
        } else if (No == 16) {
            read.Value = MakeReal6(data[4]);
        } else {
            read.Value = MakeReal6(uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16);
        }
        return StatusOk;
    });
    if (status == 0)
        Rec = read;
    return status;
}

int32_t TDevice::WriteParameter(uint8_t No, const ParamRecord& Rec)
{
    if (No >= ParamCount)
        return Step(StatusDeviceRefused);
    // A code that is not a number has no integer to send.
    if (!std::isfinite(Rec.Code))
        return Step(StatusBadArgument);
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
                   [&] { return ReceiveStatus(); });
}

int32_t TDevice::ChangeNumber(uint8_t NewNumber)
{
    int32_t status = Command(CmdChangeNumber, static_cast<uint16_t>(NewNumber | WriteGuardByte << 8),
                             0, 0, {}, [&] { return ReceiveStatus(); });
    if (status == 0)
        TxFrame[1] = NewNumber;
    return status;
}

int32_t TDevice::Initialize()
{
    for (uint8_t no = 0; no < ParamCount; ++no) {
        ParamRecord rec;
        int32_t status = ReadParameter(no, rec);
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
