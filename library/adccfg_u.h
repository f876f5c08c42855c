// The ADC configuration: up to six measurement steps that one measurement command
// carries out, its binary block for the instrument and its text form (pack string).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "global_u.h"

namespace kord4 {

inline constexpr int AdcStepCount = 6;
inline constexpr int AdcFieldCount = 14;
// Bytes per used step in the block.
inline constexpr int AdcStepBlockBytes = 9;
// Step count byte, six steps, two checksum bytes.
inline constexpr int AdcBlockMaxLength = 1 + AdcStepBlockBytes * AdcStepCount + 2;  // 57
// 64 numbers of at most three digits, each followed by "|", after a leading "|".
inline constexpr int AdcPackMaxLength = 241;

// The configuration of the instrument's own temperature measurement: steps 0..2
// read the sensor divider (input 2), reference voltage 1 (input 3) and ground
// (input 5), gain 8, 25 Hz, 40 ms pause, 4 skipped and 8 averaged readings.
inline constexpr std::string_view InternalTemperaturePack =
    "|1|1|1|0|0|0|3|6|31|27|0|1|0|2|8|4|8|31|27|0|1|0|3|8|4|8|31|27|0|1|0|5|8|4|8|31|27|0|1|0|"
    "0|8|4|8|31|27|0|1|0|0|8|4|8|31|27|0|1|0|0|8|4|8|234|1|";

// The fourteen per-step fields in their block and dialog order.
enum class AdcField : uint8_t {
    UnsetADC = 0,
    AutoCalibrationADC,
    UnsetFilter,
    InputBuffer,
    StateCurrent,
    GainFactor,            // 0..7 = gain 1..128
    FilterFrequency,       // 0..7 = 5..100 Hz
    MeasureChannel,        // 0..15, shown as 1..16
    SupportingResistor,    // 0..3 = 15 Ohm, 150 Ohm, 1000 Ohm, external
    ValuePolarityCurrent,  // bits 0..2 current code, bit 3 polarity (1 = minus)
    VoltageChannel,        // 0..6
    PauseBeforeMeasure,    // units of 5 ms
    AmountMeasurements,    // measurements skipped
    AmountAverage,         // measurements summed by the instrument
};

struct TADCStep {
    uint8_t UnsetADC = 0;
    uint8_t AutoCalibrationADC = 0;
    uint8_t UnsetFilter = 0;
    uint8_t InputBuffer = 0;
    uint8_t StateCurrent = 0;
    uint8_t GainFactor = 0;
    uint8_t FilterFrequency = 0;
    uint8_t MeasureChannel = 0;
    uint8_t SupportingResistor = 0;
    uint8_t ValuePolarityCurrent = 0;
    uint8_t VoltageChannel = 0;
    uint8_t PauseBeforeMeasure = 1;
    uint8_t AmountMeasurements = 1;
    uint8_t AmountAverage = 1;

    uint8_t& operator[](AdcField field);
    uint8_t operator[](AdcField field) const;

    friend bool operator==(const TADCStep&, const TADCStep&) = default;
};

// A setter stores an entry only below this bound (and never 255); 0 = no bound.
uint8_t AdcFieldBound(AdcField field);

class TADCCfg {
public:
    // Status of the last block or pack operation (failures included).
    int32_t LastError = 0;
    std::array<TADCStep, AdcStepCount> Steps{};
    // 1 = the step is measured, 0 = skipped (the setters store only 0 and 1; a
    // parsed block never touches them).
    std::array<uint8_t, AdcStepCount> UseMeasureStep{1, 1, 1, 1, 1, 1};

    // Per-step array access: entry i is step i; more than six entries is
    // StatusBadArgument with nothing changed; an empty array does nothing.
    // An entry of KeepValue, or not below the field's bound, keeps step i's value.
    int32_t SetField(AdcField field, std::span<const uint8_t> values);
    int32_t GetField(AdcField field, std::span<uint8_t> values) const;
    // Entry != 0 stores 1 (KeepValue included), 0 stores 0.
    int32_t SetUseMeasureStep(std::span<const uint8_t> values);
    int32_t GetUseMeasureStep(std::span<uint8_t> values) const;

