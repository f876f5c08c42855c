// The controls of the pages that the core's binding routines read and write, by
// the names the pages give them. A page fills its struct when it is built (tests
// fill it with bare widgets of the same types); a pointer stays nil until then.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include <QIcon>
#include <QString>

#include "entry_ref.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace kord4 {

class AppState;
class Grid;

// A chooser's selection as the 8-bit code a record keeps: no selection is 255.
uint8_t SelectedCode(const QComboBox* chooser);
// Shows a code as the chooser's selection, its change signals quiet (showing a
// record is no edit of it); a code beyond its entries selects nothing.
void SelectCode(QComboBox* chooser, uint8_t code);

// The reference-thermometer editor page.
struct TermometrControls {
    QWidget* page = nullptr;  // shown while the thermometer list has entries
    QLineEdit* ed01 = nullptr;  // name (read-only; its button renames)
    QComboBox* cb01 = nullptr;  // kind: resistance, thermocouple, unified current output
    QLineEdit* ed02 = nullptr;  // grade
    QLineEdit* ed03 = nullptr;  // type
    QLineEdit* ed04 = nullptr;  // number
    QDoubleSpinBox* ed05 = nullptr;  // Uэ, °C
    QDoubleSpinBox* ed06 = nullptr;  // aт, °C
    QComboBox* cb02 = nullptr;  // current cable (CableTitleItems)
    QComboBox* cb03 = nullptr;  // reference resistor
    QComboBox* cb04 = nullptr;  // current
    QComboBox* cb05 = nullptr;  // thermocouple type
    QCheckBox* chbx02 = nullptr;  // cold-junction compensation
    QCheckBox* ChBx01 = nullptr;  // default ADC settings
    // Method tabs "Полином", "dW", "3 точки", "Таблица"; the marked method is the tab
    // whose icon is the marked one (MethodIcon/SetMethodIcon in term_u).
    QTabWidget* pc = nullptr;
    Grid* asgPolinom = nullptr;  // 2 × 13
    Grid* asgMTS90 = nullptr;    // 2 × 7
    Grid* asg3Points = nullptr;  // 3 × 4
    Grid* asgTable = nullptr;    // 3 × 16
    Grid* asgMinMax = nullptr;   // 3 × 3
    // The page's view for the kind shown in cb01 (nothing stored, no mark set).
    std::function<void()> cb01Change;
};

// The calibrator page.
struct CalibratControls {
    QWidget* page = nullptr;
    QLineEdit* ed01 = nullptr;              // name (read-only)
    QAbstractButton* ed01Button = nullptr;  // rename, kind 8 only
    QComboBox* cb01 = nullptr;              // modification "M1", "M2"
    QComboBox* cb02 = nullptr;              // accuracy class "Класс A", "Класс B"
    QLabel* lbl02 = nullptr;
    QLabel* lbl03 = nullptr;
    QGroupBox* gb2 = nullptr;  // vertical gradient
    QGroupBox* gb3 = nullptr;  // horizontal gradient
    QDoubleSpinBox* ned01 = nullptr;
    QDoubleSpinBox* ned02 = nullptr;
    QDoubleSpinBox* ned03 = nullptr;
    QDoubleSpinBox* ned04 = nullptr;
    QDoubleSpinBox* ned05 = nullptr;  // cell temperature
    QDoubleSpinBox* ned06 = nullptr;  // cell expanded uncertainty
    QAbstractButton* btnPasp01 = nullptr;
    QAbstractButton* btnPasp02 = nullptr;
};

// A channel's large-value window as the measurement run writes into it.
class LargeValueView {
public:
    virtual ~LargeValueView() = default;
    virtual bool IsShown() const = 0;
    // Which column of the channel's row the window repeats: 0 the value, 1 the
    // deviation, 2 the drift.
    virtual int DisplayMode() const = 0;
    // The value panel's caption.
    virtual void SetValueText(const QString& text) = 0;
};

