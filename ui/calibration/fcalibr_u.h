// The reference-resistor self-calibration: measures one of the instrument's four
// reference resistors (parameters 0..3) against an exemplary resistor on a channel,
// refers the result to 20 °C with the resistor's temperature coefficient, and
// writes it into the instrument with the date of the write. The external resistor
// №4 may also be typed in and written without a calibration.
//
// TfrmCalibReference is what it shares with its twin, the reference-voltage
// dialog (fcalibu_u): the exemplary value, the instrument parameters read and
// written with their grid rows, and the settings section.
#pragma once

#include "fcalib_frame.h"
#include "settings_sections.h"

namespace kord4 {

class TfrmCalibReference : public TfrmCalibFrame {
    Q_OBJECT
public:
    static const char* const ReadingText;
    static const char* const ReadText;
    static const char* const ReadFailedText;  // + status + "   "
    static const char* const WritingText;
    static const char* const WrittenText;
    static const char* const NotWrittenText;  // + status + "   "
    static const char* const NoExemplaryText;

    void FormShow() override;
    // The selected reference's value cell bold, the others normal; the rest is the
    // dialog's.
    virtual void cb1Change(QObject* sender = nullptr) = 0;
    void Changed(QObject* sender);
    // Row titles from the left, every other cell centred.
    Qt::Alignment asgCalibGetAlignment(int row, int col) const;

    // The workers' parts. Every job applies the settings page's connection first, so
    // a value never goes to another instrument than the one the page names.
    void ReadReferenceParams(DeviceHandle device, const DeviceConnection& connection);
    void WriteReferenceParam(DeviceHandle device, const DeviceConnection& connection, int param,
                             ParamRecord record);

    bool SaveState() override;
    bool LoadState() override;

    // The instrument parameter of entry i of cb1.
    int ParamOf(int index) const { return firstParam_ + index; }

    CalibNumberEdit* edit1 = nullptr;  // the exemplary value
    QComboBox* cb2 = nullptr;          // the current (resistor dialog only)

protected:
    // firstParam: the instrument parameter of cb1's first entry (grid row 1); one
    // parameter per entry. The temperature coefficient of parameter p is p + 9.
    TfrmCalibReference(MainLink& link, int adcIndex, const CalibTexts& texts, QWidget* parent,
                       int firstParam, const char* section, const char* exemplaryKey);

    // Fills cb1 and the grid's titles, lays out the dialog.
    void BuildReferenceControls(const QStringList& choices, const QStringList& rowTitles,
                                const QString& choiceLabel, const QString& channelLabel,
                                const QString& exemplaryLabel, const QString& resultLabel,
                                const QString& gridTitle, bool withCurrent);
    void FormCreate();

    long double ExemplaryValue() const override;
    QString CalibrationRefusal() const override;
    // The exemplary value is the reference of every measurement.
    int32_t ReadReferences(const CalibInputs& in, CalibReferences& refs) const override;
    void StartWrite(long double value) override;

private:
    int firstParam_;
    int paramCount_ = 0;
    const char* section_;
    const char* exemplaryKey_;
};

class TfrmCalibR : public TfrmCalibReference {
    Q_OBJECT
public:
    // cb1's entry of the external resistor, the one that may be typed in.
    static constexpr int ExternalResistor = 3;

    ~TfrmCalibR() override;

protected:
    // Made as a CalibDialog, which stops its job before the dialog goes.
    TfrmCalibR(MainLink& link, QWidget* parent = nullptr);

public:

    void cb1Change(QObject* sender = nullptr) override;

protected:
    QList<QWidget*> JobInputs() const override;
    long double Result(const CalibInputs& in, const CalibReferences& refs,
                       long double sum) const override;
    void ShowOwnJobState() override;
    void AfterJob(CalibJob kind) override;

private:
    bool ExternalSelected() const;
    // The external resistor's stored value (its row as read) into the result.
    void ShowExternalValue();
};

}  // namespace kord4