    int32_t SetUnsetADC(std::span<const uint8_t> v) { return SetField(AdcField::UnsetADC, v); }
    int32_t GetUnsetADC(std::span<uint8_t> v) const { return GetField(AdcField::UnsetADC, v); }
    int32_t SetAutoCalibrationADC(std::span<const uint8_t> v) { return SetField(AdcField::AutoCalibrationADC, v); }
    int32_t GetAutoCalibrationADC(std::span<uint8_t> v) const { return GetField(AdcField::AutoCalibrationADC, v); }
    int32_t SetUnsetFilter(std::span<const uint8_t> v) { return SetField(AdcField::UnsetFilter, v); }
    int32_t GetUnsetFilter(std::span<uint8_t> v) const { return GetField(AdcField::UnsetFilter, v); }
    int32_t SetInputBuffer(std::span<const uint8_t> v) { return SetField(AdcField::InputBuffer, v); }
    int32_t GetInputBuffer(std::span<uint8_t> v) const { return GetField(AdcField::InputBuffer, v); }
    int32_t SetStateCurrent(std::span<const uint8_t> v) { return SetField(AdcField::StateCurrent, v); }
    int32_t GetStateCurrent(std::span<uint8_t> v) const { return GetField(AdcField::StateCurrent, v); }
    int32_t SetGainFactor(std::span<const uint8_t> v) { return SetField(AdcField::GainFactor, v); }
    int32_t GetGainFactor(std::span<uint8_t> v) const { return GetField(AdcField::GainFactor, v); }
    int32_t SetFilterFrequency(std::span<const uint8_t> v) { return SetField(AdcField::FilterFrequency, v); }
    int32_t GetFilterFrequency(std::span<uint8_t> v) const { return GetField(AdcField::FilterFrequency, v); }
    int32_t SetMeasureChannel(std::span<const uint8_t> v) { return SetField(AdcField::MeasureChannel, v); }
    int32_t GetMeasureChannel(std::span<uint8_t> v) const { return GetField(AdcField::MeasureChannel, v); }
    int32_t SetSupportingResistor(std::span<const uint8_t> v) { return SetField(AdcField::SupportingResistor, v); }
    int32_t GetSupportingResistor(std::span<uint8_t> v) const { return GetField(AdcField::SupportingResistor, v); }
    int32_t SetValuePolarityCurrent(std::span<const uint8_t> v) { return SetField(AdcField::ValuePolarityCurrent, v); }
    int32_t GetValuePolarityCurrent(std::span<uint8_t> v) const { return GetField(AdcField::ValuePolarityCurrent, v); }
    int32_t SetVoltageChannel(std::span<const uint8_t> v) { return SetField(AdcField::VoltageChannel, v); }
    int32_t GetVoltageChannel(std::span<uint8_t> v) const { return GetField(AdcField::VoltageChannel, v); }
    int32_t SetPauseBeforeMeasure(std::span<const uint8_t> v) { return SetField(AdcField::PauseBeforeMeasure, v); }
    int32_t GetPauseBeforeMeasure(std::span<uint8_t> v) const { return GetField(AdcField::PauseBeforeMeasure, v); }
    int32_t SetAmountMeasurements(std::span<const uint8_t> v) { return SetField(AdcField::AmountMeasurements, v); }
    int32_t GetAmountMeasurements(std::span<uint8_t> v) const { return GetField(AdcField::AmountMeasurements, v); }
    int32_t SetAmountAverage(std::span<const uint8_t> v) { return SetField(AdcField::AmountAverage, v); }
    int32_t GetAmountAverage(std::span<uint8_t> v) const { return GetField(AdcField::AmountAverage, v); }

    // Number of set UseMeasureStep flags, 0..6.
    int UsedStepCount() const;

    // The block of the used steps with its checksum; length = 1 + 9n + 2.
    int32_t BuildBlock(std::array<uint8_t, AdcBlockMaxLength>& buffer, uint16_t& length);
    // Reads a block back into the used steps. StatusBadArgument for fewer than 3
    // bytes, a step count above 6 or unlike UsedStepCount, or a length other than
    // 1 + 9n + 2; StatusChecksumError for a wrong checksum. Nothing changes on failure.
    int32_t ParseBlock(std::span<const uint8_t> block);

    // The pack string: six flags, the used-step count and the 57-byte block built
    // with all six steps, each number followed by "|", after a leading "|".
    std::string GetPack();
    // Reads a pack string; the token "255" stands for the value already held at
    // that position. Six flags given as numbers must agree with the used-step count
    // after them, unless that is "255" (StatusBadArgument otherwise): the flags stand
    // outside the block's checksum. All or nothing: on failure the flags and steps stay as they were
    // (LastError takes the status).
    int32_t SetPack(std::string_view text);
    // Reads a pack as an ADC configuration file stores it, which GetPack wrote: taken
    // only when it is exactly the pack GetPack gives back for what it holds, every
    // token as it stands ("255" is a value, the checksum must hold it). Anything else
    // is damage a save would not give back (a flag other than 0 or 1, a count unlike
    // the flags, a token more): StatusBadArgument or StatusChecksumError, nothing
    // changed.
    int32_t SetStoredPack(std::string_view text);

private:
    // SetPack's reading; keepValues: "255" keeps the value held at its position.
    // The status, LastError untouched.
    int32_t ReadPack(std::string_view text, bool keepValues);
};

}  // namespace kord4
