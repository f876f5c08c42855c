// The exported interface's own checks, through libkord4.so: handles first, then
// the export's argument checks, then the work; nil addresses and bad last indexes
// refused, texts copied at once, output texts bounded, output arrays written in
// place, Windows-1251 texts, and the caller's floating-point traps never fired.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cfenv>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <iconv.h>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "export_real6.h"
#include "global_u.h"
#include "kord4.h"
#include "qx_com.h"

namespace {

// Converts UTF-8 to Windows-1251 with iconv, for comparing the library's output texts. The output
// room is twice the input size plus one. Each Cyrillic letter takes two UTF-8 bytes and one output
// byte, so the room is ample.
std::string Cp1251(const std::string& utf8)
{
    iconv_t cd = iconv_open("WINDOWS-1251", "UTF-8");
    std::string in = utf8;
    std::string out(in.size() * 2 + 1, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t left = in.size(), room = out.size();
    iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    // Whatever room iconv left unused is cut off, so the result holds exactly the converted bytes.
    out.resize(out.size() - room);
    return out;
}

// A text buffer as the program holds it, with a guard area behind it that the
// library must never touch.
struct TextBuffer {
    static constexpr char Guard = '#';
    // KORD_TEXT_BUFFER_SIZE bytes for the library plus 64 guard bytes, all set to Guard. The
    // caller passes &ptr, so the library writes through a pointer to this storage.
    std::vector<char> bytes = std::vector<char>(KORD_TEXT_BUFFER_SIZE + 64, Guard);
    char* ptr = bytes.data();

    // Reads up to the first NUL, so this relies on the library writing a terminator within the
    // buffer.
    std::string Text() const { return std::string(bytes.data()); }
    // Bytes written: the text and its terminator, nothing after.
    bool UntouchedAfterText() const
    {
        // Starts one past the terminator, so only bytes beyond the text are checked against Guard.
        for (size_t i = std::strlen(bytes.data()) + 1; i < bytes.size(); ++i)
            if (bytes[i] != Guard)
                return false;
        return true;
    }
};

// A fresh device (no port opened yet) and configuration per case.
struct Handles {
    // Both handles are created per case and freed by the destructor. In cases that free a handle
    // themselves, the variable is cleared, and the destructor's second Free on it answers
    // StatusNoObject, which is ignored.
    DeviceHandle dev = KORD_Device_Create();
    AdcCfgHandle cfg = KORD_ADCCfg_Create();

    ~Handles()
    {
        KORD_Device_Free(&dev);
        KORD_ADCCfg_Free(&cfg);
    }

    // The configuration's pack text, used to prove that a refused call left the configuration as
    // it was.
    std::string Pack() const
    {
        TextBuffer b;
        EXPECT_EQ(KORD_ADCCfg_GetPack(cfg, &b.ptr), StatusOk);
        return b.Text();
    }
    std::string Port() const
    {
        TextBuffer b;
        EXPECT_EQ(KORD_Device_GetCOMN(dev, &b.ptr), StatusOk);
        return b.Text();
    }
};

// A port the device never reaches: an exchange that starts answers a serial code.
constexpr const char* NoPort = "/dev/kord4-no-such-port";

// One Pt100 point at 100 °C, sensor and reference both reading 138.5055 Ω.
const std::array<long double, 12> Pt100Point = {138.5055L, 100, 100, 0.01L, 1,    0.01L,
                                                0.01L,     0.02L, 100, 0,  138.5055L, 0.01L};

// run makes one call and checks its side effects; the returned status is compared with expected by
// the test loop.
struct EdgeCase {
    const char* name;
    int32_t expected;
    // Makes the call and checks what must (not) have changed.
    std::function<int32_t(Handles&)> run;
};

using ParamGetter = int32_t (*)(DeviceHandle, uint8_t, Real6*);

// An index past the table is refused and the caller's V keeps its value.
std::function<int32_t(Handles&)> LeavesV(ParamGetter get, uint8_t index)
{
    return [=](Handles& h) {
        // A sentinel value that a refused getter must leave in place.
        Real6 v = R6(1.5L);
        const int32_t s = get(h.dev, index, &v);
        EXPECT_EQ(Val(v), 1.5L);
        return s;
    };
}

// A refused port name changes neither the name nor the baud rate nor the number.
std::function<int32_t(Handles&)> TieUnchangedBy(const char* name)
{
    return [=](Handles& h) {
        // Known settings go in first, then the refused call asks for different ones (4800 Bd,
        // number 9), so any partial change would show up.
        KORD_Device_SetTieParameters(h.dev, "/dev/ttyS1", 19200, 3);
        const int32_t s = KORD_Device_SetTieParameters(h.dev, name, 4800, 9);
        uint16_t baud = 0;
        uint8_t number = 0;
        KORD_Device_GetBaudRate(h.dev, &baud);
        KORD_Device_GetNumber(h.dev, &number);
        EXPECT_EQ(h.Port(), "/dev/ttyS1");
        EXPECT_EQ(baud, 19200);
        EXPECT_EQ(number, 3);
        return s;
    };
}

// One byte longer than KORD_PORT_NAME_MAX, the longest name SetCOMN accepts.
const std::string OverLongPort(KORD_PORT_NAME_MAX + 1, 'p');

// A code no verification knows is refused and the caller's text stays as it was.
std::function<int32_t(Handles&)> ProtocolCodeRefused(uint8_t code)
{
    return [=](Handles&) {
        TextBuffer b;
        // "old" sits in the buffer so that any write by the refused call, even an empty text,
        // would show.
        std::strcpy(b.ptr, "old");
        long double out[3] = {};
        const int32_t s = KORD_ProtocolByPoints(1, code, 1, 0, 1, Pt100Point.data(), 11, out, 2, &b.ptr);
        EXPECT_EQ(b.Text(), "old");
        return s;
    };
}

// The cases are grouped by area. Where a case gives several bad arguments at once, the expected
// status shows which check comes first.
const EdgeCase EdgeCases[] = {
    // ---- handles -------------------------------------------------------------------
    {"Device_Free on a variable holding nil", StatusNoObject,
     [](Handles&) {
         DeviceHandle none = nullptr;
         return KORD_Device_Free(&none);
     }},
    {"Device_Free without a variable", StatusNoObject,
     [](Handles&) { return KORD_Device_Free(nullptr); }},
    {"Device_Free on a handle clears the variable", StatusOk,
     [](Handles& h) {
         // Free takes the variable's address so it can clear it, which the caller relies on to
         // avoid a second free of a live handle.
         const int32_t s = KORD_Device_Free(&h.dev);
         EXPECT_EQ(h.dev, nullptr);
         return s;
     }},
    {"ADCCfg_Free on a variable holding nil", StatusNoObject,
     [](Handles&) {
         AdcCfgHandle none = nullptr;
         return KORD_ADCCfg_Free(&none);
     }},
    {"ADCCfg_Free on a handle clears the variable", StatusOk,
     [](Handles& h) {
         const int32_t s = KORD_ADCCfg_Free(&h.cfg);
         EXPECT_EQ(h.cfg, nullptr);
         return s;
     }},
    {"nil handle before a bad index", StatusNoObject,
     [](Handles&) { return KORD_Device_GetParamValue(nullptr, 18, nullptr); }},
    {"Measure: nil configuration before a short array", StatusNoObject,
     [](Handles& h) {
         // Two values with a nil configuration: the handle check answers before the array length
         // is looked at.
         Real6 v[2]{};
         return KORD_Device_Measure(h.dev, nullptr, v, 1);
     }},
    {"GetMeasureValue: nil configuration", StatusNoObject,
     [](Handles& h) {
         Real6 v{}, t{};
         // A nil coefficient array with last index -1 is the empty form used throughout these
         // cases, so only the configuration is wrong here.
         return KORD_Device_GetMeasureValue(h.dev, nullptr, 1, 16, R6(0), R6(1), R6(0), nullptr,
                                            -1, &v, &t);
     }},
    {"ShowModal: nil handle, no dialog", StatusNoObject,
     [](Handles&) {
         uint8_t changed = 0;
         // The nil handle is refused before any window is built, so the test never waits on a
         // modal loop.
         return KORD_ADCCfg_ShowModal(nullptr, "x", 0, &changed);
     }},

    // ---- parameter table -------------------------------------------------------------
    {"GetParamValue index 18 leaves V", StatusBadArgument, LeavesV(KORD_Device_GetParamValue, 18)},
    {"GetParamValue index 17 of a new device", StatusOk,
     [](Handles& h) {
         // A new device's table is all zero, so the sentinel 1.5 is overwritten with 0.
         Real6 v = R6(1.5L);
         const int32_t s = KORD_Device_GetParamValue(h.dev, 17, &v);
         EXPECT_EQ(Val(v), 0.0L);
         return s;
     }},
    {"GetCorrectParamValue index 6 leaves V", StatusBadArgument,
     LeavesV(KORD_Device_GetCorrectParamValue, 6)},
    {"GetParamValue nil V", StatusBadArgument,
     [](Handles& h) { return KORD_Device_GetParamValue(h.dev, 0, nullptr); }},
    {"GetCorrectParamValue nil V", StatusBadArgument,
     [](Handles& h) { return KORD_Device_GetCorrectParamValue(h.dev, 0, nullptr); }},

    // ---- link settings and nil result addresses --------------------------------------
    {"SetCOMN copies the name at once", StatusOk,
     [](Handles& h) {
         char name[] = "/dev/ttyUSB7";
         const int32_t s = KORD_Device_SetCOMN(h.dev, name);
         // The caller's array is overwritten after the call; the stored name must not follow it.
         std::strcpy(name, "/dev/ttyS00");
         EXPECT_EQ(h.Port(), "/dev/ttyUSB7");
         return s;
     }},
    {"SetCOMN holds a 255-byte name whole", StatusOk,
     [](Handles& h) {
         // "/dev/" plus KORD_PORT_NAME_MAX - 5 characters makes exactly KORD_PORT_NAME_MAX bytes.
         // One more is refused in the next case.
         const std::string name = "/dev/" + std::string(KORD_PORT_NAME_MAX - 5, 'p');
         const int32_t s = KORD_Device_SetCOMN(h.dev, name.c_str());
         TextBuffer b;
         // UntouchedAfterText proves GetCOMN wrote the name and its terminator and nothing past
         // them.
         EXPECT_EQ(KORD_Device_GetCOMN(h.dev, &b.ptr), StatusOk);
         EXPECT_EQ(b.Text(), name);
         EXPECT_TRUE(b.UntouchedAfterText());
         return s;
     }},
    {"SetCOMN refuses 256 bytes and keeps the old name", StatusBadArgument,
     [](Handles& h) {
         // A valid name is set first, so the check below sees whether the refused name replaced
         // it.
         EXPECT_EQ(KORD_Device_SetCOMN(h.dev, "/dev/ttyUSB0"), StatusOk);
         const std::string name = "/dev/" + std::string(KORD_PORT_NAME_MAX - 4, 'p');
         const int32_t s = KORD_Device_SetCOMN(h.dev, name.c_str());
         EXPECT_EQ(h.Port(), "/dev/ttyUSB0");
         return s;
     }},
    {"SetCOMN nil name", StatusBadArgument,
     [](Handles& h) { return KORD_Device_SetCOMN(h.dev, nullptr); }},
    {"GetCOMN nil text pointer", StatusBadArgument,
     [](Handles& h) {
         // The variable exists but holds nil. Unlike GetPack, GetCOMN refuses this.
         char* p = nullptr;
         return KORD_Device_GetCOMN(h.dev, &p);
     }},
    {"GetCOMN without a text pointer variable", StatusBadArgument,
     [](Handles& h) { return KORD_Device_GetCOMN(h.dev, nullptr); }},
    {"SetTieParameters nil name changes nothing", StatusBadArgument, TieUnchangedBy(nullptr)},
    {"SetTieParameters over-long name changes nothing", StatusBadArgument,
     TieUnchangedBy(OverLongPort.c_str())},
    {"GetBaudRate nil", StatusBadArgument,
     [](Handles& h) { return KORD_Device_GetBaudRate(h.dev, nullptr); }},
    {"GetNumber nil", StatusBadArgument,
     [](Handles& h) { return KORD_Device_GetNumber(h.dev, nullptr); }},
    {"GetTemperature nil", StatusBadArgument,
     [](Handles& h) { return KORD_Device_GetTemperature(h.dev, nullptr); }},
    {"ReadParameter nil record", StatusBadArgument,
     [](Handles& h) { return KORD_Device_ReadParameter(h.dev, 0, nullptr); }},
    {"ReadEEPROM nil buffer", StatusBadArgument,
     [](Handles& h) {
         // A count of 4 with no buffer behind it.
         uint16_t count = 4;
         return KORD_Device_ReadEEPROM(h.dev, 0, nullptr, &count);
     }},
    {"ReadEEPROM nil count", StatusBadArgument,
     [](Handles& h) {
         uint8_t b[4];
         return KORD_Device_ReadEEPROM(h.dev, 0, b, nullptr);
     }},
    {"WriteEEPROM nil data", StatusBadArgument,
     [](Handles& h) { return KORD_Device_WriteEEPROM(h.dev, 0, nullptr, 4); }},

    // ---- measurement arrays: refused before any exchange -------------------------------
    {"Measure with five values", StatusBadArgument,
     [](Handles& h) {
         // Last index 4 means five values, one too few. Although a port is set, the result is
         // StatusBadArgument and not a port error: the array is checked before any exchange.
         KORD_Device_SetCOMN(h.dev, NoPort);
         Real6 v[5]{};
         return KORD_Device_Measure(h.dev, h.cfg, v, 4);
     }},
    {"Measure with nil values", StatusBadArgument,
     [](Handles& h) { return KORD_Device_Measure(h.dev, h.cfg, nullptr, 5); }},
    {"Measure with last index -2", StatusBadArgument,
     [](Handles& h) {
         // Last index -1 would mean an empty array; -2 is below any valid length.
         Real6 v[6]{};
         return KORD_Device_Measure(h.dev, h.cfg, v, -2);
     }},
    {"Measure with six values reaches the port", QX_ERR_OPEN,
     [](Handles& h) {
         // With six values the argument checks pass and the call goes on to open the port, which
         // fails with QX_ERR_OPEN.
         KORD_Device_SetCOMN(h.dev, NoPort);
         Real6 v[6]{};
         return KORD_Device_Measure(h.dev, h.cfg, v, 5);
     }},
    {"GetMeasureValue coefficients last index -2", StatusBadArgument,
     [](Handles& h) {
         Real6 v{}, t{};
         const long double c[1] = {0};
         return KORD_Device_GetMeasureValue(h.dev, h.cfg, 1, 16, R6(0), R6(1), R6(0), c, -2, &v,
                                            &t);
     }},
    {"GetMeasureValue nil Temp", StatusBadArgument,
     [](Handles& h) {
         Real6 v{};
         return KORD_Device_GetMeasureValue(h.dev, h.cfg, 1, 16, R6(0), R6(1), R6(0), nullptr, -1,
                                            &v, nullptr);
     }},

    // ---- ADC configuration -------------------------------------------------------------
    {"SetGainFactor with seven values changes nothing", StatusBadArgument,
     [](Handles& h) {
         // Last index 6 means seven gain values; the pack must stay byte for byte as before.
         const std::string before = h.Pack();
         const uint8_t v[7] = {1, 1, 1, 1, 1, 1, 1};
         const int32_t s = KORD_ADCCfg_SetGainFactor(h.cfg, v, 6);
         EXPECT_EQ(h.Pack(), before);
         return s;
     }},
    {"SetGainFactor with last index -2", StatusBadArgument,
     [](Handles& h) {
         const uint8_t v[1] = {1};
         return KORD_ADCCfg_SetGainFactor(h.cfg, v, -2);
     }},
    {"SetGainFactor with an empty nil array changes nothing", StatusOk,
     [](Handles& h) {
         const std::string before = h.Pack();
         // A nil array with last index -1 is empty: accepted, and nothing in the configuration
         // changes.
         const int32_t s = KORD_ADCCfg_SetGainFactor(h.cfg, nullptr, -1);
         EXPECT_EQ(h.Pack(), before);
         return s;
     }},
    {"GetGainFactor nil array with one entry", StatusBadArgument,
     [](Handles& h) { return KORD_ADCCfg_GetGainFactor(h.cfg, nullptr, 0); }},
    {"GetGainFactor writes its three entries in place", StatusOk,
     [](Handles& h) {
         // Three values set, then read back with last index 2 into a six-byte array. Only the
         // first three bytes may change; the 0xEE fill behind them must survive.
         const uint8_t set[3] = {4, 5, 6};
         EXPECT_EQ(KORD_ADCCfg_SetGainFactor(h.cfg, set, 2), StatusOk);
         std::array<uint8_t, 6> got;
         got.fill(0xEE);
         const int32_t s = KORD_ADCCfg_GetGainFactor(h.cfg, got.data(), 2);
         EXPECT_EQ(got, (std::array<uint8_t, 6>{4, 5, 6, 0xEE, 0xEE, 0xEE}));
         return s;
     }},
    {"GetPack with a nil text pointer writes nothing", StatusOk,
     [](Handles& h) {
         // A nil text pointer is accepted here: the call answers StatusOk and leaves the variable
         // nil.
         char* p = nullptr;
         const int32_t s = KORD_ADCCfg_GetPack(h.cfg, &p);
         EXPECT_EQ(p, nullptr);
         return s;
     }},
    {"GetPack without a text pointer variable", StatusBadArgument,
     [](Handles& h) { return KORD_ADCCfg_GetPack(h.cfg, nullptr); }},
    {"GetPack writes the pack and its terminator only", StatusOk,
     [](Handles& h) {
         // The pack starts with '|' and is at most 241 characters before its terminator, and no
         // byte past the terminator is touched.
         TextBuffer b;
         const int32_t s = KORD_ADCCfg_GetPack(h.cfg, &b.ptr);
         EXPECT_EQ(b.Text().front(), '|');
         EXPECT_LE(b.Text().size(), 241u);
         EXPECT_TRUE(b.UntouchedAfterText());
         return s;
     }},
    {"SetPack nil changes nothing", StatusBadArgument,
     [](Handles& h) {
         // The gain factors are changed first, so the comparison works on a configuration that
         // differs from the default.
         const uint8_t v[2] = {3, 3};
         KORD_ADCCfg_SetGainFactor(h.cfg, v, 1);
         const std::string before = h.Pack();
         const int32_t s = KORD_ADCCfg_SetPack(h.cfg, nullptr);
         EXPECT_EQ(h.Pack(), before);
         return s;
     }},
    {"SetPack cut off in the block changes nothing", StatusChecksumError,
     [](Handles& h) {
         // The first 40 characters of a valid pack: the checksum fails and the configuration is
         // kept whole.
         const std::string before = h.Pack();
         const int32_t s = KORD_ADCCfg_SetPack(h.cfg, before.substr(0, 40).c_str());
         EXPECT_EQ(h.Pack(), before);
         return s;
     }},
    {"ShowModal nil Changed", StatusBadArgument,
     [](Handles& h) { return KORD_ADCCfg_ShowModal(h.cfg, "x", 0, nullptr); }},
    {"ShowModal off the application's thread", StatusBadArgument,
     [](Handles& h) {
         // The call runs on a worker thread that is joined before the checks. It must be refused
         // there and leave changed at its preset 7.
         int32_t s = 0;
         uint8_t changed = 7;
         std::thread worker([&] { s = KORD_ADCCfg_ShowModal(h.cfg, "x", 0, &changed); });
         worker.join();
         EXPECT_EQ(changed, 7);
         return s;
     }},

    // ---- calculations ------------------------------------------------------------------
    {"DirectCalculation code 0 sets T to 0", StatusCalcFailed,
     [](Handles&) {
         // Code 0 fails the calculation, and T is set to 0 instead of keeping its 5.
         long double t = 5;
         const int32_t s = KORD_DirectCalculation(0, 100, 0, 1, nullptr, -1, &t);
         EXPECT_EQ(t, 0.0L);
         return s;
     }},
    {"DirectCalculation code 57 gives 0 for any signal", StatusOk,
     [](Handles&) {
         // Code 57 gives 0 even with a signal of 1e6 and coefficients of ±1e300.
         long double t = 5;
         const long double c[2] = {1e300L, -1e300L};
         const int32_t s = KORD_DirectCalculation(57, 1e6L, 0, 1, c, 1, &t);
         EXPECT_EQ(t, 0.0L);
         return s;
     }},
    {"DirectCalculation Pt100 at 138.5055 ohm", StatusOk,
     [](Handles&) {
         // The same resistance as Pt100Point, so code 16 must give 100 °C within 1e-6.
         long double t = 0;
         const int32_t s = KORD_DirectCalculation(16, 138.5055L, 0, 1, nullptr, -1, &t);
         EXPECT_NEAR(static_cast<double>(t), 100.0, 1e-6);
         return s;
     }},
    {"ReverseCalculation refuses code 54", StatusCalcFailed,
     [](Handles&) {
         long double signal = 5;
         const long double c[4] = {0, 0.04L, 0, 0};
         return KORD_ReverseCalculation(54, 100, 0, 1, c, 3, &signal);
     }},
    {"DirectCalculation coefficients last index -2", StatusBadArgument,
     [](Handles&) {
         // One coefficient given, but last index -2: refused before any calculation.
         long double t = 0;
         const long double c[1] = {0};
         return KORD_DirectCalculation(36, 100, 0, 1, c, -2, &t);
     }},
    {"DirectCalculation nil coefficients with an entry", StatusBadArgument,
     [](Handles&) {
         // Last index 0 claims one coefficient behind a nil pointer.
         long double t = 0;
         return KORD_DirectCalculation(36, 100, 0, 1, nullptr, 0, &t);
     }},
    {"DirectCalculation nil T", StatusBadArgument,
     [](Handles&) { return KORD_DirectCalculation(16, 100, 0, 1, nullptr, -1, nullptr); }},
    {"ReverseCalculation nil Signal", StatusBadArgument,
     [](Handles&) { return KORD_ReverseCalculation(16, 100, 0, 1, nullptr, -1, nullptr); }},
    {"ProtocolByPoints code 0 leaves the text", StatusBadArgument, ProtocolCodeRefused(0)},
    {"ProtocolByPoints code 35 leaves the text", StatusBadArgument, ProtocolCodeRefused(35)},
    {"ProtocolByPoints verdict in Windows-1251", StatusOk,
     [](Handles&) {
         // The verdict comes back in Windows-1251 as two parts joined by '/', and is compared
         // against the converted UTF-8 text. Sensor and reference read alike here, and the first
         // output is expected near 0.
         TextBuffer b;
         long double out[3] = {};
         const int32_t s =
             KORD_ProtocolByPoints(1, 16, 1, 0, 1, Pt100Point.data(), 11, out, 2, &b.ptr);
         EXPECT_EQ(b.Text(), Cp1251("удовлетворяет заданному классу допуска/удовлетворяет классу AA"));
         EXPECT_TRUE(b.UntouchedAfterText());
         EXPECT_NEAR(static_cast<double>(out[0]), 0.0, 1e-6);
         return s;
     }},
    {"ProtocolByPoints refused by the routine writes an empty verdict", StatusCalcFailed,
     [](Handles&) {
         // A first argument of 0 lets the arguments pass, but the routine itself refuses. The
         // verdict is then emptied ("old" becomes ""), and out[0] keeps its 7. A code refused at
         // the argument check leaves the text instead.
         TextBuffer b;
         std::strcpy(b.ptr, "old");
         long double out[3] = {7, 7, 7};
         const int32_t s = KORD_ProtocolByPoints(0, 16, 1, 0, 1, Pt100Point.data(), 11, out, 2, &b.ptr);
         EXPECT_EQ(b.Text(), "");
         EXPECT_EQ(out[0], 7.0L);
         return s;
     }},
    {"ProtocolByPoints with a nil text pointer still works", StatusOk,
     [](Handles&) {
         // With the variable holding nil, no text is written and the variable stays nil, but the
         // outputs are still computed, as out[1] leaving 7 shows.
         char* p = nullptr;
         long double out[3] = {7, 7, 7};
         const int32_t s = KORD_ProtocolByPoints(1, 16, 1, 0, 1, Pt100Point.data(), 11, out, 2, &p);
         EXPECT_EQ(p, nullptr);
         EXPECT_NE(out[1], 7.0L);
         return s;
     }},
    {"ProtocolByPoints without a text pointer variable", StatusBadArgument,
     [](Handles&) {
         long double out[3] = {};
         return KORD_ProtocolByPoints(1, 16, 1, 0, 1, Pt100Point.data(), 11, out, 2, nullptr);
     }},
    {"ProtocolByPoints nil In with entries", StatusBadArgument,
     [](Handles&) {
         // A last index of 11 claims twelve inputs behind a nil pointer.
         TextBuffer b;
         long double out[3] = {};
         return KORD_ProtocolByPoints(1, 16, 1, 0, 1, nullptr, 11, out, 2, &b.ptr);
     }},
    {"ProtocolByPointsKTPR code 20 leaves the text", StatusBadArgument,
     [](Handles&) {
         // Code 20 is refused at the argument check: neither the verdict text nor the caller's
         // Input changes.
         TextBuffer b;
         std::strcpy(b.ptr, "old");
         long double input[6] = {100, 100, 0, 138.5055L, 138.5055L, 100};
         long double out[12] = {}, out2[1] = {};
         const long double tx[1] = {100}, dT[1] = {10}, dev[1] = {1};
         const int32_t s = KORD_ProtocolByPointsKTPR(2, 20, 0, 0, 0, 0, tx, 0, dT, 0, dev, 0, input,
                                                     5, out, 11, out2, 0, &b.ptr);
         EXPECT_EQ(b.Text(), "old");
         EXPECT_EQ(input[0], 100.0L);
         return s;
     }},
    {"ProtocolByPointsKTPR takes the cable off the caller's Input", StatusOk,
     [](Handles&) {
         // The sensor and reference readings are 0.5 above the point, and 0.5 is passed as the
         // sixth argument. After the call the caller's Input holds 100 and 138.5055, so the
         // library writes the corrected values back into the caller's array.
         TextBuffer b;
         long double input[6] = {100.5L, 100.5L, 0, 139.0055L, 139.0055L, 100};
         long double out[12] = {}, out2[1] = {};
         const long double tx[1] = {100}, dT[1] = {10}, dev[1] = {1};
         const int32_t s = KORD_ProtocolByPointsKTPR(2, 16, 0, 0, 0, 0.5L, tx, 0, dT, 0, dev, 0,
                                                     input, 5, out, 11, out2, 0, &b.ptr);
         EXPECT_EQ(input[0], 100.0L);
         EXPECT_EQ(input[4], 138.5055L);
         EXPECT_NEAR(static_cast<double>(out[0]), 100.0, 1e-6);
         const std::string verdict = b.Text();
         // Exactly two '|' in the verdict text.
         EXPECT_EQ(std::count(verdict.begin(), verdict.end(), '|'), 2);
         return s;
     }},
    {"ProtocolByPointsKTPR Input last index -2", StatusBadArgument,
     [](Handles&) {
         // Input with last index -2 is refused before the routine runs.
         TextBuffer b;
         long double input[6] = {};
         long double out[12] = {}, out2[1] = {};
         const long double tx[1] = {100}, dT[1] = {10}, dev[1] = {1};
         return KORD_ProtocolByPointsKTPR(2, 16, 0, 0, 0, 0, tx, 0, dT, 0, dev, 0, input, -2, out,
                                          11, out2, 0, &b.ptr);
     }},
};

TEST(ExportChecks, EdgeCases)
{
    for (const EdgeCase& c : EdgeCases) {
        SCOPED_TRACE(c.name);
        // A fresh pair of handles per case, so no case sees another's port name, configuration or
        // freed handle.
        Handles h;
        ASSERT_NE(h.dev, nullptr);
        ASSERT_NE(h.cfg, nullptr);
        EXPECT_EQ(c.run(h), c.expected);
    }
}

// ---- the configuration dialog -----------------------------------------------------------

struct DialogCase {
    // The button text to click, as the dialog shows it.
    const char* button;
};

class ExportDialog : public ::testing::TestWithParam<DialogCase> {};

// Every way of closing answers 2; the caller looks at Changed only.
TEST_P(ExportDialog, ClosedAnswersTwo)
{
    // ShowModal runs its modal loop on this thread, and the timer below fires inside it. Every 10
    // ms it looks for the modal dialog, records its title and clicks the chosen button once.
    Handles h;
    const QString button = QString::fromUtf8(GetParam().button);
    QString title;
    bool clicked = false;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr)
            return;
        // After 5 s without a close, the dialog is shut from here and the expectations below fail.
        if (waited.elapsed() > 5000) {
            dialog->close();  // never leave the test hanging in the modal loop
            return;
        }
        title = dialog->windowTitle();
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == button && !clicked) {
                // Set before the click, so later timer ticks while the dialog closes never click
                // again.
                clicked = true;
                b->click();
            }
    });
    poll.start(10);

    // Preset to 9 so the check below proves the call wrote 0.
    uint8_t changed = 9;
    // "Канал 3" in Windows-1251.
    const int32_t result = KORD_ADCCfg_ShowModal(h.cfg, "\xCA\xE0\xED\xE0\xEB 3", 2, &changed);
    poll.stop();
    EXPECT_TRUE(clicked);
    // Both Ok and Cancel answer 2. Nothing was edited, so changed is 0 either way.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(changed, 0);
    // The title arrives as Windows-1251 and must be shown converted to Unicode.
    EXPECT_EQ(title, QString::fromUtf8("Канал 3"));
}

