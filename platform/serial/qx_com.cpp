// Serial exchange layer over POSIX termios.
#include "qx_com.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

// The state behind a QX_HANDLE: the descriptor of the open port, or -1 while closed, plus the baud
// rate used at the next open and the time-out used by each transfer.
struct QxPort {
    int fd = -1;
    uint16_t baud = 9600;
    uint32_t timeoutMs = 2000;
};

namespace {

using Clock = std::chrono::steady_clock;

// Maps a baud rate to its termios speed constant by linear search; any rate not in the table, such
// as 14400, gives false.
bool SpeedFor(uint16_t baud, speed_t& speed)
{
    static constexpr struct {
        uint16_t baud;
        speed_t speed;
    } speeds[] = {
        {50, B50},     {75, B75},     {110, B110},     {134, B134},     {150, B150},
        {200, B200},   {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},
        {2400, B2400}, {4800, B4800}, {9600, B9600},   {19200, B19200}, {38400, B38400},
        {57600, B57600},
    };
    for (const auto& s : speeds) {
        if (s.baud == baud) {
            speed = s.speed;
            return true;
        }
    }
    return false;
}

// Milliseconds left until the deadline, rounded up so poll never wakes early.
int RemainingMs(Clock::time_point deadline)
{
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Capped at 2^30 ms so that a distant deadline still fits poll's int argument.
    return static_cast<int>(std::min<long long>(ms, 1 << 30));
}

Clock::time_point DeadlineAfter(uint32_t ms)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Orders ttyS2 before ttyS10: digit runs compare by value.
bool NaturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t i2 = i, j2 = j;
            while (i2 < a.size() && std::isdigit(static_cast<unsigned char>(a[i2]))) ++i2;
            while (j2 < b.size() && std::isdigit(static_cast<unsigned char>(b[j2]))) ++j2;
            std::string na = a.substr(i, i2 - i), nb = b.substr(j, j2 - j);
            na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
            nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
            // Leading zeros are stripped first, so the longer digit run is the larger number:
            // ttyS2 against ttyS10 compares "2" with "10" and decides on length 1 < 2.
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = i2;
            j = j2;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one name is a prefix of the other, the shorter is less; equal tails give false, as the
    // strict ordering std::sort needs.
    return a.size() - i < b.size() - j;
}

// The UART layer lists ports it could not find (the 32 legacy ttyS of a PC)
// with type 0, "unknown": no hardware answers there.
bool GhostUart(const std::string& name)
{
    std::FILE* f = std::fopen(("/sys/class/tty/" + name + "/type").c_str(), "r");
    if (!f)
        return false;
    int type = -1;
    // A missing or unreadable type file, as for a tty that is no UART, gives false, so that port
    // is kept.
    const bool read = std::fscanf(f, "%d", &type) == 1;
    std::fclose(f);
    return read && type == 0;
}

// Serial devices the kernel knows with real hardware (or a USB adapter) behind
// them; virtual consoles and pseudo-terminals have no "device" link.
std::vector<std::string> DevicePorts()
{
    std::vector<std::string> names;
    DIR* dir = opendir("/sys/class/tty");
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string link = std::string("/sys/class/tty/") + entry->d_name + "/device";
        struct stat st;
        // lstat tests the link itself without following it to the device.
        if (lstat(link.c_str(), &st) == 0 && !GhostUart(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), NaturalLess);
    for (auto& n : names)
        n = "/dev/" + n;
    return names;
}

std::vector<std::string> ExtraPorts()
{
    std::vector<std::string> names;
    const char* extra = std::getenv(QX_ExtraPortsVariable);
    if (!extra)
        return names;
    std::string all(extra);
    std::size_t start = 0;
    // The <= lets a name that ends the string still be taken, and empty pieces are skipped: "a;;b"
    // yields "a" (end 1), nothing (start 2, end 2), then "b" (start 3, end 4), and start 5 ends
    // the loop.
    while (start <= all.size()) {
        std::size_t end = all.find(';', start);
        if (end == std::string::npos)
            end = all.size();
        if (end > start)
            names.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

}  // namespace

QX_HANDLE QX_CreateCOM()
{
    return new QxPort;
}

int32_t QX_FreeCOM(QX_HANDLE* handle)
{
    if (!handle || !*handle)
        return QX_ERR_NO_OBJECT;
    QX_CloseCOM(*handle);
    delete *handle;
    *handle = nullptr;
    return QX_OK;
}

int32_t QX_SetBaudRate(QX_HANDLE handle, uint16_t baud)
{
    if (!handle)
        return QX_ERR_NO_OBJECT;
    speed_t speed;
    // Checked here, so QX_OpenCOM's lookup of the stored rate succeeds; a port already open keeps
    // its speed until it is reopened.
    if (!SpeedFor(baud, speed))
        return QX_ERR_BAUD_RATE;
    handle->baud = baud;
    return QX_OK;
}

int32_t QX_OpenCOM(QX_HANDLE handle, const char* name)
{
    if (!handle)
        return QX_ERR_NO_OBJECT;
    if (!name)
        return QX_ERR_BAD_ARGUMENT;
    // strnlen reads at most QX_MaxPortName + 1 bytes, enough to tell an over-long name without
    // scanning all of it.
    std::size_t length = strnlen(name, QX_MaxPortName + 1);
    if (length == 0 || length > QX_MaxPortName)
        return QX_ERR_BAD_ARGUMENT;
    // The port held before is closed first, so a failed open leaves the object closed rather than
    // on its old port.
    QX_CloseCOM(handle);

    // O_NONBLOCK keeps open from waiting on modem lines and makes read and write return EAGAIN
    // instead of blocking, which the poll loops below rely on. O_NOCTTY keeps the device from
    // becoming the controlling terminal.
    int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QX_ERR_OPEN;
    speed_t speed = B9600;
    SpeedFor(handle->baud, speed);
    termios tio;
    if (tcgetattr(fd, &tio) != 0) {
        close(fd);
        return QX_ERR_CONFIGURE;
    }
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // With size, parity, stop-bit and hardware flow bits cleared, this sets 8N1; CLOCAL ignores
    // the modem lines and CREAD enables the receiver.
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        close(fd);
        return QX_ERR_CONFIGURE;
    }
    tcflush(fd, TCIOFLUSH);
    handle->fd = fd;
    return QX_OK;
}

