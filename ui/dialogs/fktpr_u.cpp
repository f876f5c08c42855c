/*
 * Edits the parameters of a matched-pair protocol: the sensors' cold/hot roles, the cable
 * resistance, the error formula with x0 and x1, and a table of points. The dialog is also the
 * KtprParams it edits. showEvent loads the fields from the settings file and ShowParams puts them
 * in the controls; ReadParams copies them back after checking the table. Operator edits go through
 * FormChange to set ParamsChanged, which done uses to offer saving. "Протокол" recomputes in
 * formula modes, saves if changed and copies the fields into state_.ktpr before accepting.
 */
#include "fktpr_u.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app_state.h"
#include "close_signals.h"
#include "grid.h"
#include "help.h"
#include "inifile.h"
#include "look_u.h"
#include "prompts.h"
#include "text.h"

namespace kord4 {

namespace {

const char* const Cold = "холодный";
const char* const Hot = "горячий";
const char* const HelpTopic = "checkprotocolktpr";

QString U(const char* text) { return QString::fromUtf8(text); }

// A cell's number; false for an empty cell or one that is not a number.
bool CellNumber(const Grid* grid, int row, int col, long double& v)
{
    // The text is trimmed first, so spaces around a number do not make it fail.
    return ParseStrictNumber(grid->text(row, col).trimmed().toStdString(), v);
}

}  // namespace

// ---- KtprNumberEdit -------------------------------------------------------------

KtprNumberEdit::KtprNumberEdit(QWidget* parent) : QLineEdit(parent)
{
    // A number on its way: "", "-", "1.", "1e", "1e-".
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"(^\s*[+-]?\d*\.?\d*([eE][+-]?\d*)?\s*$)")), this));
    setAlignment(Qt::AlignRight);
    // Starting with the shown form of 0 makes value() return value_ until the text is edited.
    setText(ShownNumber(0));
    // When editing ends, the parsed value becomes value_ and the text is redrawn from it, so text
    // and value agree again.
    connect(this, &QLineEdit::editingFinished, this, [this] { setValue(value()); });
}

long double KtprNumberEdit::value() const
{
    // The shown text of the value keeps the whole value.
    if (text() == ShownNumber(value_))
        return value_;
    long double v = 0;
    // Text that is not yet a number, such as "-", gives 0.
    return ParseStrictNumber(text().trimmed().toStdString(), v) ? v : 0;
}

void KtprNumberEdit::setValue(long double v)
{
    value_ = v;
    setText(ShownNumber(v));
}

// ---- TfrmKTPR -------------------------------------------------------------------

