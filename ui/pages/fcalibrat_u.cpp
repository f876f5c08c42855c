/*
 * The calibrator page builds its controls, then publishes their pointers into the shared state's
 * `calibr` record so code that reaches the state can use them. The destructor empties that record
 * again. Its handlers act on the calibrator selected in `clbCalibr` and mark it modified. Each
 * handler first asks the command gate whether editing is allowed. The passport buttons and the
 * choosers fill the gradient values from the table of maker's passports.
 */
#include "fcalibrat_u.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_state.h"
#include "calibr_u.h"
#include "command_gate.h"
#include "ftermrename_u.h"
#include "look_u.h"
#include "main_link.h"

namespace kord4 {

namespace {

// A wildcard in the modification or class column: such a row matches every value of that column.
constexpr int Any = -1;

// The makers' passports of the dry blocks "ДЛ-1".."ДЛ-4": the gradients of the
// temperature field, vertical aF1 = a + b*t and horizontal aF2 = a + b*t, °C.
struct PassportRow {
    uint8_t kind;
    int modification;   // 0 "M1", 1 "M2", Any
    int accuracyClass;  // 0 "Класс A", 1 "Класс B", Any
    long double verticalA, verticalB, horizontalA, horizontalB;
};
// Rows are searched in order and the first match wins. For example, kind 2 with "M2" (1) and
// either class takes the row {2, 1, Any}: vertical 0.02 + 0.0006*t. Kind 4 matches with all zeros.
constexpr PassportRow Passports[] = {
    {1, Any, 0, 0.03L, 0.0003L, 0.02L, 0},
    {1, Any, 1, 0.05L, 0.0003L, 0.02L, 0},
    {2, 0, 0, 0.01L, 0.0002L, 0.01L, 0.0003L},
    {2, 0, 1, 0.02L, 0.0004L, 0.02L, 0.0005L},
    {2, 1, Any, 0.02L, 0.0006L, 0.02L, 0.0008L},
    {3, 0, Any, 0.02L, 0.0004L, 0.02L, 0.0005L},
    {3, 1, 0, 0.02L, 0.0006L, 0.02L, 0.0008L},
    {3, 1, 1, 0.02L, 0.0006L, 0.02L, 0.0012L},
    {4, Any, Any, 0, 0, 0, 0},
};

}  // namespace

// A linear scan of `Passports`. The gradient is left untouched when no row matches, for example
// kind 0 or kind 5.
bool PassportValues(uint8_t kind, uint8_t modification, uint8_t accuracyClass, bool vertical,
                    PassportGradient& gradient)
{
    for (const PassportRow& row : Passports) {
        if (row.kind != kind || (row.modification != Any && row.modification != modification) ||
            (row.accuracyClass != Any && row.accuracyClass != accuracyClass))
            continue;
        gradient.a = vertical ? row.verticalA : row.horizontalA;
        gradient.b = vertical ? row.verticalB : row.horizontalB;
        return true;
    }
    return false;
}

TfrmCalibrat::TfrmCalibrat(MainLink& link, QWidget* parentPanel) : QWidget(parentPanel), link_(link)
{
    BuildControls();
    // The pointers are published only after `BuildControls`, since they are null before it.
    CalibratControls& c = link_.State().calibr;
    c.page = this;
    c.ed01 = ed01;
    c.ed01Button = ed01Button;
    c.cb01 = cb01;
    c.cb02 = cb02;
    c.lbl02 = lbl02;
    c.lbl03 = lbl03;
    c.gb2 = gb2;
    c.gb3 = gb3;
    c.ned01 = ned01;
    c.ned02 = ned02;
    c.ned03 = ned03;
    c.ned04 = ned04;
    c.ned05 = ned05;
    c.ned06 = ned06;
    c.btnPasp01 = btnPasp01;
    c.btnPasp02 = btnPasp02;

    connect(btnPasp01, &QPushButton::clicked, this, [this] { btnPaspClick(btnPasp01); });
    connect(btnPasp02, &QPushButton::clicked, this, [this] { btnPaspClick(btnPasp02); });
    // `activated` fires only on the operator's choice, so the `setCurrentIndex` below does not run
    // `cbChange`.
    for (QComboBox* b : {cb01, cb02})
        connect(b, &QComboBox::activated, this, [this, b] { cbChange(b); });
    for (NumericEdit* e : {ned01, ned02, ned03, ned04, ned05, ned06})
        connect(e, &NumericEdit::edited, this, [this, e] { edChange(e); });
    connect(ed01Button, &QToolButton::clicked, this, [this] { ed01ButtonClick(); });

    cb01->setCurrentIndex(0);
    FillPanel(parentPanel, this);
    show();
}

// Resetting the record leaves the shared state holding no pointers to controls that are being
// destroyed.
TfrmCalibrat::~TfrmCalibrat() { link_.State().calibr = CalibratControls{}; }

void TfrmCalibrat::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);

    gb1 = new QGroupBox(QString::fromUtf8(" Характеристики "), this);
    auto* g1 = new QGridLayout(gb1);
    ed01 = new QLineEdit;
    ed01Button = new QToolButton;
    g1->addWidget(Label("Имя", gb1), 0, 0);
    g1->addWidget(MakeButtonEdit(ed01, ed01Button, gb1), 0, 1);
    lbl02 = Label("Модификация", gb1);
    cb01 = new QComboBox(gb1);
    cb01->addItems({"M1", "M2"});
    ned05 = new NumericEdit(gb1);
    lbl03 = Label("Класс точности", gb1);
    cb02 = new QComboBox(gb1);
    cb02->addItems({QString::fromUtf8("Класс A"), QString::fromUtf8("Класс B")});
    ned06 = new NumericEdit(gb1);
    // The cell's temperature and uncertainty stand in the places of the choosers.
    g1->addWidget(lbl02, 1, 0);
    g1->addWidget(cb01, 1, 1);
    g1->addWidget(ned05, 1, 1);
    g1->addWidget(lbl03, 2, 0);
    g1->addWidget(cb02, 2, 1);
    g1->addWidget(ned06, 2, 1);
    g1->setColumnStretch(1, 1);
    column->addWidget(gb1);

    const auto gradient = [this](const char* title, const char* formula, NumericEdit*& a,
                                 NumericEdit*& b, QPushButton*& passport) {
        auto* group = new QGroupBox(QString::fromUtf8(title), this);
        auto* g = new QGridLayout(group);
        a = new NumericEdit(group);
        b = new NumericEdit(group);
        passport = new QPushButton(QString::fromUtf8("Пасп. значения"), group);
        g->addWidget(new QLabel("a = ", group), 0, 0);
        g->addWidget(a, 0, 1);
        g->addWidget(new QLabel("b = ", group), 1, 0);
        g->addWidget(b, 1, 1);
        g->addWidget(new QLabel(QString::fromUtf8(formula), group), 2, 0, 1, 2);
        g->addWidget(passport, 3, 1, Qt::AlignRight);
        return group;
    };
    auto* gradients = new QHBoxLayout;
    gb2 = gradient(" Вертикальный градиент ", "aF1 = a + b*t", ned01, ned02, btnPasp01);
    gb3 = gradient(" Горизонтальный градиент ", "aF2 = a + b*t", ned03, ned04, btnPasp02);
    gradients->addWidget(gb2);
    gradients->addWidget(gb3);
    column->addLayout(gradients);
    column->addStretch(1);

    // Every numeric edit accepts values within ±1e9.
    for (NumericEdit* e : {ned01, ned02, ned03, ned04, ned05, ned06})
        e->setRange(-1e9, 1e9);
}

