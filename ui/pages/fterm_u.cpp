/*
 * Builds the reference-thermometer editor page, registers its controls in the shared application
 * state so other code can reach them, and turns the operator's edits into changes of the
 * thermometer selected in clbTerm. The constructor builds the widgets, copies their pointers into
 * State().term, and connects each control to a handler. Each handler first asks the command gate
 * through Editable(). It then either reads the form back into the thermometer or only sets its
 * modified flag. ShowView adapts the visible controls and method tabs to the kind chosen in cb01.
 * A tab icon of 1 marks the method the thermometer uses, and MethodTabBar lets a click on that
 * icon move the mark.
 */
#include "fterm_u.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleOptionTab>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include "app_state.h"
#include "command_gate.h"
#include "chan_u.h"
#include "data_u.h"
#include "ftermrename_u.h"
#include "grid.h"
#include "inifile.h"
#include "look_u.h"
#include "main_link.h"
#include "prompts.h"
#include "term_u.h"
#include "text.h"

namespace kord4 {

// Indexed by kind - TermResistance, so the order follows cb01's entries: resistance, thermocouple,
// unified output.
const std::array<const char*, 3> ReferenceAdcCaptions = {
    "Настройка АЦП эталонного термометра сопротивления ТС",
    "Настройка АЦП эталонной термопары ТП",
    "Настройка АЦП эталонного термометра с унифицированным токовым выходом ИП"};

namespace {

// The order is cb01's entry order; ShowView and ShownKind read entries 0, 1 and 2 as resistance
// thermometer, thermocouple and unified output.
const char* const KindNames[] = {"Термометр сопротивления", "Термопара",
                                 "Унифицированный токовый выход"};
// Index i is the caption of tab i, added in MethodPage order by BuildControls.
const char* const PageCaptions[] = {"Полином", "     dW      ", "3 точки", "Таблица"};
// Twelve titles, one for each value row 1..12 of asgPolinom; row 0 is its header.
const char* const ResistanceTitles[] = {"R0", "A", "B", "C", "D", "E", "F", "G", "I", "J", "K", "L"};
const char* const ResistanceFormula = "R = R0 * ( 1 + A*T + B*T^2 + C*T^3 + ... )";
const char* const ThermocoupleFormula = "U = A0 + A1*T + A2*T^2 + A3*T^3 + ...";

// The table grid's rows that the record keeps: (EMF, temperature) pairs of its 15
// values. The rows below them hold nothing of the thermometer and take no entry.
constexpr int TableRecordRows = static_cast<int>(std::tuple_size_v<decltype(TTerm::table)>) / 2;
// Windows' light three-dimensional colour, for rows that take no entry.
const QColor UnusedRowColour(0xE3, 0xE3, 0xE3);

// Thermocouple characteristic code of the two point methods: both serve ПП(S)
// only. The library holds sensitivities and a cold junction for a table of
// type S alone; a type R table would be converted with type S data.
constexpr int CodePPS = 26;

// What a record field cannot hold ("|", line breaks, characters Windows-1251
// lacks) is refused as it is typed.
class RecordTextValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Checks the whole text at every keystroke and never answers Intermediate, so QLineEdit either
    // keeps the new text or refuses the keystroke outright; the cursor position is not looked at.
    State validate(QString& input, int&) const override
    {
        return IsRecordText(input) ? Acceptable : Invalid;
    }
};

}  // namespace

// ---- method tabs -------------------------------------------------------------------

MethodTabBar::MethodTabBar(QWidget* parent) : QTabBar(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(14, 14));
}

// HandleTabClick uses this rectangle to tell a click on a tab's icon, which marks a method, from a
// click elsewhere on the tab.
QRect MethodTabBar::iconRect(int index) const
{
    QStyleOptionTab opt;
    initStyleOption(&opt, index);
    // The style lays the icon out just left of the text, 4 pixels apart, centred
    // on the text's height.
    const QRect text = style()->subElementRect(QStyle::SE_TabBarTabText, &opt, this);
    // The drawn icon may be smaller than iconSize but never larger; for example, text starting at
    // x 30 with its centre at y 10 and a 14x14 icon gives the rectangle (12, 3, 14, 14).
    const QSize icon = opt.icon.actualSize(opt.iconSize).boundedTo(opt.iconSize);
    return QRect(text.left() - 4 - icon.width(), text.center().y() - icon.height() / 2,
                 icon.width(), icon.height());
}

