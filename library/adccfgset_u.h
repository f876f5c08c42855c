// The library's own dialog for editing one ADC configuration as a table of its six
// steps, and the ADC configuration files (".adc") it saves and loads at mode 0.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>
#include <QStringList>
#include <bitset>
#include <cstdint>
#include <functional>

#include "adccfg_u.h"
#include "grid.h"

class QAction;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;
class QWidget;

namespace kord4 {

// The modal result every way of closing the dialog gives (the VCL's mrCancel);
// callers look at the changed flag instead.
inline constexpr int AdcDialogResult = 2;

class TfADCCfgSet : public QDialog {
    Q_OBJECT

public:
    // Grid geometry: 7 columns (captions + six steps) and 17 rows (headers + fields).
    static constexpr int ColCount = 7;
    static constexpr int RowCount = 17;
    static constexpr int CaptionWidth = 163;
    static constexpr int StepWidth = 80;
    static constexpr int RowHeight = 22;
    static constexpr int SideMargin = 3;

    enum class CellEditor { None, CheckBox, List, Number };

    struct CellColor {
        QColor background;
        QColor text;
        QFont font;
    };

    // The operator's choices that leave the dialog: file names, the clear question
    // and the failure report. Each defaults to the standard dialog; tests put their
    // own in so nothing blocks.
    struct Prompts {
        // (parent, folder, filter) → the chosen file, empty when cancelled.
        std::function<QString(QWidget*, const QString&, const QString&)> openFileName;
        std::function<QString(QWidget*, const QString&, const QString&)> saveFileName;
        // (parent, question) → true for OK.
        std::function<bool(QWidget*, const QString&)> confirm;
        // (parent, message) — a failure the operator must hear of.
        std::function<void(QWidget*, const QString&)> report;
    };

    explicit TfADCCfgSet(QWidget* parent = nullptr);
    ~TfADCCfgSet() override;

    // Attaches the configuration (edited in place), applies the mode, fills the grid
    // and shows the dialog modally; Changed receives the changed flag. Returns 2.
    int Execute(TADCCfg& cfg, const QString& caption, uint8_t mode, uint8_t& changed);
    // The caption as the exported interface receives it: Windows-1251 bytes, nil
    // giving an empty caption.
    static QString CaptionFromCp1251(const char* caption);

    // Execute's steps before the dialog is shown, for callers that show it themselves.
    void Prepare(TADCCfg& cfg, const QString& caption, uint8_t mode);

    void SetMode(uint8_t mode);
    void ObjectToGrid();
    void GridToObject();
    // Both answer whether the file was read or written; a failure is reported to the
    // operator and leaves the configuration as it was.
    bool LoadFromFile(const QString& fileName);
    bool SaveToFile(const QString& fileName);
    void ResetConfig();

    // The grid's events, as the grid asks them.
    CellEditor SGGetEditorType(int row, int col) const;
    bool SGCanEditCell(int row, int col) const;
    // Refuses (valid := false) a number outside the row's range or a text outside its list.
    void SGCellValidate(int row, int col, const QString& value, bool& valid) const;
    CellColor SGGetCellColor(int row, int col) const;
    Qt::Alignment SGGetAlignment(int row, int col) const;
    QString SGGridHint(int row, int col) const;
    void SGCheckBoxClick(int row, int col, bool checked);
    void SGCellsChanged();
    void SGClickCell(int row, int col);
    // Every tool-bar button, menu item and button of the dialog goes here.
    void btnClick(QObject* control);

    // The texts a list row offers, empty for other rows.
    QStringList RowItems(int row) const;
    bool IsChecked(int row, int col) const;
    // The dialog's state, as the caller and the tests see it.
    uint8_t Mode() const { return mode_; }
    uint8_t Changed() const { return changed_; }
    bool HintsOn() const { return hintsOn_; }
    bool RowVisible(int row) const { return rowsVisible_.test(static_cast<size_t>(row)); }
    bool RowEditable(int row) const { return rowsEditable_.test(static_cast<size_t>(row)); }

    // The ".adc" file as the file dialogs offer it.
    static const QString FileFilter;      // in the "name|patterns" form ("…|*.adc|…")
    static QString QtFileFilter();        // the same for Qt's file dialogs ("…;;…")
    static QString DefaultFolder();       // the program's folder
    static constexpr const char* FileSection = "KORD ADC Configuration";
    static constexpr const char* FileKey = "ADCCfg";

    Prompts prompts;

    // Controls, named as the form names them.
    Grid* SG = nullptr;
    QMenuBar* mmMain = nullptr;
    QMenu* miFile = nullptr;
    QMenu* miHelp = nullptr;
    QAction* miSave = nullptr;
    QAction* miLoad = nullptr;
    QAction* miClear = nullptr;
    QAction* miExit = nullptr;
    QAction* miHints = nullptr;
    QToolBar* tbMain = nullptr;
    QAction* tbSave = nullptr;
    QAction* tbLoad = nullptr;
    QAction* tbHints = nullptr;
    QAction* tbClear = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;   // FormShow
    void closeEvent(QCloseEvent* event) override; // FormClose

private:
    void FormCreate();
    void BuildGrid();
    void SetHints(bool on);
    void RepaintColumn(int col);
    void SetChecked(int row, int col, bool checked);
    void SetCellText(int row, int col, const QString& text);
    QString CellText(int row, int col) const;
    int VisibleRowCount() const;
    void CloseDialog();

    TADCCfg* cfg_ = nullptr;
    uint8_t mode_ = 2;
    uint8_t changed_ = 0;
    bool hintsOn_ = false;
    std::bitset<ColCount> used_;
    std::bitset<ColCount> colsVisible_;
    std::bitset<ColCount> colsEditable_;
    std::bitset<RowCount> rowsVisible_;
    std::bitset<RowCount> rowsEditable_;
};

}  // namespace kord4
