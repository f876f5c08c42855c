#include "adccfg_u.h"

#include <limits>

namespace kord4 {

namespace {

constexpr uint8_t TADCStep::*FieldMembers[AdcFieldCount] = {
    &TADCStep::UnsetADC,           &TADCStep::AutoCalibrationADC, &TADCStep::UnsetFilter,
    &TADCStep::InputBuffer,        &TADCStep::StateCurrent,       &TADCStep::GainFactor,
    &TADCStep::FilterFrequency,    &TADCStep::MeasureChannel,     &TADCStep::SupportingResistor,
    &TADCStep::ValuePolarityCurrent, &TADCStep::VoltageChannel,   &TADCStep::PauseBeforeMeasure,
    &TADCStep::AmountMeasurements, &TADCStep::AmountAverage,
};

// 0 = no bound: the five on/off fields take any value but KeepValue (a value
// above 1 spills into the neighbouring bits of the block's first step byte).
constexpr uint8_t FieldBounds[AdcFieldCount] = {0, 0, 0, 0, 0, 8, 8, 16, 4, 16, 7, 254, 254, 254};

uint16_t BuildBlockOf(const std::array<TADCStep, AdcStepCount>& steps,
                      const std::array<uint8_t, AdcStepCount>& flags,
                      std::array<uint8_t, AdcBlockMaxLength>& buffer)
{
    size_t at = 1;
    uint8_t used = 0;
    for (int i = 0; i < AdcStepCount; ++i) {
        if (flags[i] == 0)
            continue;
        ++used;
        const TADCStep& s = steps[i];
        // A sum, not a bit set: the byte arithmetic wraps like the instrument's.
        buffer[at++] = static_cast<uint8_t>(s.UnsetADC + 2 * s.AutoCalibrationADC +
                                            4 * s.UnsetFilter + 8 * s.InputBuffer +
                                            16 * s.StateCurrent);
        buffer[at++] = static_cast<uint8_t>(s.GainFactor + 8 * s.FilterFrequency);
        for (int f = static_cast<int>(AdcField::MeasureChannel); f < AdcFieldCount; ++f)
            buffer[at++] = s.*FieldMembers[f];
    }
    buffer[0] = used;
    const uint16_t length = static_cast<uint16_t>(at + 2);
    AppendChecksum(buffer.data(), length);
    return length;
}

std::string PackOf(const std::array<TADCStep, AdcStepCount>& steps,
                   const std::array<uint8_t, AdcStepCount>& flags)
{
    static constexpr std::array<uint8_t, AdcStepCount> AllUsed{1, 1, 1, 1, 1, 1};
    std::array<uint8_t, AdcBlockMaxLength> block{};
    const uint16_t length = BuildBlockOf(steps, AllUsed, block);
    std::string text = "|";
    int used = 0;
    for (uint8_t f : flags) {
        text += std::to_string(f) + '|';
        used += f != 0;
    }
    text += std::to_string(used) + '|';
    for (uint16_t i = 0; i < length; ++i)
        text += std::to_string(block[i]) + '|';
    return text;
}

// Cuts the text before the next "|" and drops it with its "|"; false when no "|" is left.
bool CutToken(std::string_view& rest, std::string_view& token)
{
    const size_t bar = rest.find('|');
    if (bar == std::string_view::npos)
        return false;
    token = rest.substr(0, bar);
    rest.remove_prefix(bar + 1);
    return true;
}

// A whole decimal number with an optional sign that fits 32 bits; nothing else
// (no blanks, no hexadecimal), so a damaged token never passes as a value.
bool ToInteger(std::string_view token, int32_t& value)
{
    bool negative = false;
    if (!token.empty() && (token[0] == '-' || token[0] == '+')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    if (token.empty())
        return false;
    int64_t magnitude = 0;
    for (char c : token) {
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            return false;
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(signedValue);
    return true;
}

}  // namespace

uint8_t& TADCStep::operator[](AdcField field)
{
    return this->*FieldMembers[static_cast<int>(field)];
}

uint8_t TADCStep::operator[](AdcField field) const
{
    return this->*FieldMembers[static_cast<int>(field)];
}

uint8_t AdcFieldBound(AdcField field)
{
    return FieldBounds[static_cast<int>(field)];
}

int32_t TADCCfg::SetField(AdcField field, std::span<const uint8_t> values)
{
    if (values.size() > AdcStepCount)
        return StatusBadArgument;
    const uint8_t bound = AdcFieldBound(field);
    for (size_t i = 0; i < values.size(); ++i) {
        const uint8_t v = values[i];
        if (v == KeepValue || (bound != 0 && v >= bound))
            continue;
        Steps[i][field] = v;
    }
    return StatusOk;
}

int32_t TADCCfg::GetField(AdcField field, std::span<uint8_t> values) const
{
    if (values.size() > AdcStepCount)
        return StatusBadArgument;
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = Steps[i][field];
    return StatusOk;
}

int32_t TADCCfg::SetUseMeasureStep(std::span<const uint8_t> values)
{
    if (values.size() > AdcStepCount)
        return StatusBadArgument;
    for (size_t i = 0; i < values.size(); ++i)
        UseMeasureStep[i] = values[i] != 0 ? 1 : 0;
    return StatusOk;
}

int32_t TADCCfg::GetUseMeasureStep(std::span<uint8_t> values) const
{
    if (values.size() > AdcStepCount)
        return StatusBadArgument;
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = UseMeasureStep[i];
    return StatusOk;
}

int TADCCfg::UsedStepCount() const
{
    int used = 0;
    for (uint8_t f : UseMeasureStep)
        used += f != 0;
    return used;
}

int32_t TADCCfg::BuildBlock(std::array<uint8_t, AdcBlockMaxLength>& buffer, uint16_t& length)
{
    length = BuildBlockOf(Steps, UseMeasureStep, buffer);
    LastError = StatusOk;
    return StatusOk;
}

int32_t TADCCfg::ParseBlock(std::span<const uint8_t> block)
{
    const int32_t sum = block.size() > 0xFFFF
                            ? StatusBadArgument
                            : VerifyChecksum(block.data(), static_cast<uint16_t>(block.size()));
    if (sum != StatusOk)
        return LastError = sum;
    const int used = block[0];
    if (used > AdcStepCount || used != UsedStepCount())
        return LastError = StatusBadArgument;
    // A block cut short (a damaged settings entry or file) would otherwise be read
    // past its end; a longer one does not describe this many steps either.
    if (block.size() != static_cast<size_t>(1 + AdcStepBlockBytes * used + 2))
        return LastError = StatusBadArgument;
    size_t at = 1;
    for (int i = 0; i < AdcStepCount; ++i) {
        if (UseMeasureStep[i] == 0)
            continue;
        TADCStep& s = Steps[i];
        const uint8_t flags = block[at];
        s.UnsetADC = flags & 1;
        s.AutoCalibrationADC = (flags >> 1) & 1;
        s.UnsetFilter = (flags >> 2) & 1;
        s.InputBuffer = (flags >> 3) & 1;
        s.StateCurrent = (flags >> 4) & 1;
        s.GainFactor = block[at + 1] & 7;
        s.FilterFrequency = (block[at + 1] >> 3) & 7;
        for (int f = static_cast<int>(AdcField::MeasureChannel); f < AdcFieldCount; ++f)
            s.*FieldMembers[f] = block[at + 2 + (f - static_cast<int>(AdcField::MeasureChannel))];
        at += AdcStepBlockBytes;
    }
    return LastError = StatusOk;
}

std::string TADCCfg::GetPack()
{
    LastError = StatusOk;
    return PackOf(Steps, UseMeasureStep);
}

int32_t TADCCfg::SetPack(std::string_view text)
{
    return LastError = ReadPack(text, true);
}

int32_t TADCCfg::SetStoredPack(std::string_view text)
{
    TADCCfg work = *this;
    int32_t status = work.ReadPack(text, false);
    // The file's own form, token for token: a flag other than 0 or 1, a sign, a
    // leading zero, anything after the last token would change under a save.
    if (status == StatusOk && work.GetPack() != text)
        status = StatusBadArgument;
    if (status == StatusOk) {
        Steps = work.Steps;
        UseMeasureStep = work.UseMeasureStep;
    }
    return LastError = status;
}

int32_t TADCCfg::ReadPack(std::string_view text, bool keepValues)
{
    const std::string templ = PackOf(Steps, UseMeasureStep);
    std::string_view in = text;
    std::string_view tp = templ;
    const size_t inBar = in.find('|');
    if (inBar == std::string_view::npos)
        return StatusBadArgument;
    in.remove_prefix(inBar + 1);
    tp.remove_prefix(tp.find('|') + 1);

    bool replaced = false;
    // The next token of both texts as a number, "255" taken from the template.
    auto next = [&](bool keepable, int32_t& value) {
        std::string_view token, templToken;
        if (!CutToken(in, token) || !CutToken(tp, templToken))
            return false;
        if (keepable && keepValues && token == "255") {
            token = templToken;
            replaced = true;
        }
        return ToInteger(token, value);
    };

    // Everything is read into a copy and taken over only when the block parses,
    // so a damaged pack never changes which steps are measured.
    TADCCfg work = *this;
    std::array<uint8_t, AdcStepCount> flags{};
    int32_t value = 0;
    for (auto& flag : flags) {
        if (!next(true, value))
            return StatusBadArgument;
        flag = static_cast<uint8_t>(value) != 0 ? 1 : 0;
    }
    const bool flagsKept = replaced;
    if (!next(false, value))
        return StatusBadArgument;
    // The flags stand outside the block's checksum: the used-step count written
    // beside them is what tells a flag that a damage flipped. A pack that keeps its
    // flags, or gives "255" for the count, says nothing by it.
    int used = 0;
    for (uint8_t f : flags)
        used += f;
    if (!flagsKept && value != KeepValue && value != used)
        return StatusBadArgument;

    std::array<uint8_t, AdcBlockMaxLength> block{};
    size_t length = 0;
    // The template holds exactly the 57 block tokens, so extra input tokens are ignored.
    while (in.size() > 1 && tp.size() > 1) {
        if (!next(true, value))
            return StatusBadArgument;
        block[length++] = static_cast<uint8_t>(value);
    }

    // A pack always carries all six steps; its flags only say which are measured.
    work.UseMeasureStep = {1, 1, 1, 1, 1, 1};
    // A kept token would spoil the pack's own checksum, so it is made afresh.
    if (replaced)
        AppendChecksum(block.data(), static_cast<uint16_t>(length));
    const int32_t status = work.ParseBlock(std::span<const uint8_t>(block.data(), length));
    if (status != StatusOk)
        return status;
    Steps = work.Steps;
    UseMeasureStep = flags;
    return StatusOk;
}

}  // namespace kord4
