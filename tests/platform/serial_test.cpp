// The serial exchange layer over a pseudo-terminal pair: the test plays the far
// end on the master side.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "qx_com.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

// A pseudo-terminal left in its default (cooked, echoing) settings, so that
// whatever raw behaviour the port shows comes from QX_OpenCOM.
struct Pty {
    // Descriptor of the far end; it is set to -1 after a test closes it by hand, so the destructor
    // skips it.
    int master = -1;
    int hold = -1;  // keeps the terminal alive between the port's open and close
    std::string name;

    Pty()
    {
        // The master must be opened, granted and unlocked in this order before ptsname gives a
        // slave path that can be opened.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        name = ptsname(master);
        // The slave stays open for the whole test, so its input queue and settings survive a port
        // close. The tests also read the port's settings and queued input through it.
        hold = open(name.c_str(), O_RDWR | O_NOCTTY);
    }
    ~Pty()
    {
        if (hold >= 0)
            close(hold);
        if (master >= 0)
            close(master);
    }
    // A fatal assertion here ends only this helper, not the calling test.
    void Write(const std::vector<uint8_t>& bytes) const
    {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Gathers up to count bytes, waiting at most one second for each chunk. On a quiet line or an
    // error it returns what it has, so a comparison fails instead of hanging.
    std::vector<uint8_t> Read(std::size_t count) const
    {
        std::vector<uint8_t> bytes;
        while (bytes.size() < count) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                break;
            uint8_t b[256];
            // The read is capped at both the scratch size and the bytes still wanted, so it never
            // returns more than count.
            ssize_t n = read(master, b, std::min(sizeof b, count - bytes.size()));
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), b, b + n);
        }
        return bytes;
    }
};

// Owns one handle for a test's scope; QX_FreeCOM takes the variable's address because it clears
// it, as ErrorCodes checks.
struct Port {
    QX_HANDLE h = QX_CreateCOM();
    ~Port() { QX_FreeCOM(&h); }
};

TEST(SerialPort, RawBytesBothWays)
{
    Pty pty;
    Port port;
    ASSERT_EQ(QX_OpenCOM(port.h, pty.name.c_str()), QX_OK);
    // Line ends, flow-control and interrupt characters, NUL and 0xFF: a cooked
    // terminal would translate, swallow or echo every one of them.
    const std::vector<uint8_t> bytes{0x0D, 0x0A, 0x11, 0x13, 0x03, 0x00, 0xFF, 0x7F, 0x1A, 0x04, 0xAA};
    // Eleven bytes fit the 16-bit length that the transmit call takes.
    ASSERT_EQ(QX_TransmitBlock(port.h, bytes.data(), static_cast<uint16_t>(bytes.size())), QX_OK);
    EXPECT_EQ(pty.Read(bytes.size()), bytes);

    pty.Write(bytes);
    std::vector<uint8_t> got(bytes.size());
    // The length goes in as the buffer's capacity and comes back as the count received.
    uint16_t length = static_cast<uint16_t>(got.size());
    ASSERT_EQ(QX_SetTimeout(port.h, 1000), QX_OK);
    ASSERT_EQ(QX_ReceiveBlock(port.h, got.data(), &length), QX_OK);
    EXPECT_EQ(length, bytes.size());
    EXPECT_EQ(got, bytes);
    // Nothing was echoed back to the far end.
    pollfd p{pty.master, POLLIN, 0};
    // A 50 ms poll that finds nothing readable on the master shows the port's terminal echoed
    // nothing.
    EXPECT_EQ(poll(&p, 1, 50), 0);
}

TEST(SerialPort, ReceiveSucceedsOnlyWithEveryByteAskedFor)
{
    Pty pty;
    Port port;
    ASSERT_EQ(QX_OpenCOM(port.h, pty.name.c_str()), QX_OK);
    // A 100 ms time-out while only 5 of the 8 asked-for bytes arrive: the call reports a time-out,
    // yet length and buffer still carry the 5 bytes it got.
    QX_SetTimeout(port.h, 100);
    pty.Write({1, 2, 3, 4, 5});
    uint8_t buffer[8] = {};
    uint16_t length = 8;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QX_ReceiveBlock(port.h, buffer, &length), QX_ERR_TIMEOUT);
    // The call must wait out the whole deadline rather than return at the first pause in input.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms) << "gave up before the deadline";
    EXPECT_EQ(length, 5);
    EXPECT_EQ(buffer[4], 5);
}