INSTANTIATE_TEST_SUITE_P(Buttons, ExportDialog,
                         ::testing::Values(DialogCase{"Ok"}, DialogCase{"Отмена"}),
                         [](const auto& info) { return info.index == 0 ? "Ok" : "Cancel"; });

// ---- the caller's floating-point environment --------------------------------------------

// A caller that unmasks floating-point traps (as Delphi programs do) must never
// receive SIGFPE from the library's arithmetic, and gets its traps back.
TEST(ExportFloatingPoint, CallerTrapsNeverFireAndComeBack)
{
    // Division by zero, invalid operation and overflow are unmasked while the library runs.
    const int traps = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;
    // A reference thermometer with R0 0 at an infinite temperature: the
    // uncertainty budget multiplies 0 by infinity.
    std::array<long double, 12> in = Pt100Point;
    in[1] = std::numeric_limits<long double>::infinity();
    in[8] = 0;
    long double out[3] = {};
    char* noText = nullptr;
    long double t = 0;

    // Raised flags are cleared first, so the run starts with no exception flags set.
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(traps);
    // The infinite temperature and zero R0 set above drive the uncertainty budget to multiply 0 by
    // infinity. The call must still answer StatusOk without a signal.
    const int32_t points = KORD_ProtocolByPoints(1, 16, 1, 0, 1, in.data(), 11, out, 2, &noText);
    // Code 37 with a signal of 1e30 fails the calculation. With traps unmasked, arithmetic that
    // raised an exception would stop the test binary with SIGFPE.
    const int32_t direct = KORD_DirectCalculation(37, 1e30L, 0, 1, nullptr, -1, &t);
    // Read before the traps are masked again, to prove the library gave the caller's trap mask
    // back.
    const int enabledAfter = fegetexcept();
    // Masked again so the rest of the test binary runs with the default floating-point
    // environment.
    fedisableexcept(traps);

    EXPECT_EQ(points, StatusOk);
    EXPECT_EQ(direct, StatusCalcFailed);
    EXPECT_EQ(enabledAfter & traps, traps);
}

}  // namespace