// Unless switchesByItself exists and answers true, the press never reaches QTabBar, so the bar
// does not switch pages itself; a left click goes to leftClick instead. The event is accepted in
// every case, so other buttons are swallowed too.
void MethodTabBar::mousePressEvent(QMouseEvent* event)
{
    if (switchesByItself && switchesByItself()) {
        QTabBar::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton && leftClick)
        leftClick(event->position().toPoint());
    event->accept();
}

// Ignoring the wheel passes it on to the parent, so the current tab stays as it is.
void MethodTabBar::wheelEvent(QWheelEvent* event)
{
    if (switchesByItself && switchesByItself())
        QTabBar::wheelEvent(event);
    else
        event->ignore();
}

void MethodTabBar::keyPressEvent(QKeyEvent* event)
{
    if (switchesByItself && switchesByItself())
        QTabBar::keyPressEvent(event);
    else
        event->ignore();
}

// The custom bar is installed before any tab is added, as QTabWidget requires; bar_ keeps a typed
// pointer for bar().
MethodTabs::MethodTabs(QWidget* parent) : QTabWidget(parent), bar_(new MethodTabBar(this))
{
    setTabBar(bar_);
}

// ---- the page ------------------------------------------------------------------------

TfrmTermometr::TfrmTermometr(MainLink& link, QWidget* parentPanel)
    : QWidget(parentPanel), link_(link)
{
    // The default dialog converts the caption from UTF-8 to Windows-1251 for the library call; the
    // text string lives until the call returns. The library's changed flag is dropped, and the
    // call's own result is answered.
    showAdcDialog = [](AdcCfgHandle cfg, const QString& caption, uint8_t mode) {
        uint8_t changed = 0;
        const std::string text = Utf8ToCp1251(caption.toStdString());
        return KORD_ADCCfg_ShowModal(cfg, text.c_str(), mode, &changed);
    };
    // The controls must exist before their pointers are copied into the shared state below.
    BuildControls();

    // Registering the controls in State().term lets code outside the page (TTerm::ShowInForm and
    // ReadFromForm) fill and read them; the destructor clears these pointers again.
    TermometrControls& c = link_.State().term;
    c.page = this;
    c.ed01 = ed01;
    c.cb01 = cb01;
    c.ed02 = ed02;
    c.ed03 = ed03;
    c.ed04 = ed04;
    c.ed05 = ed05;
    c.ed06 = ed06;
    c.cb02 = cb02;
    c.cb03 = cb03;
    c.cb04 = cb04;
    c.cb05 = cb05;
    c.chbx02 = chbx02;
    c.ChBx01 = ChBx01;
    c.pc = pc;
    c.asgPolinom = asgPolinom;
    c.asgMTS90 = asgMTS90;
    c.asg3Points = asg3Points;
    c.asgTable = asgTable;
    c.asgMinMax = asgMinMax;
    c.cb01Change = [this] {
        cb01Change(nullptr);
        // The thermometer shows itself in the table rows it keeps; the others are
        // rewritten too, so nothing of the one shown before stays.
        for (int r = TableRecordRows + 1; r < asgTable->rowCount(); ++r)
            for (int col = 1; col < asgTable->columnCount(); ++col)
                asgTable->setText(r, col, "0");
        // Showing a thermometer makes its method's page the active one; a tab the
        // previous kind had hidden cannot become active until the view shows it.
        for (int i = 0; i < pc->count(); ++i)
            if (MethodIcon(pc, i) != 0 && pc->isTabVisible(i))
                pc->setCurrentIndex(i);
    };

    // Operator's changes only: showing a thermometer is no edit of it.
    connect(cb01, &QComboBox::activated, this, [this] { cb01Change(cb01); });
    // The thermocouple's characteristic type also decides which method tabs are shown, so cb05 and
    // chbx02 go through cb01Change and its ShowView before anything is marked.
    connect(cb05, &QComboBox::activated, this, [this] { cb01Change(cb05); });
    connect(chbx02, &QCheckBox::clicked, this, [this] { cb01Change(chbx02); });
    // activated fires only on the operator's choice, not on setCurrentIndex, so showing a
    // thermometer does not count as editing it.
    for (QComboBox* b : {cb02, cb03, cb04})
        connect(b, &QComboBox::activated, this, [this, b] { cbChange(b); });
    // textEdited, unlike textChanged, is not emitted by setText.
    for (QLineEdit* e : {ed02, ed03, ed04})
        connect(e, &QLineEdit::textEdited, this, [this, e] { edChange(e); });
    for (NumericEdit* e : {ed05, ed06})
        connect(e, &NumericEdit::edited, this, [this, e] { edChange(e); });
    connect(ChBx01, &QCheckBox::clicked, this, [this] { edChange(ChBx01); });
    connect(btnACP, &QPushButton::clicked, this, [this] { btnACPClick(); });
    connect(ed01Button, &QToolButton::clicked, this, [this] { ed01ButtonClick(); });
    // One handler serves every clear button and picks its grid by the sender.
    for (QPushButton* b : {btnPolinomClear, btnMTS90Clear, btn3PointsClear, btnTableClear,
                           btnMinMaxClear})
        connect(b, &QPushButton::clicked, this, [this, b] { BtnClick(b); });
    // The bar asks the page at each click, key press and wheel turn; it switches pages by itself
    // only while the editor cannot be edited.
    pc->bar()->switchesByItself = [this] { return pcChanging(); };
    pc->bar()->leftClick = [this](const QPoint& pos) { HandleTabClick(pos); };

    // Creation: kind entry 0, the first method page, the view for that kind.
    cb01->setCurrentIndex(0);
    // BuildControls already gave the polynomial tab the mark, so the start shows the marked page.
    pc->setCurrentIndex(PagePolinom);
    gb5->setVisible(false);
    ShowView();

    FillPanel(parentPanel, this);
    show();
}