int32_t QX_CloseCOM(QX_HANDLE handle)
{
    if (!handle)
        return QX_ERR_NO_OBJECT;
    if (handle->fd >= 0) {
        close(handle->fd);
        handle->fd = -1;
    }
    return QX_OK;
}

int32_t QX_SetTimeout(QX_HANDLE handle, uint32_t milliseconds)
{
    if (!handle)
        return QX_ERR_NO_OBJECT;
    handle->timeoutMs = milliseconds;
    return QX_OK;
}

int32_t QX_TransmitBlock(QX_HANDLE handle, const uint8_t* data, uint16_t length)
{
    if (!handle)
        return QX_ERR_NO_OBJECT;
    if (!data && length > 0)
        return QX_ERR_BAD_ARGUMENT;
    if (handle->fd < 0)
        return QX_ERR_NOT_OPEN;
    // One deadline covers the whole block, not each write.
    const auto deadline = DeadlineAfter(handle->timeoutMs);
    std::size_t sent = 0;
    while (sent < length) {
        ssize_t n = write(handle->fd, data + sent, length - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return QX_ERR_TRANSMIT;
        // Reached on EAGAIN or a zero-byte write: wait for room until the deadline, and once it
        // has passed the send fails.
        int wait = RemainingMs(deadline);
        if (wait == 0)
            return QX_ERR_TRANSMIT;
        pollfd p{handle->fd, POLLOUT, 0};
        // A poll time-out returns 0 and loops back to write again; if there is still no room,
        // RemainingMs then gives 0.
        if (poll(&p, 1, wait) < 0 && errno != EINTR)
            return QX_ERR_TRANSMIT;
    }
    return QX_OK;
}

int32_t QX_ReceiveBlock(QX_HANDLE handle, uint8_t* buffer, uint16_t* length)
{
    if (!handle)
        return QX_ERR_NO_OBJECT;
    if (!length || (!buffer && *length > 0))
        return QX_ERR_BAD_ARGUMENT;
    if (handle->fd < 0) {
        *length = 0;
        return QX_ERR_NOT_OPEN;
    }
    // One deadline covers the whole receive; asking for 0 bytes returns QX_OK at once with *length
    // 0.
    const uint16_t wanted = *length;
    const auto deadline = DeadlineAfter(handle->timeoutMs);
    uint16_t got = 0;
    int32_t status = QX_OK;
    bool hungUp = false;
    while (got < wanted) {
        ssize_t n = read(handle->fd, buffer + got, wanted - got);
        if (n > 0) {
            got = static_cast<uint16_t>(got + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Raw mode reads 0 for "nothing yet"; after a hang-up (the other end
        // gone, an adapter pulled) nothing more will come before the deadline.
        if ((n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || hungUp) {
            status = QX_ERR_RECEIVE;
            break;
        }
        int wait = RemainingMs(deadline);
        if (wait == 0) {
            status = QX_ERR_TIMEOUT;
            break;
        }
        pollfd p{handle->fd, POLLIN, 0};
        // A time-out returns 0 and loops back; the next read finds nothing and RemainingMs gives
        // 0, so the result is QX_ERR_TIMEOUT with the partial count.
        int ready = poll(&p, 1, wait);
        if (ready < 0 && errno != EINTR) {
            status = QX_ERR_RECEIVE;
            break;
        }
        hungUp = ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
    }
    *length = got;
    return status;
}

int32_t QX_SearchAvailableCOMPorts(QX_HANDLE handle, int32_t /*reserved*/, void* /*window*/,
                                   char** text)
{
    if (!handle)
        return QX_ERR_NO_OBJECT;
    // *text must already point at the caller's QX_PortListBuffer-byte buffer, which is filled, not
    // allocated.
    if (!text || !*text)
        return QX_ERR_BAD_ARGUMENT;
    std::string list;
    auto add = [&list](const std::string& name) {
        if (name.size() > QX_MaxPortName)
            return;
        // The list's size with name appended, separator included, plus 1 for the terminator.
        // Example: "/dev/ttyS0" (10 bytes) then "/dev/ttyUSB0" (12) needs 10 + 1 + 12 + 1 = 24.
        std::size_t need = list.size() + (list.empty() ? 0 : 1) + name.size();
        if (need + 1 > QX_PortListBuffer)
            return;
        if (!list.empty())
            list += ';';
        list += name;
    };
    // Listing and string building allocate and may throw; any exception becomes QX_ERR_SEARCH
    // before the buffer is touched.
    try {
        for (const auto& name : DevicePorts())
            add(name);
        for (const auto& name : ExtraPorts())
            add(name);
    } catch (...) {
        return QX_ERR_SEARCH;
    }
    std::memcpy(*text, list.c_str(), list.size() + 1);
    return QX_OK;
}
