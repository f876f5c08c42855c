/* The library as a plain C program sees it: kord4.h compiles as C, and every one
 * of the 60 exports answers a call with valid arguments and a call with a nil
 * handle (or, for the calculations, a nil result address) without crashing.
 *
 * No instrument is attached: the instrument commands go to a port that does
 * not exist and must answer an error code of the serial layer (positive). The
 * process has no Qt application object, so the dialog export must refuse. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "kord4.h"

/* Running count of failed checks; the checks never stop on a failure, and main turns any nonzero
   count into exit status 1 after every family has run. */
static int failures = 0;

/* Compares against one exact status and reports the call's source text and line on a mismatch. It
   is used wherever the expected code is fixed: StatusOk, StatusNoObject or StatusBadArgument. */
static void Expect(int32_t got, int32_t want, const char* call, int line)
{
    if (got != want) {
        fprintf(stderr, "line %d: %s answered %d, expected %d\n", line, call, (int)got, (int)want);
        ++failures;
    }
}

/* The exact code the serial layer gives for a missing port is not pinned down, so any strictly
   positive status passes. Zero (StatusOk) and every negative library status count as failures. */
static void ExpectSerial(int32_t got, const char* call, int line)
{
    if (got <= 0) {
        fprintf(stderr, "line %d: %s answered %d, expected a serial error (> 0)\n", line, call,
                (int)got);
        ++failures;
    }
}

static void ExpectTrue(int ok, const char* what, int line)
{
    if (!ok) {
        fprintf(stderr, "line %d: %s does not hold\n", line, what);
        ++failures;
    }
}

/* Each macro stringifies the expression and takes __LINE__ where it is used, so a report names the
   failing call itself and not this helper. The call is evaluated once, as a function argument. */
#define EXPECT(call, want) Expect((call), (want), #call, __LINE__)
#define EXPECT_SERIAL(call) ExpectSerial((call), #call, __LINE__)
#define EXPECT_TRUE(cond) ExpectTrue((cond) != 0, #cond, __LINE__)

/* A device path that does not exist, so every command fails while opening the port instead of
   reaching an instrument. */
static const char NoPort[] = "/dev/kord4-no-such-port";
/* The instrument's own temperature configuration: steps 0..2 used. */
static const char Pack[] =
    "|1|1|1|0|0|0|3|6|31|27|0|1|0|2|8|4|8|31|27|0|1|0|3|8|4|8|31|27|0|1|0|5|8|4|8|31|27|0|1|0|"
    "0|8|4|8|31|27|0|1|0|0|8|4|8|31|27|0|1|0|0|8|4|8|234|1|";

/* The order matters: link settings are set and read back, commands are refused by the serial
   layer, every export is then given a nil handle, and only after that are the handles freed. The
   last two Free calls show that Free clears the caller's handle and that a second Free answers
   StatusNoObject. */
