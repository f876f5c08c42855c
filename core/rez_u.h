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
    // gives only its kind (the rest keeps what an older recording left).
    void FillFromChannel();
    void ShowInGrid() const;
    QString ToText() const;
    // Never fails. A text of other than seven fields reads as no result: kind 0,
    // not measured, not included, every value NoValue.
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
    // 0 or 1 and four numbers.
    static bool IsWholeText(const QString& text);

private:
    AppState& state_;
};

}  // namespace kord4
