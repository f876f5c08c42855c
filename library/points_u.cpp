// Tolerance limits and the verification of one sensor by its points.
#include "points_u.h"

#include <array>
#include <cmath>
#include <initializer_list>

#include "nsh_u.h"

namespace kord4 {

namespace {

// One piece of a class's temperature range: L = base + slope·|t − pivot| on
// [lo, hi], or on [lo, hi) when hiOpen.
struct Segment {
    Extended lo = 0, hi = 0;
    bool hiOpen = false;
    Extended base = 0, slope = 0, pivot = 0;
};

// A class's range in at most two pieces; count 0: the class is not defined.
struct ClassRanges {
    int count = 0;
    std::array<Segment, 2> seg{};
};

// A family's or type's classes, tightest first; for the thermocouples only the
// first three are used.
using FamilyClasses = std::array<ClassRanges, 4>;

constexpr Segment Closed(Extended lo, Extended hi, Extended base, Extended slope = 0,
                         Extended pivot = 0)
{
    return {lo, hi, false, base, slope, pivot};
}

constexpr Segment Open(Extended lo, Extended hi, Extended base, Extended slope = 0)
{
    return {lo, hi, true, base, slope, 0};
}

constexpr ClassRanges None{};

constexpr ClassRanges One(Segment a)
{
    return {1, {a, Segment{}}};
}

constexpr ClassRanges Two(Segment a, Segment b)
{
    return {2, {a, b}};
}

// Permitted deviations of ГОСТ 6651-2009 (resistance thermometers, classes AA, A,
// B, C) and IEC 60584-1 / ГОСТ Р 8.585-2001 (thermocouples, classes 1, 2, 3).
constexpr FamilyClasses CopperClasses{
    None, One(Closed(-50, 120, 0.15L, 0.002L)), One(Closed(-50, 200, 0.3L, 0.005L)),
    One(Closed(-180, 200, 0.6L, 0.01L))};
constexpr FamilyClasses PlatinumClasses{
    One(Closed(-50, 250, 0.1L, 0.0017L)), One(Closed(-100, 450, 0.15L, 0.002L)),
    One(Closed(-196, 660, 0.3L, 0.005L)), One(Closed(-196, 660, 0.6L, 0.01L))};
constexpr FamilyClasses NickelClasses{None, None, None, One(Closed(-60, 180, 0.6L, 0.01L))};

constexpr FamilyClasses KorN{
    Two(Open(-40, 375, 1.5L), Closed(375, 1300, 0, 0.004L)),
    Two(Open(-40, 333.4L, 2.5L), Closed(333.4L, 1300, 0, 0.0075L)),
    Two(Open(-250, -166.7L, 0, 0.015L), Closed(-166.7L, 40, 2.5L)),
    None,
};
constexpr FamilyClasses TypeL{
    None, Two(Open(-40, 300, 2.5L), Closed(300, 800, 0.7L, 0.005L)),
    Two(Open(-200, -100, 1.5L, 0.01L), Closed(-100, 100, 2.5L)), None};
constexpr FamilyClasses TypeJ{
    Two(Open(-40, 375, 1.5L), Closed(375, 750, 0, 0.004L)),
    Two(Open(-40, 333.4L, 2.5L), Closed(333.4L, 900, 0, 0.0075L)), None, None};
constexpr FamilyClasses TypeT{
    Two(Open(-40, 125, 0.5L), Closed(125, 350, 0, 0.004L)),
    Two(Open(-40, 135, 1), Closed(135, 400, 0, 0.0075L)),
    Two(Open(-200, -66, 0, 0.015L), Closed(-66, 40, 1)), None};
// R and S: above 1100 °C the limit grows from 1 °C with t − 1100.
constexpr FamilyClasses RorS{
    Two(Open(0, 1100, 1), Closed(1100, 1600, 1, 0.003L, 1100)),
    Two(Open(0, 600, 1.5L), Closed(600, 1600, 0, 0.0025L)), None, None};
constexpr FamilyClasses TypeA{
    None, One(Closed(1000, 2500, 0, 0.005L)), One(Closed(1000, 2500, 0, 0.007L)), None};
constexpr FamilyClasses TypeB{
    None, One(Closed(600, 1800, 0, 0.0025L)), Two(Open(600, 800, 4), Closed(800, 1800, 0, 0.005L)),
    None};
constexpr FamilyClasses TypeE{
    Two(Open(-40, 375, 1.5L), Closed(375, 800, 0, 0.004L)),
    Two(Open(-40, 333.4L, 2.5L), Closed(333.4L, 900, 0, 0.0075L)),
    Two(Open(-200, -166.7L, 0, 0.015L), Closed(-166.7L, 40, 2.5L)), None};

// The thermocouple types by their codes in the characteristic table.
struct TypeClasses {
    uint8_t code;
    const FamilyClasses* classes;
};
constexpr TypeClasses ThermocoupleClasses[] = {
    {20, &KorN},  // K
    {21, &TypeL}, {22, &TypeJ}, {23, &TypeT},
    {24, &KorN},  // N
    {25, &RorS},  // R
    {26, &RorS},  // S
    {27, &TypeA}, {28, &TypeA}, {29, &TypeA},
    {30, &TypeB}, {31, &TypeE},
};

const FamilyClasses* ClassesOf(uint8_t code)
{
    if (IsCopper(code))
        return &CopperClasses;
    if (IsPlatinum(code))
        return &PlatinumClasses;
    if (FamilyOf(code) == NshFamily::Nickel)
        return &NickelClasses;
    for (const TypeClasses& t : ThermocoupleClasses)
        if (t.code == code)
            return t.classes;
    return nullptr;
}

Extended Square(Extended x)
{
    return x * x;
}

// The calibrator kind travels as a real; only its integer part counts, and
// comparing reals keeps a NaN or huge value from turning into an integer.
bool IsCalibratorKind(Extended kindValue, std::initializer_list<int> kinds)
{
    const Extended k = std::trunc(kindValue);
    for (int kind : kinds)
        if (k == kind)
            return true;
    return false;
}

// Sensitivity of a nominal standard platinum reference thermometer, 1/°C and
// 1/°C², which turns its resistance uncertainty into °C.
constexpr Extended ReferenceA = 0.003985L;
constexpr Extended ReferenceB = -5.8E-7L;

// The argument checks of the three routines, one row each: least number of
// points, the codes taken, greatest class index, values per point in In and Out.
struct ArgumentChecks {
    uint8_t minPoints;
    bool (*takes)(uint8_t code);
    uint8_t maxClass;
    size_t inPerPoint, outPerPoint;
};

constexpr ArgumentChecks RtdChecks{1, IsStandardResistance, 3, RtdInputsPerPoint, RtdOutputsPerPoint};
constexpr ArgumentChecks TcChecks{1, IsStandardThermocouple, 2, TcInputsPerPoint, TcOutputsPerPoint};
constexpr ArgumentChecks SignalChecks{2, IsCurrentOutput, 5, SignalInputsPerPoint, SignalOutputsPerPoint};

bool ArgumentsOk(const ArgumentChecks& c, uint8_t points, uint8_t code, uint8_t cls,
                 size_t inSize, size_t outSize)
{
    return points >= c.minPoints && c.takes(code) && cls <= c.maxClass &&
           inSize >= c.inPerPoint * points && outSize >= c.outPerPoint * points;
}

constexpr std::array<std::string_view, 4> RtdClassNames{"AA", "A", "B", "C"};
constexpr std::array<std::string_view, 3> TcClassNames{"1", "2", "3"};
constexpr std::array<std::string_view, 6> SignalClassNames{
    "0.10 %.", "0.25 %.", "0.50 %.", "1.00 %.", "1.50 %.", "2.00 %."};

// The verdict texts, Windows-1251.
// "удовлетворяет заданному классу допуска/"
constexpr std::string_view MeetsRequested =
    "\xF3\xE4\xEE\xE2\xEB\xE5\xF2\xE2\xEE\xF0\xFF\xE5\xF2 \xE7\xE0\xE4\xE0\xED\xED\xEE\xEC"
    "\xF3 \xEA\xEB\xE0\xF1\xF1\xF3 \xE4\xEE\xEF\xF3\xF1\xEA\xE0/";
// "не удовлетворяет заданному классу допуска/"
constexpr std::string_view FailsRequested =
    "\xED\xE5 \xF3\xE4\xEE\xE2\xEB\xE5\xF2\xE2\xEE\xF0\xFF\xE5\xF2 \xE7\xE0\xE4\xE0\xED\xED"
    "\xEE\xEC\xF3 \xEA\xEB\xE0\xF1\xF1\xF3 \xE4\xEE\xEF\xF3\xF1\xEA\xE0/";
// "удовлетворяет классу "
constexpr std::string_view MeetsClass =
    "\xF3\xE4\xEE\xE2\xEB\xE5\xF2\xE2\xEE\xF0\xFF\xE5\xF2 \xEA\xEB\xE0\xF1\xF1\xF3 ";
// "не удовлетворяет ни одному классу допуска"
constexpr std::string_view MeetsNoClass =
    "\xED\xE5 \xF3\xE4\xEE\xE2\xEB\xE5\xF2\xE2\xEE\xF0\xFF\xE5\xF2 \xED\xE8 \xEE\xE4\xED"
    "\xEE\xEC\xF3 \xEA\xEB\xE0\xF1\xF1\xF3 \xE4\xEE\xEF\xF3\xF1\xEA\xE0";

}  // namespace

int32_t ToleranceLimit(uint8_t code, uint8_t cls, Extended& L, Extended t, Extended tRef,
                       Extended tLow, Extended tHigh)
{
    L = NoValue;
    if (IsUnifiedOutput(code)) {
        const Extended span = tHigh - tLow;
        if (!(span > 0))
            return StatusCalcFailed;
        L = (t - tRef) * 100 / span;
        return StatusOk;
    }
    const FamilyClasses* classes = ClassesOf(code);
    if (classes == nullptr || cls > 3)
        return StatusCalcFailed;
    const ClassRanges& ranges = (*classes)[cls];
    for (int i = 0; i < ranges.count; ++i) {
        const Segment& s = ranges.seg[static_cast<size_t>(i)];
        if (t >= s.lo && (s.hiOpen ? t < s.hi : t <= s.hi)) {
            L = s.base + s.slope * std::fabs(t - s.pivot);
            return StatusOk;
        }
    }
    return StatusCalcFailed;
}

Extended InstrumentResistanceUncertainty(Extended r0, Extended r)
{
    if (r0 > 300)
        return 0.03L;
    if (r0 > 30)
        return 0.001L + 1E-5L * r;
    if (r0 > 0)
        return 0.000646875000169L;
    return 0;
}

Extended PointUncertainty(uint8_t code, std::span<const Extended> p)
{
    if (p.size() < RtdInputsPerPoint)
        return 0;
    const Extended sqrt3 = std::sqrt(3.0L);
    if (FamilyOf(code) == NshFamily::RtdPolynomial) {
        // The reference thermometer's own budget. A fixed-point cell states its own
        // expanded uncertainty.
        if (IsCalibratorKind(p[4], {5, 6}))
            return p[6] / 2;
        const Extended w = std::fabs(p[2] - p[1]) / (2 * sqrt3);
        const Extended x = p[8] * (ReferenceA + 2 * ReferenceB * p[1]);
        const Extended v = x == 0 ? 0 : InstrumentResistanceUncertainty(p[8], p[10]) / (3 * x);
        return std::sqrt(Square(p[11]) + Square(w) + Square(p[7] / 2) + Square(v) +
                         Square(p[9] / sqrt3));
    }
    if (!IsStandardResistance(code))
        return 0;
    const NshRecord& rec = Nsh(code);
    // dR/dt of the nominal characteristic; like the reference's, a zero slope
    // (only far outside every class range) contributes nothing rather than dividing by 0.
    const Extended x = rec.R0 * (rec.A + 2 * rec.B * p[1]);
    const Extended r = x == 0 ? 0 : InstrumentResistanceUncertainty(rec.R0, p[0]) / (3 * x);
    // Fixed-point cells and the zero point have no calibrator gradient or spread.
    const bool cell = IsCalibratorKind(p[4], {5, 6, 7});
    const Extended a = cell ? 0 : p[5] / sqrt3;
    const Extended b = cell ? 0 : p[6] / sqrt3;
    return std::sqrt(Square(p[3]) + Square(r) + Square(a) + Square(b));
}

bool PointPassesRTD(Extended deviation, Extended uncertainty, Extended limit)
{
    return limit != NoValue && deviation != NoValue && deviation + uncertainty <= limit &&
           deviation - uncertainty >= -limit;
}

bool PointPassesTC(Extended deviation, Extended limit)
{
    return limit != NoValue && deviation != NoValue && std::fabs(deviation) < limit;
}

bool PointPassesSignal(Extended reducedError, Extended accuracy)
{
    return reducedError != NoValue && std::fabs(reducedError) < accuracy;
}

std::string ClassVerdict(int achieved, int requested,
                         std::span<const std::string_view> classNames,
                         std::string_view noneSuffix)
{
    const int classCount = static_cast<int>(classNames.size());
    std::string text;
    if (achieved <= requested) {
        text.append(MeetsRequested).append(MeetsClass).append(
            classNames[static_cast<size_t>(achieved)]);
    } else if (achieved < classCount) {
        text.append(FailsRequested).append(MeetsClass).append(
            classNames[static_cast<size_t>(achieved)]);
    } else {
        text.append(FailsRequested).append(MeetsNoClass).append(noneSuffix);
    }
    return text;
}

int32_t ProtocolByPointsRTD(uint8_t points, uint8_t code, uint8_t cls,
                            std::span<const Extended> in, std::span<Extended> out,
                            std::string& verdict)
{
    verdict.clear();
    if (!ArgumentsOk(RtdChecks, points, code, cls, in.size(), out.size()))
        return StatusCalcFailed;

    for (size_t i = 0; i < points; ++i) {
        const auto p = in.subspan(RtdInputsPerPoint * i, RtdInputsPerPoint);
        const auto o = out.subspan(RtdOutputsPerPoint * i, RtdOutputsPerPoint);
        // An open circuit or a missing reading must not look like 0 °C.
        Extended ts = 0;
        const bool converted = CalcDirect(code, {}, p[0], 0, 1, ts) == StatusOk;
        o[0] = converted ? ts - p[1] : NoValue;
        ToleranceLimit(code, cls, o[1], p[1], 0, 0, 0);
        const Extended uRef = PointUncertainty(36, p);
        const Extended uSensor = PointUncertainty(code, p);
        o[2] = 2 * std::sqrt(Square(uRef) + Square(uSensor));
    }

    const int classCount = static_cast<int>(RtdClassNames.size());
    const int achieved = AchievedClass(points, classCount, [&](size_t i, int j) {
        Extended limit;
        ToleranceLimit(code, static_cast<uint8_t>(j), limit, in[RtdInputsPerPoint * i + 1], 0,
                       0, 0);
        return PointPassesRTD(out[RtdOutputsPerPoint * i], out[RtdOutputsPerPoint * i + 2],
                              limit);
    });
    verdict = ClassVerdict(achieved, cls, RtdClassNames);
    return StatusOk;
}

int32_t ProtocolByPointsTC(uint8_t points, uint8_t code, uint8_t cls,
                           std::span<const Extended> in, std::span<Extended> out,
                           std::string& verdict)
{
    verdict.clear();
    if (!ArgumentsOk(TcChecks, points, code, cls, in.size(), out.size()))
        return StatusCalcFailed;

    for (size_t i = 0; i < points; ++i) {
        const Extended emf = in[TcInputsPerPoint * i];
        const Extended tRef = in[TcInputsPerPoint * i + 1];
        const auto o = out.subspan(TcOutputsPerPoint * i, TcOutputsPerPoint);
        // THigh 2 selects the full reference function of the type.
        Extended nominal = 0;
        CalcReverse(code, {}, tRef, 0, 2, nominal);
        o[2] = nominal;
        o[4] = emf - nominal;
        Extended ts = 0;
        const bool converted = CalcDirect(code, {}, emf, 0, 1, ts) == StatusOk;
        o[3] = converted ? ts : NoValue;
        o[0] = converted ? ts - tRef : NoValue;
        ToleranceLimit(code, cls, o[1], tRef, 0, 0, 0);
    }

    const int classCount = static_cast<int>(TcClassNames.size());
    const int achieved = AchievedClass(points, classCount, [&](size_t i, int j) {
        Extended limit;
        ToleranceLimit(code, static_cast<uint8_t>(j), limit, in[TcInputsPerPoint * i + 1], 0,
                       0, 0);
        return PointPassesTC(out[TcOutputsPerPoint * i], limit);
    });
    verdict = ClassVerdict(achieved, cls, TcClassNames);
    return StatusOk;
}

int32_t ProtocolByPointsSignal(uint8_t points, uint8_t code, uint8_t cls, Extended tLow,
                               Extended tHigh, std::span<const Extended> in,
                               std::span<Extended> out, std::string& verdict)
{
    verdict.clear();
    if (!ArgumentsOk(SignalChecks, points, code, cls, in.size(), out.size()) ||
        !(tHigh - tLow > 0))
        return StatusCalcFailed;

    const NshRecord& rec = Nsh(code);
    for (size_t i = 0; i < points; ++i) {
        const Extended current = in[SignalInputsPerPoint * i];
        const Extended tRef = in[SignalInputsPerPoint * i + 1];
        const auto o = out.subspan(SignalOutputsPerPoint * i, SignalOutputsPerPoint);
        Extended ts = 0;
        if (CalcDirect(code, {}, current, tLow, tHigh, ts) == StatusOk)
            ToleranceLimit(code, cls, o[0], ts, tRef, tLow, tHigh);
        else
            o[0] = NoValue;
        o[1] = rec.AccuracyClass[cls];
    }

    const int classCount = static_cast<int>(SignalClassNames.size());
    const int achieved = AchievedClass(points, classCount, [&](size_t i, int j) {
        return PointPassesSignal(out[SignalOutputsPerPoint * i],
                                 rec.AccuracyClass[static_cast<size_t>(j)]);
    });
    verdict = ClassVerdict(achieved, cls, SignalClassNames, ".");
    return StatusOk;
}

}  // namespace kord4