TEST(SerialPort, BytesBeyondTheRequestWaitForTheNextReceive)
{
    Pty pty;
    Port port;
    ASSERT_EQ(QX_OpenCOM(port.h, pty.name.c_str()), QX_OK);
    // No time-out is set here, so the default applies. The first receive takes 4 of the 6 bytes,
    // and the other 2 must stay queued for the second call.
    pty.Write({1, 2, 3, 4, 5, 6});
    uint8_t a[4], b[2];
    uint16_t la = 4, lb = 2;
    ASSERT_EQ(QX_ReceiveBlock(port.h, a, &la), QX_OK);
    ASSERT_EQ(QX_ReceiveBlock(port.h, b, &lb), QX_OK);
    EXPECT_EQ(a[3], 4);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(b[1], 6);
}

TEST(SerialPort, OpenDiscardsInputThatWasWaiting)
{
    Pty pty;
    Port port;
    ASSERT_EQ(QX_OpenCOM(port.h, pty.name.c_str()), QX_OK);
    // The port is closed first, so the late reply sits in the terminal's queue while no port is
    // open.
    ASSERT_EQ(QX_CloseCOM(port.h), QX_OK);
    pty.Write({0xAA, 1, 4});  // a reply arriving after its command gave up
    // FIONREAD on the slave counts unread input; this waits until all 3 bytes are queued before
    // reopening.
    ASSERT_TRUE(kord4::test::WaitUntil([&] {
        int waiting = 0;
        return ioctl(pty.hold, FIONREAD, &waiting) == 0 && waiting == 3;
    })) << "the bytes reach the terminal's input";
    // Reopening must flush the 3 queued bytes, so a 50 ms receive then gets none and reports
    // length 0.
    ASSERT_EQ(QX_OpenCOM(port.h, pty.name.c_str()), QX_OK);
    QX_SetTimeout(port.h, 50);
    uint8_t byte;
    uint16_t length = 1;
    EXPECT_EQ(QX_ReceiveBlock(port.h, &byte, &length), QX_ERR_TIMEOUT);
    EXPECT_EQ(length, 0);
}

TEST(SerialPort, BaudRateAppliedAtOpen)
{
    Pty pty;
    Port port;
    // The rate is stored on the closed handle and only takes effect when the port is opened.
    ASSERT_EQ(QX_SetBaudRate(port.h, 4800), QX_OK);
    ASSERT_EQ(QX_OpenCOM(port.h, pty.name.c_str()), QX_OK);
    termios tio{};
    ASSERT_EQ(tcgetattr(pty.hold, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B4800));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // Expects 8 data bits, no parity, one stop bit, and neither hardware nor software flow
    // control.
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
}

