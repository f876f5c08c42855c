// The reference-voltage self-calibration: the twin of the reference-resistor
// dialog for the instrument's two reference voltages (№ 1 0-30 мВ, parameter 4;
// № 2 0-300 мВ, parameter 5), calibrated against an exemplary voltage in
// millivolts on a channel. The result can never be typed in.
#pragma once

#include "fcalibr_u.h"

namespace kord4 {

inline constexpr const char* CalibVoltageSection = "Calibration Voltage";

class TfrmCalibU;

class ThreadCalibU final : public CalibThread {
    Q_OBJECT
public:
    ThreadCalibU(TfrmCalibU& form, const CalibInputs& in);
};

class ThreadReadParamU final : public CalibThread {
    Q_OBJECT
public:
    ThreadReadParamU(TfrmCalibU& form, DeviceHandle device, const DeviceConnection& connection);
};

class ThreadWriteParamU final : public CalibThread {
    Q_OBJECT
public:
    ThreadWriteParamU(TfrmCalibU& form, DeviceHandle device, const DeviceConnection& connection,
                      int param, const ParamRecord& record);
};

class TfrmCalibU : public TfrmCalibReference {
    Q_OBJECT
public:
    // The ADC inputs step 1 measures for voltage № 1 and № 2.
    static constexpr uint8_t InputVoltage1 = 4;
    static constexpr uint8_t InputVoltage2 = 3;

    TfrmCalibU(MainLink& link, QWidget* parent = nullptr);
    ~TfrmCalibU() override;

    void cb1Change(QObject* sender = nullptr) override;

protected:
    QList<QWidget*> JobInputs() const override;
    QString Subject() const override;
    QString MeasuringText() const override;
    QString HelpTopic() const override;
    QString AdcCaption() const override;
    AdcChoice ReadAdcChoice() const override;
    int32_t ApplyAdcSettings(AdcCfgHandle cfg, const AdcChoice& choice) const override;
    using TfrmCalibFrame::ApplyAdcSettings;
    int32_t ShowAdcSettings() override;
    bool Addend(const CalibInputs& in, const CalibReferences& refs, const StepValues& v,
                long double& addend) const override;
    long double Result(const CalibInputs& in, const CalibReferences& refs,
                       long double sum) const override;
    std::unique_ptr<CalibThread> MakeCalibThread(const CalibInputs& in) override;
    std::unique_ptr<CalibThread> MakeReadThread(const DeviceConnection& connection) override;
    std::unique_ptr<CalibThread> MakeWriteThread(const DeviceConnection& connection, int param,
                                                 const ParamRecord& record) override;
};

}  // namespace kord4
