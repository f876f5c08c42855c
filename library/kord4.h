/*
 * kord4.h - the exported interface of libkord4.so.
 *
 * Every function returns a 32-bit status (0 = success), except KORD_Device_Create
 * and KORD_ADCCfg_Create, which return a new handle, and KORD_ADCCfg_ShowModal,
 * which returns the dialog's modal result.
 *
 * Conventions:
 * - Handles are created and freed only here; the Free functions clear the
 *   caller's variable. Every function taking a handle answers StatusNoObject for
 *   a nil handle before anything else.
 * - Text is zero-terminated 8-bit text in the Windows Cyrillic code page
 *   (Windows-1251). Input text is copied at once.
 * - Output text: the caller passes the address of its text pointer; the library
 *   writes into the caller's buffer, never more than KORD_TEXT_BUFFER_SIZE bytes
 *   with the terminator, and writes nothing when the caller's text pointer is nil.
 * - Arrays are the address of the first element and the index of the last
 *   element (-1 for an empty array). Input arrays are copied first; output
 *   arrays are written in place.
 * - A nil address where the library must read or write through it (a result
 *   variable, an EEPROM buffer, the address of a text pointer, an array whose
 *   last index is >= 0), or a last index below -1, answers StatusBadArgument.
 *   The Free functions answer StatusNoObject for a nil address as for a nil
 *   variable. KORD_Device_Measure needs six Values (last index >= 5).
 * - Port names are Linux device paths held whole, up to KORD_PORT_NAME_MAX
 *   bytes; a longer name is refused with StatusBadArgument.
 * - KORD_ADCCfg_ShowModal answers StatusBadArgument when the process has no
 *   QApplication or the call is not made on its thread.
 * - No C++ exception and no floating-point trap leaves the library; the
 *   caller's floating-point environment is the same after every call.
 */
#ifndef KORD4_H
#define KORD4_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. Any other non-zero value is an error code of the serial
 * exchange layer (always positive), passed through unchanged. */
enum {
    StatusOk = 0,
    StatusNoObject = -199,      /* a handle argument is nil */
    StatusBadArgument = -102,   /* nil text or address, index or length out of range, malformed pack */
    StatusDeviceRefused = -101, /* the instrument refused or answered unexpectedly */
    StatusChecksumError = -103, /* a frame, block or pack failed its checksum */
    StatusWrongDevice = -104,   /* the reply came from another instrument number */
    StatusCalcFailed = -1       /* a conversion or verification was refused or failed */
};

/* Marks a missing or invalid number in every result. C code may call it NoValue;
 * C++ code has kord4::NoValue and keeps KORD_NO_VALUE, so no macro of that name
 * reaches it. */
#define KORD_NO_VALUE 9999.0
#ifndef __cplusplus
#define NoValue KORD_NO_VALUE
#endif

/* Size of the caller's output text buffers, terminator included. */
#define KORD_TEXT_BUFFER_SIZE 1793

/* Longest port name accepted (bytes, without the terminator). */
#define KORD_PORT_NAME_MAX 255

/* The 6-byte real: byte 0 the exponent with bias 129 (0 = the value 0), bytes
 * 1..5 a 39-bit fraction with a hidden leading 1, least significant byte first,
 * bit 7 of byte 5 the sign. 20.0 is 85 00 00 00 00 20. */
typedef struct Real6 {
    uint8_t bytes[6];
} Real6;

#pragma pack(push, 1)
/* One instrument parameter: Code carries the instrument's 32-bit code as a
 * double (the program stores the date and time of a write there). */
typedef struct ParamRecord {
    double Code;
    Real6 Value;
} ParamRecord;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(Real6) == 6, "Real6 is 6 bytes");
static_assert(sizeof(ParamRecord) == 14, "ParamRecord is 14 bytes");
#else
_Static_assert(sizeof(Real6) == 6, "Real6 is 6 bytes");
_Static_assert(sizeof(ParamRecord) == 14, "ParamRecord is 14 bytes");
#endif

typedef struct KordDevice* DeviceHandle;
typedef struct KordAdcCfg* AdcCfgHandle;

/* ---- Instrument, ordinals 1..21 ---- */
/*  1 */ DeviceHandle KORD_Device_Create(void);
/*  2 */ int32_t KORD_Device_Free(DeviceHandle* handle);
/*  3 */ int32_t KORD_Device_SetCOMN(DeviceHandle handle, const char* name);
/*  4 */ int32_t KORD_Device_GetCOMN(DeviceHandle handle, char** buf);
/*  5 */ int32_t KORD_Device_SetBaudRate(DeviceHandle handle, uint16_t baud);
/*  6 */ int32_t KORD_Device_GetBaudRate(DeviceHandle handle, uint16_t* baud);
/*  7 */ int32_t KORD_Device_SetNumber(DeviceHandle handle, uint8_t number);
/*  8 */ int32_t KORD_Device_GetNumber(DeviceHandle handle, uint8_t* number);
/*  9 */ int32_t KORD_Device_ChangeNumber(DeviceHandle handle, uint8_t newNumber);
/* 10 */ int32_t KORD_Device_ReadEEPROM(DeviceHandle handle, uint16_t address, uint8_t* buffer,
                                        uint16_t* count);
/* 11 */ int32_t KORD_Device_WriteEEPROM(DeviceHandle handle, uint16_t address,
                                         const uint8_t* data, uint16_t count);
/* 12 */ int32_t KORD_Device_ReadParameter(DeviceHandle handle, uint8_t no, ParamRecord* rec);
/* 13 */ int32_t KORD_Device_WriteParameter(DeviceHandle handle, uint8_t no, ParamRecord rec);
/* 14 */ int32_t KORD_Device_Measure(DeviceHandle handle, AdcCfgHandle cfg, Real6* values,
                                     int32_t valuesHigh);
