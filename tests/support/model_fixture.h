// The model on stand-in controls: a state object whose settings folder is a fresh
// temporary folder, the pick lists, the library's shared ADC configurations, the 16
// channels, and bare widgets of the types and sizes of the channel table, the
// thermometer and calibrator check lists and the two editor pages. Tests of the
// binding routines (ReadFromGrid, ShowInForm, …) and of the pages built later use it;
// a page that exists hands over its own controls instead.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <ostream>

#include "app_state.h"
#include "calibr_u.h"
#include "chan_u.h"
#include "data_u.h"
#include "grid.h"
#include "inifile.h"
#include "settings_sections.h"
#include "term_u.h"

// Texts in test messages as text, not as bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Grid cells (x the column, y the row) as "(row, col)".
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << '(' << p.y() << ", " << p.x() << ')'; }

namespace kord4::test {

// Builds, in one fixed order, a state object with every control the model routines reach through
// it, and takes it down again. Each widget has `host` or one of its children as its parent.
class ModelStandIns {
public:
    // Order matters: the lists come before the pages that fill choosers from them, and the
    // channels come last, once the channel table and check lists they live beside exist.
    ModelStandIns()
    {
        // Before the state object: its settings folder follows XDG_CONFIG_HOME.
        setenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit().constData(), 1);
        // `host` is made before `state`, so every widget parent exists before any routine of the
        // state object could reach a control.
        host = std::make_unique<QWidget>();
        state = std::make_unique<AppState>();
        // Fails the test, without stopping it, when the settings folder did not follow the
        // temporary XDG_CONFIG_HOME, since a save would then write outside the test's folder.
        EXPECT_TRUE(state->settingsDir.startsWith(configHome.path())) << state->settingsDir.toStdString();

        // Must run before MakeTermometrPage, which fills cb02..cb05 from state->lists; with the
        // lists still empty those choosers would stay empty.
        CreateDataLists(*state);
        // Each entry of both ADC configuration arrays gets its own handle from the library, so no
        // channel or calibrator starts with an empty handle.
        for (AdcCfgHandle& h : state->AdcCfg)
            h = KORD_ADCCfg_Create();
        for (AdcCfgHandle& h : state->CalibAdcCfg)
            h = KORD_ADCCfg_Create();

        MakeChannelTable();
        state->clbTerm = new QListWidget(host.get());
        state->clbCalibr = new QListWidget(host.get());
        MakeTermometrPage();
        MakeCalibratPage();
        state->CreateChannels();
    }

    ~ModelStandIns()
    {
        state.reset();  // frees channels, thermometers and handles before the widgets
        host.reset();
    }

    AppState& State() { return *state; }
    Grid& Chan() { return *state->asgChan; }
    // Numbers are 1-based, as the channel table shows them: channel 1 is ChanList[0] and channel
    // 16 is ChanList[15]. A number of 0 would wrap to a huge index.
    TChan& Channel(int number) { return *state->ChanList[static_cast<size_t>(number - 1)]; }

    // A thermometer at the end of TermList and of clbTerm.
    TTerm& AddThermometer(const QString& name, uint8_t kind, bool checked = true)
    {
        // The list entry and the check-list item are both appended, so position i in TermList and
        // row i in clbTerm stay the same thermometer. RebuildThermometerItems runs only once both
        // are in place.
        state->TermList.push_back(std::make_unique<TTerm>(*state, name));
        TTerm& t = *state->TermList.back();
        t.kind = kind;
        t.inUse = checked;
        auto* item = new QListWidgetItem(name, state->clbTerm);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        RebuildThermometerItems(*state);
        return t;
    }

    // A calibrator at the end of CalibrList and of clbCalibr.
    TCalibrat& AddCalibrator(const QString& name, uint8_t kind, bool checked = false)
    {
        // The item takes its text from c.name, the name as the TCalibrat stored it, not from the
        // argument. Calibrators start unchecked by default, thermometers checked.
        state->CalibrList.push_back(std::make_unique<TCalibrat>(*state, name, kind));
        TCalibrat& c = *state->CalibrList.back();
        auto* item = new QListWidgetItem(c.name, state->clbCalibr);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        RebuildCalibratorItems(*state);
        return c;
    }

    // Current cables in the settings file (new ones, "0.00000"), the lists reloaded and
    // the editor's cable chooser refilled.
    void SetCables(std::initializer_list<const char*> keys)
    {
        // EraseSection removes every earlier cable key, so afterwards exactly the given keys stand
        // in the section. UpdateFile writes the file before LoadCurrentCables reads it back.
        IniFile ini(state->SettingsPath().toStdString());
        ini.EraseSection(CableSection);
        for (const char* key : keys)
            ini.WriteString(CableSection, key, "0.00000");
        ini.UpdateFile();
        LoadCurrentCables(*state);
        // cb02 was filled from CableTitleItems when the page was built; without clearing and
        // refilling, it would still show the old cable list.
        state->term.cb02->clear();
        state->term.cb02->addItems(state->lists.CableTitleItems);
    }

