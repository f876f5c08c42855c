// The dialog export in a process that cannot show a window: no Qt application
// object at all, or only a QCoreApplication (no widgets). Both are refused with
// StatusBadArgument instead of taking the process down; the configuration and
// the caller's flag stay as they were.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

#include "kord4.h"

namespace {

struct NoAppCase {
    const char* name;
    bool coreApplication;
};

class ShowModalWithoutWidgets : public ::testing::TestWithParam<NoAppCase> {};

TEST_P(ShowModalWithoutWidgets, Refuses)
{
    std::unique_ptr<QCoreApplication> app;
    int argc = 1;
    char arg0[] = "export_noapp";
    char* argv[] = {arg0, nullptr};
    if (GetParam().coreApplication)
        app = std::make_unique<QCoreApplication>(argc, argv);

    AdcCfgHandle cfg = KORD_ADCCfg_Create();
    ASSERT_NE(cfg, nullptr);
    char before[KORD_TEXT_BUFFER_SIZE] = {};
    char after[KORD_TEXT_BUFFER_SIZE] = {};
    char* p = before;
    ASSERT_EQ(KORD_ADCCfg_GetPack(cfg, &p), StatusOk);

    uint8_t changed = 7;
    EXPECT_EQ(KORD_ADCCfg_ShowModal(cfg, "ADC", 0, &changed), StatusBadArgument);
    EXPECT_EQ(changed, 7);
    p = after;
    ASSERT_EQ(KORD_ADCCfg_GetPack(cfg, &p), StatusOk);
    EXPECT_STREQ(before, after);
    // The handle is still checked first.
    EXPECT_EQ(KORD_ADCCfg_ShowModal(nullptr, "ADC", 0, &changed), StatusNoObject);
    EXPECT_EQ(KORD_ADCCfg_Free(&cfg), StatusOk);
}

INSTANTIATE_TEST_SUITE_P(Processes, ShowModalWithoutWidgets,
                         ::testing::Values(NoAppCase{"NoApplication", false},
                                           NoAppCase{"CoreApplicationOnly", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