TCalibrat* TfrmCalibrat::Selected() const
{
    const AppState& s = link_.State();
    // With no list or no current row (-1), the result is null. The size check also covers a list
    // widget with more rows than `CalibrList`.
    const int i = s.clbCalibr != nullptr ? s.clbCalibr->currentRow() : -1;
    return i >= 0 && i < static_cast<int>(s.CalibrList.size())
               ? s.CalibrList[static_cast<size_t>(i)].get()
               : nullptr;
}

void TfrmCalibrat::SetEditable(bool enabled)
{
    // The characteristics group is disabled along with both gradient groups, so the name, the
    // choosers and the values lock together.
    for (QGroupBox* g : {gb1, gb2, gb3})
        g->setEnabled(enabled);
}

bool TfrmCalibrat::Editable() const { return Allowed(link_.State(), Command::EditCalibrator); }

void TfrmCalibrat::btnPaspClick(QObject* sender)
{
    TCalibrat* c = Selected();
    if (c == nullptr || !Editable())
        return;
    // This runs before the sender check, so even a call with an unknown sender reads the form.
    c->ReadFromForm();  // a modification or class just chosen counts
    const bool vertical = sender == btnPasp01;
    if (!vertical && sender != btnPasp02)
        return;
    PassportGradient g;
    // Vertical values go to `values[0..1]` and horizontal ones to `values[2..3]`. For example,
    // kind 1 with "Класс B" on `btnPasp02` stores a = 0.02, b = 0 in `values[2]` and `values[3]`.
    // Without a matching row the values stay as they were, yet the form is refreshed and the
    // calibrator is still marked modified.
    if (PassportValues(c->kind, c->modification, c->accuracyClass, vertical, g)) {
        c->values[vertical ? 0 : 2] = g.a;
        c->values[vertical ? 1 : 3] = g.b;
    }
    c->ShowInForm();
    c->modified = true;
}

void TfrmCalibrat::cbChange(QObject*)
{
    // Values typed by hand give way to the passport's.
    btnPaspClick(btnPasp01);
    // Each call rereads the form and checks the gate on its own.
    btnPaspClick(btnPasp02);
}

void TfrmCalibrat::edChange(QObject*)
{
    // This only flags the calibrator; the typed value itself is not copied here.
    if (TCalibrat* c = Selected(); c != nullptr && Editable())
        c->modified = true;
}

void TfrmCalibrat::ed01ButtonClick()
{
    if (!Editable())
        return;
    // The rename dialog starts with the current name in calibrator mode. The result of `exec` is
    // not used here.
    TfrmTermRename dialog(link_, this);
    dialog.Edit1->setText(ed01->text());
    dialog.Mode = TfrmTermRename::ModeCalibrator;
    dialog.exec();
}

}  // namespace kord4
