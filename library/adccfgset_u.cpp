/*
 * Runs a modal Qt dialog that edits a TADCCfg of AdcStepCount measurement steps in a grid, with
 * one column per step and one row per field, as the Rows() table lays them out. Prepare binds the
 * configuration, applies an access mode that hides or locks rows, and fills the grid with
 * ObjectToGrid. The grid's callbacks are bound to the SG* methods, and every edit or tick, each
 * successful load and each successful reset sets changed_. Ok copies the grid back with
 * GridToObject before closing, while Cancel, Exit and the window's close button close without
 * copying. Load and save move the whole configuration as one pack string through an IniFile,
 * "Очистить" builds a reset pack with ResetPack, and every question to the user goes through the
 * prompts callbacks.
 */
#include "adccfgset_u.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <array>

#include "form_font.h"
#include "inifile.h"
#include "reason.h"

namespace kord4 {

namespace {

using CellEditor = TfADCCfgSet::CellEditor;

// What one grid row shows and edits. A list row's hint is either its own text at the
// cell's position (hints) or a prefix followed by the cell's text (hintPrefix).
struct RowSpec {
    QString caption;
    CellEditor editor;
    QStringList items;
    QStringList hints;
    QString hintPrefix;
    // Inclusive bounds that SGCellValidate checks only for Number rows; every other row leaves
    // them at 0.
    int min = 0;
    int max = 0;
};

// Indexed by grid row, so entry 0 is empty for the header row of step numbers. The table is built
// once, on the first call, and is shared by the grid setup, validation, hints and both copies
// between grid and configuration.
const std::array<RowSpec, TfADCCfgSet::RowCount>& Rows()
{
    static const std::array<RowSpec, TfADCCfgSet::RowCount> rows{{
        {},
        {"Исп. для измерения", CellEditor::CheckBox, {}, {}, {}},
        {"Измеряемое напряжение", CellEditor::List,
         {"Канал 0", "Канал 1", "Терм. R ", "Напр. 1", "Напр. 0", "Земля", "Опорн. R"},
         {"Канал 0", "Канал 1", "Термометр сопротивления", "Опорное напряжение 1",
          "Опорное напряжение 0", "Земля", "Опорное сопротивление"},
         {}},
        {"Номер канала КОРД", CellEditor::Number, {}, {}, "Канал ", 1, 16},
        {"Сброс АЦП", CellEditor::CheckBox, {}, {}, {}},
        {"Самокалибровка АЦП", CellEditor::CheckBox, {}, {}, {}},
        {"Сброс фильтра АЦП", CellEditor::CheckBox, {}, {}, {}},
        {"Входной ОУ", CellEditor::CheckBox, {}, {}, {}},
        {"Ток (вкл/выкл)", CellEditor::CheckBox, {}, {}, {}},
        {"Коэф. усиления", CellEditor::List, {"1", "2", "4", "8", "16", "32", "64", "128"}, {},
         "Коэф. усиления "},
        {"Частота фильтра", CellEditor::List,
         {"5 Hz", "10 Hz", "20 Hz", "25 Hz", "30 Hz", "50 Hz", "60 Hz", "100 Hz"}, {},
         "Частота фильтра "},
        {"Значение тока", CellEditor::List,
         {"0.1 мА", "0.2 мА", "0.5 мА", "1.0 мА", "1.5 мА", "2.0 мА", "3.0 мА", "4.0 мА"}, {},
         "Значение тока "},
        {"Полярность тока", CellEditor::List, {"+", "-"},
         {"Плюсовая полярность тока", "Минусовая полярность тока"}, {}},
        {"Опорный резистор", CellEditor::List, {"15 Ом", "150 Ом", "1000 Ом", "Внешн."},
         {"Опорное сопротивление 15 Ом", "Опорное сопротивление 150 Ом",
          "Опорное сопротивление 1000 Ом", "Внешнее опорное сопротивление"},
         {}},
        {"Пауза перед изм., x5ms", CellEditor::Number, {}, {}, "Пауза перед измерением ", 1, 254},
        {"Пропущенных измерений", CellEditor::Number, {}, {}, "Пропущенных измерений ", 1, 254},
        {"Число усреднений", CellEditor::Number, {}, {}, "Число усреднений ", 1, 254},
    }};
    return rows;
}

// Grid rows of the fields; rows 1, 11 and 12 are handled on their own.
constexpr int RowUse = 1, RowVoltage = 2, RowChannel = 3, RowFirstSwitch = 4, RowLastSwitch = 8,
              RowGain = 9, RowFilter = 10, RowCurrent = 11, RowPolarity = 12, RowResistor = 13,
              RowPause = 14, RowSkipped = 15, RowAverage = 16;
// The last switch, the measuring current on or off, belongs to a step's wiring.
constexpr int RowCurrentOn = RowLastSwitch;

// Rows 4..8 hold fields 0..4 in their order.
constexpr std::array<AdcField, 5> SwitchFields{AdcField::UnsetADC, AdcField::AutoCalibrationADC,
                                               AdcField::UnsetFilter, AdcField::InputBuffer,
                                               AdcField::StateCurrent};

// The rows one access mode hides and the rows it locks. SetMode clears rowsVisible_ for the first
// list and rowsEditable_ for the second.
struct ModeRows {
    std::initializer_list<int> hidden;
    std::initializer_list<int> locked;
};
// The program passes its access level (0 full, 1 limited, 2 minimal, 3 special);
// every mode above 3 leaves all rows visible and editable.
const ModeRows modeRows[] = {
    {{RowCurrent, RowResistor}, {}},
    {{RowCurrent, RowResistor},
     {RowUse, RowVoltage, RowChannel, RowCurrentOn, RowCurrent, RowPolarity, RowResistor}},
    {{RowUse, RowChannel, RowCurrentOn, RowCurrent, RowPolarity, RowResistor},
     {RowUse, RowVoltage, RowChannel, RowCurrentOn, RowCurrent, RowPolarity, RowResistor}},
    {{RowUse, RowChannel, RowCurrentOn, RowCurrent, RowResistor},
     {RowUse, RowVoltage, RowChannel, RowCurrentOn, RowCurrent, RowResistor}},
};

// The nine bytes of one step in a pack's block; KeepValue keeps what the
// configuration holds there.
struct StepBytes {
    // The fields are listed in the order the bytes of each step are written into the pack.
    uint8_t switches, gainAndFilter, channel, resistor, current, voltage, pause, skipped, average;
};

// The pack "Очистить" applies: the six step flags, the used-step count, then the
// block of six equal steps and its checksum.
std::string ResetPack(uint8_t flag, const StepBytes& step)
{
    // One step's bytes in write order. The same bytes are repeated for every step, so ResetPack
    // can only clear all steps alike.
    const std::array<uint8_t, AdcStepBlockBytes> bytes{step.switches, step.gainAndFilter, step.channel,
                                                       step.resistor, step.current,       step.voltage,
                                                       step.pause,    step.skipped,       step.average};
    // The pack opens with '|' and every value is followed by one, so it reads
    // "|f|f|f|f|f|f|6|6|…|lo|hi|", where f is the step flag.
    std::string pack = "|";
    for (int i = 0; i < AdcStepCount; ++i)
        pack += std::to_string(flag) + '|';
    // A pack always carries all six steps: count and block byte 0 are 6.
    pack += std::to_string(AdcStepCount) + '|' + std::to_string(AdcStepCount) + '|';
    // A kept byte adds nothing: the configuration makes the checksum afresh
    // wherever it keeps a value.
    unsigned sum = AdcStepCount;
    for (int i = 0; i < AdcStepCount; ++i) {
        for (uint8_t b : bytes) {
            pack += std::to_string(b) + '|';
            // For ClearEverything the block is all zeros, so the sum stays at its starting 6. For
            // ClearKeepingWiring every byte is either KeepValue or 0, so it also ends at 6.
            sum += b == KeepValue ? 0 : b;
        }
    }
    // The checksum is written low byte first, then high byte. For 6, sum & 0xFF = 6 and sum >> 8 =
    // 0, so both reset packs end in "6|0|".
    return pack + std::to_string(sum & 0xFF) + '|' + std::to_string((sum >> 8) & 0xFF) + '|';
}

// Mode 0: all six steps used, every field 0.
constexpr StepBytes ClearEverything{0, 0, 0, 0, 0, 0, 0, 0, 0};
// Modes 1..3: which steps are used and how they are wired (switches, channel,
// reference resistor, current and polarity, measured voltage) stay; gain, filter,
// pause and the two counts become 0.
constexpr StepBytes ClearKeepingWiring{.switches = KeepValue, .gainAndFilter = 0, .channel = KeepValue,
                                       .resistor = KeepValue, .current = KeepValue, .voltage = KeepValue,
                                       .pause = 0, .skipped = 0, .average = 0};

QColor Rgb(int r, int g, int b) { return QColor(r, g, b); }

// Background of a used step's cell by row; rows 0 and 1 have colours of their own.
constexpr std::array<QRgb, TfADCCfgSet::RowCount> UsedColors{
    0, 0,
    qRgb(255, 227, 227),                                          // 2 measured voltage
    qRgb(255, 255, 227),                                          // 3 channel
    qRgb(227, 255, 227), qRgb(227, 255, 227), qRgb(227, 255, 227),
    qRgb(227, 255, 227), qRgb(227, 255, 227),                     // 4..8 the switches
    qRgb(227, 227, 255), qRgb(227, 227, 255),                     // 9, 10 gain, filter
    qRgb(255, 255, 227), qRgb(255, 255, 227),                     // 11, 12 current, polarity
    qRgb(255, 227, 227),                                          // 13 reference resistor
    qRgb(215, 255, 255), qRgb(215, 255, 255), qRgb(215, 255, 255),  // 14..16 pause, counts
};

// QFile::encodeName turns the Qt file name into the local 8-bit file-system encoding, so names
// with Cyrillic or other non-ASCII characters reach IniFile as the operating system expects them.
std::filesystem::path LocalPath(const QString& fileName)
{
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

// Hand-drawn tool-bar pictures, so the bar looks the same on every desktop theme.
QIcon ToolIcon(char kind)
{
    // Drawn on a transparent 20x20 pixmap to match the tool-bar icon size set in FormCreate. The
    // .5 coordinates place the thin antialiased outlines on pixel centres.
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case 's':  // a diskette
        p.setPen(QPen(QColor(30, 60, 120), 1.2));
        p.setBrush(QColor(70, 110, 190));
        p.drawRect(QRectF(2.5, 2.5, 15, 15));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 2.5, 9, 6));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(5.5, 11.5, 9, 6));
        break;
    case 'o':  // an opened folder
        p.setPen(QPen(QColor(140, 100, 20), 1.2));
        p.setBrush(QColor(240, 200, 90));
        p.drawPolygon(QPolygonF({{2.5, 5.5}, {8, 5.5}, {9.5, 7.5}, {17.5, 7.5}, {17.5, 16.5}, {2.5, 16.5}}));
        p.setBrush(QColor(250, 225, 130));
        p.drawPolygon(QPolygonF({{2.5, 16.5}, {5.5, 10.5}, {19.5, 10.5}, {17.5, 16.5}}));
        break;
    case 'h':  // a question mark in a balloon
        p.setPen(QPen(QColor(20, 90, 40), 1.2));
        p.setBrush(QColor(255, 250, 200));
        p.drawEllipse(QRectF(2.5, 2.5, 15, 15));
        p.setPen(QColor(20, 90, 40));
        p.setFont(TahomaFont(12, true));
        p.drawText(QRectF(2.5, 2.5, 15, 15), Qt::AlignCenter, "?");
        break;
    // FormCreate's 'c' lands in this branch, as would any other letter.
    default:  // clear: a red cross
        p.setPen(QPen(QColor(190, 30, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(15, 15));
        p.drawLine(QPointF(15, 5), QPointF(5, 15));
        break;
    }
    return QIcon(pm);
}

}  // namespace