TfrmKTPR::TfrmKTPR(AppState& state, QWidget* parent) : QDialog(parent), state_(state)
{
    setWindowTitle(U("Формирование протокола поверки КТПР"));
    setModal(true);

    asgTerm = new Grid(3, 3, this);
    asgTerm->setFixedRows(1);
    asgTerm->setText(0, 0, U("Tермометр"));  // a Latin T, as the form always had it
    asgTerm->setText(0, 1, U("Зав. №"));
    asgTerm->setText(0, 2, U("Тип"));
    asgTerm->canEditCell = [](int, int) { return false; };
    // Exactly the header and two sensor rows plus the frame; the table never grows, so scroll bars
    // are off.
    asgTerm->setFixedHeight(3 * asgTerm->verticalHeader()->defaultSectionSize() + 2 * asgTerm->frameWidth());
    asgTerm->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    asgTerm->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    asgTerm->setFocusPolicy(Qt::NoFocus);
    asgTerm->setSelectionMode(QAbstractItemView::NoSelection);
    // Only the role column of the data rows is coloured.
    asgTerm->getCellLook = [this](int row, int col, Grid::CellLook& look) {
        if (row < 1 || col != 2)
            return;
        const QString role = asgTerm->text(row, col);
        if (role == U(Cold))
            look.text = Qt::darkBlue;  // navy
        else if (role == U(Hot))
            look.text = Qt::darkRed;  // maroon
    };
    btnChange = new QPushButton(U("Изменить"), this);

    edR = new KtprNumberEdit(this);
    auto* rRow = new QHBoxLayout;
    rRow->addWidget(new QLabel(U("Сопр. кабеля"), this));
    rRow->addWidget(edR);
    rRow->addWidget(new QLabel(U("Ом"), this));
    rRow->addStretch(1);

    auto* gbFormula = new QGroupBox(U(" Формула для расчета погрешности "), this);
    rb01 = new QRadioButton(U("x0 + x1*dT, °C"), gbFormula);
    rb02 = new QRadioButton(U("x0/dT + x1, %"), gbFormula);
    rb03 = new QRadioButton(U("Таблица, %"), gbFormula);
    rb01->setChecked(true);
    edX0 = new KtprNumberEdit(gbFormula);
    edX1 = new KtprNumberEdit(gbFormula);
    auto* formula = new QGridLayout(gbFormula);
    formula->addWidget(rb01, 0, 0);
    formula->addWidget(rb02, 1, 0);
    formula->addWidget(rb03, 2, 0);
    formula->addWidget(new QLabel(U("x0 = "), gbFormula), 0, 1, Qt::AlignRight);
    formula->addWidget(edX0, 0, 2);
    formula->addWidget(new QLabel(U("x1 = "), gbFormula), 1, 1, Qt::AlignRight);
    formula->addWidget(edX1, 1, 2);

    asgCalc = new Grid(2, 3, this);
    asgCalc->setFixedRows(1);
    asgCalc->setFloatFormat(QStringLiteral("%.5f"));
    asgCalc->setText(0, 0, U("Tг, °C"));
    asgCalc->setText(0, 1, U("dT, °C"));
    asgCalc->setText(0, 2, U("Доп. погр."));
    asgCalc->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    asgCalc->setMinimumHeight(120);
    asgCalc->canEditCell = [this](int row, int col) {
        // The error column is editable only in table mode; in the formula modes Recalculate fills
        // it.
        return row >= 1 && (col == 0 || col == 1 || (col == 2 && rb03->isChecked()));
    };
    asgCalc->editorType = [](int, int) { return Grid::EditorSpec{Grid::Editor::Text, {}}; };
    // Text that does not parse as a number is refused by the editor.
    asgCalc->cellValidate = [](int, int, QString& text, bool& valid) {
        long double v = 0;
        valid = ParseStrictNumber(text.trimmed().toStdString(), v);
    };
    connect(asgCalc, &Grid::cellClick, this, [this](int row, int col) { asgCalc->openEditor(row, col); });
    connect(asgCalc, &Grid::cellEdited, this, [this] { FormChange(asgCalc); });
    connect(asgCalc, &Grid::cellsChanged, this, [this] { FormChange(asgCalc); });
    connect(asgCalc, &Grid::cellRightClick, this, &TfrmKTPR::asgCalcRightClickCell);
    for (Grid* g : {asgTerm, asgCalc})
        g->getAlignment = [](int, int) { return Qt::AlignCenter; };

    pmCalc = new QMenu(this);
    N1 = pmCalc->addAction(U("Удалить точку"));
    connect(N1, &QAction::triggered, this, &TfrmKTPR::N1Click);

    btnAdd = new QPushButton(U("Новая точка"), this);
    btnCalc = new QPushButton(U("Вычислить"), this);
    btnHelp = new QPushButton(U("Помощь"), this);
    btnOk = new QPushButton(U("Протокол"), this);
    btnClose = new QPushButton(U("Отмена"), this);
    btnOk->setDefault(true);
    for (QPushButton* b : {btnChange, btnAdd, btnCalc, btnHelp, btnOk, btnClose})
        connect(b, &QPushButton::clicked, this, [this, b] { BtnClick(b); });
    // clicked is not emitted by setChecked, so ShowParams choosing a radio button does not mark a
    // change.
    for (QRadioButton* rb : {rb01, rb02, rb03})
        connect(rb, &QRadioButton::clicked, this, [this, rb] { FormChange(rb); });
    // The cable resistance changes the protocol as much as x0 and x1 do.
    for (KtprNumberEdit* ed : {edX0, edX1, edR})
        connect(ed, &QLineEdit::textEdited, this, [this, ed] { FormChange(ed); });

    auto* top = new QHBoxLayout;
    top->addWidget(asgTerm, 1);
    top->addWidget(btnChange, 0, Qt::AlignTop);
    auto* tableButtons = new QHBoxLayout;
    tableButtons->addWidget(btnAdd);
    tableButtons->addWidget(btnCalc);
    tableButtons->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(rRow);
    layout->addWidget(gbFormula);
    layout->addWidget(asgCalc, 1);
    layout->addLayout(tableButtons);
    layout->addLayout(buttons);
    resize(440, 520);
}