/* 15 */ int32_t KORD_Device_GetMeasureValue(DeviceHandle handle, AdcCfgHandle cfg, uint8_t scheme,
                                             uint8_t code, Real6 tLow, Real6 tHigh, Real6 rShunt,
                                             const long double* coeffs, int32_t coeffsHigh,
                                             Real6* value, Real6* temp);
/* 16 */ int32_t KORD_Device_Initialize(DeviceHandle handle);
/* 17 */ int32_t KORD_Device_GetTemperature(DeviceHandle handle, Real6* t);
/* 18 */ int32_t KORD_Device_Correction(DeviceHandle handle);
/* 19 */ int32_t KORD_Device_SetTieParameters(DeviceHandle handle, const char* name, uint16_t baud,
                                              uint8_t number);
/* 20 */ int32_t KORD_Device_GetCorrectParamValue(DeviceHandle handle, uint8_t index, Real6* v);
/* 21 */ int32_t KORD_Device_GetParamValue(DeviceHandle handle, uint8_t index, Real6* v);

/* ---- ADC configuration, ordinals 101..135 ----
 * The per-step setters take up to six values (step 0 first); 255 keeps a field. */
/* 101 */ AdcCfgHandle KORD_ADCCfg_Create(void);
/* 102 */ int32_t KORD_ADCCfg_Free(AdcCfgHandle* handle);
/* 103 */ int32_t KORD_ADCCfg_SetUseMeasureStep(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 104 */ int32_t KORD_ADCCfg_GetUseMeasureStep(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 105 */ int32_t KORD_ADCCfg_SetUnsetADC(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 106 */ int32_t KORD_ADCCfg_GetUnsetADC(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 107 */ int32_t KORD_ADCCfg_SetAutoCalibrationADC(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 108 */ int32_t KORD_ADCCfg_GetAutoCalibrationADC(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 109 */ int32_t KORD_ADCCfg_SetUnsetFilter(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 110 */ int32_t KORD_ADCCfg_GetUnsetFilter(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 111 */ int32_t KORD_ADCCfg_SetInputBuffer(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 112 */ int32_t KORD_ADCCfg_GetInputBuffer(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 113 */ int32_t KORD_ADCCfg_SetStateCurrent(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 114 */ int32_t KORD_ADCCfg_GetStateCurrent(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 115 */ int32_t KORD_ADCCfg_SetGainFactor(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 116 */ int32_t KORD_ADCCfg_GetGainFactor(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 117 */ int32_t KORD_ADCCfg_SetFilterFrequency(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 118 */ int32_t KORD_ADCCfg_GetFilterFrequency(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 119 */ int32_t KORD_ADCCfg_SetMeasureChannel(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 120 */ int32_t KORD_ADCCfg_GetMeasureChannel(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 121 */ int32_t KORD_ADCCfg_SetSupportingResistor(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 122 */ int32_t KORD_ADCCfg_GetSupportingResistor(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 123 */ int32_t KORD_ADCCfg_SetValuePolarityCurrent(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 124 */ int32_t KORD_ADCCfg_GetValuePolarityCurrent(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 125 */ int32_t KORD_ADCCfg_SetVoltageChannel(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 126 */ int32_t KORD_ADCCfg_GetVoltageChannel(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 127 */ int32_t KORD_ADCCfg_SetPauseBeforeMeasure(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 128 */ int32_t KORD_ADCCfg_GetPauseBeforeMeasure(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 129 */ int32_t KORD_ADCCfg_SetAmountMeasurements(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 130 */ int32_t KORD_ADCCfg_GetAmountMeasurements(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 131 */ int32_t KORD_ADCCfg_SetAmountAverage(AdcCfgHandle handle, const uint8_t* values, int32_t high);
/* 132 */ int32_t KORD_ADCCfg_GetAmountAverage(AdcCfgHandle handle, uint8_t* values, int32_t high);
/* 133 */ int32_t KORD_ADCCfg_SetPack(AdcCfgHandle handle, const char* pack);
/* 134 */ int32_t KORD_ADCCfg_GetPack(AdcCfgHandle handle, char** buf);
/* 135 */ int32_t KORD_ADCCfg_ShowModal(AdcCfgHandle handle, const char* caption, uint8_t mode,
                                        uint8_t* changed);

/* ---- Calculations, ordinals 201..204 ---- */
/* 201 */ int32_t KORD_DirectCalculation(uint8_t code, long double signal, long double tLow,
                                         long double tHigh, const long double* coeffs,
                                         int32_t coeffsHigh, long double* t);
/* 202 */ int32_t KORD_ReverseCalculation(uint8_t code, long double t, long double tLow,
                                          long double tHigh, const long double* coeffs,
                                          int32_t coeffsHigh, long double* signal);
/* 203 */ int32_t KORD_ProtocolByPoints(uint8_t points, uint8_t code, uint8_t toleranceClass,
                                        long double tLow, long double tHigh,
                                        const long double* in, int32_t inHigh,
                                        long double* out, int32_t outHigh, char** verdict);
/* 204 */ int32_t KORD_ProtocolByPointsKTPR(uint8_t points, uint8_t code, uint8_t classA,
                                            uint8_t classB, uint8_t inPercent, long double rCable,
                                            const long double* tx, int32_t txHigh,
                                            const long double* dT, int32_t dTHigh,
                                            const long double* dev, int32_t devHigh,
                                            long double* input, int32_t inputHigh,
                                            long double* output, int32_t outputHigh,
                                            long double* output2, int32_t output2High,
                                            char** verdict);

#ifdef __cplusplus
}
#endif

#endif /* KORD4_H */
