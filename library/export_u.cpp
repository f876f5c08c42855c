// The exported C interface of libkord4.so: every export checks its handles, then
// its own arguments, then does the work; it copies the caller's texts and
// by-value arrays before use, writes output arrays in place, and lets no
// exception and no floating-point trap out.
#include "kord4.h"

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <array>
#include <cfenv>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adccfg_u.h"
#include "adccfgset_u.h"
#include "device_u.h"
#include "nsh_u.h"
#include "pair_u.h"
#include "points_u.h"

namespace k = kord4;

// The header's opaque handle types are the library's own objects.
struct KordDevice : k::TDevice {};
struct KordAdcCfg : k::TADCCfg {};

// The C header repeats the library's constants; they must never drift apart.
static_assert(StatusOk == k::StatusOk && StatusNoObject == k::StatusNoObject &&
              StatusBadArgument == k::StatusBadArgument &&
              StatusDeviceRefused == k::StatusDeviceRefused &&
              StatusChecksumError == k::StatusChecksumError &&
              StatusWrongDevice == k::StatusWrongDevice && StatusCalcFailed == k::StatusCalcFailed);
static_assert(KORD_NO_VALUE == k::NoValue);
static_assert(KORD_PORT_NAME_MAX == k::MaxPortName);
static_assert(sizeof(Real6) == sizeof(k::Real6) && sizeof(ParamRecord) == sizeof(k::ParamRecord));
static_assert(sizeof(long double) == sizeof(k::Extended));