static void InstrumentFamily(void)
{
    DeviceHandle dev = KORD_Device_Create();
    DeviceHandle none = NULL;
    AdcCfgHandle cfg = KORD_ADCCfg_Create();
    char name[KORD_TEXT_BUFFER_SIZE];
    /* GetCOMN takes the address of a pointer to the caller's buffer of KORD_TEXT_BUFFER_SIZE
       bytes. The later strcmp on name shows that the text lands in that buffer. */
    char* namePtr = name;
    uint16_t baud = 0;
    uint8_t number = 0;
    /* The same four bytes serve as the read target and the write source. count is passed by
       pointer to ReadEEPROM as the number of bytes wanted. */
    uint8_t eeprom[4] = {1, 2, 3, 4};
    uint16_t count = 4;
    ParamRecord rec;
    Real6 values[6];
    Real6 r0, r1, v, t;
    const long double coeffs[1] = {0.0L};

    /* The record is zeroed because WriteParameter takes it by value, so even the refused calls
       pass defined contents. */
    memset(&rec, 0, sizeof rec);
    memset(values, 0, sizeof values);
    memset(&r0, 0, sizeof r0);
    memset(&r1, 0, sizeof r1);
    r1.bytes[0] = 129; /* 1.0 */
    EXPECT_TRUE(dev != NULL);

    /* Link settings. */
    EXPECT(KORD_Device_SetCOMN(dev, NoPort), StatusOk);
    EXPECT(KORD_Device_GetCOMN(dev, &namePtr), StatusOk);
    EXPECT_TRUE(strcmp(name, NoPort) == 0);
    EXPECT(KORD_Device_SetBaudRate(dev, 19200), StatusOk);
    EXPECT(KORD_Device_GetBaudRate(dev, &baud), StatusOk);
    EXPECT_TRUE(baud == 19200);
    EXPECT(KORD_Device_SetNumber(dev, 7), StatusOk);
    EXPECT(KORD_Device_GetNumber(dev, &number), StatusOk);
    EXPECT_TRUE(number == 7);
    /* SetTieParameters sets port, baud rate and number in one call, replacing the 19200 and 7 set
       just above. */
    EXPECT(KORD_Device_SetTieParameters(dev, NoPort, 9600, 1), StatusOk);

    /* Commands: the port does not exist. */
    EXPECT_SERIAL(KORD_Device_ChangeNumber(dev, 2));
    EXPECT_SERIAL(KORD_Device_ReadEEPROM(dev, 0, eeprom, &count));
    EXPECT_SERIAL(KORD_Device_WriteEEPROM(dev, 0, eeprom, 4));
    EXPECT_SERIAL(KORD_Device_ReadParameter(dev, 0, &rec));
    EXPECT_SERIAL(KORD_Device_WriteParameter(dev, 0, rec));
    EXPECT_SERIAL(KORD_Device_Initialize(dev));
    EXPECT_SERIAL(KORD_Device_Measure(dev, cfg, values, 5));
    EXPECT_SERIAL(KORD_Device_GetMeasureValue(dev, cfg, 1, 16, r0, r1, r0, coeffs, 0, &v, &t));
    /* Without parameters the internal temperature is 20.0 without an exchange. */
    EXPECT(KORD_Device_GetTemperature(dev, &t), StatusOk);
    EXPECT_TRUE(t.bytes[0] == 0x85 && t.bytes[5] == 0x20);
    /* Correction also answers StatusOk although the port cannot be opened, so in this state it
       does not need the instrument either. */
    EXPECT(KORD_Device_Correction(dev), StatusOk);
    /* Neither parameter read contacts the port, and both succeed on a device that was never
       initialised. */
    EXPECT(KORD_Device_GetCorrectParamValue(dev, 5, &v), StatusOk);
    EXPECT(KORD_Device_GetParamValue(dev, 17, &v), StatusOk);

    /* A nil handle comes first, whatever else is wrong. */
    EXPECT(KORD_Device_Free(&none), StatusNoObject);
    EXPECT(KORD_Device_SetCOMN(NULL, NoPort), StatusNoObject);
    EXPECT(KORD_Device_GetCOMN(NULL, &namePtr), StatusNoObject);
    EXPECT(KORD_Device_SetBaudRate(NULL, 9600), StatusNoObject);
    EXPECT(KORD_Device_GetBaudRate(NULL, &baud), StatusNoObject);
    EXPECT(KORD_Device_SetNumber(NULL, 1), StatusNoObject);
    EXPECT(KORD_Device_GetNumber(NULL, &number), StatusNoObject);
    EXPECT(KORD_Device_ChangeNumber(NULL, 1), StatusNoObject);
    EXPECT(KORD_Device_ReadEEPROM(NULL, 0, eeprom, &count), StatusNoObject);
    EXPECT(KORD_Device_WriteEEPROM(NULL, 0, eeprom, 4), StatusNoObject);
    EXPECT(KORD_Device_ReadParameter(NULL, 0, &rec), StatusNoObject);
    EXPECT(KORD_Device_WriteParameter(NULL, 0, rec), StatusNoObject);
    EXPECT(KORD_Device_Measure(NULL, cfg, values, 5), StatusNoObject);
    /* A valid device with a nil configuration is refused the same way. The next call shows that
       the handle check comes before the checks on the value array and on the negative count. */
    EXPECT(KORD_Device_Measure(dev, NULL, values, 5), StatusNoObject);
    EXPECT(KORD_Device_Measure(dev, NULL, NULL, -5), StatusNoObject);
    EXPECT(KORD_Device_GetMeasureValue(NULL, cfg, 1, 16, r0, r1, r0, coeffs, 0, &v, &t),
           StatusNoObject);
    EXPECT(KORD_Device_GetMeasureValue(dev, NULL, 1, 16, r0, r1, r0, coeffs, 0, &v, &t),
           StatusNoObject);
    EXPECT(KORD_Device_Initialize(NULL), StatusNoObject);
    EXPECT(KORD_Device_GetTemperature(NULL, &t), StatusNoObject);
    EXPECT(KORD_Device_Correction(NULL), StatusNoObject);
    EXPECT(KORD_Device_SetTieParameters(NULL, NoPort, 9600, 1), StatusNoObject);
    EXPECT(KORD_Device_GetCorrectParamValue(NULL, 0, &v), StatusNoObject);
    EXPECT(KORD_Device_GetParamValue(NULL, 0, &v), StatusNoObject);

    /* A measurement needs six value entries. */
    EXPECT(KORD_Device_Measure(dev, cfg, values, 4), StatusBadArgument);

    EXPECT(KORD_ADCCfg_Free(&cfg), StatusOk);
    EXPECT(KORD_Device_Free(&dev), StatusOk);
    EXPECT_TRUE(dev == NULL);
    EXPECT(KORD_Device_Free(&dev), StatusNoObject);
}

