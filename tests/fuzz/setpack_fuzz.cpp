// libFuzzer target for TADCCfg::SetPack and SetStoredPack: pack strings come from
// settings, project and ADC configuration files that a user may have edited or a
// disk may have damaged.
// Besides the sanitizers' memory checks it asserts that
//  - a refused pack leaves the configuration exactly as it was,
//  - an accepted pack yields a configuration whose own pack and block read back,
//  - a pack never exceeds the 241 characters the callers' buffers are sized for.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "adccfg_u.h"

using namespace kord4;

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "setpack_fuzz: %s\n", what);
        std::abort();
    }
}

// One SetPack on cfg, checking the all-or-nothing rule and the round trip.
void ApplyAndCheck(TADCCfg& cfg, std::string_view text)
{
    const std::string before = cfg.GetPack();
    const auto stepsBefore = cfg.Steps;
    const auto flagsBefore = cfg.UseMeasureStep;
    const int32_t status = cfg.SetPack(text);
    Require(cfg.LastError == status, "LastError differs from the returned status");
    const std::string after = cfg.GetPack();
    Require(after.size() <= static_cast<size_t>(AdcPackMaxLength), "pack longer than 241 characters");
    if (status != StatusOk) {
        Require(status == StatusBadArgument || status == StatusChecksumError, "unexpected status");
        Require(after == before, "a refused pack changed the pack string");
        Require(cfg.Steps == stepsBefore && cfg.UseMeasureStep == flagsBefore,
                "a refused pack changed the configuration");
        return;
    }
    for (uint8_t f : cfg.UseMeasureStep)
        Require(f == 0 || f == 1, "a flag other than 0 or 1");

    // Read back into the configuration itself: a field holding 255 (from a token
    // such as "-1") writes "255", which any other configuration reads as "keep".
    TADCCfg copy = cfg;
    Require(copy.SetPack(after) == StatusOk, "the configuration's own pack is refused");
    Require(copy.GetPack() == after, "the configuration's own pack does not read back");

    // The block of the used steps must parse back into the same configuration.
    std::array<uint8_t, AdcBlockMaxLength> block{};
    uint16_t length = 0;
    Require(cfg.BuildBlock(block, length) == StatusOk, "BuildBlock failed");
    Require(length == 1 + AdcStepBlockBytes * cfg.UsedStepCount() + 2, "block length");
    TADCCfg parsed = cfg;
    Require(parsed.ParseBlock(std::span<const uint8_t>(block.data(), length)) == StatusOk,
            "the configuration's own block is refused");
    Require(parsed.Steps == cfg.Steps, "the block does not read back");
}

// One SetStoredPack on cfg: all or nothing, and what it takes is the very text a
// save writes back.
void ApplyStoredAndCheck(TADCCfg& cfg, std::string_view text)
{
    const auto stepsBefore = cfg.Steps;
    const auto flagsBefore = cfg.UseMeasureStep;
    const int32_t status = cfg.SetStoredPack(text);
    Require(cfg.LastError == status, "LastError differs from the returned status");
    if (status != StatusOk) {
        Require(status == StatusBadArgument || status == StatusChecksumError, "unexpected status");
        Require(cfg.Steps == stepsBefore && cfg.UseMeasureStep == flagsBefore,
                "a refused stored pack changed the configuration");
        return;
    }
    Require(cfg.GetPack() == text, "a stored pack taken that a save does not give back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TADCCfg cfg;
    ApplyAndCheck(cfg, text);
    // Again on a configuration that is no longer the default, so that "255"
    // tokens take their values from another template.
    const uint8_t flags[6] = {1, 0, 1, 0, 1, 0};
    const uint8_t unsets[6] = {2, 0, 0, 1, 0, 3};
    const uint8_t gains[6] = {7, 6, 5, 4, 3, 2};
    cfg.SetUseMeasureStep(flags);
    cfg.SetUnsetADC(unsets);
    cfg.SetGainFactor(gains);
    ApplyAndCheck(cfg, text);
    ApplyAndCheck(cfg, text);
    TADCCfg stored;
    ApplyStoredAndCheck(stored, text);
    return 0;
}