// Row 0 is the header.
int TfrmKTPR::DataRows() const { return asgCalc->rowCount() - 1; }

bool TfrmKTPR::LoadFromIni(const QString& fileName) { return LoadKtprParams(fileName, *this); }

void TfrmKTPR::SaveToIni(const QString& fileName) { SaveKtprParams(fileName, *this); }

void TfrmKTPR::ShowParams()
{
    // ColdHot true means the first sensor row is the hot one.
    asgTerm->setText(1, 2, U(ColdHot ? Hot : Cold));
    asgTerm->setText(2, 2, U(ColdHot ? Cold : Hot));
    edX0->setValue(X0);
    edX1->setValue(X1);
    edR->setValue(R);
    // A Formula value other than these three leaves the radio buttons as they were.
    if (Formula == FormulaTable)
        rb03->setChecked(true);
    else if (Formula == FormulaLinear)
        rb01->setChecked(true);
    else if (Formula == FormulaInverse)
        rb02->setChecked(true);

    const int n = static_cast<int>(Tx.size());
    // At least one data row is kept: with no points there is one row, and it is blanked; n points
    // give n + 1 rows.
    asgCalc->setRowCount(std::max(n, 1) + 1);
    if (n <= 1)
        for (int c = 0; c < 3; ++c)
            asgCalc->setText(1, c, QString());
    for (int k = 0; k < n; ++k) {
        const size_t i = static_cast<size_t>(k);
        asgCalc->setFloat(k + 1, 0, Tx[i]);
        // Points lacking a dT or deviation entry show NoValue in that cell.
        asgCalc->setFloat(k + 1, 1, i < dT.size() ? dT[i] : NoValue);
        asgCalc->setFloat(k + 1, 2, i < Deviation.size() ? Deviation[i] : NoValue);
    }
    btnCalc->setEnabled(!rb03->isChecked());
}

bool TfrmKTPR::ReadParams()
{
    // The table first: a used row must hold its three numbers.
    std::vector<long double> tx, dt, dev;
    // Rows with an empty Tг cell are skipped entirely; a row with Tг but another cell missing
    // stops the read.
    for (int row = 1; row <= DataRows(); ++row) {
        if (asgCalc->text(row, 0).trimmed().isEmpty())
            continue;
        long double v[3];
        for (int c = 0; c < 3; ++c) {
            if (!CellNumber(asgCalc, row, c, v[c])) {
                // Returns before any field is touched, so the fields keep their previous values.
                state_.prompts->Tell(this, U("Ошибка!"),
                                     U("Не заполнена строка %1 таблицы: нужны Tг, dT и допускаемая погрешность.")
                                         .arg(row),
                                     QMessageBox::Warning);
                return false;
            }
        }
        tx.push_back(v[0]);
        dt.push_back(v[1]);
        dev.push_back(v[2]);
    }

    ColdHot = asgTerm->text(1, 2) == U(Hot);
    X0 = edX0->value();
    X1 = edX1->value();
    R = edR->value();
    if (rb01->isChecked())
        Formula = FormulaLinear;
    else if (rb02->isChecked())
        Formula = FormulaInverse;
    else if (rb03->isChecked())
        Formula = FormulaTable;
    btnCalc->setEnabled(Formula != FormulaTable);
    // The fields change only after every row has passed.
    Tx = std::move(tx);
    dT = std::move(dt);
    Deviation = std::move(dev);
    return true;
}

