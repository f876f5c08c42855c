// One channel's result at a recorded point.
#pragma once

#include <QString>
#include <cstdint>

#include "data_u.h"
#include "forms.h"

namespace kord4 {

class AppState;

// Columns of the results table asgRez (row = channel number).
enum RezCol {
    ColRezCheck = 0, ColRezChan = 1, ColRezSerial = 2, ColRezNsh = 3, ColRezSdMean = 4,
    ColRezValue = 5, ColRezDeviation = 6, RezColCount = 7
};

// The deviation column is stretched to the table's width.
inline constexpr std::array<GridColumn, RezColCount> RezColumns{{
    {ColRezCheck, "", 22},  // the include-in-protocol boxes
    {ColRezChan, "Канал", 77},
    {ColRezSerial, "№", 66},
    {ColRezNsh, "НСХ", 86},
    {ColRezSdMean, "СКО(N)", 105},
    {ColRezValue, "Значение", 105},
    {ColRezDeviation, "Откл. от НСХ", 105},
}};
static_assert(InIdOrder(RezColumns));

// What a recorded number can be: what the characteristics and the instrument can
// give, with a wide margin. The library converts only temperatures within
// −273..4000 °C and the manual reference takes −275..9999 °C; the largest signals
// of the characteristics are 2974.9 Ω (Pt1000 at 550 °C), 76.4 mV (type E at
// 1000 °C), 20 mA and 300 mV, and the library refuses signals beyond 1500 Ω, 320 mV
// and 32 mA. A number outside (a damaged digit, "1E400") is no reading: a point
// reads it as no value (NoValue) and never hands it on.
enum class Quantity {
    Temperature,  // °C
    Deviation,    // °C, a temperature minus another
    Signal,       // Ω, mV or mA, and the SD of the mean of one
};
inline constexpr long double LowestTemperature = -500;
inline constexpr long double HighestTemperature = 10000;
inline constexpr long double LargestSignal = 1E5;
// Finite and within the quantity's bounds (NoValue is, as the no-value mark).
bool Plausible(Quantity quantity, long double value);
// The value when it is plausible, else NoValue.
long double PlausibleOrNoValue(Quantity quantity, long double value);
// A number of a record text as its quantity allows: NoValue, with `whole` turned
// false, for a field that is missing, no number, "INF" or not plausible.
long double RecordedReal(const QString& field, Quantity quantity, bool& whole);

// The run that started last has read the channel (1..16): a recorded point counts
// only such a channel as measured. Before the first run there is no reference
// tracker and nothing has been read; a tracker handed over without its run (as a
// caller of the model may hand one) counts every channel as read.
bool ChannelRead(const AppState& state, uint8_t number);

class TChanRez {
public:
    // Fields of the record text: kind, measured, included, value, temperature,
    // deviation, SD of the mean.
    static constexpr int ResultFieldCount = 7;

    TChanRez(AppState& state, uint8_t number);

    uint8_t number;  // channel 1..16, its row on the results page
    bool measured = false;  // the row was ticked on the measurement table
    bool included = false;  // goes into the protocol
    uint8_t kind = 0;
    QString name;
    QString serial;
    uint8_t nsh = 0;
    uint8_t cls = 0;
    QString tMin;
    QString tMax;
    QString length;
    long double value = 0;
    long double temperature = 0;
    long double deviation = 0;
    long double sdMean = 0;

    // Copies the channel's description and latest results; a channel of kind 0
    // gives only its kind (the rest keeps what an older recording left). A channel
    // the run has not read (none before the first run) is not measured and has no
    // values; a value no reading can give is no value.
    void FillFromChannel();
    // Without the point's reference known, the deviation (taken from it) shows as
    // no number.
    void ShowInGrid(bool referenceKnown = true) const;
    QString ToText() const;
    // Never fails; true when the text read whole (IsWholeText). A text of other
    // than seven fields reads as no result: kind 0, not measured, not included,
    // every value NoValue. A number that is no plausible value of its quantity
    // reads as NoValue.
    bool FromText(const QString& text);
    // The sensor's description as recorded: name, serial, characteristic, class,
    // minimum, maximum and length joined by ";", texts with "%", ";", "|" and line
    // breaks written as "%" and two hex digits. Kept beside the point text, which
    // holds no description, so that a reopened project keeps the recorded sensor.
    QString DescriptionText() const;
    // Reads a description written by DescriptionText; false, with nothing changed,
    // when it is not one.
    bool DescriptionFromText(const QString& text);
    // The result's record text reads back whole: seven fields, a byte kind, flags
    // 0 or 1 and four plausible numbers.
    static bool IsWholeText(const QString& text);

private:
    AppState& state_;
};

}  // namespace kord4