// Resetting to an empty TermometrControls drops every pointer the constructor registered, so the
// shared state keeps none of the destroyed widgets.
TfrmTermometr::~TfrmTermometr() { link_.State().term = TermometrControls{}; }

// Row 0 takes the headers and column 0 the row titles; a row without a title shows its number.
// Value columns 1..valueCols start at "0". For example, asg3Points has 4 rows: a header, then rows
// "1", "2" and "3", each with two zero values.
void TfrmTermometr::SetupGrid(Grid* grid, const QStringList& headers, const QStringList& titles,
                              int valueCols)
{
    grid->setFixedRows(1);
    grid->setFixedCols(1);
    grid->horizontalHeader()->setVisible(false);
    grid->verticalHeader()->setVisible(false);
    for (int c = 0; c < headers.size(); ++c)
        grid->setText(0, c, headers[c]);
    for (int r = 1; r < grid->rowCount(); ++r) {
        grid->setText(r, 0, r - 1 < titles.size() ? titles[r - 1] : QString::number(r));
        for (int c = 1; c <= valueCols; ++c)
            grid->setText(r, c, "0");
    }
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setRowHeight(r, 18);
    // The short grids show every row; the long ones scroll.
    if (grid->rowCount() <= 7)
        grid->setMinimumHeight(18 * grid->rowCount() + 2 * grid->frameWidth());
    grid->getAlignment = [](int, int) { return Qt::AlignHCenter | Qt::AlignVCenter; };
    // The header row and the title column are never edited; asgTable narrows this further after
    // its setup.
    grid->canEditCell = [](int row, int col) { return row > 0 && col > 0; };
    grid->editorType = [](int row, int col) {
        Grid::EditorSpec editor;
        editor.kind = row > 0 && col > 0 ? Grid::Editor::Text : Grid::Editor::None;
        return editor;
    };
    // Every entry is checked by asgCellValidate, which both refuses non-numbers and marks the
    // thermometer changed.
    grid->cellValidate = [this, grid](int row, int col, QString& text, bool& valid) {
        asgCellValidate(grid, row, col, text, valid);
    };
    // A single click opens the cell's editor.
    connect(grid, &Grid::cellClick, this, [grid](int row, int col) { grid->openEditor(row, col); });
    grid->setColumnWidth(0, 100);
    for (int c = 1; c < grid->columnCount(); ++c)
        grid->setColumnWidth(c, 140);
    // The last column takes the width left over, so the grid fills its group.
    grid->horizontalHeader()->setStretchLastSection(true);
}

