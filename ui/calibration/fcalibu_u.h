// The reference-voltage self-calibration: the twin of the reference-resistor
// dialog for the instrument's two reference voltages (№ 1 0-30 мВ, parameter 4;
// № 2 0-300 мВ, parameter 5), calibrated against an exemplary voltage in
// millivolts on a channel. The result can never be typed in.
#pragma once

#include "fcalibr_u.h"
#include "settings_sections.h"

namespace kord4 {

class TfrmCalibU : public TfrmCalibReference {
    Q_OBJECT
public:
    // The ADC inputs step 1 measures for voltage № 1 and № 2.
    static constexpr uint8_t InputVoltage1 = 4;
    static constexpr uint8_t InputVoltage2 = 3;

    ~TfrmCalibU() override;

protected:
    // Made as a CalibDialog, which stops its job before the dialog goes.
    TfrmCalibU(MainLink& link, QWidget* parent = nullptr);

public:

    void cb1Change(QObject* sender = nullptr) override;

protected:
    QList<QWidget*> JobInputs() const override;
    // The channel and the voltage; no current.
    AdcChoice ReadAdcChoice() const override;
    int32_t ApplyAdcSettings(AdcCfgHandle cfg, const AdcChoice& choice) const override;
    using TfrmCalibFrame::ApplyAdcSettings;
    int32_t ShowAdcSettings() override;
    bool Addend(const CalibInputs& in, const CalibReferences& refs, const StepValues& v,
                long double& addend) const override;
    long double Result(const CalibInputs& in, const CalibReferences& refs,
                       long double sum) const override;
};

}  // namespace kord4