// Kept as "name|patterns" pairs; QtFileFilter turns it into the form QFileDialog takes.
const QString TfADCCfgSet::FileFilter = "Конфигурация АЦП (*.adc)|*.adc|Все файлы (*.*)|*.*";

// Worked example: the four parts give names at indexes 0 and 2, so the result is "Конфигурация АЦП
// (*.adc);;Все файлы (*.*)" and the bare pattern parts are dropped.
QString TfADCCfgSet::QtFileFilter()
{
    // "name|patterns|name|patterns": Qt's filters are the names, which carry their
    // patterns in brackets.
    const QStringList parts = FileFilter.split('|');
    QStringList names;
    for (qsizetype i = 0; i < parts.size(); i += 2)
        names << parts[i];
    return names.join(";;");
}

// Both file dialogs open in the executable's directory, not in the last folder used.
QString TfADCCfgSet::DefaultFolder() { return QCoreApplication::applicationDirPath(); }

// A null pointer yields an empty string. Otherwise the bytes go through Cp1251ToUtf8, and the
// UTF-8 result becomes the QString.
QString TfADCCfgSet::CaptionFromCp1251(const char* caption)
{
    if (caption == nullptr)
        return {};
    return QString::fromStdString(Cp1251ToUtf8(caption));
}

TfADCCfgSet::TfADCCfgSet(QWidget* parent) : QDialog(parent)
{
    // The file prompts, the confirmation and the error report are held as callbacks in prompts.
    // Everything in this dialog that asks or tells the user something calls these members rather
    // than Qt dialogs directly.
    prompts.openFileName = [](QWidget* parent, const QString& folder, const QString& filter) {
        QFileDialog dialog(parent, "Загрузить из файла", folder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix("adc");
        // A cancelled dialog gives an empty string, which btnClick treats as doing nothing.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    prompts.saveFileName = [](QWidget* parent, const QString& folder, const QString& filter) {
        QFileDialog dialog(parent, "Сохранить в файл", folder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("adc");
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    // Only a click on OK returns true. Отмена, Escape or closing the box all return false.
    prompts.confirm = [](QWidget* parent, const QString& question) {
        QMessageBox box(QMessageBox::Question, "Внимание!", question, QMessageBox::NoButton, parent);
        QPushButton* ok = box.addButton("OK", QMessageBox::AcceptRole);
        box.addButton("Отмена", QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        box.exec();
        return box.clickedButton() == ok;
    };
    prompts.report = [](QWidget* parent, const QString& message) {
        QMessageBox::warning(parent, "Ошибка!", message);
    };
    FormCreate();
}

TfADCCfgSet::~TfADCCfgSet() = default;

void TfADCCfgSet::FormCreate()
{
    // CustomizeWindowHint with only the title and close hints leaves no minimise or maximise
    // buttons. The fixed-size hint matches the setFixedSize call in showEvent.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    mmMain = new QMenuBar(this);
    miFile = mmMain->addMenu("Файл");
    miSave = miFile->addAction("Сохранить в файл...");
    miLoad = miFile->addAction("Загрузить из файла...");
    miClear = miFile->addAction("Очистить");
    miFile->addSeparator();
    miExit = miFile->addAction("Выход");
    // Alt+X closes the dialog. Adding the action to the dialog itself keeps the shortcut live
    // while the menu is closed.
    miExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    miExit->setShortcutContext(Qt::WindowShortcut);
    addAction(miExit);
    miHelp = mmMain->addMenu("Помощь");
    miHints = miHelp->addAction("Подсказки");
    // Checkable, like tbHints, so both show the hint state; SetHints keeps the two in step.
    miHints->setCheckable(true);

    tbMain = new QToolBar(this);
    tbMain->setMovable(false);
    tbMain->setIconSize(QSize(20, 20));
    tbSave = tbMain->addAction(ToolIcon('s'), "Сохранить в файл...");
    tbLoad = tbMain->addAction(ToolIcon('o'), "Загрузить из файла...");
    tbMain->addSeparator();
    tbHints = tbMain->addAction(ToolIcon('h'), "Подсказки");
    tbHints->setCheckable(true);
    tbMain->addSeparator();
    tbClear = tbMain->addAction(ToolIcon('c'), "Очистить");
    // The buttons' hints are the captions of the matching menu items, dots included.
    tbSave->setToolTip(miSave->text());
    tbLoad->setToolTip(miLoad->text());
    tbClear->setToolTip(miClear->text());

    // SG must exist before the layout below adds it and before the SetMode call at the end, which
    // hides rows and enables check boxes on it.
    BuildGrid();

    btnOk = new QPushButton("Ok", this);
    btnCancel = new QPushButton("Отмена", this);
    for (QPushButton* b : {btnOk, btnCancel}) {
        b->setFixedSize(75, 25);
        // Enter in the grid opens a cell's editor; it must not close the dialog.
        b->setAutoDefault(false);
        b->setDefault(false);
        // Every button and action calls btnClick with itself as the argument, and btnClick tells
        // them apart by pointer.
        connect(b, &QPushButton::clicked, this, [this, b] { btnClick(b); });
    }
    for (QAction* a : {miSave, miLoad, miClear, miExit, miHints, tbSave, tbLoad, tbHints, tbClear})
        connect(a, &QAction::triggered, this, [this, a] { btnClick(a); });

    auto* buttons = new QWidget(this);
    // The 41-pixel strip height also appears in showEvent's height sum, so the two must change
    // together.
    buttons->setFixedHeight(41);
    auto* buttonRow = new QHBoxLayout(buttons);
    // The extra 4 pixels on the right are matched by the + 4 in showEvent's width.
    buttonRow->setContentsMargins(SideMargin, 8, SideMargin + 4, 8);
    buttonRow->addStretch();
    buttonRow->addWidget(btnOk);
    buttonRow->addSpacing(8);
    buttonRow->addWidget(btnCancel);

    auto* gridBox = new QVBoxLayout;
    gridBox->setContentsMargins(SideMargin, 2, SideMargin, 2);
    gridBox->addWidget(SG);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(mmMain);
    layout->addWidget(tbMain);
    layout->addLayout(gridBox);
    layout->addWidget(buttons);

    // Hints start off, and mode 2 stands until Prepare passes the caller's mode. SetHints needs
    // tbHints and miHints, which are created above.
    SetHints(false);
    SetMode(2);
}

void TfADCCfgSet::BuildGrid()
{
    SG = new Grid(RowCount, ColCount, this);
    SG->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed section sizes let showEvent compute the grid's size from RowHeight, CaptionWidth and
    // StepWidth alone.
    SG->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    SG->verticalHeader()->setDefaultSectionSize(RowHeight);
    SG->setColumnWidth(0, CaptionWidth);
    for (int c = 1; c < ColCount; ++c)
        SG->setColumnWidth(c, StepWidth);
    // No scroll bars are needed because showEvent sizes the grid to show every visible row and
    // every column.
    SG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SG->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SG->setLineWidth(2);
    SG->setSelectionMode(QAbstractItemView::SingleSelection);
    SG->setMouseTracking(true);
    // Row 0 (step numbers) and column 0 (row captions) are the fixed headers; SGGetCellColor
    // paints them in the palette's button colour.
    SG->setFixedRows(1);
    SG->setFixedCols(1);

    for (int c = 1; c < ColCount; ++c)
        SG->setText(0, c, QString::number(c));
    for (int r = 1; r < RowCount; ++r) {
        SG->setText(r, 0, Rows()[static_cast<size_t>(r)].caption);
        // Check box rows get a check box in every step column, unticked until ObjectToGrid sets
        // them.
        if (Rows()[static_cast<size_t>(r)].editor == CellEditor::CheckBox)
            for (int c = 1; c < ColCount; ++c)
                SG->addCheckBox(r, c, false);
    }
    SG->setCurrentCell(1, 1);

    // The form's events answer the grid's questions.
    SG->canEditCell = [this](int row, int col) { return SGCanEditCell(row, col) && RowVisible(row); };
    SG->editorType = [this](int row, int col) {
        switch (SGGetEditorType(row, col)) {
        case CellEditor::List:
            // List editors offer exactly the row's items, which is also what SGCellValidate
            // demands.
            return Grid::EditorSpec{Grid::Editor::List, RowItems(row)};
        case CellEditor::Number:
            // The range is not enforced here; SGCellValidate checks it against the row's min and
            // max.
            return Grid::EditorSpec{Grid::Editor::Digits, {}};
        default:  // a check box is ticked by SGClickCell, not edited
            return Grid::EditorSpec{};
        }
    };
    SG->cellValidate = [this](int row, int col, QString& text, bool& valid) {
        SGCellValidate(row, col, text, valid);
    };
    SG->getCellLook = [this](int row, int col, Grid::CellLook& look) {
        const CellColor c = SGGetCellColor(row, col);
        look.background = c.background;
        look.text = c.text;
        look.font = c.font;
    };
    SG->getAlignment = [this](int row, int col) { return SGGetAlignment(row, col); };
    // With hints off, the grid gets an empty string for every cell.
    SG->getHint = [this](int row, int col) { return hintsOn_ ? SGGridHint(row, col) : QString(); };
    // Clicks go to SGClickCell. Editor commits and other cell changes only mark the configuration
    // as changed.
    connect(SG, &Grid::cellClick, this, &TfADCCfgSet::SGClickCell);
    connect(SG, &Grid::cellEdited, this, &TfADCCfgSet::SGCellsChanged);
    connect(SG, &Grid::cellsChanged, this, &TfADCCfgSet::SGCellsChanged);
}

// ---- Execute and the mode -----------------------------------------------------------

void TfADCCfgSet::Prepare(TADCCfg& cfg, const QString& caption, uint8_t mode)
{
    // Only the pointer is kept. Every later method reads and writes the caller's TADCCfg in place,
    // so it must outlive the dialog's use.
    cfg_ = &cfg;
    setWindowTitle(caption);
    SetMode(mode);
    // Only the full access level reads and writes configuration files.
    for (QAction* a : {miSave, miLoad, tbSave, tbLoad})
        a->setEnabled(mode == 0);
    // The grid is filled before changed_ is reset, so the fill itself never counts as the user's
    // change.
    ObjectToGrid();
    changed_ = 0;
}

int TfADCCfgSet::Execute(TADCCfg& cfg, const QString& caption, uint8_t mode, uint8_t& changed)
{
    Prepare(cfg, caption, mode);
    exec();
    // Ok, Cancel and closing all end with AdcDialogResult, so changed is what tells the caller
    // whether to reload.
    changed = changed_;
    return AdcDialogResult;
}

void TfADCCfgSet::SetMode(uint8_t mode)
{
    mode_ = mode;
    // Everything starts visible and editable. Only modes 0..3 take rows away, and columns are
    // never narrowed here.
    colsVisible_.set();
    colsEditable_.set();
    rowsVisible_.set();
    rowsEditable_.set();
    if (mode < std::size(modeRows)) {
        for (int r : modeRows[mode].hidden)
            rowsVisible_.reset(static_cast<size_t>(r));
        for (int r : modeRows[mode].locked)
            rowsEditable_.reset(static_cast<size_t>(r));
    }
    for (int r = 1; r < RowCount; ++r) {
        SG->setRowHidden(r, !RowVisible(r));
        // Check boxes are widgets of their own, so their enabled state is set here from
        // SGCanEditCell; other cells are refused at edit time through canEditCell. Column 1 stands
        // for all columns, since the editor type depends only on the row.
        if (SGGetEditorType(r, 1) == CellEditor::CheckBox)
            for (int c = 1; c < ColCount; ++c)
                SG->setCheckBoxEnabled(r, c, SGCanEditCell(r, c));
    }
    // Once the form is shown, a call with a null event only refits its size to the new set of
    // visible rows, without recentring.
    if (isVisible())
        showEvent(nullptr);
    SG->viewport()->update();
}

// ---- grid <-> configuration -----------------------------------------------------------

void TfADCCfgSet::ObjectToGrid()
{
    if (cfg_ == nullptr)
        return;
    // A stored code outside the row's items leaves the cell empty, and GridToObject then reads it
    // back as code 0.
    auto listText = [](int row, int code) {
        const QStringList& items = Rows()[static_cast<size_t>(row)].items;
        return code < items.size() ? items[code] : QString();
    };
    for (int i = 0; i < AdcStepCount; ++i) {
        const int col = i + 1;
        const TADCStep& s = cfg_->Steps[static_cast<size_t>(i)];
        const bool used = cfg_->UseMeasureStep[static_cast<size_t>(i)] != 0;
        SetChecked(RowUse, col, used);
        // used_ mirrors the use row for SGGetCellColor, which colours a step's cells only when
        // that step is used.
        used_.set(static_cast<size_t>(col), used);
        SetCellText(RowVoltage, col, listText(RowVoltage, s.VoltageChannel));
        // Channels are stored from 0 and shown from 1: a stored 0 shows as "1", and GridToObject
        // subtracts 1 again.
        SetCellText(RowChannel, col, QString::number(s.MeasureChannel + 1));
        // Rows RowFirstSwitch onward follow SwitchFields in order and are reached through
        // TADCStep's index operator.
        for (size_t k = 0; k < SwitchFields.size(); ++k)
            SetChecked(RowFirstSwitch + static_cast<int>(k), col, s[SwitchFields[k]] != 0);
        SetCellText(RowGain, col, listText(RowGain, s.GainFactor));
        SetCellText(RowFilter, col, listText(RowFilter, s.FilterFrequency));
        // ValuePolarityCurrent holds the current value in bits 0..2 and the polarity in bit 3. A
        // stored 11 shows "1.0 мА" (11 & 7 = 3) and "-" ((11 >> 3) & 1 = 1).
        SetCellText(RowCurrent, col, listText(RowCurrent, s.ValuePolarityCurrent & 7));
        SetCellText(RowPolarity, col, listText(RowPolarity, (s.ValuePolarityCurrent >> 3) & 1));
        SetCellText(RowResistor, col, listText(RowResistor, s.SupportingResistor));
        SetCellText(RowPause, col, QString::number(s.PauseBeforeMeasure));
        SetCellText(RowSkipped, col, QString::number(s.AmountMeasurements));
        SetCellText(RowAverage, col, QString::number(s.AmountAverage));
    }
    SG->viewport()->update();
}

void TfADCCfgSet::GridToObject()
{
    if (cfg_ == nullptr)
        return;
    // Text not among the row's items, an empty cell included, is stored as code 0.
    auto listCode = [this](int row, int col) {
        const qsizetype at = Rows()[static_cast<size_t>(row)].items.indexOf(CellText(row, col));
        return static_cast<uint8_t>(at < 0 ? 0 : at);
    };
    // The values go in as they stand, past the setters' bounds (254 is a valid count
    // here); a cell that holds no number leaves its field alone.
    auto number = [this](int row, int col, uint8_t& field, int offset) {
        bool ok = false;
        const int value = CellText(row, col).toInt(&ok);
        if (ok)
            field = static_cast<uint8_t>(value + offset);
    };
    for (int i = 0; i < AdcStepCount; ++i) {
        const int col = i + 1;
        TADCStep& s = cfg_->Steps[static_cast<size_t>(i)];
        // Hidden and locked rows are written back too. Their cells still hold what ObjectToGrid
        // put there, so they return unchanged unless a code fell outside the row's items or used
        // bits the grid does not show.
        cfg_->UseMeasureStep[static_cast<size_t>(i)] = IsChecked(RowUse, col) ? 1 : 0;
        s.VoltageChannel = listCode(RowVoltage, col);
        number(RowChannel, col, s.MeasureChannel, -1);
        for (size_t k = 0; k < SwitchFields.size(); ++k)
            s[SwitchFields[k]] = IsChecked(RowFirstSwitch + static_cast<int>(k), col) ? 1 : 0;
        s.GainFactor = listCode(RowGain, col);
        s.FilterFrequency = listCode(RowFilter, col);
        s.ValuePolarityCurrent =
            static_cast<uint8_t>(listCode(RowCurrent, col) + 8 * listCode(RowPolarity, col));
        s.SupportingResistor = listCode(RowResistor, col);
        number(RowPause, col, s.PauseBeforeMeasure, 0);
        number(RowSkipped, col, s.AmountMeasurements, 0);
        number(RowAverage, col, s.AmountAverage, 0);
    }
}

// ---- files and reset ------------------------------------------------------------------

bool TfADCCfgSet::LoadFromFile(const QString& fileName)
{
    if (cfg_ == nullptr)
        return false;
    std::string pack;
    try {
        const IniFile ini(LocalPath(fileName));
        // A file that exists but cannot be read (a named pipe or a device among them,
        // refused without a wait) is told with its reason, not as a file without a pack.
        if (ini.Unreadable()) {
            prompts.report(this, "Не удалось прочитать конфигурацию АЦП из файла:\n" + fileName + "\nПричина: " +
                                     QString::fromStdString(ini.ReadFailure().reason));
            return false;
        }
        pack = ini.ReadString(FileSection, FileKey, "");
    } catch (const std::exception&) {
        pack.clear();  // reported below like any file without a pack
    }
    // The pack is taken only as GetPack writes it, so what loads is what a save gives
    // back: a damaged file (a flipped step flag included, outside the checksum) is
    // refused, and leaves the configuration whole.
    if (cfg_->SetStoredPack(pack) != StatusOk) {
        prompts.report(this, "Файл не содержит конфигурации АЦП:\n" + fileName);
        return false;
    }
    // The grid is refilled only after the pack has been taken. Grid edits not yet copied into the
    // configuration are replaced by the file's values.
    ObjectToGrid();
    // The program reloads its controls only when told of a change.
    changed_ = 1;
    return true;
}

bool TfADCCfgSet::SaveToFile(const QString& fileName)
{
    if (cfg_ == nullptr)
        return false;
    // The grid is copied into the configuration first so the file holds what is on screen. That
    // change to the configuration stays even if the dialog is cancelled afterwards.
    GridToObject();
    try {
        IniFile ini(LocalPath(fileName));
        ini.WriteString(FileSection, FileKey, cfg_->GetPack());
        // UpdateFile writes the file out. A failure here or anywhere in the try is reported and
        // returns false, with the configuration still holding the grid's values.
        ini.UpdateFile();
    } catch (const IniWriteError& e) {
        prompts.report(this, "Не удалось записать конфигурацию АЦП в файл:\n" + fileName + "\nПричина: " +
                                 QString::fromStdString(e.Reason()));
        return false;
    } catch (const std::exception& e) {
        // No exception may leave a Qt event handler (nor the library).
        prompts.report(this, "Не удалось записать конфигурацию АЦП в файл:\n" + fileName + "\nПричина: " +
                                 QString::fromStdString(ExceptionReason(e)));
        return false;
    }
    return true;
}

void TfADCCfgSet::ResetConfig()
{
    if (cfg_ == nullptr)
        return;
    if (mode_ > 3)
        return;  // no reset pack: the configuration stays as it is
    // Mode 0 ticks every step as used and zeroes all fields. Modes 1..3 keep the step flags and
    // the wiring and zero the rest, as the two StepBytes values describe.
    const std::string pack = mode_ == 0 ? ResetPack(1, ClearEverything) : ResetPack(KeepValue, ClearKeepingWiring);
    // A refused pack leaves both the grid and changed_ as they were.
    if (cfg_->SetPack(pack) != StatusOk)
        return;
    ObjectToGrid();
    changed_ = 1;
}

// ---- grid events ----------------------------------------------------------------------

QStringList TfADCCfgSet::RowItems(int row) const
{
    // Out-of-range rows, the header row included, have no items.
    if (row < 1 || row >= RowCount)
        return {};
    return Rows()[static_cast<size_t>(row)].items;
}

TfADCCfgSet::CellEditor TfADCCfgSet::SGGetEditorType(int row, int col) const
{
    // The header row, the caption column and anything outside the grid have no editor.
    if (row < 1 || row >= RowCount || col < 1 || col >= ColCount)
        return CellEditor::None;
    return Rows()[static_cast<size_t>(row)].editor;
}

bool TfADCCfgSet::SGCanEditCell(int row, int col) const
{
    if (row < 1 || row >= RowCount || col < 1 || col >= ColCount)
        return false;
    // Both the row bit and the column bit must be set, and the mode only ever clears row bits.
    return rowsEditable_.test(static_cast<size_t>(row)) && colsEditable_.test(static_cast<size_t>(col));
}

void TfADCCfgSet::SGCellValidate(int row, int col, const QString& value, bool& valid) const
{
    const CellEditor editor = SGGetEditorType(row, col);
    // A Number cell must parse as an integer within the row's min..max. The channel row accepts
    // "16" but not "17" or "0"; the other number rows accept 1..254.
    if (editor == CellEditor::Number) {
        const RowSpec& rowDef = Rows()[static_cast<size_t>(row)];
        bool ok = false;
        const int n = value.toInt(&ok);
        valid = ok && n >= rowDef.min && n <= rowDef.max;
    } else if (editor == CellEditor::List) {
        valid = RowItems(row).contains(value);
    }
}

TfADCCfgSet::CellColor TfADCCfgSet::SGGetCellColor(int row, int col) const
{
    CellColor c;
    // Header cells and the use row pass true as TahomaFont's second argument. The use row gets a
    // grey of its own, and other cells take their row's colour only while their step is used.
    const bool fixed = row == 0 || col == 0;
    c.font = TahomaFont(fixed ? 12 : 11, fixed || row == RowUse);
    if (fixed)
        c.background = palette().color(QPalette::Button);
    else if (row == RowUse)
        c.background = Rgb(216, 216, 216);
    else if (used_.test(static_cast<size_t>(col)))
        c.background = QColor(UsedColors[static_cast<size_t>(row)]);
    else
        c.background = Rgb(234, 234, 234);
    // Captions follow their row: a row the mode locks is grey from end to end.
    const bool editable = rowsEditable_.test(static_cast<size_t>(row)) &&
                          colsEditable_.test(static_cast<size_t>(col));
    c.text = editable ? palette().color(QPalette::Active, QPalette::WindowText)
                      : palette().color(QPalette::Disabled, QPalette::WindowText);
    return c;
}

Qt::Alignment TfADCCfgSet::SGGetAlignment(int, int col) const
{
    return (col == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
}

QString TfADCCfgSet::SGGridHint(int row, int col) const
{
    const CellEditor editor = SGGetEditorType(row, col);
    if (editor == CellEditor::None)
        return {};
    if (editor == CellEditor::CheckBox)
        return IsChecked(row, col) ? "Вкл" : "Выкл";
    const RowSpec& rowDef = Rows()[static_cast<size_t>(row)];
    const QString text = CellText(row, col);
    // A Number row prefixes the cell's text, so channel "3" gives "Канал 3".
    if (editor == CellEditor::Number)
        return rowDef.hintPrefix + text;
    const qsizetype at = rowDef.items.indexOf(text);
    // A List row whose text is outside its items gives no hint.
    if (at < 0)
        return {};
    // Rows with their own hints use the hint at the item's position, so "-" gives "Минусовая
    // полярность тока". Other rows prefix the text, so gain "8" gives "Коэф. усиления 8".
    return rowDef.hints.isEmpty() ? rowDef.hintPrefix + text : rowDef.hints[at];
}

void TfADCCfgSet::SGCheckBoxClick(int row, int col, bool checked)
{
    // Ticking the use row changes the background of the whole column, so used_ is updated and the
    // column repainted.
    if (row == RowUse) {
        used_.set(static_cast<size_t>(col), checked);
        RepaintColumn(col);
    }
    changed_ = 1;
}

void TfADCCfgSet::SGCellsChanged() { changed_ = 1; }

void TfADCCfgSet::SGClickCell(int row, int col)
{
    // Follows the same rule as canEditCell: clicks on hidden or locked cells are ignored.
    if (!SGCanEditCell(row, col) || !RowVisible(row))
        return;
    switch (SGGetEditorType(row, col)) {
    case CellEditor::CheckBox: {
        // The tick is toggled here on the click, because editorType gives check box rows no
        // editor.
        const bool checked = !IsChecked(row, col);
        SetChecked(row, col, checked);
        SGCheckBoxClick(row, col, checked);
        break;
    }
    case CellEditor::List:
    case CellEditor::Number:
        SG->openEditor(row, col);
        break;
    case CellEditor::None:
        break;
    }
}

// ---- commands -------------------------------------------------------------------------

void TfADCCfgSet::btnClick(QObject* control)
{
    // Triggers from disabled actions, such as load and save in modes above 0, are dropped.
    if (auto* action = qobject_cast<QAction*>(control); action && !action->isEnabled())
        return;
    // Cancel and Exit close without GridToObject, so the configuration keeps what it held, apart
    // from any save, load or reset done meanwhile.
    if (control == btnCancel || control == miExit) {
        CloseDialog();
    } else if (control == btnOk) {
        GridToObject();
        CloseDialog();
    } else if (control == tbLoad || control == miLoad) {
        const QString file = prompts.openFileName(this, DefaultFolder(), QtFileFilter());
        if (!file.isEmpty())
            LoadFromFile(file);
    } else if (control == tbSave || control == miSave) {
        const QString file = prompts.saveFileName(this, DefaultFolder(), QtFileFilter());
        if (!file.isEmpty())
            SaveToFile(file);
    } else if (control == tbClear || control == miClear) {
        if (prompts.confirm(this, "Сбросить текущую конфигурацию АЦП?")) {
            // The grid goes into the configuration first, so a reset that keeps the wiring keeps
            // what is on screen rather than what was last stored.
            GridToObject();
            ResetConfig();
        }
    } else if (control == tbHints || control == miHints) {
        SetHints(!hintsOn_);
    }
}

void TfADCCfgSet::SetHints(bool on)
{
    hintsOn_ = on;
    tbHints->setChecked(on);
    miHints->setChecked(on);
    tbHints->setToolTip(QString("Подсказки") + (on ? " [вкл]" : " [выкл]"));
    // A hint already on screen is removed at once instead of waiting to time out.
    if (!on)
        QToolTip::hideText();
}

// Ok and Cancel end with the same result code.
void TfADCCfgSet::CloseDialog() { done(AdcDialogResult); }

// ---- form events ----------------------------------------------------------------------

int TfADCCfgSet::VisibleRowCount() const
{
    // The header row is counted as well, since row 0 is never hidden.
    int n = 0;
    for (int r = 0; r < RowCount; ++r)
        n += SG->isRowHidden(r) ? 0 : 1;
    return n;
}

void TfADCCfgSet::showEvent(QShowEvent* event)
{
    // Sized to the visible rows and all columns, without scroll bars: the grid's
    // cells plus its 2-pixel frame, the side margins, the bars above and the buttons.
    const int frame = 2 * SG->frameWidth();
    SG->setFixedSize(CaptionWidth + (ColCount - 1) * StepWidth + frame,
                     RowHeight * VisibleRowCount() + frame);
    const int width = (ColCount - 1) * StepWidth + CaptionWidth + 2 * SideMargin + 4;
    // The 41 is the button strip's fixed height. Mode 0 hides two rows, so its form is 2 *
    // RowHeight shorter than in a mode above 3.
    const int height = RowHeight * VisibleRowCount() + tbMain->sizeHint().height() + 41 + 8 +
                       mmMain->sizeHint().height();
    setFixedSize(width, height);
    if (event != nullptr) {
        // Only a real show recentres over the parent's window, or over the active window when
        // there is no parent. The null event from SetMode skips both this and the base call.
        QWidget* over = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
        if (over != nullptr && over != this)
            move(over->geometry().center() - rect().center());
        QDialog::showEvent(event);
    }
}

void TfADCCfgSet::closeEvent(QCloseEvent* event)
{
    // Closing hides the form; the caller frees it and reads the changed flag.
    event->accept();
    // Closing by the window button ends like Cancel: the grid is not copied back.
    done(AdcDialogResult);
}

// ---- cells ----------------------------------------------------------------------------

void TfADCCfgSet::RepaintColumn(int col)
{
    // One update over the union of the column's cell rectangles repaints the whole column, which
    // is needed because used_ changes the background of every row there.
    QRect area;
    for (int r = 0; r < RowCount; ++r)
        area |= SG->visualRect(SG->model()->index(r, col));
    SG->viewport()->update(area);
}

// Thin wrappers over the grid's cell access; apart from used_, the dialog keeps no cell values of
// its own.
bool TfADCCfgSet::IsChecked(int row, int col) const { return SG->isChecked(row, col); }

void TfADCCfgSet::SetChecked(int row, int col, bool checked) { SG->setChecked(row, col, checked); }

void TfADCCfgSet::SetCellText(int row, int col, const QString& text) { SG->setText(row, col, text); }

QString TfADCCfgSet::CellText(int row, int col) const { return SG->text(row, col); }

}  // namespace kord4