/* One setter type and one getter type fit all fifteen per-step fields, so a single table drives
   every round trip. */
typedef int32_t (*StepSetter)(AdcCfgHandle, const uint8_t*, int32_t);
typedef int32_t (*StepGetter)(AdcCfgHandle, uint8_t*, int32_t);

static const struct {
    const char* name;
    StepSetter set;
    StepGetter get;
    uint8_t value; /* a value every field stores */
} StepFields[] = {
    {"UseMeasureStep", KORD_ADCCfg_SetUseMeasureStep, KORD_ADCCfg_GetUseMeasureStep, 0},
    {"UnsetADC", KORD_ADCCfg_SetUnsetADC, KORD_ADCCfg_GetUnsetADC, 1},
    {"AutoCalibrationADC", KORD_ADCCfg_SetAutoCalibrationADC, KORD_ADCCfg_GetAutoCalibrationADC, 1},
    {"UnsetFilter", KORD_ADCCfg_SetUnsetFilter, KORD_ADCCfg_GetUnsetFilter, 1},
    {"InputBuffer", KORD_ADCCfg_SetInputBuffer, KORD_ADCCfg_GetInputBuffer, 1},
    {"StateCurrent", KORD_ADCCfg_SetStateCurrent, KORD_ADCCfg_GetStateCurrent, 1},
    {"GainFactor", KORD_ADCCfg_SetGainFactor, KORD_ADCCfg_GetGainFactor, 3},
    {"FilterFrequency", KORD_ADCCfg_SetFilterFrequency, KORD_ADCCfg_GetFilterFrequency, 3},
    {"MeasureChannel", KORD_ADCCfg_SetMeasureChannel, KORD_ADCCfg_GetMeasureChannel, 9},
    {"SupportingResistor", KORD_ADCCfg_SetSupportingResistor, KORD_ADCCfg_GetSupportingResistor, 2},
    {"ValuePolarityCurrent", KORD_ADCCfg_SetValuePolarityCurrent,
     KORD_ADCCfg_GetValuePolarityCurrent, 9},
    {"VoltageChannel", KORD_ADCCfg_SetVoltageChannel, KORD_ADCCfg_GetVoltageChannel, 4},
    {"PauseBeforeMeasure", KORD_ADCCfg_SetPauseBeforeMeasure, KORD_ADCCfg_GetPauseBeforeMeasure, 8},
    {"AmountMeasurements", KORD_ADCCfg_SetAmountMeasurements, KORD_ADCCfg_GetAmountMeasurements, 4},
    {"AmountAverage", KORD_ADCCfg_SetAmountAverage, KORD_ADCCfg_GetAmountAverage, 8},
};

static void ConfigurationFamily(void)
{
    AdcCfgHandle cfg = KORD_ADCCfg_Create();
    AdcCfgHandle none = NULL;
    char text[KORD_TEXT_BUFFER_SIZE];
    char* textPtr = text;
    uint8_t changed = 9;
    size_t i;

    EXPECT_TRUE(cfg != NULL);
    for (i = 0; i < sizeof StepFields / sizeof StepFields[0]; ++i) {
        /* The last argument is the highest step index, as for Measure. A set with 1 writes steps 0
           and 1 from in, and a get with 5 fills all six entries of out. out starts as 0xEE so that
           an entry left unwritten cannot pass for a stored value. */
        const uint8_t in[2] = {StepFields[i].value, StepFields[i].value};
        uint8_t out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        if (StepFields[i].set(cfg, in, 1) != StatusOk || StepFields[i].get(cfg, out, 5) != StatusOk ||
            out[0] != StepFields[i].value || out[1] != StepFields[i].value) {
            fprintf(stderr, "%s: set and get do not agree\n", StepFields[i].name);
            ++failures;
        }
        /* Valid buffers are reused here, so only the nil handle can cause the refusal. */
        if (StepFields[i].set(NULL, in, 1) != StatusNoObject ||
            StepFields[i].get(NULL, out, 5) != StatusNoObject) {
            fprintf(stderr, "%s: a nil handle is not refused first\n", StepFields[i].name);
            ++failures;
        }
    }

    EXPECT(KORD_ADCCfg_SetPack(cfg, Pack), StatusOk);
    /* text is cleared so that strcmp works on a terminated string even if GetPack writes nothing. */
    memset(text, 0, sizeof text);
    EXPECT(KORD_ADCCfg_GetPack(cfg, &textPtr), StatusOk);
    EXPECT_TRUE(strcmp(text, Pack) == 0);
    /* No QApplication in this process: the dialog cannot be shown. */
    EXPECT(KORD_ADCCfg_ShowModal(cfg, "\xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE0", 0, &changed),
           StatusBadArgument);
    /* changed starts at 9 so that any write by the refused call would show. */
    EXPECT_TRUE(changed == 9);

    EXPECT(KORD_ADCCfg_Free(&none), StatusNoObject);
    EXPECT(KORD_ADCCfg_SetPack(NULL, Pack), StatusNoObject);
    EXPECT(KORD_ADCCfg_GetPack(NULL, &textPtr), StatusNoObject);
    EXPECT(KORD_ADCCfg_ShowModal(NULL, "", 0, &changed), StatusNoObject);

    EXPECT(KORD_ADCCfg_Free(&cfg), StatusOk);
    EXPECT_TRUE(cfg == NULL);
}

