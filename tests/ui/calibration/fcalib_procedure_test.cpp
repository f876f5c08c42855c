// The calibration procedure of the three dialogs against the simulated instrument:
// hand-computed results, every way a calibration ends, the progress bar, the idle
// measurement, and the reference values read from and written into the instrument.
#include <QTest>
#include <cmath>

#include "calib_fixture.h"

namespace kord4::test {
namespace {

using sim::Fault;

enum class Which { Cable, Resistor, Voltage };
// Gives the label used in SCOPED_TRACE, so a failure inside a loop over the dialogs says which
// pass it was. The return after the switch is reached only for a value outside the three
// enumerators.
const char* Name(Which w)
{
    switch (w) {
    case Which::Cable: return "cable dialog";
    case Which::Resistor: return "resistor dialog";
    case Which::Voltage: return "voltage dialog";
    }
    return "?";
}

// Adds two helpers to the calibration fixture: one brings a dialog to the point where a
// calibration can start, the other puts the simulated instrument and the recorded sums back to a
// neutral state between the cases of a table-driven loop.
class ProcedureTest : public CalibTest {
protected:
    // The dialog shown and ready to calibrate: a cable to write to, an exemplary value.
    TfrmCalibFrame& Ready(Which which)
    {
        // The cable case stores one cable value before showing the dialog, so there is a cable to
        // write to. The resistor and voltage cases set edit1 after showing, to 100 and 300. Those
        // are the values the hand-computed results below are multiplied from.
        switch (which) {
        case Which::Cable: {
            SetCableValues({{"01", "0.5"}});
            TfrmCalibK& k = K();
            Show(k);
            return k;
        }
        case Which::Resistor: {
            TfrmCalibR& r = R();
            Show(r);
            r.edit1->SetValue(100);
            return r;
        }
        case Which::Voltage: {
            TfrmCalibU& u = V();
            Show(u);
            u.edit1->SetValue(300);
            return u;
        }
        }
        // Reached only for a value outside the enumeration; it keeps every path returning a
        // reference.
        return K();
    }
    // Each case of a loop starts from the same instrument: no fault and no fault predicate,
    // parameter 6 at zero, and no temperature or measurement sums. The port points back at the
    // simulator, since one case replaces it with an over-long name.
    void ResetInstrument()
    {
        m.sim.SetFault(Fault::None);
        m.sim.SetFaultWhen({});
        m.sim.SetParameter(6, 0, 0.0L);
        m.temperatureSums.clear();
        m.SetSums({});
        m.SetPort(QString::fromStdString(m.sim.PortName()));
        // Cleared last, so the setup calls above leave nothing in the request log that the case's
        // assertions then count.
        m.sim.ClearRequests();
    }
};

// ---- hand-computed results ----------------------------------------------------------------

TEST_F(ProcedureTest, CableAgainstResistorTwoAtRatioOneTo250GivesSixTenths)
{
    TfrmCalibK& k = static_cast<TfrmCalibK&>(Ready(Which::Cable));
    k.cb3->setCurrentIndex(1);  // № 2 (150 Ом)
    k.spin2->setValue(4);
    // (V0 - V2) / (V1 - V3) = 4 / 1000: 150 Ω × 1/250 = 0.6 Ω per measurement.
    m.SetSums({5, 1001, 1, 1, 0, 0});
    // With the flag at 0 the calibration must initialise the instrument before measuring;
    // Initialised() and the flag returning to 1 check that it did.
    state.DeviceInitialized = 0;

    Calibrate(k);

    EXPECT_EQ(k.edit2->text(), "0.6");
    EXPECT_EQ(k.spCalib->text(), U8("Калибровка успешно завершена   "));
    EXPECT_TRUE(k.btnWrite->isEnabled());
    // One calibration measurement per step, so the 4 set in spin2 gives exactly four requests.
    EXPECT_EQ(m.CalibrationMeasurements(), 4);
    EXPECT_TRUE(m.Initialised());
    EXPECT_EQ(state.DeviceInitialized.load(), 1);
    // The last thing the instrument was told: the idle configuration.
    EXPECT_EQ(m.sim.LastAdcBlock(), RunStandIns::IdleBlock());
}

TEST_F(ProcedureTest, ResistorAt25CWithCoefficientIsReferredTo20C)
{
    struct Case {
        const char* what;
        bool sensor;  // the internal sensor reads 25 °C, else 20 °C
        const char* result;
    };
    const Case cases[] = {
        // Mean 150, T = 25 °C, k = 0.0001: 150 - 5 × 0.0001.
        {"T = 25 °C", true, "149.9995"},
        // At 20 °C the result is the mean, whatever the coefficient.
        {"T = 20 °C", false, "150"},
    };
    // The per-case reset does not touch this parameter, and the loop sets it again after each
    // reset, so both cases see the same coefficient. Only the sensor reading differs between them.
    TfrmCalibR& r = static_cast<TfrmCalibR&>(Ready(Which::Resistor));
    m.sim.SetParameter(10, 0, 0.0001L);  // the coefficient of resistor № 2
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting each case from ResetInstrument keeps what the previous case set up from leaking
        // into it.
        ResetInstrument();
        m.sim.SetParameter(10, 0, 0.0001L);
        if (c.sensor)
            m.SensorAt25C();
        r.cb1->setCurrentIndex(1);
        // Two steps, so the sums 3 and 2 give means of 1.5 and 1.0, and 100 × 1.5 / 1.0 is the 150
        // the table's results start from.
        r.spin2->setValue(2);
        // 100 Ω × (3 - 0) / (2 - 0) = 150 Ω per measurement.
        m.SetSums({3, 2, 0, 0, 0, 0});
        state.DeviceInitialized = 0;

        Calibrate(r);

        EXPECT_EQ(r.spCalib->text(), U8("Калибровка успешно завершена   "));
        EXPECT_EQ(r.edit2->text(), c.result);
        EXPECT_EQ(m.sim.LastAdcBlock(), RunStandIns::IdleBlock());
    }
    // The instrument's own reading of its sensor is the 25 °C the case relies on.
    Real6 t{};
    // Checks, apart from any dialog, what the cases rely on. The library's own device handle is
    // pointed at the simulator's port and initialised, and must then report 25 °C to within 1e-5
    // after SensorAt25C.
    ASSERT_EQ(KORD_Device_SetCOMN(state.Device, m.sim.PortName().c_str()), 0);
    m.SensorAt25C();
    ASSERT_EQ(KORD_Device_Initialize(state.Device), 0);
    ASSERT_EQ(KORD_Device_GetTemperature(state.Device, &t), 0);
    EXPECT_NEAR(static_cast<double>(FromReal6(t)), 25.0, 1e-5);
}

TEST_F(ProcedureTest, VoltageTwoHundredPerMeasurement)
{
    TfrmCalibU& u = static_cast<TfrmCalibU&>(Ready(Which::Voltage));
    // Two readings averaged per step, so V0 = 2.0, V1 = 1.5, V2 = 0.5:
    // 300 mV × (1.5 - 0.5) / (2.0 - 0.5) = 200 mV.
    const uint8_t twice[6] = {2, 2, 2, 2, 2, 2};
    // Sets each of the six averaging amounts in calibration ADC configuration 1 to 2. The sums are
    // therefore halved: 4, 3 and 1 become 2.0, 1.5 and 0.5.
    ASSERT_EQ(KORD_ADCCfg_SetAmountAverage(state.CalibAdcCfg[1], twice, 5), 0);
    m.SetSums({4, 3, 1, 0, 0, 0});
    m.sim.SetParameter(14, 0, 0.0002L);  // no effect at 20 °C
    u.cb1->setCurrentIndex(1);
    u.spin2->setValue(3);

    Calibrate(u);

    EXPECT_EQ(u.edit2->text(), "200");
    EXPECT_EQ(u.spCalib->text(), U8("Калибровка успешно завершена   "));
    EXPECT_TRUE(u.btnWrite->isEnabled());
    // Three calibration measurements, one for each step set in spin2.
    EXPECT_EQ(m.CalibrationMeasurements(), 3);
    EXPECT_EQ(m.sim.LastAdcBlock(), RunStandIns::IdleBlock());
}

// ---- every other end, in each dialog -----------------------------------------------------

enum class Situation {
    ConnectionRefused,
    InitialisationFault,
    CorrectionFault,
    MeasurementFault,
    MeasurementCorrupted,
    Division,
    Stop,
    StopAtLast
};

TEST_F(ProcedureTest, EndsOtherThanSuccessInEachDialog)
{
    struct Case {
        const char* what;
        Situation situation;
        const char* status;
        bool idle;         // the idle measurement follows
        int measurements;  // calibration measurements that reached the instrument
    };
    // Ends that fail before the first calibration measurement send none and skip the idle
    // measurement. From the first measurement on, the idle measurement follows. A faulted
    // measurement still counts, since its request reached the instrument.
    const Case cases[] = {
        {"connection refused", Situation::ConnectionRefused,
         "Калибровка остановлена, ошибка: -102 (недопустимый параметр)   ", false, 0},
        {"fault at initialisation", Situation::InitialisationFault,
         "Калибровка остановлена, ошибка: -103 (ошибка контрольной суммы)   ", false, 0},
        {"fault at correction", Situation::CorrectionFault,
         "Калибровка остановлена, ошибка: -103 (ошибка контрольной суммы)   ", false, 0},
        {"fault at the first measurement", Situation::MeasurementFault,
         "Калибровка остановлена, ошибка: -103 (ошибка контрольной суммы)   ", true, 1},
        // The line changed a sum under its checksum: no calibration result is made of it.
        {"corrupted data at the first measurement", Situation::MeasurementCorrupted,
         "Калибровка остановлена, ошибка: -103 (ошибка контрольной суммы)   ", true, 1},
        {"zero denominator", Situation::Division, "Калибровка остановлена, деление на 0   ", true, 1},
        {"stop after the first of three", Situation::Stop, "Калибровка остановлена пользователем   ",
         true, 1},
        // The stop comes while the last measurement is under way: its result, though
        // complete, is discarded as an earlier stop's would be.
        {"stop during the last of three", Situation::StopAtLast,
         "Калибровка остановлена пользователем   ", true, 3},
    };
    // Every situation is tried in every dialog. spin2 is set once per dialog, so each case runs
    // three steps.
    for (Which which : {Which::Cable, Which::Resistor, Which::Voltage}) {
        SCOPED_TRACE(Name(which));
        TfrmCalibFrame& d = Ready(which);
        d.spin2->setValue(3);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ResetInstrument();
            state.DeviceInitialized = 0;
            // The good sums of each dialog; the division case makes the denominator 0.
            m.SetSums(which == Which::Voltage ? std::vector<int32_t>{4, 3, 1, 0, 0, 0}
                                              : std::vector<int32_t>{5, 1001, 1, 1, 0, 0});
            // Stands as a result left by an earlier calibration; no end other than success may
            // overwrite it, as the check on edit2 below requires.
            d.edit2->SetValue(12.5);  // an earlier result
            switch (c.situation) {
            case Situation::ConnectionRefused:
                // A port name one character longer than KORD_PORT_NAME_MAX must be refused before
                // any request is sent; the empty request log asserted below confirms that.
                m.SetPort(QString(KORD_PORT_NAME_MAX + 1, 'x'));
                break;
            case Situation::InitialisationFault:
                // The predicate ties the fault to parameter reads, so initialisation fails while
                // the connection itself succeeds.
                m.sim.SetFaultWhen([](std::span<const uint8_t> r) { return IsParameterRead(r); });
                m.sim.SetFault(Fault::BadDataChecksum);
                break;
            case Situation::CorrectionFault:
                // The sensor is set to 25 °C so that the correction step is reached, and the
                // predicate places the fault there.
                m.SensorAt25C();
                m.sim.SetFaultWhen([](std::span<const uint8_t> r) { return IsMeasurement(r, 3); });
                m.sim.SetFault(Fault::BadHeaderChecksum);
                break;
            case Situation::MeasurementFault:
                m.sim.SetFaultWhen([](std::span<const uint8_t> r) { return IsMeasurement(r, 6); });
                m.sim.SetFault(Fault::BadHeaderChecksum);
                break;
            case Situation::MeasurementCorrupted:
                m.sim.SetFaultWhen([](std::span<const uint8_t> r) { return IsMeasurement(r, 6); });
                m.sim.SetFault(Fault::CorruptResultData);
                break;
            case Situation::Division:
                // For the voltage dialog V0 − V2 = 3 − 3 = 0. For the cable dialog V1 − V3 = 7 − 7
                // = 0. These are the denominators of the formulas traced in the tests above.
                m.SetSums(which == Which::Voltage ? std::vector<int32_t>{3, 2, 3, 0, 0, 0}
                                                  : std::vector<int32_t>{5, 7, 1, 7, 0, 0});
                break;
            case Situation::Stop:
                // The gate holds the job at the point its arguments select, so the stop is pressed
                // while a measurement is held.
                m.gate.Arm(0, 1);
                break;
            case Situation::StopAtLast:
                m.gate.Arm(0, 3);
                break;
            }

            // Answers the confirmation prompt raised by the calibrate button. A second Yes is
            // queued for the stop prompt in the stop cases.
            m.prompts.answers.push_back(QMessageBox::Yes);
            d.btnCalib->click();
            if (c.situation == Situation::Stop || c.situation == Situation::StopAtLast) {
                // While the job is held, stop is pressed and confirmed; the stop button must then
                // be disabled and the interrupting status shown. Only after that is the gate
                // released, so the job finds the stop already requested.
                ASSERT_TRUE(WaitUntil([&] { return m.gate.Arrived(); }));
                m.prompts.answers.push_back(QMessageBox::Yes);
                d.btnCancel->click();
                EXPECT_FALSE(d.btnCancel->isEnabled());
                EXPECT_EQ(d.spCalib->text(), U8("Прерывание калибровки...   "));
                m.gate.Release();
            }
            ASSERT_TRUE(WaitForJob(d));

            EXPECT_EQ(d.spCalib->text(), U8(c.status));
            EXPECT_EQ(d.edit2->text(), "12.5");
            EXPECT_FALSE(d.btnWrite->isEnabled());
            EXPECT_EQ(m.IdleMeasured(), c.idle);
            EXPECT_EQ(m.CalibrationMeasurements(), c.measurements);
            if (c.situation == Situation::ConnectionRefused) {
                EXPECT_TRUE(m.sim.Requests().empty());
            }
            // Only the refused connection and the fault during initialisation leave the flag at 0.
            // Every later end has already initialised the instrument.
            EXPECT_EQ(state.DeviceInitialized.load(),
                      c.situation == Situation::ConnectionRefused ||
                              c.situation == Situation::InitialisationFault
                          ? 0
                          : 1);
            // Idle again: the bar at 0 and hidden, "Калибровать" back, the stop cleared.
            EXPECT_EQ(d.pbCalib->value(), 0);
            // Every end, failing or stopped, must return the dialog to its idle layout: bar
            // hidden, calibrate visible, stop hidden and enabled again.
            EXPECT_TRUE(d.pbCalib->isHidden());
            EXPECT_TRUE(d.btnCalib->isVisible());
            EXPECT_TRUE(d.btnCancel->isHidden());
            EXPECT_TRUE(d.btnCancel->isEnabled());
        }
    }
}