void TfrmKTPR::Recalculate()
{
    // Only linear versus anything else; callers run this only when rb01 or rb02 is checked.
    const uint8_t formula = rb01->isChecked() ? FormulaLinear : FormulaInverse;
    const long double x0 = edX0->value();
    const long double x1 = edX1->value();
    for (int row = 1; row <= DataRows(); ++row) {
        long double d = 0;
        // Rows lacking Tг or a numeric dT keep their error cell as it was.
        if (asgCalc->text(row, 0).trimmed().isEmpty() || !CellNumber(asgCalc, row, 1, d))
            continue;
        asgCalc->setFloat(row, 2, CalcDeviation(formula, x0, x1, d));
    }
}

void TfrmKTPR::Save()
{
    try {
        // The error is shown and not rethrown, so the caller goes on as after a successful save.
        SaveToIni(state_.SettingsPath());
    } catch (const IniWriteError& e) {
        state_.prompts->Tell(this, U("Ошибка!"),
                             U("Параметры протокола КТПР не сохранены.\n\nФайл: ") +
                                 QString::fromStdString(e.FileName().string()) + "\n" + U("Причина: ") +
                                 QString::fromStdString(e.Reason()),
                             QMessageBox::Warning);
    }
}

void TfrmKTPR::BtnClick(QObject* sender)
{
    if (sender == btnClose) {
        reject();
    } else if (sender == btnOk) {
        // Recalculating marks a change, so in the formula modes ReadParams and Save always run.
        if (rb01->isChecked() || rb02->isChecked()) {
            Recalculate();
            FormChange(btnOk);
        }
        if (ParamsChanged) {
            // A bad table row keeps the dialog open with ParamsChanged still set.
            if (!ReadParams())
                return;
            Save();
        }
        // Cleared before accept so that done does not ask to save again.
        ParamsChanged = false;
        KtprFields& k = state_.ktpr;
        k.KtprAccepted = 1;
        k.KtprColdHot = ColdHot;
        // The inverse and table formulas both give percent, as their labels say.
        k.KtprInPercent = Formula != FormulaLinear;
        k.KtprX0 = X0;
        k.KtprX1 = X1;
        k.KtprR = R;
        k.KtprTx = Tx;
        k.KtprDT = dT;
        k.KtprDeviation = Deviation;
        accept();
    } else if (sender == btnHelp) {
        // Created once, on first use, as this dialog's child.
        if (help_ == nullptr)
            help_ = new HelpWindow(state_.programDir + "/help", this);
        if (!help_->ShowTopic(U(HelpTopic)))
            state_.prompts->Tell(this, U("Помощь"), U("Раздел помощи не найден: ") + U(HelpTopic),
                                 QMessageBox::Warning);
    } else if (sender == btnChange) {
        // Any text other than the cold one counts as not cold, so the first row becomes cold and
        // the second hot.
        const bool firstCold = asgTerm->text(1, 2) == U(Cold);
        asgTerm->setText(1, 2, U(firstCold ? Hot : Cold));
        asgTerm->setText(2, 2, U(firstCold ? Cold : Hot));
        FormChange(btnChange);
    } else if (sender == btnCalc) {
        if (rb01->isChecked() || rb02->isChecked()) {
            Recalculate();
            FormChange(btnCalc);
        }
    } else if (sender == btnAdd) {
        // Appended at the end with Tг and dT 0; its error stays empty until computed or typed.
        const int row = asgCalc->rowCount();
        asgCalc->insertRow(row);
        asgCalc->setFloat(row, 0, 0);
        asgCalc->setFloat(row, 1, 0);
        FormChange(btnAdd);
        asgCalcResize();
    }
}

void TfrmKTPR::FormChange(QObject* sender)
{
    ParamsChanged = true;
    if (sender == rb01 || sender == rb02 || sender == rb03)
        btnCalc->setEnabled(!rb03->isChecked());
}

void TfrmKTPR::asgCalcRightClickCell(int row, int col, const QPoint& globalPos)
{
    // The menu is offered only over a data row that has a temperature.
    const bool onRow = row >= 1 && row <= DataRows() && col >= 0 && col < asgCalc->columnCount() &&
                       !asgCalc->text(row, 0).trimmed().isEmpty();
    // Kept because N1Click runs after the menu closes and receives no row.
    menuRow_ = onRow ? row : 0;
    N1->setVisible(onRow);
    if (!onRow)
        return;
    // Named by the point's temperature, the first cell of its row.
    N1->setText(U("Удалить точку ") + asgCalc->text(row, 0) + U(" °C"));
    pmCalc->popup(globalPos);
}