/* No handles are involved here. Each export is called once with valid arguments and once with a
   NULL result address and otherwise the same arguments. */
static void Calculations(void)
{
    long double t = 0, signal = 0;
    /* One Pt100 point at 100 degrees: sensor 138.5055 Ohm, reference the same. */
    const long double in[12] = {138.5055L, 100, 100, 0.01L, 1, 0.01L, 0.01L, 0.02L, 100, 0, 138.5055L, 0.01L};
    long double out[3] = {0, 0, 0};
    /* Pair: two points (0 and 100 degrees) for both thermometers. */
    long double input[6] = {100, 100, 0, 138.5055L, 138.5055L, 100};
    const long double tx[1] = {100}, dT[1] = {10}, dev[1] = {1};
    /* The array counts follow the highest-index convention: output has 12 entries and is passed
       11, and output2 has 1 and is passed 0. In the same way, in has 12 and is passed 11, and out
       has 3 and is passed 2. */
    long double output[12], output2[1];
    char verdict[KORD_TEXT_BUFFER_SIZE];
    char* verdictPtr = verdict;

    /* Code 16 with a NULL coefficient list and count -1, which is an empty list under the
       highest-index convention. The 0 and 1 before the list are the same in every direct and
       reverse call. */
    EXPECT(KORD_DirectCalculation(16, 138.5055L, 0, 1, NULL, -1, &t), StatusOk);
    EXPECT_TRUE(fabsl(t - 100) < 1e-3L);
    EXPECT(KORD_ReverseCalculation(16, 100, 0, 1, NULL, -1, &signal), StatusOk);
    /* The reverse of 100 must give back the sensor resistance used in the direct call, within the
       same 1e-3. */
    EXPECT_TRUE(fabsl(signal - 138.5055L) < 1e-3L);

    /* verdict is marked before each protocol call. Success is judged by a separator in the
       returned text: '/' for the points protocol and '|' for the KTPR one. */
    verdict[0] = 'x';
    EXPECT(KORD_ProtocolByPoints(1, 16, 1, 0, 1, in, 11, out, 2, &verdictPtr), StatusOk);
    EXPECT_TRUE(strchr(verdict, '/') != NULL);

    verdict[0] = 'x';
    EXPECT(KORD_ProtocolByPointsKTPR(2, 16, 0, 0, 0, 0, tx, 0, dT, 0, dev, 0, input, 5, output, 11,
                                     output2, 0, &verdictPtr),
           StatusOk);
    EXPECT_TRUE(strchr(verdict, '|') != NULL);

    /* No handle here: a nil result address is refused instead. */
    EXPECT(KORD_DirectCalculation(16, 138.5055L, 0, 1, NULL, -1, NULL), StatusBadArgument);
    EXPECT(KORD_ReverseCalculation(16, 100, 0, 1, NULL, -1, NULL), StatusBadArgument);
    EXPECT(KORD_ProtocolByPoints(1, 16, 1, 0, 1, in, 11, out, 2, NULL), StatusBadArgument);
    EXPECT(KORD_ProtocolByPointsKTPR(2, 16, 0, 0, 0, 0, tx, 0, dT, 0, dev, 0, input, 5, output, 11,
                                     output2, 0, NULL),
           StatusBadArgument);
}

/* The families run in a fixed order and share only the failure counter. Exit status 1 means at
   least one check failed. */
int main(void)
{
    InstrumentFamily();
    ConfigurationFamily();
    Calculations();
    if (failures != 0) {
        fprintf(stderr, "%d failure(s)\n", failures);
        return 1;
    }
    printf("all 60 exports answered\n");
    return 0;
}