TEST(SerialPort, HangUpEndsTheReceiveAtOnce)
{
    auto pty = std::make_unique<Pty>();
    Port port;
    ASSERT_EQ(QX_OpenCOM(port.h, pty->name.c_str()), QX_OK);
    QX_SetTimeout(port.h, 5000);
    // Closing the master hangs up the slave side under the open port; the -1 keeps the destructor
    // from closing it again.
    close(pty->master);
    pty->master = -1;
    uint8_t byte;
    uint16_t length = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QX_ReceiveBlock(port.h, &byte, &length), QX_ERR_RECEIVE);
    // Ending well inside the 5 s time-out shows the hang-up, not the deadline, ended the receive.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST(SerialPort, ErrorCodes)
{
    Port port;
    uint8_t byte = 0;
    uint16_t length = 1;
    // Every search below fails, and the final check confirms a failing search leaves the caller's
    // text untouched.
    char text[QX_PortListBuffer] = "old";
    char* textPtr = text;
    const std::string longName(QX_MaxPortName + 1, 'x');
    struct Case {
        const char* what;
        int32_t status;
        int32_t expected;
    };
    // The calls run in this order as the array is built, all on one handle. Each open fails, so
    // the port is still closed for the NOT_OPEN cases, and closing a closed port succeeds.
    const Case cases[] = {
        {"free a nil variable", QX_FreeCOM(nullptr), QX_ERR_NO_OBJECT},
        {"baud rate on nil", QX_SetBaudRate(nullptr, 9600), QX_ERR_NO_OBJECT},
        {"open on nil", QX_OpenCOM(nullptr, "/dev/null"), QX_ERR_NO_OBJECT},
        {"close on nil", QX_CloseCOM(nullptr), QX_ERR_NO_OBJECT},
        {"time-out on nil", QX_SetTimeout(nullptr, 1), QX_ERR_NO_OBJECT},
        {"transmit on nil", QX_TransmitBlock(nullptr, &byte, 1), QX_ERR_NO_OBJECT},
        {"receive on nil", QX_ReceiveBlock(nullptr, &byte, &length), QX_ERR_NO_OBJECT},
        {"search on nil", QX_SearchAvailableCOMPorts(nullptr, 0, nullptr, &textPtr), QX_ERR_NO_OBJECT},
        {"unsupported baud rate", QX_SetBaudRate(port.h, 12345), QX_ERR_BAUD_RATE},
        {"nil name", QX_OpenCOM(port.h, nullptr), QX_ERR_BAD_ARGUMENT},
        {"empty name", QX_OpenCOM(port.h, ""), QX_ERR_BAD_ARGUMENT},
        {"name over 255 bytes", QX_OpenCOM(port.h, longName.c_str()), QX_ERR_BAD_ARGUMENT},
        {"no such device", QX_OpenCOM(port.h, "/dev/kord4-no-such-port"), QX_ERR_OPEN},
        {"not a terminal", QX_OpenCOM(port.h, "/dev/null"), QX_ERR_CONFIGURE},
        {"transmit while closed", QX_TransmitBlock(port.h, &byte, 1), QX_ERR_NOT_OPEN},
        {"receive while closed", QX_ReceiveBlock(port.h, &byte, &length), QX_ERR_NOT_OPEN},
        {"receive without length", QX_ReceiveBlock(port.h, &byte, nullptr), QX_ERR_BAD_ARGUMENT},
        {"close while closed", QX_CloseCOM(port.h), QX_OK},
        {"search without text", QX_SearchAvailableCOMPorts(port.h, 0, nullptr, nullptr), QX_ERR_BAD_ARGUMENT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.status, c.expected) << c.what;
    EXPECT_STREQ(text, "old");

    // Freeing clears the variable, so a second free finds no object.
    QX_HANDLE h = QX_CreateCOM();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(QX_FreeCOM(&h), QX_OK);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(QX_FreeCOM(&h), QX_ERR_NO_OBJECT);
}

// Restores the variable whatever a test did with it.
struct ExtraPorts {
    // Overwrites any value already set; the destructor removes the variable.
    explicit ExtraPorts(const std::string& value) { setenv(QX_ExtraPortsVariable, value.c_str(), 1); }
    ~ExtraPorts() { unsetenv(QX_ExtraPortsVariable); }
};

std::string Search()
{
    Port port;
    // The buffer has 16 guard bytes beyond QX_PortListBuffer. The search is given no size, so any
    // '#' changed past that mark shows a write past the caller's buffer.
    std::vector<char> buffer(QX_PortListBuffer + 16, '#');
    char* text = buffer.data();
    EXPECT_EQ(QX_SearchAvailableCOMPorts(port.h, 0, nullptr, &text), QX_OK);
    for (std::size_t i = QX_PortListBuffer; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '#') << "written past the caller's buffer";
    return std::string(buffer.data());
}

TEST(SerialPortSearch, ExtraNamesFollowTheDevices)
{
    // The value has an empty entry and a trailing separator; the expected tail shows both are
    // dropped.
    ExtraPorts extra("/tmp/kord4-sim;;/dev/pts/7;");
    const std::string list = Search();
    const std::string tail = "/tmp/kord4-sim;/dev/pts/7";
    ASSERT_GE(list.size(), tail.size());
    EXPECT_EQ(list.substr(list.size() - tail.size()), tail);
    EXPECT_EQ(list.find(";;"), std::string::npos);
    if (list.size() > tail.size()) {
        // rfind with position 0 is a starts-with test.
        EXPECT_EQ(list.rfind("/dev/", 0), 0u) << "devices come first, as /dev paths";
    }
}

TEST(SerialPortSearch, ListNeverExceedsTheCallersBuffer)
{
    std::string many;
    // Twenty names of 155 bytes each, 3120 bytes with separators, cannot all fit, so the list has
    // to stop somewhere.
    for (int i = 0; i < 20; ++i)
        many += "/tmp/" + std::string(150, static_cast<char>('a' + i)) + ";";
    ExtraPorts extra(many);
    const std::string list = Search();
    EXPECT_LT(list.size(), QX_PortListBuffer);
    // Only whole names are listed.
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string name = list.substr(start, end - start);
        // Every entry must be a device or a whole 155-byte extra name; a cut-off name would be
        // shorter.
        EXPECT_TRUE(name.rfind("/dev/", 0) == 0 || name.size() == 155) << name;
        start = end + 1;
    }
}

TEST(SerialPortSearch, WithoutExtraNamesOnlyDevices)
{
    // Removes any inherited value, so only devices can be listed.
    unsetenv(QX_ExtraPortsVariable);
    const std::string list = Search();
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        // Checks each entry's first five bytes; an empty list passes without any check.
        EXPECT_EQ(list.compare(start, 5, "/dev/"), 0) << list;
        start = end + 1;
    }
}

}  // namespace