void TfrmKTPR::N1Click()
{
    // The last data row is blanked rather than removed, keeping one row as ShowParams does.
    if (DataRows() <= 1) {
        for (int c = 0; c < 3; ++c)
            asgCalc->setText(1, c, QString());
    } else if (menuRow_ >= 1 && menuRow_ <= DataRows()) {
        asgCalc->removeRow(menuRow_);
    }
    menuRow_ = 0;
    FormChange(N1);
    asgCalcResize();
}

void TfrmKTPR::asgCalcResize()
{
    const int rowHeight = asgCalc->verticalHeader()->defaultSectionSize();
    // Data rows at the default height plus the header's actual height.
    const int needed = DataRows() * rowHeight + asgCalc->rowHeight(0);
    const int frame = 2 * asgCalc->frameWidth();
    const bool scroll = asgCalc->height() - frame < needed;
    asgCalc->setVerticalScrollBarPolicy(scroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int client = asgCalc->width() - frame - (scroll ? asgCalc->verticalScrollBar()->sizeHint().width() : 0);
    const int cols = asgCalc->columnCount();
    const int each = client / cols;
    for (int c = 0; c < cols - 1; ++c)
        asgCalc->setColumnWidth(c, each);
    // The last column takes the remainder: client 301 with 3 columns gives 100, 100 and 101.
    asgCalc->setColumnWidth(cols - 1, client - each * (cols - 1));
}

void TfrmKTPR::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A failed load marks the parameters changed, so closing offers to save what the fields then
    // hold.
    ParamsChanged = !LoadFromIni(state_.SettingsPath());
    ShowParams();
    asgCalcResize();
    const std::array<QString, 4>& names = state_.ktpr.PairNames;
    // Set after ShowParams on every show; names[0] and names[2] fill the first row's name and
    // number, names[1] and names[3] the second's.
    asgTerm->setText(1, 0, names[0]);
    asgTerm->setText(1, 1, names[2]);
    asgTerm->setText(2, 0, names[1]);
    asgTerm->setText(2, 1, names[3]);
}

void TfrmKTPR::done(int result)
{
    // done is the single point every way of closing passes through.
    if (ParamsChanged) {
        // The program's end that the system asked for (the dialog's parent is the main
        // window) has nobody to answer: the settings file keeps what it holds.
        QWidget* window = parentWidget();
        auto answer = QMessageBox::No;
        if (!TerminationRequested(window))
            answer = state_.prompts->Ask(this, U("Подтверждение"),
                                         U("Параметры были изменены. Сохранить изменения?"),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        // Checked again after the question, since a termination request may come while it is open;
        // the answer is then forced to No.
        if (TerminationRequested(window)) {
            answer = QMessageBox::No;
            std::fprintf(stderr, "%s\n",
                         U("kord4: закрыта по сигналу завершения без сохранения измененных параметров протокола КТПР")
                             .toLocal8Bit()
                             .constData());
        }
        if (answer == QMessageBox::Yes) {
            // A bad table row cancels the close and keeps the dialog open.
            if (!ReadParams())
                return;
            Save();
        }
        // Cleared on No as well, so the edits are dropped and the next show reloads from the file.
        ParamsChanged = false;
    }
    QDialog::done(result);
}

void TfrmKTPR::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The sensor table shares its width out: the name gets the larger part.
    const int client = asgTerm->width() - 2 * asgTerm->frameWidth();
    // Shares are 2/5, 3/10 and the rest: a client width of 400 gives 160, 120 and 120.
    asgTerm->setColumnWidth(0, client * 2 / 5);
    asgTerm->setColumnWidth(1, client * 3 / 10);
    asgTerm->setColumnWidth(2, client - client * 2 / 5 - client * 3 / 10);
    asgCalcResize();
}

}  // namespace kord4