// ---- the instrument's line -----------------------------------------------------------------

// A calibration does not start while a run or a service holds the instrument, and
// while a calibration measures, neither a run nor a service gets the line.
TEST_F(ProcedureTest, ACalibrationSharesTheLineWithNoOtherJob)
{
    // Each dialog is checked in both directions: first that an existing claim blocks the
    // calibration, then that a running calibration blocks other claims.
    for (Which which : {Which::Cable, Which::Resistor, Which::Voltage}) {
        SCOPED_TRACE(Name(which));
        TfrmCalibFrame& d = Ready(which);
        ResetInstrument();
        m.SetSums(which == Which::Voltage ? std::vector<int32_t>{4, 3, 1, 0, 0, 0}
                                          : std::vector<int32_t>{5, 1001, 1, 1, 0, 0});
        d.spin2->setValue(2);
        for (const auto holder : {InstrumentOwner::Holder::Run, InstrumentOwner::Holder::Service}) {
            // Each holder is claimed in turn. While the claim is held, the calibrate click must
            // start no job, show the busy text and send no measurement. The claim is a local of
            // the loop body, and the successful calibration that follows relies on it being
            // released with each pass.
            const InstrumentClaim other = state.instrument.Claim(holder);
            ASSERT_TRUE(other);
            m.prompts.answers.push_back(QMessageBox::Yes);
            d.btnCalib->click();
            EXPECT_FALSE(d.JobRunning());
            EXPECT_EQ(d.spCalib->text(), U8(TfrmCalibFrame::InstrumentBusyText));
            EXPECT_EQ(m.CalibrationMeasurements(), 0);
            EXPECT_TRUE(d.btnCalib->isVisible());
        }

        // With the calibration held at the gate, neither holder can claim the instrument and
        // StartIzmThread is refused. After the release the job ends successfully and leaves the
        // instrument free.
        m.gate.Arm(0, 1);
        m.prompts.answers.push_back(QMessageBox::Yes);
        d.btnCalib->click();
        ASSERT_TRUE(WaitUntil([&] { return m.gate.Arrived(); }));
        EXPECT_FALSE(state.instrument.Claim(InstrumentOwner::Holder::Run));
        EXPECT_FALSE(state.instrument.Claim(InstrumentOwner::Holder::Service));
        EXPECT_FALSE(StartIzmThread(state));
        // The status bar's exchange flag is the main window's: the dialog shows its own.
        EXPECT_EQ(state.instrument.ExchangeOn(), 0);
        m.gate.Release();
        ASSERT_TRUE(WaitForJob(d));
        EXPECT_EQ(d.spCalib->text(), U8(TfrmCalibFrame::SuccessText));
        EXPECT_FALSE(state.instrument.Busy());
    }
}