    // The texts of a channel-table row, columns 0..11.
    QStringList RowTexts(int row) const
    {
        QStringList texts;
        // columnCount is 12 as MakeChannelTable builds it, so the list holds the texts of columns
        // 0 to 11.
        for (int c = 0; c < state->asgChan->columnCount(); ++c)
            texts << state->asgChan->text(row, c);
        return texts;
    }

    // Declared first so that it exists when the constructor reads its path, before `state` is
    // made.
    QTemporaryDir configHome;
    std::unique_ptr<QWidget> host;  // parent of every stand-in
    std::unique_ptr<AppState> state;
    // Counts calls of the cb01Change hook set in MakeTermometrPage. It starts at 0 and is never
    // reset by the fixture.
    int cb01ChangeCalls = 0;  // the editor's view hook, called by TTerm::ShowInForm

private:
    void MakeChannelTable()
    {
        // 17 rows: the header row plus one per channel, for ChanCount of 16.
        auto* g = new Grid(17, 12, host.get());
        g->setFixedRows(1);
        g->setFixedCols(1);
        g->setFloatFormat("%.5f");
        const char* headers[] = {"Кан.", "Вид", "Наимен.", "№", "НСХ", "Класс доп.", "Тmin", "Tmax",
                                 "Длина", "Опор. сопр.", "Ток", "Кабель / R, Ом"};
        const int widths[] = {34, 104, 64, 45, 65, 75, 42, 42, 48, 81, 46, 110};
        for (int c = 0; c < 12; ++c) {
            g->setText(0, c, QString::fromUtf8(headers[c]));
            g->setColumnWidth(c, widths[c]);
        }
        for (int r = 1; r <= ChanCount; ++r) {
            // Width 2 with '0' fill: row 7 reads "07", row 16 reads "16". Each kind cell starts as
            // "-".
            g->setText(r, ColChanNo, QString("%1").arg(r, 2, 10, QChar('0')));
            g->setText(r, ColKind, "-");
        }
        state->asgChan = g;
    }

    // Row 0 takes the headers and column 0 the row titles. Row r takes titles[r-1], or the number
    // r once the titles run out. Columns 1..valueCols start as "0". For example, asgTable has 16
    // rows and no titles, so rows 1..15 read "1".."15" with "0" in columns 1 and 2.
    static Grid* EditorGrid(QWidget* parent, int rows, int cols, const QStringList& headers,
                            const QStringList& titles, int valueCols)
    {
        auto* g = new Grid(rows, cols, parent);
        g->setFixedRows(1);
        g->setFixedCols(1);
        for (int c = 0; c < headers.size(); ++c)
            g->setText(0, c, headers[c]);
        for (int r = 1; r < rows; ++r) {
            g->setText(r, 0, r - 1 < titles.size() ? titles[r - 1] : QString::number(r));
            for (int c = 1; c <= valueCols; ++c)
                g->setText(r, c, "0");
        }
        return g;
    }

    void MakeTermometrPage()
    {
        TermometrControls& p = state->term;
        const DataLists& l = state->lists;
        p.page = new QWidget(host.get());
        p.ed01 = new QLineEdit(p.page);
        p.ed01->setReadOnly(true);
        p.cb01 = new QComboBox(p.page);
        p.cb01->addItems({QString::fromUtf8("Термометр сопротивления"), QString::fromUtf8("Термопара"),
                          QString::fromUtf8("Унифицированный токовый выход")});
        p.ed02 = new QLineEdit(p.page);
        p.ed03 = new QLineEdit(p.page);
        p.ed04 = new QLineEdit(p.page);
        // Both spin boxes get the same range and five decimals, so a value read back keeps five
        // places.
        for (QDoubleSpinBox** ed : {&p.ed05, &p.ed06}) {
            *ed = new QDoubleSpinBox(p.page);
            (*ed)->setRange(-275, 9999);
            (*ed)->setDecimals(5);
        }
        p.cb02 = new QComboBox(p.page);
        p.cb02->addItems(l.CableTitleItems);
        p.cb03 = new QComboBox(p.page);
        p.cb03->addItems(l.ResistorItems);
        p.cb04 = new QComboBox(p.page);
        p.cb04->addItems(l.CurrentItems);
        p.cb05 = new QComboBox(p.page);
        p.cb05->addItems(l.ThermocoupleNshItems);
        p.chbx02 = new QCheckBox(QString::fromUtf8("с компенсацией холодного спая"), p.page);
        p.ChBx01 = new QCheckBox(QString::fromUtf8("Настройки АЦП по умолчанию"), p.page);
        p.pc = new QTabWidget(p.page);
        const QStringList value = {QString::fromUtf8("Коэффициент"), QString::fromUtf8("Значение")};
        const QStringList pair = {QString::fromUtf8("№"), QString::fromUtf8("ТермоЭДС, мВ"),
                                  QString::fromUtf8("Температура, °C")};
        // 13 rows, the header plus one row for each of the 12 coefficient titles, with one value
        // column.
        p.asgPolinom = EditorGrid(p.page, 13, 2, value,
                                  {"R0", "A", "B", "C", "D", "E", "F", "G", "I", "J", "K", "L"}, 1);
        p.asgMTS90 = EditorGrid(p.page, 7, 2, value,
                                {QString::fromUtf8("Rтт"), "a1", "b1", "c1", "a2", "b2"}, 1);
        p.asg3Points = EditorGrid(p.page, 4, 3, pair, {"1", "2", "3"}, 2);
        p.asgTable = EditorGrid(p.page, 16, 3, pair, {}, 2);
        p.asgMinMax = EditorGrid(p.page, 3, 3,
                                 {QString::fromUtf8("Параметр"), QString::fromUtf8("Ток, мА"),
                                  QString::fromUtf8("Температура, °C")},
                                 {"Min", "Max"}, 2);
        const char* pages[] = {"Полином", "     dW      ", "3 точки", "Таблица"};
        // Tab 0 gets the icon argument 1 and the other three tabs get 0.
        for (int i = 0; i < 4; ++i) {
            p.pc->addTab(new QWidget, QString::fromUtf8(pages[i]));
            SetMethodIcon(p.pc, i, i == 0 ? 1 : 0);
        }
        // The hook captures `this`, so it must not be called after the fixture is gone. The
        // destructor resets `state`, and with it the hook, first.
        p.cb01Change = [this] { ++cb01ChangeCalls; };
    }