// Lays out the two groups side by side in a top row, with the method tabs below them. The min/max
// group goes in the tabs' place, and ShowView shows only one of the two.
void TfrmTermometr::BuildControls()
{
    // The lists in the shared state are read once here, so they must be filled before the page is
    // built.
    const DataLists& l = link_.State().lists;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    auto* topRow = new QHBoxLayout;
    column->addLayout(topRow);

    // ---- " Характеристики " ----
    gb1 = new QGroupBox(QString::fromUtf8(" Характеристики "), this);
    auto* g1 = new QGridLayout(gb1);
    // Narrow margins: at the window's smallest width the two groups still show their
    // longest entries side by side.
    g1->setContentsMargins(6, 6, 6, 6);
    g1->setVerticalSpacing(3);
    ed01 = new QLineEdit;
    ed01Button = new QToolButton;
    g1->addWidget(Label("Имя", gb1), 0, 0);
    g1->addWidget(MakeButtonEdit(ed01, ed01Button, gb1), 0, 1, 1, 3);
    cb01 = new QComboBox(gb1);
    for (const char* k : KindNames)
        cb01->addItem(QString::fromUtf8(k));
    // Wide enough for every entry: the chooser never cuts a kind's name.
    cb01->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    g1->addWidget(Label("Вид", gb1), 1, 0);
    g1->addWidget(cb01, 1, 1, 1, 3);
    ed02 = new QLineEdit(gb1);
    ed03 = new QLineEdit(gb1);
    ed04 = new QLineEdit(gb1);
    // Each validator is parented to its edit and is freed with it.
    for (QLineEdit* e : {ed02, ed03, ed04})
        e->setValidator(new RecordTextValidator(e));
    g1->addWidget(Label("Разряд", gb1), 2, 0);
    g1->addWidget(ed02, 2, 1);
    g1->addWidget(Label("Тип", gb1), 2, 2);
    g1->addWidget(ed03, 2, 3);
    g1->addWidget(Label("Номер", gb1), 3, 0);
    g1->addWidget(ed04, 3, 1, 1, 3);
    auto* line = new QFrame(gb1);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line05 = line;
    g1->addWidget(line05, 4, 0, 1, 4);
    lbl05 = Label("Uэ, °C", gb1);
    lbl06 = Label("aт, °C", gb1);
    ed05 = new NumericEdit(gb1);
    ed06 = new NumericEdit(gb1);
    // Both values accept -275 to 9999.
    for (NumericEdit* e : {ed05, ed06})
        e->setRange(-275, 9999);
    g1->addWidget(lbl05, 5, 0);
    g1->addWidget(ed05, 5, 1);
    g1->addWidget(lbl06, 5, 2);
    g1->addWidget(ed06, 5, 3);
    g1->setRowStretch(6, 1);
    topRow->addWidget(gb1, 1);

    // ---- " Параметры измерения " ----
    gb3 = new QGroupBox(QString::fromUtf8(" Параметры измерения "), this);
    auto* g3 = new QGridLayout(gb3);
    g3->setContentsMargins(6, 6, 6, 6);
    g3->setVerticalSpacing(3);
    lbl02 = Label("Кабель", gb3);
    cb02 = new QComboBox(gb3);
    cb02->addItems(l.CableTitleItems);
    lbl03 = Label("Опорное сопротивление", gb3);
    lbl03->setWordWrap(true);
    cb03 = new QComboBox(gb3);
    cb03->addItems(l.ResistorItems);
    lbl04 = Label("Значение тока", gb3);
    cb04 = new QComboBox(gb3);
    cb04->addItems(l.CurrentItems);
    lbl05Nsh = Label("Тип НСХ", gb3);
    cb05 = new QComboBox(gb3);
    cb05->addItems(l.ThermocoupleNshItems);
    // Every list gets the same minimum width of ten characters. An empty list is left with no
    // current entry (index -1).
    for (QComboBox* b : {cb02, cb03, cb04, cb05}) {
        b->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        b->setMinimumContentsLength(10);
        if (b->count() > 0)
            b->setCurrentIndex(0);
    }
    // A cable's title is longer than the other lists' entries; it is shown whole.
    cb02->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    chbx02 = new QCheckBox(QString::fromUtf8("с компенсацией холодного спая"), gb3);
    btnACP = new QPushButton(QString::fromUtf8("Настройка АЦП"), gb3);
    ChBx01 = new QCheckBox(QString::fromUtf8("Настройки АЦП по умолчанию"), gb3);
    g3->addWidget(lbl02, 0, 0);
    g3->addWidget(cb02, 0, 1);
    g3->addWidget(lbl03, 1, 0);
    g3->addWidget(cb03, 1, 1);
    g3->addWidget(lbl04, 2, 0);
    g3->addWidget(cb04, 2, 1);
    g3->addWidget(lbl05Nsh, 3, 0);
    g3->addWidget(cb05, 3, 1);
    g3->addWidget(chbx02, 4, 0, 1, 2);
    g3->addWidget(btnACP, 5, 0);
    g3->addWidget(ChBx01, 6, 0, 1, 2);
    g3->setRowStretch(7, 1);
    topRow->addWidget(gb3, 1);

    // ---- method pages ----
    pc = new MethodTabs(this);
    const QStringList value = {QString::fromUtf8("Коэффициент"), QString::fromUtf8("Значение")};
    const QStringList pair = {QString::fromUtf8("№"), QString::fromUtf8("ТермоЭДС, мВ"),
                              QString::fromUtf8("Температура, °C")};
    // Builds one tab page, holding a group with a grid and its clear button, and hands the three
    // widgets out through the reference parameters. It returns the page and the group's layout, so
    // the caller can add labels above the grid before gridRow places it.
    const auto page = [](const char* title, QGroupBox*& group, Grid*& grid, int rows, int cols,
                             const char* clearCaption, QPushButton*& clear) {
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(2, 2, 2, 2);
        group = new QGroupBox(QString::fromUtf8(title), w);
        auto* gv = new QVBoxLayout(group);
        gv->setSpacing(2);
        grid = new Grid(rows, cols, group);
        clear = new QPushButton(QString::fromUtf8(clearCaption), group);
        v->addWidget(group);
        return std::make_pair(w, gv);
    };
    // The grid with its clear button at its lower right: the rows keep the height.
    const auto gridRow = [](QVBoxLayout* box, Grid* grid, QPushButton* clear) {
        auto* row = new QHBoxLayout;
        row->addWidget(grid, 1);
        row->addWidget(clear, 0, Qt::AlignBottom);
        box->addLayout(row, 1);
    };

    // Thirteen rows: a header and twelve coefficients. Their titles stay row numbers until
    // ShowView writes R0..L or A0..A11 for the kind.
    auto [polinomPage, polinomBox] =
        page(" Коэффициенты полинома ", gb2, asgPolinom, 13, 2, "Обнулить коэф-ты", btnPolinomClear);
    stPolinom = new QLabel(gb2);
    polinomBox->addWidget(stPolinom);
    gridRow(polinomBox, asgPolinom, btnPolinomClear);
    SetupGrid(asgPolinom, value, {}, 1);

    // Seven rows: a header and the six titles Rтт, a1, b1, c1, a2, b2.
    auto [mtsPage, mtsBox] =
        page(" Коэффициенты МТШ-90 ", gb4, asgMTS90, 7, 2, "Обнулить коэф-ты", btnMTS90Clear);
    mtsBox->addWidget(new QLabel(QString::fromUtf8("  dW = a1*(W-1) + b1*(W-1)^2 + c1*(W-1)^3"), gb4));
    mtsBox->addWidget(new QLabel(QString::fromUtf8("  dW = a2*(W-1) + b2*(W-1)*lnW"), gb4));
    gridRow(mtsBox, asgMTS90, btnMTS90Clear);
    SetupGrid(asgMTS90, value, {QString::fromUtf8("Rтт"), "a1", "b1", "c1", "a2", "b2"}, 1);

    auto [pointsPage, pointsBox] = page(" Расчет по трем реперным точкам ", gb6, asg3Points, 4, 3,
                                        "Обнулить параметры", btn3PointsClear);
    gridRow(pointsBox, asg3Points, btn3PointsClear);
    SetupGrid(asg3Points, pair, {"1", "2", "3"}, 2);

    // Sixteen rows: a header and fifteen numbered rows, of which only the first TableRecordRows
    // belong to the record.
    auto [tablePage, tableBox] =
        page(" Расчет по точкам ", gb7, asgTable, 16, 3, "Обнулить параметры", btnTableClear);
    gridRow(tableBox, asgTable, btnTableClear);
    SetupGrid(asgTable, pair, {}, 2);
    // Rows below TableRecordRows are greyed and refuse editing; showing a thermometer writes them
    // back to "0".
    asgTable->canEditCell = [](int row, int col) { return row > 0 && row <= TableRecordRows && col > 0; };
    for (int r = TableRecordRows + 1; r < asgTable->rowCount(); ++r)
        for (int c = 1; c < asgTable->columnCount(); ++c)
            asgTable->setCellColor(r, c, UnusedRowColour);
    // The grid has laid its viewport out for the new size when it says so.
    connect(asgTable, &Grid::resized, this, [this] { FormResize(); });

    asgPolinom->setObjectName("asgPolinom");
    asgMTS90->setObjectName("asgMTS90");
    asg3Points->setObjectName("asg3Points");
    asgTable->setObjectName("asgTable");

    // The page order must match the MethodPage values and PageCaptions.
    QWidget* pages[] = {polinomPage, mtsPage, pointsPage, tablePage};
    for (int i = 0; i < 4; ++i) {
        pc->addTab(pages[i], QString::fromUtf8(PageCaptions[i]));
        // Icon 1 marks the method in use; at creation only the polynomial tab carries it.
        SetMethodIcon(pc, i, i == PagePolinom ? 1 : 0);
    }
    column->addWidget(pc, 1);

    // ---- " Задание минимума и максимума " (unified output, in the tabs' place) ----
    gb5 = new QGroupBox(QString::fromUtf8(" Задание минимума и максимума "), this);
    auto* g5 = new QVBoxLayout(gb5);
    // Three rows: a header, then Min and Max, each with a current and a temperature value.
    asgMinMax = new Grid(3, 3, gb5);
    asgMinMax->setObjectName("asgMinMax");
    btnMinMaxClear = new QPushButton(QString::fromUtf8("Обнулить параметры"), gb5);
    gridRow(g5, asgMinMax, btnMinMaxClear);
    SetupGrid(asgMinMax,
              {QString::fromUtf8("Параметр"), QString::fromUtf8("Ток, мА"),
               QString::fromUtf8("Температура, °C")},
              {"Min", "Max"}, 2);
    column->addWidget(gb5, 1);
}