// ---- progress -----------------------------------------------------------------------------

TEST_F(ProcedureTest, ProgressAdvancesByTheRoundedStepAndReturnsToZero)
{
    struct Case {
        int n;
        std::vector<int> shown;
    };
    // For 3 steps, 100 / 3 = 33.3 gives a step of 33, so the bar shows 33, 66 and 99. The final 0
    // is the reset at the end of the calibration.
    const Case cases[] = {
        // 100 / 8 = 12.5 rounds to the even 12; the bar never reaches 100.
        {8, {12, 24, 36, 48, 60, 72, 84, 96, 0}},
        {3, {33, 66, 99, 0}},
    };
    TfrmCalibK& k = static_cast<TfrmCalibK&>(Ready(Which::Cable));
    m.SetSums({5, 1001, 1, 1, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        k.spin2->setValue(c.n);
        // Records every value the bar takes during this calibration, so the assertion compares the
        // whole sequence and not just the last value.
        ProgressRecorder progress(k.pbCalib);
        Calibrate(k);
        EXPECT_EQ(progress.values, c.shown);
        EXPECT_EQ(k.spCalib->text(), U8("Калибровка успешно завершена   "));
    }
}

// ---- reading and writing the instrument's references ------------------------------------

TEST_F(ProcedureTest, WritesGoIntoTheInstrumentsTableWithTheDateAndClearInitialisation)
{
    struct Case {
        Which which;
        int choice;
        int param;
        long double value;
        const char* shown;
    };
    // The shown column is the table cell's text, which is formatted to five decimals: 149.9995
    // appears as 149.99950.
    const Case cases[] = {
        {Which::Resistor, 1, 1, 149.9995L, "149.99950"},
        {Which::Voltage, 1, 5, 200.0L, "200.00000"},
        {Which::Voltage, 0, 4, 29.98765L, "29.98765"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        TfrmCalibReference& d = c.which == Which::Resistor ? static_cast<TfrmCalibReference&>(R())
                                                           : static_cast<TfrmCalibReference&>(V());
        Show(d);
        d.cb1->setCurrentIndex(c.choice);
        // As a calibration leaves it: the result shown, "Записать" enabled.
        d.edit2->SetValue(c.value);
        d.btnWrite->setEnabled(true);
        // Set to 1 so the assertion below can see the write reset it to 0.
        state.DeviceInitialized = 1;
        // The two timestamps bracket the write. The day code stored with the parameter must lie
        // between the day counts taken one minute before and one minute after, which allows for a
        // write that crosses midnight.
        const QDateTime before = QDateTime::currentDateTime();

        Write(d);

        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_EQ(d.spCalib->text(), U8("Параметр успешно записан   "));
        EXPECT_NEAR(static_cast<double>(m.sim.ParameterValue(static_cast<uint8_t>(c.param))),
                    static_cast<double>(c.value), 1e-6);
        // The instrument keeps the day of the write.
        const int code = m.sim.ParameterCode(static_cast<uint8_t>(c.param));
        EXPECT_GE(code, static_cast<int>(DaysSince1899(before.addSecs(-60))));
        EXPECT_LE(code, static_cast<int>(DaysSince1899(after.addSecs(60))));
        // Table rows for references start at 1, since the row count is the number of entries plus
        // one. Choice 1 therefore appears in row 2.
        EXPECT_EQ(d.asgCalib->text(c.choice + 1, 1), c.shown);
        EXPECT_EQ(state.DeviceInitialized.load(), 0);
        EXPECT_TRUE(d.btnWrite->isEnabled());
        d.close();
    }

    // The next calibration, in any dialog, initialises the instrument first.
    m.sim.ClearRequests();
    // The writes above left the flag at 0, so this calibration must initialise the instrument
    // again before measuring.
    TfrmCalibK& k = static_cast<TfrmCalibK&>(Ready(Which::Cable));
    m.SetSums({5, 1001, 1, 1, 0, 0});
    Calibrate(k);
    EXPECT_TRUE(m.Initialised());
    EXPECT_EQ(state.DeviceInitialized.load(), 1);
}

TEST_F(ProcedureTest, AFailedWriteChangesNothing)
{
    TfrmCalibR& r = R();
    Show(r);
    r.cb1->setCurrentIndex(2);
    r.edit2->SetValue(1000.25);
    r.btnWrite->setEnabled(true);
    state.DeviceInitialized = 1;
    // A non-zero status makes the write fail. The cell, the flag and the status text must then
    // show that nothing was stored.
    m.sim.SetFault(Fault::NonZeroStatus);

    Write(r);

    EXPECT_EQ(r.spCalib->text(), U8("Параметр не записан, ошибка: -101 (прибор отказал или ответил не так)   "));
    // Row 3 keeps 1000.00000, the value read when the dialog was shown (as in the reading test),
    // not the 1000.25 that the failed write carried.
    EXPECT_EQ(r.asgCalib->text(3, 1), "1000.00000");
    EXPECT_EQ(state.DeviceInitialized.load(), 1);
}

TEST_F(ProcedureTest, ReadingStopsAtTheFirstFailingParameter)
{
    struct Case {
        Which which;
        int failing;  // the parameter whose read fails, -1 none
        std::vector<QString> rows;
        const char* status;
    };
    const Case cases[] = {
        {Which::Resistor, -1, {"15.00000", "150.00000", "1000.00000", "500.00000"},
         "Чтение коэффициентов завершено   "},
        {Which::Resistor, 2, {"15.00000", "150.00000", "", ""},
         "Чтение коэффициентов прервано, ошибка: -103 (ошибка контрольной суммы)   "},
        {Which::Voltage, -1, {"30.00000", "300.00000"}, "Чтение коэффициентов завершено   "},
        {Which::Voltage, 5, {"30.00000", ""}, "Чтение коэффициентов прервано, ошибка: -103 (ошибка контрольной суммы)   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.which)) + ", failing " + std::to_string(c.failing));
        const int failing = c.failing;
        // With failing at −1 the predicate is installed but the fault is None, so every read
        // succeeds and all rows fill.
        m.sim.SetFaultWhen([failing](std::span<const uint8_t> r) { return IsParameterRead(r, failing); });
        m.sim.SetFault(c.failing >= 0 ? Fault::BadDataChecksum : Fault::None);
        TfrmCalibFrame& d = c.which == Which::Resistor ? static_cast<TfrmCalibFrame&>(R())
                                                       : static_cast<TfrmCalibFrame&>(V());
        Show(d);
        // The table has one row per reference plus one. Rows at and after the failing parameter
        // stay empty, because reading stops at the first failure.
        ASSERT_EQ(d.asgCalib->rowCount(), static_cast<int>(c.rows.size()) + 1);
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(d.asgCalib->text(static_cast<int>(i) + 1, 1), c.rows[i]) << "row " << i + 1;
        EXPECT_EQ(d.spCalib->text(), U8(c.status));
        d.close();
    }
}

}  // namespace
}  // namespace kord4::test