    void MakeCalibratPage()
    {
        CalibratControls& p = state->calibr;
        p.page = new QWidget(host.get());
        auto* layout = new QVBoxLayout(p.page);
        p.ed01 = new QLineEdit(p.page);
        p.ed01->setReadOnly(true);
        p.ed01Button = new QToolButton(p.page);
        p.lbl02 = new QLabel(QString::fromUtf8("Модификация"), p.page);
        p.cb01 = new QComboBox(p.page);
        p.cb01->addItems({"M1", "M2"});
        p.lbl03 = new QLabel(QString::fromUtf8("Класс точности"), p.page);
        p.cb02 = new QComboBox(p.page);
        p.cb02->addItems({QString::fromUtf8("Класс A"), QString::fromUtf8("Класс B")});
        // Every numeric field of this page shares one range of ±99999 with five decimals.
        const auto numeric = [](QWidget* parent) {
            auto* ned = new QDoubleSpinBox(parent);
            ned->setRange(-99999, 99999);
            ned->setDecimals(5);
            return ned;
        };
        p.ned05 = numeric(p.page);
        p.ned06 = numeric(p.page);
        p.gb2 = new QGroupBox(QString::fromUtf8(" Вертикальный градиент "), p.page);
        p.gb3 = new QGroupBox(QString::fromUtf8(" Горизонтальный градиент "), p.page);
        auto* gb2Layout = new QVBoxLayout(p.gb2);
        auto* gb3Layout = new QVBoxLayout(p.gb3);
        // ned01, ned02 and btnPasp01 are children of gb2, and ned03, ned04 and btnPasp02 of gb3,
        // so enabling or hiding a group box also covers its fields.
        p.ned01 = numeric(p.gb2);
        p.ned02 = numeric(p.gb2);
        p.btnPasp01 = new QToolButton(p.gb2);
        p.ned03 = numeric(p.gb3);
        p.ned04 = numeric(p.gb3);
        p.btnPasp02 = new QToolButton(p.gb3);
        for (QWidget* w : {static_cast<QWidget*>(p.ned01), static_cast<QWidget*>(p.ned02),
                           static_cast<QWidget*>(p.btnPasp01)})
            gb2Layout->addWidget(w);
        for (QWidget* w : {static_cast<QWidget*>(p.ned03), static_cast<QWidget*>(p.ned04),
                           static_cast<QWidget*>(p.btnPasp02)})
            gb3Layout->addWidget(w);
        for (QWidget* w : {static_cast<QWidget*>(p.ed01), static_cast<QWidget*>(p.ed01Button),
                           static_cast<QWidget*>(p.lbl02), static_cast<QWidget*>(p.cb01),
                           static_cast<QWidget*>(p.lbl03), static_cast<QWidget*>(p.cb02),
                           static_cast<QWidget*>(p.ned05), static_cast<QWidget*>(p.ned06),
                           static_cast<QWidget*>(p.gb2), static_cast<QWidget*>(p.gb3)})
            layout->addWidget(w);
        p.cb01->setCurrentIndex(0);
    }
};

// A test with the model on its stand-ins.
class ModelTest : public ::testing::Test {
protected:
    // Declared before `state`, so the fixture is fully built when the reference binds to
    // m.State().
    ModelStandIns m;
    AppState& state = m.State();
};

}  // namespace kord4::test