// ---- helpers ----------------------------------------------------------------------------

TTerm* TfrmTermometr::Selected() const
{
    // Null when there is no clbTerm, no current row (-1), or a row past the end of TermList.
    const AppState& s = link_.State();
    const int i = s.clbTerm != nullptr ? s.clbTerm->currentRow() : -1;
    return i >= 0 && i < static_cast<int>(s.TermList.size()) ? s.TermList[static_cast<size_t>(i)].get()
                                                            : nullptr;
}

void TfrmTermometr::MarkModified()
{
    if (TTerm* t = Selected())
        t->modified = true;
}

// With no entry (-1) or an entry outside 0..2, the kind is resistance; entry 1, for example, gives
// TermResistance + 1.
uint8_t TfrmTermometr::ShownKind() const
{
    const int entry = cb01->currentIndex();
    return static_cast<uint8_t>(TermResistance + (entry >= 0 && entry <= 2 ? entry : 0));
}

// After this, exactly the tab at page carries icon 1; a page outside 0..3 leaves no tab marked.
void TfrmTermometr::MarkMethod(int page)
{
    for (int i = 0; i < pc->count(); ++i)
        SetMethodIcon(pc, i, i == page ? 1 : 0);
}

// The tab widget itself is not in this list, so its bar stays usable while the groups inside the
// pages are disabled.
void TfrmTermometr::SetEditEnabled(bool enabled)
{
    for (QGroupBox* g : {gb1, gb2, gb3, gb4, gb5, gb6, gb7})
        g->setEnabled(enabled);
}

