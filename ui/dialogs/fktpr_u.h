// The matched-pair protocol dialog: before a matched-pair ("КТПР") protocol is
// made, the operator chooses which sensor is the cold one and which the hot one,
// the cable resistance and the permitted error of the pair (by a formula in x0 and
// x1, or by a table of points). The parameters persist in the settings file's
// section "KTPR Protocol"; "Протокол" hands them to the main window's Ktpr… fields.
#pragma once

#include <QDialog>
#include <QLineEdit>

#include "ktpr_u.h"

class QAction;
class QMenu;
class QPushButton;
class QRadioButton;

namespace kord4 {

class AppState;
class Grid;
class HelpWindow;

// A numeric edit shown as "###0.#####" that keeps the 80-bit value it was given
// as long as its text is not edited.
class KtprNumberEdit : public QLineEdit {
public:
    explicit KtprNumberEdit(QWidget* parent = nullptr);
    long double value() const;
    void setValue(long double v);

private:
    long double value_ = 0;
};

class TfrmKTPR : public QDialog, public KtprParams {
    Q_OBJECT

public:
    // FormCreate.
    explicit TfrmKTPR(AppState& state, QWidget* parent = nullptr);

    // A parameter was edited since it was loaded or saved.
    bool ParamsChanged = false;

    bool LoadFromIni(const QString& fileName);
    // IniWriteError reaches the caller.
    void SaveToIni(const QString& fileName);
    // Fields to controls.
    void ShowParams();
    // Controls to fields. False when a table row that is used (its first cell filled)
    // lacks a number: the operator is told which row and the fields keep their values.
    bool ReadParams();

    // The six buttons.
    void BtnClick(QObject* sender);
    // An edit of x0, x1, the cable resistance, a table cell or the roles, or a click
    // on a formula.
    void FormChange(QObject* sender);
    // "Удалить точку" of the table's pop-up menu.
    void N1Click();
    // Scroll bar and column widths of the table for its size and rows.
    void asgCalcResize();

    // The row the pop-up menu deletes (0 when it is hidden).
    int MenuRow() const { return menuRow_; }
    HelpWindow* Help() const { return help_; }

    Grid* asgTerm;
    QPushButton* btnChange;
    KtprNumberEdit* edR;
    QRadioButton* rb01;
    QRadioButton* rb02;
    QRadioButton* rb03;
    KtprNumberEdit* edX0;
    KtprNumberEdit* edX1;
    Grid* asgCalc;
    QPushButton* btnAdd;
    QPushButton* btnCalc;
    QPushButton* btnHelp;
    QPushButton* btnOk;
    QPushButton* btnClose;
    QMenu* pmCalc;
    QAction* N1;

protected:
    // FormShow.
    void showEvent(QShowEvent* event) override;
    // FormClose: every way of closing (Cancel, Escape, the window's button, "Протокол").
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void asgCalcRightClickCell(int row, int col, const QPoint& globalPos);
    // Column 2 from the formula for every used row.
    void Recalculate();
    void Save();
    int DataRows() const;

    AppState& state_;
    HelpWindow* help_ = nullptr;
    int menuRow_ = 0;
};

}  // namespace kord4
