// One of the 16 measuring channels: what hangs on it, its own ADC configuration,
// its reading windows and its latest results.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "data_u.h"
#include "forms.h"
#include "kord4.h"
#include "reading_window_u.h"
#include "series_u.h"

namespace kord4 {

class AppState;
class TTerm;

// The record text that clears a channel; 99 leaves the remembered characteristics
// and classes as they are.
inline constexpr const char* DefaultChannelText = "|0|||-1|99|99|99|99|-1|99|99|99||||-1|-1|00||";

// Columns of the channel table (row = channel number).
enum ChanCol {
    ColChanNo = 0, ColKind = 1, ColName = 2, ColSerial = 3, ColNsh = 4, ColClass = 5,
    ColTMin = 6, ColTMax = 7, ColLength = 8, ColResistor = 9, ColCurrent = 10, ColCable = 11,
    ChanColCount = 12
};

// "Тmin" begins with a Cyrillic "Т", "Tmax" with a Latin "T", as the table was
// drawn. The cable column takes the rest of the table's width.
inline constexpr std::array<GridColumn, ChanColCount> ChanColumns{{
    {ColChanNo, "Кан.", 34},
    {ColKind, "Вид", 104},
    {ColName, "Наимен.", 64},
    {ColSerial, "№", 45},
    {ColNsh, "НСХ", 65},
    {ColClass, "Класс доп.", 75},
    {ColTMin, "Тmin", 42},
    {ColTMax, "Tmax", 42},
    {ColLength, "Длина", 48},
    {ColResistor, "Опор. сопр.", 81},
    {ColCurrent, "Ток", 46},
    {ColCable, "Кабель / R, Ом", 0},
}};
static_assert(InIdOrder(ChanColumns));

// Groups of remembered characteristics (resistance, thermocouple, current output,
// voltage) and classes (the first three).
enum ChanGroup { GroupResistance = 0, GroupThermocouple = 1, GroupCurrent = 2, GroupVoltage = 3 };

class TChan {
public:
    TChan(AppState& state, uint8_t number);
    ~TChan();
    TChan(const TChan&) = delete;
    TChan& operator=(const TChan&) = delete;

    // ---- what the channel table edits (record fields in order) ----
    uint8_t number;         // 1..16
    uint8_t kind = 0;       // 0 "-", 1..3 resistance, 4, 5 thermocouple, 6 current, 7 voltage
    QString name;
    QString serial;
    uint8_t nsh = NotSet;   // characteristic: index in the kind group's list
    std::array<uint8_t, 4> lastNsh{0, 0, 0, 0};  // remembered per group
    uint8_t cls = NotSet;   // tolerance class or accuracy: index in the group's list
    std::array<uint8_t, 3> lastCls{NotSet, NotSet, NotSet};
    QString tMin;           // range, as typed
    QString tMax;
    QString length;
    uint8_t resistor = NotSet;  // index in ResistorItems
    uint8_t current = NotSet;   // index in CurrentItems
    QString cable = "00";       // current-cable number
    long double resistance = 0;  // ohms, shown and stored only
    QString termName;            // bound reference thermometer, empty when not bound

    AdcCfgHandle adcCfg = nullptr;  // own configuration

    // The measurement run's window of the last readings, counts and stable start.
    ReadingWindow window;

    // The graph series of the run: value, temperature, deviation, drift (the graph
    // view's charts 0..3), x in minutes since the run started.
    std::array<SeriesStore, 4> series;

    // The big-digit window, when the program gives the channel one (ComplFunc);
    // the channel frees it.
    std::unique_ptr<LargeValueWindow> largeValues;

    // ---- latest results, written by the measurement run ----
    long double value = NoValue;
    long double temperature = NoValue;
    long double deviation = NoValue;
    long double sdMean = NoValue;
    long double referenceTemperature = NoValue;

    QString ToText() const;
    bool FromText(const QString& text);  // never fails; bad fields take their defaults
    // Row `number` of asgChan into the object. A kind column that names no channel
    // kind gives the kind byte 255 (or a ticked thermometer's position), which the
    // record keeps and everything else treats as "-". False only without a grid.
    bool ReadFromGrid();
    // The object into its row (a kind above 7 shows as "-"). False only without a grid.
    bool ShowInGrid();
    // Loads the channel's ADC configuration for the next run: the shared pack of its
    // kind (or of the bound thermometer), the reference resistor and current of a
    // resistance sensor, and the channel in every step. 0 and nothing changed for
    // "-", a kind above 7 or a bound thermometer whose kind is not set.
    int32_t ConfigureADC();
    bool Clear();
    // Titles the large-value window "КАНАЛ " and the number and shows it; nothing
    // without a window.
    void ShowLargeValues();

    // The bound thermometer's position in clbTerm (exact name), -1 when not bound.
    int BoundTerm() const;
    // The thermometer at that position of TermList, nil when not bound.
    TTerm* BoundThermometer() const;

private:
    AppState& state_;
};

}  // namespace kord4