// ---- view by kind ------------------------------------------------------------------------

void TfrmTermometr::ShowView()
{
    // An entry of -1 is neither 1 nor 2, so it is shown as a resistance thermometer, matching
    // ShownKind.
    const int entry = cb01->currentIndex();
    const bool thermocouple = entry == 1;
    const bool unified = entry == 2;
    const bool resistance = !thermocouple && !unified;

    // The unified kind keeps whatever titles the polynomial grid had, since its tabs are hidden.
    if (resistance) {
        stPolinom->setText(QString::fromUtf8(ResistanceFormula));
        for (int r = 1; r <= 12; ++r)
            asgPolinom->setText(r, 0, QString::fromUtf8(ResistanceTitles[r - 1]));
    } else if (thermocouple) {
        stPolinom->setText(QString::fromUtf8(ThermocoupleFormula));
        for (int r = 1; r <= 12; ++r)
            asgPolinom->setText(r, 0, "A" + QString::number(r - 1));
    }
    lbl02->setVisible(unified);
    cb02->setVisible(unified);
    for (QWidget* w : std::initializer_list<QWidget*>{lbl03, cb03, lbl04, cb04})
        w->setVisible(resistance);
    for (QWidget* w : std::initializer_list<QWidget*>{chbx02, lbl05Nsh, cb05})
        w->setVisible(thermocouple);
    pc->setVisible(!unified);
    gb5->setVisible(unified);
    for (QWidget* w : std::initializer_list<QWidget*>{line05, lbl05, ed05, lbl06, ed06})
        w->setVisible(resistance);
    // For the unified kind, the tabs keep their visibility and marks.
    if (unified)
        return;  // the method pages stay as they are

    // A resistance thermometer sees the polynomial and dW pages. A thermocouple loses dW and sees
    // the two point pages only for code CodePPS.
    bool visible[4] = {true, true, false, false};
    if (thermocouple) {
        // Thermocouple codes follow the resistance ones: with 20 resistance entries, for example,
        // cb05 index 5 gives 20 + 1 + 5 = 26, which is CodePPS. With an empty cb05 (index -1), the
        // code is the resistance count.
        const int code = static_cast<int>(link_.State().lists.ResistanceNshItems.size()) + 1 +
                         cb05->currentIndex();
        visible[PageMTS90] = false;
        visible[Page3Points] = code == CodePPS;
        visible[PageTable] = code == CodePPS;
    }
    // The first tab carrying icon 1, or -1 when none does.
    int marked = -1;
    for (int i = 0; i < pc->count(); ++i)
        if (MethodIcon(pc, i) != 0) {
            marked = i;
            break;
        }
    // A hidden page is never the active one: the polynomial page takes its place
    // before it goes, so the tab bar picks no page of its own.
    if (!visible[pc->currentIndex()])
        pc->setCurrentIndex(PagePolinom);
    for (int i = 0; i < 4; ++i)
        pc->setTabVisible(i, visible[i]);
    // The mark moves to the polynomial when its method cannot apply to the kind. For a resistance
    // thermometer that is a mark on 3 points or the table; for a thermocouple, a mark on dW, or on
    // a point page now hidden. With no mark, nothing changes.
    const bool markPolynomial =
        resistance ? (marked == Page3Points || marked == PageTable)
                   : (marked == PageMTS90 ||
                      ((marked == Page3Points || marked == PageTable) && !visible[marked]));
    if (markPolynomial)
        MarkMethod(PagePolinom);
}