namespace {

// The characteristic table is filled while the library loads, before any export
// can be called. (The serial layer's window-message names of the Windows build
// have no counterpart here: this platform sends no window messages.)
[[gnu::constructor]] void LibraryStart()
{
    k::InitNshTable();
}

// The caller's floating-point environment is set aside for the call: its trap
// mask may unmask exceptions (Delphi programs do), while the library's
// arithmetic expects IEEE non-stop behaviour. The caller's environment, flags
// included, is back when the export returns.
class FpHold {
public:
    FpHold() { std::feholdexcept(&saved_); }
    ~FpHold() { std::fesetenv(&saved_); }
    FpHold(const FpHold&) = delete;
    FpHold& operator=(const FpHold&) = delete;

private:
    std::fenv_t saved_;
};

// Runs an export's body; an exception (only an allocation failure can come from
// the units) answers the family's status for a request it cannot carry out.
template <class Work>
int32_t Guarded(int32_t fallback, Work&& work)
{
    FpHold hold;
    try {
        return work();
    } catch (...) {
        return fallback;
    }
}

// An array argument is the address of its first element and the index of its
// last (-1 for an empty array): a last index below -1, or a nil address with
// elements behind it, is refused.
template <class T>
bool ArrayOk(const T* first, int32_t high)
{
    return high >= -1 && (high < 0 || first != nullptr);
}

std::size_t Count(int32_t high)
{
    return high < 0 ? 0 : static_cast<std::size_t>(high) + 1;
}

template <class T>
std::vector<T> Copied(const T* first, int32_t high)
{
    return high < 0 ? std::vector<T>{} : std::vector<T>(first, first + Count(high));
}

// Output texts carry no length; the program's buffers hold KORD_TEXT_BUFFER_SIZE
// bytes, so nothing longer is ever written. Windows-1251 has one byte per
// character, so a cut at any byte leaves whole characters.
void PutText(char* buffer, std::string_view text)
{
    const std::size_t n = std::min<std::size_t>(text.size(), KORD_TEXT_BUFFER_SIZE - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

k::Real6 FromC(const Real6& value)
{
    k::Real6 r;
    std::memcpy(r.bytes.data(), value.bytes, sizeof value.bytes);
    return r;
}

Real6 ToC(const k::Real6& value)
{
    Real6 r;
    std::memcpy(r.bytes, value.bytes.data(), sizeof r.bytes);
    return r;
}

k::ParamRecord FromC(const ParamRecord& rec)
{
    k::ParamRecord r;
    r.Code = rec.Code;
    r.Value = FromC(rec.Value);
    return r;
}

ParamRecord ToC(const k::ParamRecord& rec)
{
    ParamRecord r;
    r.Code = rec.Code;
    r.Value = ToC(rec.Value);
    return r;
}

// Every instrument export with a handle: nil answers StatusNoObject first.
template <class Work>
int32_t WithDevice(DeviceHandle handle, Work&& work)
{
    return Guarded(StatusBadArgument, [&]() -> int32_t {
        if (handle == nullptr)
            return StatusNoObject;
        return work(static_cast<k::TDevice&>(*handle));
    });
}

template <class Work>
int32_t WithCfg(AdcCfgHandle handle, Work&& work)
{
    return Guarded(StatusBadArgument, [&]() -> int32_t {
        if (handle == nullptr)
            return StatusNoObject;
        return work(static_cast<k::TADCCfg&>(*handle));
    });
}

// A new object of the library; an allocation failure answers nil.
template <class Object>
Object* Created()
{
    FpHold hold;
    try {
        return new Object();
    } catch (...) {
        return nullptr;
    }
}

// Frees the object in the caller's variable and clears the variable. No variable
// at all is as much "no object" as a variable holding nil.
template <class Object>
int32_t Freed(Object** handle)
{
    return Guarded(StatusBadArgument, [&]() -> int32_t {
        if (handle == nullptr || *handle == nullptr)
            return StatusNoObject;
        delete *handle;
        *handle = nullptr;
        return StatusOk;
    });
}

// A Real6 result variable: nil is refused; the work starts from the caller's
// value, so a refusal that writes nothing leaves the caller's value as it was.
template <class Work>
int32_t IntoReal6(Real6* var, Work&& work)
{
    if (var == nullptr)
        return StatusBadArgument;
    k::Real6 r = FromC(*var);
    const int32_t status = work(r);
    *var = ToC(r);
    return status;
}

using Conversion = int32_t (*)(uint8_t, std::span<const k::Extended>, k::Extended, k::Extended,
                               k::Extended, k::Extended&);

// One conversion either way: the caller's coefficients copied, the result (the
// conversion's, also on a refusal) into the caller's variable.
int32_t Calculated(Conversion convert, uint8_t code, k::Extended x, k::Extended tLow,
                   k::Extended tHigh, const long double* coeffs, int32_t coeffsHigh,
                   long double* result)
{
    return Guarded(StatusCalcFailed, [&]() -> int32_t {
        if (!ArrayOk(coeffs, coeffsHigh) || result == nullptr)
            return StatusBadArgument;
        const std::vector<k::Extended> c = Copied(coeffs, coeffsHigh);
        k::Extended value = 0;
        const int32_t status = convert(code, c, x, tLow, tHigh, value);
        *result = value;
        return status;
    });
}

using StepSetter = int32_t (k::TADCCfg::*)(std::span<const uint8_t>);
using StepGetter = int32_t (k::TADCCfg::*)(std::span<uint8_t>) const;

// One value per step: more than six entries is refused before the caller's array
// is read, so a wrong last index never makes the library read past it.
int32_t SetSteps(AdcCfgHandle handle, const uint8_t* values, int32_t high, StepSetter set)
{
    return WithCfg(handle, [&](k::TADCCfg& cfg) -> int32_t {
        if (!ArrayOk(values, high) || Count(high) > k::AdcStepCount)
            return StatusBadArgument;
        std::array<uint8_t, k::AdcStepCount> copy{};
        std::copy_n(values, Count(high), copy.begin());
        return (cfg.*set)(std::span<const uint8_t>(copy.data(), Count(high)));
    });
}

int32_t GetSteps(AdcCfgHandle handle, uint8_t* values, int32_t high, StepGetter get)
{
    return WithCfg(handle, [&](k::TADCCfg& cfg) -> int32_t {
        if (!ArrayOk(values, high) || Count(high) > k::AdcStepCount)
            return StatusBadArgument;
        return (cfg.*get)(std::span<uint8_t>(values, Count(high)));
    });
}

}  // namespace

#define KORD_EXPORT extern "C" __attribute__((visibility("default")))

// ---- Instrument, ordinals 1..21 ---------------------------------------------------------

KORD_EXPORT DeviceHandle KORD_Device_Create(void)
{
    return Created<KordDevice>();
}

KORD_EXPORT int32_t KORD_Device_Free(DeviceHandle* handle)
{
    return Freed(handle);
}

KORD_EXPORT int32_t KORD_Device_SetCOMN(DeviceHandle handle, const char* name)
{
    // Linux device paths are held whole up to KORD_PORT_NAME_MAX bytes; a longer
    // name is refused and the old one kept.
    return WithDevice(handle, [&](k::TDevice& dev) { return dev.SetCOMN(name); });
}

KORD_EXPORT int32_t KORD_Device_GetCOMN(DeviceHandle handle, char** buf)
{
    return WithDevice(handle, [&](k::TDevice& dev) -> int32_t {
        if (buf == nullptr || *buf == nullptr)
            return StatusBadArgument;
        PutText(*buf, dev.COMN);
        return StatusOk;
    });
}

KORD_EXPORT int32_t KORD_Device_SetBaudRate(DeviceHandle handle, uint16_t baud)
{
    return WithDevice(handle, [&](k::TDevice& dev) -> int32_t {
        dev.BaudRate = baud;
        return StatusOk;
    });
}

KORD_EXPORT int32_t KORD_Device_GetBaudRate(DeviceHandle handle, uint16_t* baud)
{
    return WithDevice(handle, [&](k::TDevice& dev) -> int32_t {
        if (baud == nullptr)
            return StatusBadArgument;
        *baud = dev.BaudRate;
        return StatusOk;
    });
}

KORD_EXPORT int32_t KORD_Device_SetNumber(DeviceHandle handle, uint8_t number)
{
    return WithDevice(handle, [&](k::TDevice& dev) -> int32_t {
        dev.SetNumber(number);
        return StatusOk;
    });
}

KORD_EXPORT int32_t KORD_Device_GetNumber(DeviceHandle handle, uint8_t* number)
{
    return WithDevice(handle, [&](k::TDevice& dev) -> int32_t {
        if (number == nullptr)
            return StatusBadArgument;
        *number = dev.Number();
        return StatusOk;
    });
}

KORD_EXPORT int32_t KORD_Device_ChangeNumber(DeviceHandle handle, uint8_t newNumber)
{
    return WithDevice(handle, [&](k::TDevice& dev) { return dev.ChangeNumber(newNumber); });
}

KORD_EXPORT int32_t KORD_Device_ReadEEPROM(DeviceHandle handle, uint16_t address, uint8_t* buffer,
                                           uint16_t* count)
{
    return WithDevice(handle, [&](k::TDevice& dev) -> int32_t {
        if (buffer == nullptr || count == nullptr)
            return StatusBadArgument;
        uint16_t n = *count;
        const int32_t status = dev.ReadEEPROM(address, buffer, n);
        *count = n;
        return status;
    });
}

KORD_EXPORT int32_t KORD_Device_WriteEEPROM(DeviceHandle handle, uint16_t address,
                                            const uint8_t* data, uint16_t count)
{
    return WithDevice(handle, [&](k::TDevice& dev) -> int32_t {
        if (data == nullptr)
            return StatusBadArgument;
        return dev.WriteEEPROM(address, data, count);
    });
}

KORD_EXPORT int32_t KORD_Device_ReadParameter(DeviceHandle handle, uint8_t no, ParamRecord* rec)
{
    return WithDevice(handle, [&](k::TDevice& dev) -> int32_t {
        if (rec == nullptr)
            return StatusBadArgument;
        k::ParamRecord r = FromC(*rec);
        const int32_t status = dev.ReadParameter(no, r);
        *rec = ToC(r);
        return status;
    });
}

KORD_EXPORT int32_t KORD_Device_WriteParameter(DeviceHandle handle, uint8_t no, ParamRecord rec)
{
    return WithDevice(handle, [&](k::TDevice& dev) { return dev.WriteParameter(no, FromC(rec)); });
}

KORD_EXPORT int32_t KORD_Device_Measure(DeviceHandle handle, AdcCfgHandle cfg, Real6* values,
                                        int32_t valuesHigh)
{
    return WithDevice(handle, [&](k::TDevice& dev) -> int32_t {
        if (cfg == nullptr)
            return StatusNoObject;
        // Values is indexed by step number: a shorter array could not take every
        // step's value, so it is refused before the measurement.
        if (!ArrayOk(values, valuesHigh) || Count(valuesHigh) < k::MaxMeasureSteps)
            return StatusBadArgument;
        // Entries of unused steps are not written, so they start as the caller's.
        k::Real6 v[k::MaxMeasureSteps];
        for (int i = 0; i < k::MaxMeasureSteps; ++i)
            v[i] = FromC(values[i]);
        const int32_t status = dev.Measure(*cfg, v);
        for (int i = 0; i < k::MaxMeasureSteps; ++i)
            values[i] = ToC(v[i]);
        return status;
    });
}

KORD_EXPORT int32_t KORD_Device_GetMeasureValue(DeviceHandle handle, AdcCfgHandle cfg,
                                                uint8_t scheme, uint8_t code, Real6 tLow,
                                                Real6 tHigh, Real6 rShunt,
                                                const long double* coeffs, int32_t coeffsHigh,
                                                Real6* value, Real6* temp)
{
    return WithDevice(handle, [&](k::TDevice& dev) -> int32_t {
        if (cfg == nullptr)
            return StatusNoObject;
        if (!ArrayOk(coeffs, coeffsHigh) || value == nullptr || temp == nullptr)
            return StatusBadArgument;
        const std::vector<k::Extended> c = Copied(coeffs, coeffsHigh);
        k::Real6 v = FromC(*value);
        k::Real6 t = FromC(*temp);
        const int32_t status = dev.GetMeasureValue(*cfg, scheme, code, FromC(tLow), FromC(tHigh),
                                                   FromC(rShunt), c, v, t);
        *value = ToC(v);
        *temp = ToC(t);
        return status;
    });
}

KORD_EXPORT int32_t KORD_Device_Initialize(DeviceHandle handle)
{
    return WithDevice(handle, [&](k::TDevice& dev) { return dev.Initialize(); });
}

KORD_EXPORT int32_t KORD_Device_GetTemperature(DeviceHandle handle, Real6* t)
{
    return WithDevice(handle, [&](k::TDevice& dev) {
        return IntoReal6(t, [&](k::Real6& r) { return dev.GetTemperature(r); });
    });
}

KORD_EXPORT int32_t KORD_Device_Correction(DeviceHandle handle)
{
    return WithDevice(handle, [&](k::TDevice& dev) { return dev.Correction(); });
}

KORD_EXPORT int32_t KORD_Device_SetTieParameters(DeviceHandle handle, const char* name,
                                                 uint16_t baud, uint8_t number)
{
    // A refused name (nil or too long) changes nothing at all.
    return WithDevice(handle, [&](k::TDevice& dev) -> int32_t {
        const int32_t status = dev.SetCOMN(name);
        if (status != StatusOk)
            return status;
        dev.BaudRate = baud;
        dev.SetNumber(number);
        return StatusOk;
    });
}

KORD_EXPORT int32_t KORD_Device_GetCorrectParamValue(DeviceHandle handle, uint8_t index, Real6* v)
{
    return WithDevice(handle, [&](k::TDevice& dev) {
        return IntoReal6(v, [&](k::Real6& r) { return dev.GetCorrectParamValue(index, r); });
    });
}

KORD_EXPORT int32_t KORD_Device_GetParamValue(DeviceHandle handle, uint8_t index, Real6* v)
{
    return WithDevice(handle, [&](k::TDevice& dev) {
        return IntoReal6(v, [&](k::Real6& r) { return dev.GetParamValue(index, r); });
    });
}

// ---- ADC configuration, ordinals 101..135 ---------------------------------------------

KORD_EXPORT AdcCfgHandle KORD_ADCCfg_Create(void)
{
    return Created<KordAdcCfg>();
}

KORD_EXPORT int32_t KORD_ADCCfg_Free(AdcCfgHandle* handle)
{
    return Freed(handle);
}

#define KORD_ADC_STEP_FIELD(Field)                                                             \
    KORD_EXPORT int32_t KORD_ADCCfg_Set##Field(AdcCfgHandle handle, const uint8_t* values,     \
                                               int32_t high)                                   \
    {                                                                                          \
        return SetSteps(handle, values, high, &k::TADCCfg::Set##Field);                        \
    }                                                                                          \
    KORD_EXPORT int32_t KORD_ADCCfg_Get##Field(AdcCfgHandle handle, uint8_t* values,           \
                                               int32_t high)                                   \
    {                                                                                          \
        return GetSteps(handle, values, high, &k::TADCCfg::Get##Field);                        \
    }

KORD_ADC_STEP_FIELD(UseMeasureStep)        // 103, 104
KORD_ADC_STEP_FIELD(UnsetADC)              // 105, 106
KORD_ADC_STEP_FIELD(AutoCalibrationADC)    // 107, 108
KORD_ADC_STEP_FIELD(UnsetFilter)           // 109, 110
KORD_ADC_STEP_FIELD(InputBuffer)           // 111, 112
KORD_ADC_STEP_FIELD(StateCurrent)          // 113, 114
KORD_ADC_STEP_FIELD(GainFactor)            // 115, 116
KORD_ADC_STEP_FIELD(FilterFrequency)       // 117, 118
KORD_ADC_STEP_FIELD(MeasureChannel)        // 119, 120
KORD_ADC_STEP_FIELD(SupportingResistor)    // 121, 122
KORD_ADC_STEP_FIELD(ValuePolarityCurrent)  // 123, 124
KORD_ADC_STEP_FIELD(VoltageChannel)        // 125, 126
KORD_ADC_STEP_FIELD(PauseBeforeMeasure)    // 127, 128
KORD_ADC_STEP_FIELD(AmountMeasurements)    // 129, 130
KORD_ADC_STEP_FIELD(AmountAverage)         // 131, 132

#undef KORD_ADC_STEP_FIELD

KORD_EXPORT int32_t KORD_ADCCfg_SetPack(AdcCfgHandle handle, const char* pack)
{
    // A nil pack is read as an empty text, which no configuration accepts.
    return WithCfg(handle, [&](k::TADCCfg& cfg) {
        const std::string text = pack == nullptr ? std::string() : std::string(pack);
        return cfg.SetPack(text);
    });
}

KORD_EXPORT int32_t KORD_ADCCfg_GetPack(AdcCfgHandle handle, char** buf)
{
    return WithCfg(handle, [&](k::TADCCfg& cfg) -> int32_t {
        if (buf == nullptr)
            return StatusBadArgument;
        if (*buf != nullptr)
            PutText(*buf, cfg.GetPack());
        return StatusOk;
    });
}

KORD_EXPORT int32_t KORD_ADCCfg_ShowModal(AdcCfgHandle handle, const char* caption, uint8_t mode,
                                          uint8_t* changed)
{
    return WithCfg(handle, [&](k::TADCCfg& cfg) -> int32_t {
        if (changed == nullptr)
            return StatusBadArgument;
        // A dialog needs the process's QApplication and must be made on its thread;
        // anywhere else Qt would abort the caller's process, so the call is refused.
        const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (app == nullptr || QThread::currentThread() != app->thread())
            return StatusBadArgument;
        const QString text = k::TfADCCfgSet::CaptionFromCp1251(caption);
        // Made and destroyed within the call, centred over the caller's active window.
        k::TfADCCfgSet dialog(QApplication::activeWindow());
        uint8_t flag = 0;
        const int result = dialog.Execute(cfg, text, mode, flag);
        *changed = flag;
        return result;
    });
}

// ---- Calculations, ordinals 201..204 ---------------------------------------------------

KORD_EXPORT int32_t KORD_DirectCalculation(uint8_t code, long double signal, long double tLow,
                                           long double tHigh, const long double* coeffs,
                                           int32_t coeffsHigh, long double* t)
{
    return Calculated(k::CalcDirect, code, signal, tLow, tHigh, coeffs, coeffsHigh, t);
}

KORD_EXPORT int32_t KORD_ReverseCalculation(uint8_t code, long double t, long double tLow,
                                            long double tHigh, const long double* coeffs,
                                            int32_t coeffsHigh, long double* signal)
{
    return Calculated(k::CalcReverse, code, t, tLow, tHigh, coeffs, coeffsHigh, signal);
}

KORD_EXPORT int32_t KORD_ProtocolByPoints(uint8_t points, uint8_t code, uint8_t toleranceClass,
                                          long double tLow, long double tHigh,
                                          const long double* in, int32_t inHigh, long double* out,
                                          int32_t outHigh, char** verdict)
{
    return Guarded(StatusCalcFailed, [&]() -> int32_t {
        if (!k::IsStandardResistance(code) && !k::IsStandardThermocouple(code) &&
            !k::IsCurrentOutput(code))
            return StatusBadArgument;
        if (!ArrayOk(in, inHigh) || !ArrayOk(out, outHigh) || verdict == nullptr)
            return StatusBadArgument;
        const std::vector<k::Extended> input = Copied(in, inHigh);
        const std::span<k::Extended> output(out, Count(outHigh));
        std::string text;
        int32_t status;
        if (k::IsStandardResistance(code))
            status = k::ProtocolByPointsRTD(points, code, toleranceClass, input, output, text);
        else if (k::IsStandardThermocouple(code))
            status = k::ProtocolByPointsTC(points, code, toleranceClass, input, output, text);
        else
            status = k::ProtocolByPointsSignal(points, code, toleranceClass, tLow, tHigh, input,
                                               output, text);
        if (*verdict != nullptr)
            PutText(*verdict, text);
        return status;
    });
}

KORD_EXPORT int32_t KORD_ProtocolByPointsKTPR(uint8_t points, uint8_t code, uint8_t classA,
                                              uint8_t classB, uint8_t inPercent,
                                              long double rCable, const long double* tx,
                                              int32_t txHigh, const long double* dT,
                                              int32_t dTHigh, const long double* dev,
                                              int32_t devHigh, long double* input,
                                              int32_t inputHigh, long double* output,
                                              int32_t outputHigh, long double* output2,
                                              int32_t output2High, char** verdict)
{
    return Guarded(StatusCalcFailed, [&]() -> int32_t {
        if (!k::IsStandardResistance(code))
            return StatusBadArgument;
        if (!ArrayOk(tx, txHigh) || !ArrayOk(dT, dTHigh) || !ArrayOk(dev, devHigh) ||
            !ArrayOk(input, inputHigh) || !ArrayOk(output, outputHigh) ||
            !ArrayOk(output2, output2High) || verdict == nullptr)
            return StatusBadArgument;
        const std::vector<k::Extended> txCopy = Copied(tx, txHigh);
        const std::vector<k::Extended> dTCopy = Copied(dT, dTHigh);
        const std::vector<k::Extended> devCopy = Copied(dev, devHigh);
        std::string text;
        // Input is the caller's own array: the cable resistance is taken off in place.
        const int32_t status = k::ProtocolByPointsPair(
            points, code, classA, classB, inPercent, rCable, txCopy, dTCopy, devCopy,
            std::span<k::Extended>(input, Count(inputHigh)),
            std::span<k::Extended>(output, Count(outputHigh)),
            std::span<k::Extended>(output2, Count(output2High)), text);
        if (*verdict != nullptr)
            PutText(*verdict, text);
        return status;
    });
}