// The large-value window as its channel owns it (the window itself is a form of
// the user interface): besides what the run writes, the title, the display mode
// and showing it.
class LargeValueWindow : public LargeValueView {
public:
    // The title panel's caption.
    virtual void SetTitle(const QString& text) = 0;
    virtual QString Title() const = 0;
    virtual void SetDisplayMode(int mode) = 0;
    virtual QString ValueText() const = 0;
    // Puts the window on screen (or in front), which makes it shown.
    virtual void ShowWindow() = 0;
};

// A table's column as its page builds it: the id the code addresses it by, its
// heading and its width in pixels at the window's opening size (0: the column
// takes the rest of the table's width).
struct GridColumn {
    int id;
    const char* title;  // UTF-8
    int width;
};

// Whether a table's columns stand in the order of their ids, so the list can be
// indexed by id.
template <size_t N>
constexpr bool InIdOrder(const std::array<GridColumn, N>& columns)
{
    for (size_t i = 0; i < N; ++i)
        if (columns[i].id != static_cast<int>(i))
            return false;
    return true;
}

// Columns of the measurement table (row = channel number): the page builds them,
// the run writes its readings into them and the log copies them out.
enum IzmCol {
    IzmColMarker = 0, IzmColMeasure = 1, IzmColChan = 2, IzmColSerial = 3, IzmColNsh = 4,
    IzmColValue = 5, IzmColDeviation = 6, IzmColSd = 7, IzmColDrift = 8, IzmColReady = 9,
    IzmColCount = 10
};

// "°С" with a Cyrillic "С". The ready column is stretched to the table's width.
inline constexpr std::array<GridColumn, IzmColCount> IzmColumns{{
    {IzmColMarker, "", 14},
    {IzmColMeasure, "", 19},  // the header cell holds the tick-all box
    {IzmColChan, "Кан.", 36},
    {IzmColSerial, "№", 34},
    {IzmColNsh, "НСХ", 60},
    {IzmColValue, "Значение", 77},
    {IzmColDeviation, "Откл. НСХ,°С", 101},
    {IzmColSd, "СКО(1),°С", 77},
    {IzmColDrift, "Др-ф,°С/мин", 103},
    {IzmColReady, "Гот.", 34},
}};
static_assert(InIdOrder(IzmColumns));

// The reference chosen in cbIzm1: the measurement-table row of a bound reference
// thermometer and the thermometer's name; row 0 and no name for the manual
// temperature ("Реперная темп-ра").
struct ReferenceChoice {
    int row = 0;
    QString name;
};
// Adds a reference row's item: the text "name (NN)" the operator reads (and project
// files keep), the name and the row in the item's data, where the readers take them.
void AddReferenceItem(QComboBox* cbIzm1, const QString& name, int row);
// The selected item's reference; the manual temperature for an item without one.
ReferenceChoice ChosenReference(const QComboBox* cbIzm1);
// The reference of the item at index i.
ReferenceChoice ReferenceOfItem(const QComboBox* cbIzm1, int i);
// Fills the calibrator chooser cbIzm2 with CalibratorItems ("-", then the ticked
// calibrators), each calibrator's item holding its entry's identity.
void FillCalibratorChooser(QComboBox* cbIzm2, const AppState& state);
// The calibrator chosen in cbIzm2, as it stands in CalibrList now; no entry
// (position -1) for "-" or no selection, DeletedEntry for a calibrator deleted
// since, UnknownEntry for an item that names no calibrator.
EntryRef ChosenCalibrator(const AppState& state, const QComboBox* cbIzm2);

// Whether the row's channel is measured: its box in the tick column is there and
// ticked.
bool RowTicked(const Grid* grid, int row);