// ---- handlers ------------------------------------------------------------------------------

void TfrmTermometr::cb01Change(QObject* sender)
{
    // The view is updated even when the editor may not be edited, so a shown thermometer always
    // gets its layout.
    ShowView();
    AppState& state = link_.State();
    // The view follows whatever shows a thermometer; the operator's change of it only
    // while the editor may be edited.
    if (!Editable())
        return;
    // Only the kind chooser reads the whole form back, because a change of kind also changes the
    // measuring parameters the thermometer's channels take.
    if (sender == cb01) {
        TTerm* t = Selected();
        if (t == nullptr)
            return;
        t->ReadFromForm();
        t->modified = true;
        // The bound channels by the channel table's one exact lookup, each taking
        // its own thermometer's measuring parameters.
        for (const auto& chan : state.ChanList)
            if (const TTerm* bound = chan->BoundThermometer()) {
                chan->resistor = bound->resistor;
                chan->current = bound->current;
                chan->cable = bound->cable;
                // Each bound channel's row is shown again with the copied values.
                chan->ShowInGrid();
            }
    } else if (sender == chbx02 || sender == cb05) {
        MarkModified();  // read back when the thermometer is stored
    }
}

// The sender is not looked at: every measuring-parameter box is stored the same way.
void TfrmTermometr::cbChange(QObject*)
{
    if (!Editable())
        return;
    if (TTerm* t = Selected()) {
        t->ReadFromForm();  // passes resistor, current and cable to its channels
        t->modified = true;
    }
}

void TfrmTermometr::edChange(QObject*)
{
    if (Editable())
        MarkModified();
}

// When valid is false the entry is refused, as it is whenever editing is not allowed. Each
// accepted entry marks the thermometer changed.
void TfrmTermometr::asgCellValidate(Grid*, int, int, QString& text, bool& valid)
{
    long double value = 0;
    valid = Editable() && ParseStrictNumber(text.toStdString(), value);
    if (valid)
        MarkModified();
}

