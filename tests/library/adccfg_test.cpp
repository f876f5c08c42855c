#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adccfg_u.h"

using namespace kord4;

namespace {

// The configuration the library uses for the instrument's own temperature:
// steps 0..2 measure voltages 2, 3 and 5 with gain 8 and 25 Hz.
const std::string InternalPack =
    "|1|1|1|0|0|0|3|6|31|27|0|1|0|2|8|4|8|31|27|0|1|0|3|8|4|8|31|27|0|1|0|5|8|4|8|31|27|0|1|0|"
    "0|8|4|8|31|27|0|1|0|0|8|4|8|31|27|0|1|0|0|8|4|8|234|1|";

const std::string DefaultPack =
    "|1|1|1|1|1|1|6|6|"
    "0|0|0|0|0|0|1|1|1|0|0|0|0|0|0|1|1|1|0|0|0|0|0|0|1|1|1|"
    "0|0|0|0|0|0|1|1|1|0|0|0|0|0|0|1|1|1|0|0|0|0|0|0|1|1|1|24|0|";

// Pack token positions: 0..5 flags, 6 the count, 7..63 the block (7 its step
// count, 8..61 the steps, 62 and 63 the checksum).
constexpr int FirstBlockToken = 7;
constexpr int PackTokenCount = 64;

std::vector<std::string> Tokens(const std::string& pack)
{
    std::vector<std::string> out;
    std::string token;
    for (char c : pack.substr(1)) {
        if (c == '|') {
            out.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    return out;
}

std::string Join(const std::vector<std::string>& tokens)
{
    std::string text = "|";
    for (const auto& t : tokens)
        text += t + '|';
    return text;
}

// Sets the checksum tokens of a full pack to the sum of its block tokens' low bytes.
std::vector<std::string> WithChecksum(std::vector<std::string> tokens)
{
    unsigned sum = 0;
    for (int i = FirstBlockToken; i < PackTokenCount - 2; ++i)
        sum += static_cast<uint8_t>(std::stoi(tokens[i]));
    tokens[PackTokenCount - 2] = std::to_string(sum & 0xFF);
    tokens[PackTokenCount - 1] = std::to_string((sum >> 8) & 0xFF);
    return tokens;
}

TADCCfg FromPack(const std::string& pack)
{
    TADCCfg cfg;
    EXPECT_EQ(cfg.SetPack(pack), StatusOk) << pack;
    return cfg;
}

void ExpectSame(const TADCCfg& a, const TADCCfg& b)
{
    EXPECT_EQ(a.UseMeasureStep, b.UseMeasureStep);
    EXPECT_EQ(a.Steps, b.Steps);
}

// The status an operation on cfg returned and kept in LastError; a refusal must
// leave cfg as it was before. True when the operation was accepted.
bool ExpectStatus(const TADCCfg& cfg, int32_t returned, int32_t expected, const TADCCfg& before)
{
    EXPECT_EQ(returned, expected);
    EXPECT_EQ(cfg.LastError, expected);
    if (expected == StatusOk)
        return true;
    ExpectSame(cfg, before);
    return false;
}

TEST(AdcCfgPack, NewConfigurationHasTheDefaultPack)
{
    TADCCfg cfg;
    const std::string pack = cfg.GetPack();
    EXPECT_EQ(pack, DefaultPack);
    EXPECT_EQ(pack.size(), 130u);
    const auto tokens = Tokens(pack);
    ASSERT_EQ(tokens.size(), 64u);
    EXPECT_EQ(tokens[62], "24");
    EXPECT_EQ(tokens[63], "0");
    EXPECT_EQ(cfg.UsedStepCount(), 6);
}

TEST(AdcCfgPack, PacksReadBackToTheSameText)
{
    struct Case {
        const char* name;
        std::string pack;
    } cases[] = {
        {"default", DefaultPack},
        {"internal temperature", InternalPack},
        {"no step used",
         Join(WithChecksum([] {
             auto t = Tokens(InternalPack);
             for (int i = 0; i < 6; ++i)
                 t[i] = "0";
             t[6] = "0";
             return t;
         }()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TADCCfg cfg = FromPack(c.pack);
        EXPECT_EQ(cfg.GetPack(), c.pack);
        EXPECT_LE(c.pack.size(), static_cast<size_t>(AdcPackMaxLength));
    }
}

TEST(AdcCfgPack, InternalTemperaturePackFieldsAreDecoded)
{
    const TADCCfg cfg = FromPack(InternalPack);
    EXPECT_EQ(cfg.UseMeasureStep, (std::array<uint8_t, 6>{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(cfg.UsedStepCount(), 3);
    const uint8_t voltages[6] = {2, 3, 5, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        TADCStep expected{1, 1, 1, 1, 1, 3, 3, 0, 1, 0, voltages[i], 8, 4, 8};
        EXPECT_EQ(cfg.Steps[i], expected);
    }
}

TEST(AdcCfgPack, KeepTokenInEveryPositionChangesNothing)
{
    for (const std::string& original : {DefaultPack, InternalPack}) {
        const TADCCfg before = FromPack(original);
        const auto tokens = Tokens(original);
        for (int i = 0; i < PackTokenCount; ++i) {
            SCOPED_TRACE(testing::Message() << original << " token " << i);
            auto t = tokens;
            t[i] = "255";
            TADCCfg cfg = before;
            EXPECT_EQ(cfg.SetPack(Join(t)), StatusOk);
            ExpectSame(cfg, before);
        }
        SCOPED_TRACE("all tokens");
        TADCCfg cfg = before;
        EXPECT_EQ(cfg.SetPack(Join(std::vector<std::string>(PackTokenCount, "255"))), StatusOk);
        ExpectSame(cfg, before);
    }
}

TEST(AdcCfgPack, ThreeUsedStepsKeepTheOthersAndBuildThirtyBytes)
{
    // Each step distinct, so a block taken from the wrong step shows.
    auto t = Tokens(DefaultPack);
    const uint8_t flags[6] = {1, 0, 1, 0, 1, 0};
    for (int i = 0; i < 6; ++i) {
        t[i] = std::to_string(flags[i]);
        t[FirstBlockToken + 1 + 9 * i + 2] = std::to_string(i + 10);  // MeasureChannel
    }
    t[6] = "3";
    const std::string pack = Join(WithChecksum(t));
    const TADCCfg before;
    TADCCfg cfg = before;
    ASSERT_EQ(cfg.SetPack(pack), StatusOk);
    EXPECT_EQ(cfg.UsedStepCount(), 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cfg.Steps[i].MeasureChannel, i + 10) << "step " << i;

    std::array<uint8_t, AdcBlockMaxLength> block{};
    uint16_t length = 0;
    ASSERT_EQ(cfg.BuildBlock(block, length), StatusOk);
    ASSERT_EQ(length, 30);
    const std::vector<uint8_t> expected = {3,  0, 0, 10, 0, 0, 0, 1, 1, 1, 0, 0, 12, 0, 0,
                                           0,  1, 1, 1,  0, 0, 14, 0, 0, 0, 1, 1, 1,
                                           48, 0};
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + length), expected);
    EXPECT_EQ(cfg.GetPack(), pack);
}

TEST(AdcCfgPack, ChecksumIsTestedUnlessATokenWasKept)
{
    auto bad = Tokens(InternalPack);
    bad[62] = "235";
    struct Case {
        const char* name;
        int keptToken;  // -1: none
        int32_t status;
    } cases[] = {
        {"wrong checksum", -1, StatusChecksumError},
        {"flag kept", 2, StatusOk},
        {"step byte kept", FirstBlockToken + 5, StatusOk},
        {"checksum byte kept", 62, StatusOk},
        {"count token 255 is no kept token", 6, StatusChecksumError},
    };
    const TADCCfg before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = bad;
        if (c.keptToken >= 0)
            t[c.keptToken] = "255";
        TADCCfg cfg = before;
        if (ExpectStatus(cfg, cfg.SetPack(Join(t)), c.status, before)) {
            // The kept token takes the default's value; the rest comes from the pack.
            EXPECT_EQ(cfg.Steps[0].VoltageChannel, 2);
            EXPECT_EQ(cfg.Steps[2].VoltageChannel, 5);
        }
    }
}

// The six step flags stand outside the block's checksum; the used-step count beside
// them tells a flag that a damage flipped, which is refused as a wrong checksum is.
TEST(AdcCfgPack, FlagsThatDisagreeWithTheCountAreRefused)
{
    // Steps 0, 1, 2 and 4 measured: the count is 4.
    auto sound = Tokens(DefaultPack);
    const char* flags[6] = {"1", "1", "1", "0", "1", "0"};
    for (int i = 0; i < 6; ++i)
        sound[i] = flags[i];
    sound[6] = "4";
    const auto with = [&](std::initializer_list<std::pair<int, const char*>> changes) {
        auto t = sound;
        for (const auto& [i, v] : changes)
            t[i] = v;
        return Join(t);
    };
    struct Case {
        const char* name;
        std::string pack;
        int32_t status;
        int used;  // the steps measured after it
    } cases[] = {
        {"flags and count agree", Join(sound), StatusOk, 4},
        {"step 3's flag flipped to 1", with({{3, "1"}}), StatusBadArgument, 6},
        {"step 4's flag flipped to 0", with({{4, "0"}}), StatusBadArgument, 6},
        {"a flag 0 read as 4", with({{5, "4"}}), StatusBadArgument, 6},
        {"the count flipped to 5", with({{6, "5"}}), StatusBadArgument, 6},
        // A pack that keeps flags or gives "255" for the count says nothing by it:
        // the kept flag is the held one (a new configuration measures every step).
        {"a flag kept", with({{3, "255"}}), StatusOk, 5},
        {"count 255", with({{6, "255"}}), StatusOk, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TADCCfg before;
        TADCCfg cfg = before;
        ExpectStatus(cfg, cfg.SetPack(c.pack), c.status, before);
        EXPECT_EQ(cfg.UsedStepCount(), c.used);
    }
}

// A pack as an ADC configuration file stores it is taken only in the form GetPack
// writes, every token as it stands: what loads is what a save gives back, and a
// damage a save would not give back is refused. SetPack reads those texts more
// leniently (and "255" as the value held).
TEST(AdcCfgPack, AStoredPackIsTakenOnlyAsGetPackWritesIt)
{
    // Step 0 averaging 254; and 232, which makes the low checksum byte 255.
    const auto average = [](const char* value) {
        auto t = Tokens(DefaultPack);
        t[FirstBlockToken + 1 + 8] = value;
        return WithChecksum(t);
    };
    const std::vector<std::string> sound = average("254");
    const std::vector<std::string> checksum255 = average("232");
    const auto with = [&](int i, const char* value) {
        auto t = sound;
        t[i] = value;
        return Join(t);
    };
    struct Case {
        const char* name;
        std::string pack;
        int32_t stored;  // SetStoredPack
        int32_t set;     // SetPack
    } cases[] = {
        {"as GetPack writes it", Join(sound), StatusOk, StatusOk},
        {"a checksum byte 255", Join(checksum255), StatusOk, StatusOk},
        // One bit of "254" flipped: the averaging held is kept, the checksum made anew.
        {"a token flipped to 255", with(FirstBlockToken + 1 + 8, "255"), StatusChecksumError, StatusOk},
        {"a flag 5 that a save writes as 1", with(2, "5"), StatusBadArgument, StatusOk},
        {"a flag 0 flipped to 1", with(2, "0"), StatusBadArgument, StatusBadArgument},
        {"a leading zero", with(0, "01"), StatusBadArgument, StatusOk},
        {"a sign", with(FirstBlockToken, "+6"), StatusBadArgument, StatusOk},
        {"a byte after the last bar", Join(sound) + "\x0C", StatusBadArgument, StatusOk},
        {"a token more", Join(sound) + "0|", StatusBadArgument, StatusOk},
        {"the count of a kept pack", with(6, "255"), StatusBadArgument, StatusOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TADCCfg before;
        TADCCfg cfg = before;
        if (ExpectStatus(cfg, cfg.SetStoredPack(c.pack), c.stored, before)) {
            EXPECT_EQ(cfg.GetPack(), c.pack);
        }
        TADCCfg lenient = before;
        EXPECT_EQ(lenient.SetPack(c.pack), c.set);
    }
}

// A failing pack must leave flags and steps exactly as they were, whatever had
// been read before the failure.
TEST(AdcCfgPack, FailureChangesNothing)
{
    auto tokens = Tokens(InternalPack);
    auto with = [&](int i, const std::string& value) {
        auto t = tokens;
        t[i] = value;
        return Join(t);
    };
    auto shortened = [&](int blockTokens, int keptToken) {
        std::vector<std::string> t(tokens.begin(), tokens.begin() + FirstBlockToken + blockTokens);
        if (keptToken >= 0)
            t[keptToken] = "255";
        return Join(t);
    };
    struct Case {
        const char* name;
        std::string pack;
        int32_t status;
    } cases[] = {
        {"empty text", "", StatusBadArgument},
        {"no bar", "1 1 1 0 0 0", StatusBadArgument},
        {"three flags", "|0|0|0|", StatusBadArgument},
        {"flags without count", "|0|0|0|1|1|1|", StatusBadArgument},
        {"letter in a flag", with(4, "x"), StatusBadArgument},
        {"empty flag", with(1, ""), StatusBadArgument},
        {"blank before a number", with(0, " 1"), StatusBadArgument},
        {"hexadecimal", with(0, "0x1"), StatusBadArgument},
        {"beyond 32 bits", with(0, "4294967296"), StatusBadArgument},
        {"count not a number", with(6, "three"), StatusBadArgument},
        {"block token not a number", with(20, "8a"), StatusBadArgument},
        {"last block token not followed by a bar", InternalPack.substr(0, InternalPack.size() - 1),
         StatusChecksumError},
        {"text ends inside the block without a bar",
         Join(std::vector<std::string>(tokens.begin(), tokens.begin() + 30)) + "17",
         StatusBadArgument},
        {"step count 5", Join(WithChecksum([&] { auto t = tokens; t[7] = "5"; return t; }())),
         StatusBadArgument},
        {"step count 7", Join(WithChecksum([&] { auto t = tokens; t[7] = "7"; return t; }())),
         StatusBadArgument},
        {"56 block tokens", shortened(56, -1), StatusChecksumError},
        {"56 block tokens, one kept", shortened(56, 20), StatusBadArgument},
        // Three bytes that carry a right checksum: the block says six steps but
        // holds none, so it must never be read.
        {"step count and its checksum only", "|0|0|0|1|1|1|3|6|6|0|", StatusBadArgument},
        {"two block tokens", shortened(2, -1), StatusBadArgument},
        {"no block tokens", shortened(0, -1), StatusBadArgument},
    };
    // Flags unlike the pack's, so flags read before the failure would show.
    TADCCfg before;
    const uint8_t flags[6] = {0, 0, 0, 1, 1, 1};
    ASSERT_EQ(before.SetUseMeasureStep(flags), StatusOk);
    const uint8_t gains[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(before.SetGainFactor(gains), StatusOk);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TADCCfg cfg = before;
        ExpectStatus(cfg, cfg.SetPack(c.pack), c.status, before);
    }
}

// Tokens the pack reads more leniently than its fields hold: they read as they always
// have, so a pack in a settings file means what it meant.
TEST(AdcCfgPack, LenientTokenRulesAreKept)
{
    struct Case {
        const char* name;
        int token;
        std::string value;
        int step;
        AdcField field;
        uint8_t expected;
    } cases[] = {
        // A flag is the low byte of the number: 256 reads as 0, 7 as 1.
        {"flag 256 unused", 1, "256", -1, AdcField::UnsetADC, 0},
        {"flag 7 used", 3, "7", -1, AdcField::UnsetADC, 1},
        {"flag -1 used", 4, "-1", -1, AdcField::UnsetADC, 1},
        {"block byte 300 stored as 44", FirstBlockToken + 1 + 2, "300", 0, AdcField::MeasureChannel, 44},
        {"block byte +12 stored", FirstBlockToken + 1 + 2, "+12", 0, AdcField::MeasureChannel, 12},
        // Unchecked by the pack: a reference resistor beyond the table.
        {"resistor code 9", FirstBlockToken + 1 + 3, "9", 0, AdcField::SupportingResistor, 9},
        {"averaging 0", FirstBlockToken + 1 + 8, "0", 0, AdcField::AmountAverage, 0},
        {"gain byte bits 6..7 dropped", FirstBlockToken + 1 + 1, "219", 0, AdcField::FilterFrequency, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = Tokens(DefaultPack);
        t[c.token] = c.value;
        // The count agrees with the flags as they read.
        t[6] = std::to_string(std::count_if(t.begin(), t.begin() + 6,
                                            [](const std::string& f) { return static_cast<uint8_t>(std::stoi(f)) != 0; }));
        TADCCfg cfg;
        ASSERT_EQ(cfg.SetPack(Join(WithChecksum(t))), StatusOk);
        if (c.step < 0)
            EXPECT_EQ(cfg.UseMeasureStep[c.token], c.expected);
        else
            EXPECT_EQ(cfg.Steps[c.step][c.field], c.expected);
    }
}

TEST(AdcCfgPack, ExtraTokensAreIgnored)
{
    TADCCfg cfg;
    EXPECT_EQ(cfg.SetPack(InternalPack + "1|2|3|x|"), StatusOk);
    EXPECT_EQ(cfg.GetPack(), InternalPack);
}

TEST(AdcCfgBlock, FlagAboveOneSpillsIntoTheNextBit)
{
    TADCCfg cfg;
    const uint8_t two[] = {2};
    ASSERT_EQ(cfg.SetUnsetADC(two), StatusOk);
    EXPECT_EQ(cfg.Steps[0].UnsetADC, 2);
    std::array<uint8_t, AdcBlockMaxLength> block{};
    uint16_t length = 0;
    ASSERT_EQ(cfg.BuildBlock(block, length), StatusOk);
    EXPECT_EQ(length, 57);
    EXPECT_EQ(block[1], 2);
    ASSERT_EQ(cfg.ParseBlock(std::span<const uint8_t>(block.data(), length)), StatusOk);
    EXPECT_EQ(cfg.Steps[0].UnsetADC, 0);
    EXPECT_EQ(cfg.Steps[0].AutoCalibrationADC, 1);
}

TEST(AdcCfgBlock, ParseChecks)
{
    // Two used steps; a valid 21-byte block for them.
    TADCCfg source;
    const uint8_t flags[6] = {0, 1, 0, 0, 1, 0};
    ASSERT_EQ(source.SetUseMeasureStep(flags), StatusOk);
    const uint8_t channels[6] = {0, 7, 0, 0, 9, 0};
    ASSERT_EQ(source.SetMeasureChannel(channels), StatusOk);
    std::array<uint8_t, AdcBlockMaxLength> good{};
    uint16_t length = 0;
    ASSERT_EQ(source.BuildBlock(good, length), StatusOk);
    ASSERT_EQ(length, 21);
    std::vector<uint8_t> valid(good.begin(), good.begin() + length);

    auto resummed = [](std::vector<uint8_t> b) {
        if (b.size() < 3)
            return b;
        unsigned sum = 0;
        for (size_t i = 0; i + 2 < b.size(); ++i)
            sum += b[i];
        b[b.size() - 2] = sum & 0xFF;
        b[b.size() - 1] = (sum >> 8) & 0xFF;
        return b;
    };
    auto cut = [&](size_t n) { return resummed({valid.begin(), valid.begin() + n}); };
    auto longer = [&] {
        auto b = valid;
        b.insert(b.end() - 2, 0);
        return resummed(b);
    };
    auto count = [&](uint8_t n) {
        auto b = valid;
        b[0] = n;
        return resummed(b);
    };
    auto badSum = [&] {
        auto b = valid;
        b.back() ^= 1;
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        int32_t status;
    } cases[] = {
        {"valid", valid, StatusOk},
        {"empty", {}, StatusBadArgument},
        {"two bytes", {0, 0}, StatusBadArgument},
        {"wrong checksum", badSum(), StatusChecksumError},
        {"count 7", count(7), StatusBadArgument},
        {"count 3 for two used steps", count(3), StatusBadArgument},
        {"one step short, right checksum", cut(12), StatusBadArgument},
        {"count and checksum only", cut(1 + 2), StatusBadArgument},
        {"a byte too many", longer(), StatusBadArgument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TADCCfg cfg;
        ASSERT_EQ(cfg.SetUseMeasureStep(flags), StatusOk);
        const TADCCfg before = cfg;
        if (ExpectStatus(cfg, cfg.ParseBlock(c.block), c.status, before)) {
            EXPECT_EQ(cfg.Steps[1].MeasureChannel, 7);
            EXPECT_EQ(cfg.Steps[4].MeasureChannel, 9);
        }
    }
}

TEST(AdcCfgFields, SettersHonourBoundsAndKeepValue)
{
    // Every field starts at 1, 2, 3, 1, 2, 3 over the six steps (below every bound),
    // so a kept value and one set to 0 can never look alike.
    const std::array<uint8_t, 6> start{1, 2, 3, 1, 2, 3};
    struct Case {
        AdcField field;
        std::vector<uint8_t> values;
        std::array<uint8_t, 6> expected;
    } cases[] = {
        {AdcField::GainFactor, {3, 255, 8}, {3, 2, 3, 1, 2, 3}},
        {AdcField::GainFactor, {7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7}},
        {AdcField::GainFactor, {0, 0}, {0, 0, 3, 1, 2, 3}},
        {AdcField::FilterFrequency, {7, 8}, {7, 2, 3, 1, 2, 3}},
        {AdcField::MeasureChannel, {15, 16, 255}, {15, 2, 3, 1, 2, 3}},
        {AdcField::SupportingResistor, {0, 4}, {0, 2, 3, 1, 2, 3}},
        {AdcField::ValuePolarityCurrent, {15, 16}, {15, 2, 3, 1, 2, 3}},
        {AdcField::VoltageChannel, {6, 7}, {6, 2, 3, 1, 2, 3}},
        {AdcField::PauseBeforeMeasure, {253, 254, 255, 0}, {253, 2, 3, 0, 2, 3}},
        {AdcField::AmountMeasurements, {253, 254}, {253, 2, 3, 1, 2, 3}},
        {AdcField::AmountAverage, {0, 254}, {0, 2, 3, 1, 2, 3}},
        // On/off fields have no bound: only 255 keeps.
        {AdcField::UnsetADC, {254, 255, 0}, {254, 2, 0, 1, 2, 3}},
        {AdcField::StateCurrent, {2}, {2, 2, 3, 1, 2, 3}},
        {AdcField::InputBuffer, {}, {1, 2, 3, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << static_cast<int>(c.field));
        TADCCfg cfg;
        for (size_t i = 0; i < 6; ++i)
            cfg.Steps[i][c.field] = start[i];
        EXPECT_EQ(cfg.SetField(c.field, c.values), StatusOk);
        std::array<uint8_t, 6> got{};
        EXPECT_EQ(cfg.GetField(c.field, got), StatusOk);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(AdcCfgFields, SevenEntriesAreRefused)
{
    TADCCfg cfg;
    const TADCCfg before = cfg;
    const std::vector<uint8_t> seven = {1, 1, 1, 1, 1, 1, 1};
    for (int f = 0; f < AdcFieldCount; ++f)
        EXPECT_EQ(cfg.SetField(static_cast<AdcField>(f), seven), StatusBadArgument) << f;
    EXPECT_EQ(cfg.SetUseMeasureStep(std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0}), StatusBadArgument);
    ExpectSame(cfg, before);

    std::vector<uint8_t> out(7, 99);
    EXPECT_EQ(cfg.GetGainFactor(out), StatusBadArgument);
    EXPECT_EQ(cfg.GetUseMeasureStep(out), StatusBadArgument);
    EXPECT_EQ(out, std::vector<uint8_t>(7, 99));
}

TEST(AdcCfgFields, UseMeasureStepStoresZeroOrOne)
{
    struct Case {
        std::vector<uint8_t> values;
        std::array<uint8_t, 6> expected;
        int used;
    } cases[] = {
        {{0, 255, 7, 1}, {0, 1, 1, 1, 1, 1}, 5},
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0},
        {{}, {1, 1, 1, 1, 1, 1}, 6},
    };
    for (const auto& c : cases) {
        TADCCfg cfg;
        EXPECT_EQ(cfg.SetUseMeasureStep(c.values), StatusOk);
        EXPECT_EQ(cfg.UseMeasureStep, c.expected);
        EXPECT_EQ(cfg.UsedStepCount(), c.used);
    }
}

TEST(AdcCfgFields, GetterFillsOnlyTheEntriesGiven)
{
    TADCCfg cfg = FromPack(InternalPack);
    std::vector<uint8_t> two(2, 99);
    EXPECT_EQ(cfg.GetVoltageChannel(two), StatusOk);
    EXPECT_EQ(two, (std::vector<uint8_t>{2, 3}));
    EXPECT_EQ(cfg.GetVoltageChannel(std::span<uint8_t>{}), StatusOk);
}

}  // namespace
