/*
 * Provides the reference-voltage dialog, built on the shared reference part with instrument
 * parameters 4 and 5 and without a current box. It sets and shows its own ADC settings: the
 * channel, and which input step 1 measures for the chosen voltage. Addend turns each measurement's
 * three step values into a voltage in proportion to the exemplary one. Result rounds the mean
 * before the correction to 20 °C. The result is never typed in, so cb1Change keeps it read-only
 * and not writable.
 */
#include "fcalibu_u.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <array>

#include "app_state.h"
#include "data_u.h"
#include "reading_window_u.h"

namespace kord4 {

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

constexpr int AdcIndexVoltage = 1;
// cb1's entry 0 is parameter 4 (grid row 1), and entry 1 is parameter 5.
constexpr int FirstVoltageParam = 4;

}  // namespace

TfrmCalibU::TfrmCalibU(MainLink& link, QWidget* parent)
    : TfrmCalibReference(link, AdcIndexVoltage,
                         {"опорного напряжения", "Калибровка напряжения...   ",
                          "voltagecalibration", "Настройка АЦП измерения напряжения"},
                         parent, FirstVoltageParam, CalibVoltageSection, "ExemplaryVoltageValue")
{
    setWindowTitle(U("Калибровка опорных напряжений"));
    BuildReferenceControls({U("напряжение № 1 (0-30 мВ)"), U("напряжение № 2 (0-300 мВ)")},
                           {U("№ 1 (0-30 мВ)"), U("№ 2 (0-300 мВ)")}, U("Оп. напряжение"),
                           U("Канал подключения образц. напряжения"),
                           U("Значение образцового напряжения, мВ"), U("Результат, мВ"),
                           U("Опорное напряжение"), false);
    FormCreate();
    resize(720, 300);
}

TfrmCalibU::~TfrmCalibU() { WaitForJob(); }

void TfrmCalibU::cb1Change(QObject*)
{
    ShowSelection();
    edit2->setReadOnly(true);
    SetWritable(false);
    Changed(cb1);
}

QList<QWidget*> TfrmCalibU::JobInputs() const { return {cb1, spin1, edit1, spin2, btnSetADC}; }

AdcChoice TfrmCalibU::ReadAdcChoice() const { return {spin1->value(), cb1->currentIndex(), 0}; }

int32_t TfrmCalibU::ApplyAdcSettings(AdcCfgHandle cfg, const AdcChoice& choice) const
{
    // The channel is set first; if that fails, the voltage inputs are left untouched.
    const int32_t status = ApplyChannel(cfg, choice.channel);
    if (status != StatusOk)
        return status;
    // Only step 1 measures the reference voltage; the others keep their inputs.
    std::array<uint8_t, 6> inputs;
    inputs.fill(255);
    // Entry 0 selects the input of voltage № 1; any other entry selects voltage № 2.
    inputs[1] = choice.choice == 0 ? InputVoltage1 : InputVoltage2;
    return KORD_ADCCfg_SetVoltageChannel(cfg, inputs.data(), 5);
}

int32_t TfrmCalibU::ShowAdcSettings()
{
    std::array<uint8_t, 6> steps{};
    int32_t status = KORD_ADCCfg_GetMeasureChannel(Cfg(), steps.data(), 5);
    if (status != StatusOk)
        return status;
    // The stored channel is 0-based and the box 1-based: steps[0] = 0 shows as channel 1. Values
    // outside 1..ChanCount leave spin1 as it was.
    if (steps[0] + 1 >= 1 && steps[0] + 1 <= ChanCount)
        spin1->setValue(steps[0] + 1);
    if ((status = KORD_ADCCfg_GetVoltageChannel(Cfg(), steps.data(), 5)) != StatusOk)
        return status;
    // Any input other than InputVoltage1 shows as voltage № 2.
    cb1->setCurrentIndex(steps[1] == InputVoltage1 ? 0 : 1);
    return StatusOk;
}

// When v[0] equals v[2] it returns false and leaves addend unchanged. Example: exemplary 10 and v
// = {2.0, 1.5, 0.5} give 10 × (1.5 − 0.5) / 1.5 ≈ 6.6667.
bool TfrmCalibU::Addend(const CalibInputs& in, const CalibReferences&, const StepValues& v,
                        long double& addend) const
{
    const long double d = v[0] - v[2];
    if (d == 0)
        return false;
    addend = in.exemplary * (v[1] - v[2]) / d;
    return true;
}

long double TfrmCalibU::Result(const CalibInputs& in, const CalibReferences& refs,
                               long double sum) const
{
    // Unlike the resistor dialog, the mean is rounded to Real6 before the temperature correction,
    // and the corrected value is rounded again.
    const long double mean = RoundToReal6(sum / in.average);
    return RoundToReal6(mean - (refs.temperature - 20) * refs.coefficient);
}

}  // namespace kord4
