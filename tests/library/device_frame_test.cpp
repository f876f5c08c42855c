// The frame layer without a port: checksum, DeviceFloat rounding, reply checks.
#include <cmath>
#include <gtest/gtest.h>

#include "device_u.h"

using namespace kord4;

namespace {

// The checksum is the sum of every byte before the last two, kept modulo 65536 and stored low byte
// first. For example, 0xAA + 0x01 + 0x06 + 0x11 = 194 = 0xC2, and 0xFF + 0xFF = 510 = 0x01FE.
TEST(Checksum, WrappingByteSumLowByteFirst)
{
    struct Case {
        std::vector<uint8_t> block;  // the last two bytes are where the sum goes
        uint8_t low, high;
    };
    const Case cases[] = {
        {{0xAA, 0x01, 0x06, 0x11, 0x00, 0x00, 0x00, 0, 0}, 0xC2, 0x00},
        {{0xFF, 0xFF, 0, 0}, 0xFE, 0x01},
        {{0, 0, 0}, 0x00, 0x00},
        {{5, 0, 0}, 0x05, 0x00},
        {std::vector<uint8_t>(259, 0xFF), 0xFF, 0xFF},  // 257 x 255 = 65535 just fits
        {std::vector<uint8_t>(260, 0xFF), 0xFE, 0x00},  // 258 x 255 = 65790 wraps to 254
    };
    // Each case is taken by copy because the loop writes the checksum into its block and then
    // flips bits in it.
    for (auto c : cases) {
        SCOPED_TRACE(c.block.size());
        const auto n = static_cast<uint16_t>(c.block.size());
        ASSERT_EQ(AppendChecksum(c.block.data(), n), 0);
        EXPECT_EQ(c.block[n - 2], c.low);
        EXPECT_EQ(c.block[n - 1], c.high);
        EXPECT_EQ(VerifyChecksum(c.block.data(), n), 0);
        // One flipped bit in either checksum byte must fail verification. The first flip is undone
        // before the second, so each byte is tested alone.
        c.block[n - 1] ^= 1;
        EXPECT_EQ(VerifyChecksum(c.block.data(), n), StatusChecksumError);
        c.block[n - 1] ^= 1;
        c.block[n - 2] ^= 1;
        EXPECT_EQ(VerifyChecksum(c.block.data(), n), StatusChecksumError);
    }
}

TEST(Checksum, BlocksUnderThreeBytesCarryNone)
{
    uint8_t block[2] = {0, 0};
    // Lengths 0 to 2 leave nothing to sum beside the two checksum bytes, and both functions refuse
    // them.
    for (uint16_t n : {0, 1, 2}) {
        EXPECT_EQ(AppendChecksum(block, n), StatusBadArgument);
        EXPECT_EQ(VerifyChecksum(block, n), StatusBadArgument);
    }
}

using Bytes6 = std::array<uint8_t, 6>;

// Conversion drops byte 1 of the Real6 and rounds on it. From 0x80 upward the result grows in
// magnitude, and below that byte 1 is simply cut off. A carry runs through the kept fraction bytes
// and can raise the exponent, and at exponent 0xFF the value saturates at the largest magnitude.
TEST(DeviceFloatFormat, RoundingOnTheDroppedByte)
{
    struct Case {
        Bytes6 real6;
        DeviceFloat expected;
        const char* why;
    };
    const Case cases[] = {
        {{0x85, 0, 0, 0, 0, 0x20}, {0x85, 0x20, 0, 0, 0}, "20.0"},
        {{0x87, 0, 0, 0, 0, 0x48}, {0x87, 0x48, 0, 0, 0}, "100.0"},
        {{0x87, 0, 0, 0, 0, 0xC8}, {0x87, 0xC8, 0, 0, 0}, "-100.0"},
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, "zero"},
        {{0x85, 0x80, 0, 0, 0, 0x20}, {0x85, 0x20, 0, 0, 1}, "0x80 rounds up"},
        {{0x85, 0x7F, 0, 0, 0, 0x20}, {0x85, 0x20, 0, 0, 0}, "0x7F does not"},
        {{0x85, 0x80, 0, 0, 0, 0xA0}, {0x85, 0xA0, 0, 0, 1}, "up in magnitude for a negative"},
        {{0x85, 0x80, 0xFF, 0, 0, 0x20}, {0x85, 0x20, 0, 1, 0}, "carry across fraction bytes"},
        {{0x85, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, {0x86, 0, 0, 0, 0}, "all ones: next power of two"},
        {{0x85, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x86, 0x80, 0, 0, 0}, "all ones, negative"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, {0xFF, 0x7F, 0xFF, 0xFF, 0xFF}, "no exponent 256: largest"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "no exponent 256: most negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Real6 r;
        r.bytes = c.real6;
        EXPECT_EQ(RealToDeviceFloat(r), c.expected);
    }
}

// A round trip keeps the exponent byte, zeroes byte 1, and stays within a relative error of 2^-31.
TEST(DeviceFloatFormat, ReadBackLosesOnlyTheLowestByte)
{
    const long double values[] = {20.0L, 100.0L, -100.0L, 0.0L, 1.0e-6L, 12345.678L, -2.5e30L};
    for (long double v : values) {
        SCOPED_TRACE(static_cast<double>(v));
        Real6 r = MakeReal6(v);
        Real6 back = DeviceFloatToReal(RealToDeviceFloat(r));
        EXPECT_EQ(back.bytes[0], r.bytes[0]);
        EXPECT_EQ(back.bytes[1], 0);
        EXPECT_NEAR(static_cast<double>(FromReal6(back)), static_cast<double>(v),
                    std::fabs(static_cast<double>(v)) * 0x1p-31);
    }
    // 20.0 has nothing in the dropped byte, so it converts back exactly.
    Real6 twenty;
    twenty.bytes = {0x85, 0, 0, 0, 0, 0x20};
    EXPECT_EQ(DeviceFloatToReal({0x85, 0x20, 0, 0, 0}), twenty);
}

// Byte 0 is not examined, the number byte must match SetNumber, and LastError always equals the
// returned status.
TEST(CheckReply, ChecksumThenNumber)
{
    TDevice dev;
    dev.SetNumber(3);
    struct Case {
        std::vector<uint8_t> header;
        bool seal;
        int32_t status;
        const char* why;
    };
    const Case cases[] = {
        {{0xAA, 3, 4, 0, 0, 9, 0, 0, 0}, true, 0, "the request's number"},
        {{0x55, 3, 4, 0, 0, 9, 0, 0, 0}, true, 0, "byte 0 is not examined"},
        {{0xAA, 4, 4, 0, 0, 9, 0, 0, 0}, true, StatusWrongDevice, "another number"},
        {{0xAA, 3, 4, 0, 0, 9, 0, 0, 0}, false, StatusChecksumError, "bad checksum"},
        {{0xAA, 3}, false, StatusBadArgument, "too short for a checksum"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.why);
        // 0xEE marks RxFrame, so the test can tell whether CheckReply copied the header in.
        dev.RxFrame.fill(0xEE);
        if (c.seal)
            AppendChecksum(c.header.data(), static_cast<uint16_t>(c.header.size()));
        else if (c.header.size() >= 3)
            c.header.back() ^= 0x5A;
        EXPECT_EQ(dev.CheckReply(c.header.data(), static_cast<uint16_t>(c.header.size())), c.status);
        EXPECT_EQ(dev.LastError, c.status);
        // The header is kept on success and on a wrong number, so the answering instrument can be
        // read from it; on the other errors RxFrame is left untouched.
        if (c.status == 0 || c.status == StatusWrongDevice) {
            EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), dev.RxFrame.begin()));
        } else {
            EXPECT_EQ(dev.RxFrame[0], 0xEE) << "a failed header is not kept";
        }
    }
}

// The start frame begins 0xAA with number 1, and SetNumber writes straight into TxFrame byte 1
// across the whole 0 to 255 range.
TEST(DeviceStart, StartValues)
{
    TDevice dev;
    EXPECT_NE(dev.Port, nullptr);
    EXPECT_EQ(dev.COMN, "COM1");
    EXPECT_EQ(dev.BaudRate, 9600);
    EXPECT_EQ(dev.Number(), 1);
    EXPECT_EQ(dev.TxFrame, (std::array<uint8_t, 9>{0xAA, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(dev.RxFrame, (std::array<uint8_t, 9>{}));
    EXPECT_EQ(dev.LastError, 0);
    EXPECT_EQ(dev.ReplyTimeoutMs, 2000u);
    EXPECT_EQ(dev.ResultTimeoutMs, 60000u);
    dev.SetNumber(0);
    EXPECT_EQ(dev.TxFrame[1], 0);
    dev.SetNumber(255);
    EXPECT_EQ(dev.Number(), 255);
}

}  // namespace