// The measurement page: the live table and the main window's measurement controls
// beside it (parameters, reference choosers, modes, point list, start button).
struct IzmControls {
    Grid* asgIzm = nullptr;           // 10 × 17; column 1 the measure boxes, 9 the ready boxes
    QComboBox* cbIzm1 = nullptr;      // reference: "Реперная темп-ра", then "name (NN)"
    QComboBox* cbIzm2 = nullptr;      // calibrator of the point
    QDoubleSpinBox* seIzm1 = nullptr;  // permitted drift, °C/min
    QSpinBox* seIzm2 = nullptr;        // waiting time, minutes
    QSpinBox* seIzm3 = nullptr;        // readings in the window
    QCheckBox* chbxIzm1 = nullptr;     // software averaging
    QCheckBox* chbxIzmInvert = nullptr;  // inverted current/voltage
    QLineEdit* edIzm01 = nullptr;        // measured reference temperature
    QDoubleSpinBox* edIzm01_ = nullptr;  // manual reference temperature
    QListWidget* lbIzm1 = nullptr;       // points, last item "Новая запись"
    QMenu* pmIzm = nullptr;  // lbIzm1's pop-up: "Удалить точку", "Записать точку", "Очистить всё"
    QRadioButton* rb01 = nullptr;  // "Опрос"
    QRadioButton* rb02 = nullptr;  // "Поверка ТС"
    QRadioButton* rb03 = nullptr;  // "Поверка ТП"
    QPushButton* btnIzmGo = nullptr;  // "Вкл." / "Выкл." ("Выкл." while a run is on)
    QPushButton* btnIzmWrite = nullptr;
    QPushButton* btnIzmClear = nullptr;
    QPushButton* btnRezToFile = nullptr;
    // The start button's glyphs: 0 off ("Вкл."), 1 running ("Выкл."), 2 stopping.
    std::array<QIcon, 3> ilIzmOnOff;
    QIcon rowMarker;  // the current-row marker of column 0
    // The channel's (1..16) large-value window; none when it returns nil.
    std::function<LargeValueView*(int channel)> largeValues;
    // What the page does when a run has ended (its stop update).
    std::function<void()> runEnded;
};

// The results page and the main window's point check list.
struct RezControls {
    QWidget* page = nullptr;
    Grid* asgRez = nullptr;  // 7 × 17
    QLineEdit* edRez1 = nullptr;  // reference temperature
    QLineEdit* edRez2 = nullptr;  // calibrator
    QLineEdit* edRez3 = nullptr;  // reference SD of the mean
    QLabel* lblRez = nullptr;     // the point's name (hidden)
    QListWidget* clbRez = nullptr;
    QCheckBox* chbxRezKTPR = nullptr;
    QPushButton* btnRezProtocol = nullptr;
};

// The settings page: the verification's data, the connection and the log.
struct SettingsControls {
    QLineEdit* edSet01 = nullptr;  // verifier
    QLineEdit* edSet02 = nullptr;  // presented by
    QLineEdit* edSet03 = nullptr;  // ambient temperature
    QLineEdit* edSet04 = nullptr;  // pressure
    QComboBox* cbPressure = nullptr;  // "мм.рт.ст.", "кПа"
    QLineEdit* edSet05 = nullptr;  // humidity
    QLineEdit* edSet07 = nullptr;  // measuring system
    QLineEdit* edSet09 = nullptr;  // its number
    QLineEdit* edSet10 = nullptr;  // connection test result
    QLineEdit* edSet11 = nullptr;  // initialisation result
    QLineEdit* edSet12 = nullptr;  // current project
    QLineEdit* edSet13 = nullptr;  // access level name
    QLineEdit* edSet14 = nullptr;  // log file
    QLineEdit* edSet15 = nullptr;  // serial number read from the instrument
    QDoubleSpinBox* edSet16 = nullptr;  // dR (hidden)
    QDoubleSpinBox* edSet17 = nullptr;  // dU (hidden)
    QDoubleSpinBox* edSet18 = nullptr;  // dI (hidden)
    QComboBox* cbCOM = nullptr;
    QComboBox* cbBaudRate = nullptr;
    QSpinBox* seAddr = nullptr;
    QSpinBox* seTempCorrect = nullptr;  // temperature correction period, minutes
    QCheckBox* ChBxRezSave1 = nullptr;  // log every N minutes
    QSpinBox* seRezSave = nullptr;      // N
    QCheckBox* ChBxRezSave2 = nullptr;  // log after every pass
    // The additional information lines in their text form ("|line|line|").
    QString AdditionalInfo;
};

}  // namespace kord4