void TfrmTermometr::BtnClick(QPushButton* sender)
{
    if (!Editable())
        return;
    // The question defaults to No, so a plain Enter clears nothing.
    const auto answer = link_.State().prompts->Ask(
        this, QString::fromUtf8("Внимание!"), QString::fromUtf8("Очистить таблицу?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    Grid* grid = nullptr;
    // The pair grids (EMF and temperature, or current and temperature) have two value columns; the
    // two coefficient grids, set below, have one.
    int lastCol = 2;
    if (sender == btnPolinomClear) {
        grid = asgPolinom;
        lastCol = 1;
    } else if (sender == btnMTS90Clear) {
        grid = asgMTS90;
        lastCol = 1;
    } else if (sender == btn3PointsClear) {
        grid = asg3Points;
    } else if (sender == btnMinMaxClear) {
        grid = asgMinMax;
    } else if (sender == btnTableClear) {
        grid = asgTable;
    }
    // An unknown sender clears nothing and marks nothing.
    if (grid == nullptr)
        return;
    // All value rows are zeroed, for asgTable also the greyed rows below TableRecordRows.
    for (int r = 1; r < grid->rowCount(); ++r)
        for (int c = 1; c <= lastCol; ++c)
            grid->setText(r, c, "0");
    MarkModified();
}

void TfrmTermometr::btnACPClick()
{
    TTerm* t = Selected();
    if (t == nullptr || !Editable())
        return;
    AppState& state = link_.State();
    // The kind the page shows, also for a thermometer just added whose stored kind
    // is not set yet; the box on the page, not the stored field, picks the shared
    // or the own configuration.
    const uint8_t kind = ShownKind();
    AdcCfgHandle cfg = nullptr;
    QString caption;
    if (ChBx01->isChecked()) {
        // The shared configurations are looked up at kind - 2, and their captions at kind -
        // TermResistance.
        cfg = state.AdcCfg[kind - 2];
        caption = QString::fromUtf8(ReferenceAdcCaptions[kind - TermResistance]);
    } else {
        cfg = t->adcCfg;
        caption = t->name + " (" + QString::fromUtf8(ReferenceKindCaptions[kind - TermResistance]) +
                  ")";
    }
    // The access level goes to the dialog as its mode; its answer is not acted on here.
    showAdcDialog(cfg, caption, state.AccessLevel);
}

void TfrmTermometr::ed01ButtonClick()
{
    if (!Editable())
        return;
    // A modal rename dialog, started with the current name in thermometer mode; what it changes is
    // its own affair.
    TfrmTermRename dialog(link_, this);
    dialog.Edit1->setText(ed01->text());
    dialog.Mode = TfrmTermRename::ModeThermometer;
    dialog.exec();
}

bool TfrmTermometr::Editable() const { return Allowed(link_.State(), Command::EditThermometer); }

// The opposite of Editable: while edits are refused, the tabs behave as a plain tab bar.
bool TfrmTermometr::pcChanging() const { return !Editable(); }

// Reached only when pcChanging is false, that is, while the editor may be edited. Clicks outside
// every tab (-1) and on hidden tabs do nothing. A click on the icon marks the method if it was not
// already marked, switches to it and marks the thermometer changed. Elsewhere on a tab, the click
// only switches.
void TfrmTermometr::HandleTabClick(const QPoint& pos)
{
    MethodTabBar* bar = pc->bar();
    const int i = bar->tabAt(pos);
    if (i < 0 || !pc->isTabVisible(i))
        return;
    if (bar->iconRect(i).contains(pos) && Editable()) {
        if (MethodIcon(pc, i) == 0)
            MarkMethod(i);
        pc->setCurrentIndex(i);
        MarkModified();
    } else {
        pc->setCurrentIndex(i);
    }
}

// The header's length is the sum of the row heights: 16 rows of 18 pixels give 288, so a viewport
// 250 pixels high, for example, gets the scroll bar.
void TfrmTermometr::FormResize()
{
    const int rows = asgTable->verticalHeader()->length();
    asgTable->setVerticalScrollBarPolicy(rows > asgTable->viewport()->height()
                                             ? Qt::ScrollBarAlwaysOn
                                             : Qt::ScrollBarAlwaysOff);
}

// The base class lays the page out first, so FormResize sees the new sizes.
void TfrmTermometr::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

}  // namespace kord4
