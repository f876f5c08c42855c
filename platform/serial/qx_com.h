// The serial exchange layer: the nine QX_ operations through which the library
// and the port search reach serial ports, over POSIX termios. A port object
// remembers a baud rate and a time-out and holds at most one open port.
//
// Every operation answers 0 on success or one of the positive codes below, so
// they never collide with the library's own (negative) statuses, which pass
// these codes on unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

struct QxPort;
using QX_HANDLE = QxPort*;

enum QxError : int32_t {
    QX_OK = 0,
    QX_ERR_NO_OBJECT = 1,      // a nil handle (or handle variable)
    QX_ERR_BAD_ARGUMENT = 2,   // a nil pointer, an empty or over-long port name
    QX_ERR_BAUD_RATE = 3,      // a baud rate termios has no speed for
    QX_ERR_OPEN = 4,           // the port could not be opened (absent, busy, no permission)
    QX_ERR_CONFIGURE = 5,      // the device refused raw 8N1 settings (not a terminal)
    QX_ERR_NOT_OPEN = 6,       // transmit or receive without an open port
    QX_ERR_TRANSMIT = 7,       // a write failed or did not finish before the time-out
    QX_ERR_TIMEOUT = 8,        // fewer bytes than asked for arrived before the time-out
    QX_ERR_RECEIVE = 9,        // a read failed (device gone, hang-up)
    QX_ERR_SEARCH = 10,        // the port list could not be made
};

// Longest port name accepted by QX_OpenCOM (Linux paths, not just "COM1").
inline constexpr std::size_t QX_MaxPortName = 255;
// The callers' port-list buffer; the list written never exceeds it, terminator included.
inline constexpr std::size_t QX_PortListBuffer = 1793;
// Extra names (";"-separated) appended to the port list: pseudo-terminals, socat links.
inline constexpr const char* QX_ExtraPortsVariable = "KORD4_EXTRA_PORTS";

// A new port object: closed, 9600 Bd, 2000 ms time-out. Never nil.
QX_HANDLE QX_CreateCOM();
// Closes the port if open, frees the object and clears the caller's variable.
int32_t QX_FreeCOM(QX_HANDLE* handle);
// Remembered for the next open.
int32_t QX_SetBaudRate(QX_HANDLE handle, uint16_t baud);
// Opens the named device raw 8N1 without flow control at the remembered baud
// rate, and discards whatever input was waiting, so a late reply to an earlier
// request is never read as the answer to the next one.
int32_t QX_OpenCOM(QX_HANDLE handle, const char* name);
// Closing a closed port succeeds.
int32_t QX_CloseCOM(QX_HANDLE handle);
// Deadline of the next transmit and of each receive, in milliseconds.
int32_t QX_SetTimeout(QX_HANDLE handle, uint32_t milliseconds);
// Sends the whole block.
int32_t QX_TransmitBlock(QX_HANDLE handle, const uint8_t* data, uint16_t length);
// Waits for exactly *length bytes; 0 only when all arrived before the deadline
// (monotonic clock). *length then holds the number of bytes actually received,
// in either case. Bytes beyond *length stay queued for the next receive.
int32_t QX_ReceiveBlock(QX_HANDLE handle, uint8_t* buffer, uint16_t* length);
// Writes the available ports, ";"-separated, zero-terminated, into the caller's
// 1793-byte buffer *text: the serial devices of /sys/class/tty that are backed
// by a device, then the names of KORD4_EXTRA_PORTS. Names that would not fit
// are left out. reserved and window are accepted and unused (no notifications
// on this platform). On failure the caller's text is unchanged.
int32_t QX_SearchAvailableCOMPorts(QX_HANDLE handle, int32_t reserved, void* window, char** text);
