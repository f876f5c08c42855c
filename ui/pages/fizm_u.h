// The live measurement page: one row per channel with what the run reads (value,
// deviation from the characteristic, spread, drift, ready), the boxes that choose
// which channels the run measures, the three measurement modes as selections of
// rows, and the reference and calibrator choosers rebuilt from the channel table.
// The main window's measurement controls beside the table are its own; the page
// reaches them through the state object and calls back through the main link.
#pragma once

#include <QPoint>
#include <QWidget>
#include <cstdint>

#include "forms.h"

class QAction;
class QMenu;

namespace kord4 {

class AppState;
class Grid;
class MainLink;

class TfrmIzmer : public QWidget {
    Q_OBJECT
public:
    // The "Опрос", "Поверка ТС" and "Поверка ТП" modes of the mode buttons.
    enum Mode { ModeSurvey = 0, ModeResistance = 1, ModeThermocouple = 2 };

    TfrmIzmer(MainLink& link, QWidget* parentPanel);
    ~TfrmIzmer() override;

    // Rebuilds the rows from the channel table and refills the reference and
    // calibrator choosers.
    void RefreshRows();
    // Empties the values of every row / of one row (columns 5..8, the ready box unticked).
    void ClearValues();
    void ClearRowValues(int row);
    void SelectChannelsForMode(int mode);
    // Leaves "Поверка ТС" or "Поверка ТП" for a mode that fits the ticked channels.
    void CheckModeConsistency();

    // The grid's and the menu's handlers.
    void asgIzmClickCell(int row, int col);
    void asgIzmRightClickCell(int row, int col, const QPoint& globalPos);
    void pmIzmPopup();
    void N1Click();
    void N3Click();
    Qt::Alignment asgIzmGetAlignment(int row, int col) const;
    void asgIzmResize();
    void FormResize();

    Grid* asgIzm = nullptr;
    QMenu* pmIzm = nullptr;
    QAction* N1 = nullptr;  // "Копировать содержимое ячейки в буфер"
    QAction* N2 = nullptr;  // separator
    QAction* N3 = nullptr;  // "Вывести в отдельном окне"

    // ---- page state ----
    // The calibrator last chosen in cbIzm2; the main window's chooser handler
    // writes and reads it.
    int32_t CalibratorIndex = 0;
    // Set while this page switches the mode buttons itself, so that a mode handler
    // that hears of it leaves the rows alone.
    bool ModeGuard = false;
    QPoint PopupCell{-1, -1};  // x = column, y = row

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PaintRow(int row, bool ticked);
    bool HasMeasureBox(int row) const;
    void SwitchMode(int mode);
    int SelectedMode() const;
    // The width the column's texts need (its widest text with the cell margins),
    // its heading in one line or in its narrowest two.
    int TextWidth(int col, bool twoLineHeading) const;
    // The width the names merged over columns 3..4 need.
    int MergedWidth() const;

    MainLink& link_;
    AppState& state_;
    bool fitPending_ = false;
};

}  // namespace kord4
