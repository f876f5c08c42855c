// Characteristic table and the conversion entry shared by every characteristic.
#include "nsh_u.h"

#include <cmath>
#include <exception>
#include <limits>

namespace kord4 {

namespace {

struct Descriptor {
    const char* name;  // Windows-1251 bytes
    Extended signalMin, signalMax, tempMin, tempMax;
};

// Names and descriptive ranges of the 44 records. In the resistance names М, П
// and Н are Cyrillic (0xCC, 0xCF, 0xCD); the program's pick lists use Latin look-alikes,
// which is harmless because the library only ever compares codes.
constexpr Descriptor Descriptors[NshRecordCount] = {
    {"Nil NSH", 0L, 0L, -274L, 9999L},  // Nil NSH
    {"10" "\xCC" "1", 1.217L, 18.555L, -200L, 200L},  // 10М1
    {"50" "\xCC" "1", 6.085L, 92.775L, -200L, 200L},  // 50М1
    {"53" "\xCC" "1", 6.45L, 98.342L, -200L, 200L},  // 53М1
    {"100" "\xCC" "1", 12.17L, 185.55L, -200L, 200L},  // 100М1
    {"10" "\xCC" "2", 7.869L, 18.523L, -50L, 200L},  // 10М2
    {"50" "\xCC" "2", 39.345L, 92.615L, -50L, 200L},  // 50М2
    {"53" "\xCC" "2", 41.706L, 98.172L, -50L, 200L},  // 53М2
    {"100" "\xCC" "2", 78.69L, 185.23L, -50L, 200L},  // 100М2
    {"10" "\xCF", 0.04L, 46.568L, -260L, 1100L},  // 10П
    {"46" "\xCF", 0.2L, 214.21L, -260L, 1100L},  // 46П
    {"50" "\xCF", 0.2L, 232.84L, -260L, 1100L},  // 50П
    {"100" "\xCF", 0.4L, 465.68L, -260L, 1100L},  // 100П
    {"500" "\xCF", 2L, 1486.7L, -260L, 540L},  // 500П
    {"Pt10", 1.852L, 39.048L, -200L, 850L},  // Pt10
    {"Pt50", 9.26L, 195.24L, -200L, 850L},  // Pt50
    {"Pt100", 18.52L, 390.48L, -200L, 850L},  // Pt100
    {"Pt500", 92.6L, 1487.45L, -200L, 550L},  // Pt500
    {"Pt1000", 185.2L, 2974.9L, -200L, 550L},  // Pt1000
    {"100" "\xCD", 69.45L, 223.21L, -60L, 250L},  // 100Н
    {"\xD5" "\xC0" "(K)", -6.458L, 54.807L, -270L, 1370L},  // ХА(K)
    {"\xD5" "\xCA" "(L)", -9.488L, 66.469L, -200L, 800L},  // ХК(L)
    {"\xC6" "\xCA" "(J)", -8.096L, 69.536L, -210L, 1200L},  // ЖК(J)
    {"\xCC" "\xCA" "(T)", -6.258L, 20.869L, -270L, 400L},  // МК(T)
    {"\xCD" "\xCD" "(N)", -4.345L, 47.502L, -270L, 1300L},  // НН(N)
    {"\xCF" "\xCF" "(R)", -0.226L, 21.006L, -50L, 1760L},  // ПП(R)
    {"\xCF" "\xCF" "(S)", -0.236L, 18.612L, -50L, 1760L},  // ПП(S)
    {"\xC2" "\xD0" "(A1)", 0L, 33.638L, 0L, 2500L},  // ВР(A1)
    {"\xC2" "\xD0" "(A2)", 0L, 27.226L, 0L, 1800L},  // ВР(A2)
    {"\xC2" "\xD0" "(A3)", 0L, 26.767L, 0L, 1800L},  // ВР(A3)
    {"\xCF" "\xD0" "(B)", 0L, 13.814L, 250L, 1820L},  // ПР(B)
    {"\xD5" "\xCA" "(E)", -9.835L, 76.358L, -270L, 1000L},  // ХК(E)
    {"0-5" "\xEC" "\xC0", 0L, 5L, -274L, 9999L},  // 0-5мА
    {"4-20" "\xEC" "\xC0", 4L, 20L, -274L, 9999L},  // 4-20мА
    {"0-20" "\xEC" "\xC0", 0L, 20L, -274L, 9999L},  // 0-20мА
    {"0-300" "\xEC" "\xC2", 0L, 300L, -274L, 9999L},  // 0-300мВ
    {"\xCE" "\xE1" "\xF0" ".R1", -1E30L, 1E30L, -274L, 9999L},  // Обр.R1
    {"\xCE" "\xE1" "\xF0" ".R2", -1E30L, 1E30L, -274L, 9999L},  // Обр.R2
    {"\xCE" "\xE1" "\xF0" "." "\xD2" "\xD1" "1", -1E30L, 1E30L, -274L, 9999L},  // Обр.ТС1
    {"\xCE" "\xE1" "\xF0" "." "\xD2" "\xD1" "2", -1E30L, 1E30L, -274L, 9999L},  // Обр.ТС2
    {"\xCE" "\xE1" "\xF0" "." "\xD2" "\xD1" "3R", -1E30L, 1E30L, -274L, 9999L},  // Обр.ТС3R
    {"\xCE" "\xE1" "\xF0" "." "\xD2" "\xD1" "3S", -1E30L, 1E30L, -274L, 9999L},  // Обр.ТС3S
    {"\xCE" "\xE1" "\xF0" "." "\xD2" "\xC2", -1E30L, 1E30L, -274L, 9999L},  // Обр.ТВ
    {"User", -1E30L, 1E30L, -274L, 9999L},  // User
};

// ГОСТ 6651-2009 resistance thermometers: one family shares A, B, C, the inverse
// sets and the W100 values; R0 is the number in the name.
struct ResistanceFamily {
    NshFamily family;
    Extended A, B, C;
    Extended invThreshold;
    std::array<Extended, 5> inv0;
    std::array<Extended, 4> inv1;
    Extended dirThreshold;
    Extended w100;
    std::array<Extended, 3> w100Min;
};

constexpr Extended Copper1426A = 4.26E-3L;

constexpr ResistanceFamily ResistanceFamilies[] = {
    {NshFamily::Copper1428, 4.28E-3L, -6.2032E-7L, 8.5154E-10L, 1,
     {0, 233.87L, 7.937L, -2.0062L, -0.3953L}, {0, 1, 0, 0}, 0,
     1.428L, {1.4275L, 1.427L, 1.426L}},
    // ГОСТ 6651-2009 gives W100 1.426 copper as the line W = 1 + A·t over its whole
    // range, −50..200 °C: no B or C term, and the line's own inverse on both sides
    // of W = 1 (its signal range agrees: 100М2 is 78.69 Ω at −50 °C).
    {NshFamily::Copper1426, Copper1426A, 0, 0, 1,
     {0, 1 / Copper1426A, 0, 0, 0}, {0, 1, 0, 0}, 0,
     1.426L, {1.4255L, 1.425L, 1.424L}},
    {NshFamily::Platinum1391, 3.969E-3L, -5.841E-7L, -4.33E-12L, 1,
     {0, 251.903L, 8.80035L, -2.91506L, 1.67611L}, {0, 0, 0, 0}, 0,
     1.391L, {1.3905L, 1.39L, 1.3895L}},
    {NshFamily::Platinum1385, 3.9083E-3L, -5.775E-7L, -4.183E-12L, 1,
     {0, 255.819L, 9.1455L, -2.92363L, 1.7909L}, {0, 0, 0, 0}, 0,
     1.385L, {1.3845L, 1.384L, 1.3835L}},
    // the W100 values are those of the 1.385 platinum records, as the instrument
    // has always carried them
    {NshFamily::Nickel, 5.4963E-3L, 6.7556E-6L, 9.2004E-9L, 1.617186L,
     {0, 0, 0, 0, 0}, {100, 144.096L, -25.502L, 4.4876L}, 100,
     1.385L, {1.3845L, 1.384L, 1.3835L}},
};

constexpr Extended NominalR0[20] = {0,  10, 50, 53,  100, 10,  50,   53, 100, 10,
                                    46, 50, 100, 500, 10, 50, 100, 500, 1000, 100};

// ITS-90 (Preston-Thomas, Metrologia 27, 1990), Table 4: D0..D9 invert the reference
// function from 0 °C to 961.78 °C, B0..B15 from 13.8033 K to 273.16 K.
constexpr Extended Its90D[10] = {439.932854L, 472.418020L, 37.684494L, 7.472018L,
                                 2.920828L,   0.005184L,   -0.963864L, -0.188732L,
                                 0.191203L,   0.049025L};
constexpr Extended Its90B[16] = {0.183324722L,  0.240975303L,  0.209108771L,  0.190439972L,
                                 0.142648498L,  0.077993465L,  0.012475611L,  -0.032267127L,
                                 -0.075291522L, -0.056470670L, 0.076201285L,  0.123893204L,
                                 -0.029201193L, -0.091173542L, 0.001317696L,  0.026025526L};

// Thermocouple sensitivity tables in µV/°C: type B values (record 40; its last two
// temperatures repeat 1400 and 1500 as in the instrument's table) and type S (record 41).
constexpr Extended SensitivityB_T[12] = {600,  700,  800,  900,  1000, 1100,
                                         1200, 1300, 1400, 1500, 1400, 1500};
constexpr Extended SensitivityB_S[12] = {6, 6.8L, 7.6L, 8.4L, 9.1L, 9.8L,
                                         10.4L, 10.9L, 11.3L, 11.6L, 11.7L, 11.7L};
constexpr Extended SensitivityS_T[10] = {300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200};
constexpr Extended SensitivityS_S[10] = {9.1L,  9.6L,  9.9L,  10.2L, 10.5L,
                                         10.9L, 11.2L, 11.5L, 11.8L, 12.1L};

constexpr std::array<Extended, 6> OutputAccuracy = {0.1L, 0.25L, 0.5L, 1, 1.5L, 2};

// The unified outputs' signal ranges, by code (mA for current, mV for voltage).
struct OutputRange {
    uint8_t code;
    Extended low, high;
};
constexpr OutputRange OutputRanges[] = {{32, 0, 5}, {33, 4, 20}, {34, 0, 20}, {35, 0, 300}};

template <size_t N>
void CopyInto(NshSet& set, const Extended (&values)[N])
{
    static_assert(N <= std::tuple_size_v<NshSet>);
    for (size_t i = 0; i < N; ++i)
        set[i] = values[i];
}

template <size_t N>
void CopyInto(NshSet& set, const std::array<Extended, N>& values)
{
    static_assert(N <= std::tuple_size_v<NshSet>);
    for (size_t i = 0; i < N; ++i)
        set[i] = values[i];
}

NshTable BuildTable()
{
    NshTable table{};  // every field 0
    for (int code = 0; code < NshRecordCount; ++code) {
        NshRecord& r = table[code];
        const Descriptor& d = Descriptors[code];
        r.Name = d.name;
        r.SignalMin = d.signalMin;
        r.SignalMax = d.signalMax;
        r.TempMin = d.tempMin;
        r.TempMax = d.tempMax;
    }

    for (const ResistanceFamily& f : ResistanceFamilies) {
        for (uint8_t code = 1; code < NshRecordCount; ++code) {
            if (FamilyOf(code) != f.family)
                continue;
            NshRecord& r = table[code];
            r.R0 = NominalR0[code];
            r.A = f.A;
            r.B = f.B;
            r.C = f.C;
            r.InvThreshold[0] = f.invThreshold;
            CopyInto(r.InvCoeffs[0], f.inv0);
            CopyInto(r.InvCoeffs[1], f.inv1);
            r.DirThreshold[0] = f.dirThreshold;
            r.W100Nominal = f.w100;
            r.W100Min = f.w100Min;
        }
    }

    FillThermocoupleRecords(table);

    for (const OutputRange& o : OutputRanges) {
        NshRecord& r = table[o.code];
        if (FamilyOf(o.code) == NshFamily::VoltageOutput) {
            r.VoltageLow = o.low;
            r.VoltageHigh = o.high;
        } else {
            r.CurrentLow = o.low;
            r.CurrentHigh = o.high;
            r.AccuracyClass = OutputAccuracy;
        }
    }

    CopyInto(table[37].InvCoeffs[0], Its90D);
    CopyInto(table[37].InvCoeffs[1], Its90B);

    CopyInto(table[40].InvCoeffs[0], SensitivityB_T);
    CopyInto(table[40].InvCoeffs[1], SensitivityB_S);
    CopyInto(table[41].InvCoeffs[0], SensitivityS_T);
    CopyInto(table[41].InvCoeffs[1], SensitivityS_S);
    return table;
}

// Built on first use (thread-safe static initialisation), so the static archive's
// users get the same table as the shared library, whose load-time constructor
// calls InitNshTable.
const NshTable& Table()
{
    static const NshTable table = BuildTable();
    return table;
}

bool Within(Extended x, Extended lo, Extended hi)
{
    return lo <= x && x <= hi;  // false for NaN
}

// The ends of a unified-output range: both open bounds, and a span of at least 1E-10.
bool RangeEndsValid(Extended tLow, Extended tHigh)
{
    return -275 < tLow && tLow < 9999 && -275 < tHigh && tHigh < 9999 &&
           tHigh - tLow >= 1E-10L;
}

// Limit of the signal (ohms, millivolts, milliamperes) by family; 0 where it is not checked.
Extended SignalLimit(uint8_t code)
{
    switch (FamilyOf(code)) {
    case NshFamily::Copper1428:
    case NshFamily::Copper1426:
    case NshFamily::Platinum1391:
    case NshFamily::Platinum1385:
    case NshFamily::Nickel:
    case NshFamily::RtdPolynomial:
    case NshFamily::Its90:
        return 1500;
    case NshFamily::Thermocouple:
    case NshFamily::VoltageOutput:
    case NshFamily::TcPolynomial:
    case NshFamily::ThreePoint:
    case NshFamily::Sensitivity:
        return 320;
    case NshFamily::CurrentOutput:
    case NshFamily::Line:
        return 32;
    case NshFamily::None:
    case NshFamily::Zero:
        break;
    }
    return 0;
}

enum class Rule { Fails, Resistance, Signal, Zero };

Rule RuleOf(uint8_t code, bool reverse)
{
    if (IsResistance(code))
        return Rule::Resistance;
    switch (FamilyOf(code)) {
    case NshFamily::Sensitivity:
        return reverse ? Rule::Fails : Rule::Signal;  // a sensitivity table has no inverse
    case NshFamily::Zero:
        return Rule::Zero;
    case NshFamily::None:
        return Rule::Fails;
    default:
        return Rule::Signal;
    }
}

// Runs the rule the code dispatches to. The out value takes what the rule computed,
// also when the rule fails after writing it, but a rule that met an overflow or NaN
// leaves the 0 behind, never a non-number that the verification routines would carry
// on with. True where the rule succeeded.
template <class ResistanceRule, class SignalRule>
bool ApplyRule(Rule rule, ResistanceRule resistanceRule, SignalRule signalRule, Extended& out)
{
    Extended value = 0;
    bool ok = false;
    switch (rule) {
    case Rule::Fails:
        return false;
    case Rule::Resistance:
        ok = resistanceRule(value);
        break;
    case Rule::Signal:
        ok = signalRule(value);
        break;
    case Rule::Zero:
        ok = true;
        break;
    }
    if (!std::isfinite(value))
        return false;
    out = value;
    return ok;
}

}  // namespace

bool CoefficientsInBounds(std::span<const Extended> coeffs)
{
    // Written so that a NaN fails the bound as well.
    for (Extended c : coeffs)
        if (!(c >= -CoefficientBound && c <= CoefficientBound))
            return false;
    return true;
}

void InitNshTable()
{
    (void)Table();
}

const NshRecord& Nsh(int code)
{
    // Only the conversions call this, with codes they have already dispatched; an
    // out-of-table code reads the empty record 0 rather than memory past the table.
    if (code < 0 || code >= NshRecordCount)
        code = 0;
    return Table()[static_cast<size_t>(code)];
}

int32_t CalcDirect(uint8_t code, std::span<const Extended> coeffs, Extended signal,
                   Extended tLow, Extended tHigh, Extended& t)
{
    t = 0;
    try {
        if (!RangeEndsValid(tLow, tHigh))
            return StatusCalcFailed;
        const Extended limit = SignalLimit(code);
        if (limit > 0 && !Within(signal, -limit, limit))
            return StatusCalcFailed;

        const bool ok = ApplyRule(
            RuleOf(code, false),
            [&](Extended& value) { return RtdDirect(code, coeffs, signal, value); },
            [&](Extended& value) {
                return SignalDirect(code, coeffs, signal, tLow, tHigh, value);
            },
            t);
        if (!ok || !Within(t, -273, 4000))
            return StatusCalcFailed;
        return StatusOk;
    } catch (...) {
        return StatusCalcFailed;
    }
}

int32_t CalcReverse(uint8_t code, std::span<const Extended> coeffs, Extended t,
                    Extended tLow, Extended tHigh, Extended& signal)
{
    signal = 0;
    try {
        if (!RangeEndsValid(tLow, tHigh) || !Within(t, -273, 4000))
            return StatusCalcFailed;

        const bool ok = ApplyRule(
            RuleOf(code, true),
            [&](Extended& value) { return RtdReverse(code, coeffs, t, value); },
            [&](Extended& value) { return SignalReverse(code, coeffs, t, tLow, tHigh, value); },
            signal);
        const Extended limit = SignalLimit(code);
        if (!ok || (limit > 0 && !Within(signal, -limit, limit)))
            return StatusCalcFailed;
        return StatusOk;
    } catch (...) {
        return StatusCalcFailed;
    }
}

Extended IntPower(uint16_t n, Extended x)
{
    Extended result = 1;
    for (uint16_t i = 0; i < n; ++i)
        result *= x;
    return result;
}

Extended EvalCharPolynomial(uint8_t mode, std::span<const Extended> c, Extended p1,
                            Extended p2, Extended p3)
{
    constexpr Extended NaN = std::numeric_limits<Extended>::quiet_NaN();
    switch (mode) {
    case 1:
    case 2: {
        if (p3 == 0)
            return NaN;
        const Extended u = (p1 - p2) / p3;
        Extended x = u;
        if (mode == 2) {
            if (u <= 0)
                return NoValue;
            if (!std::isfinite(u))
                return NaN;
            x = std::log(u);
        }
        Extended sum = 0;
        for (size_t i = 0; i < c.size(); ++i)
            sum += c[i] * IntPower(static_cast<uint16_t>(i), x);
        return sum;
    }
    case 3: {
        // The root for t >= 0 of p3·t² + p2·t + 1 − p1 = 0 (a quadratic characteristic).
        const Extended discriminant = p2 * p2 - 4 * p3 * (1 - p1);
        if (p3 == 0 || !(discriminant >= 0))
            return NaN;
        return (std::sqrt(discriminant) - p2) / (2 * p3);
    }
    default:
        return 0;
    }
}

Extended Determinant3(std::span<const Extended> m)
{
    if (m.size() != 9)
        return 0;
    return (m[4] * m[8] - m[5] * m[7]) * m[0] - (m[3] * m[8] - m[5] * m[6]) * m[1] +
           (m[3] * m[7] - m[4] * m[6]) * m[2];
}

bool FixedPointIterate(const std::function<Extended(Extended)>& next, Extended start,
                       Extended& result)
{
    Extended x = start;
    Extended lastStep = 1E10L;
    int steps = 0;
    while (lastStep > ConvergenceTolerance) {
        const Extended following = next(x);
        if (!std::isfinite(following))
            return false;
        const Extended step = std::fabs(x - following);
        if (step > lastStep)
            return false;  // diverging
        if (++steps > IterationLimit)
            return false;
        x = following;
        lastStep = step;
    }
    result = x;
    return true;
}

}  // namespace kord4
