// The channel table: what hangs on each of the 16 measuring channels (kind, name,
// serial number, characteristic, class, range, length and the measuring
// parameters of a resistance thermometer or current output), or which ticked
// reference thermometer a channel carries. The grid is the editing surface of the
// channel objects, which read themselves from their rows and show themselves in
// them; this page decides who may edit which cell with which editor, fills the
// defaults a choice implies, validates typed values and keeps the section
// "Channels" of the project file.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "grid.h"

class QAction;
class QMenu;

namespace kord4 {

class AppState;
class IniFile;
class MainLink;
class TChan;
class TTerm;
class TfrmIzmer;

class TfrmChannels : public QWidget {
    Q_OBJECT
public:
    TfrmChannels(MainLink& link, QWidget* parentPanel);
    ~TfrmChannels() override;

    // The measurement page, whose value cells of a row an entry here empties.
    void SetMeasurementPage(TfrmIzmer* page) { frmIzmer_ = page; }

    // The section "Channels": erased and written anew from the rows into the
    // caller's open project file, which the caller writes / read into the channels
    // and shown, from the caller's file or, at the start, from the settings file by
    // its name.
    bool LoadFromFile(const QString& fileName);
    void SaveToFile(IniFile& ini);
    void LoadFromFile(const IniFile& ini);
    // Every channel to the default text (the callers mark the project modified).
    void ClearAll();

    // The grid's handlers.
    Qt::Alignment asgChanGetAlignment(int row, int col) const;
    bool asgChanCanEditCell(int row, int col) const;
    Grid::EditorSpec asgChanGetEditorType(int row, int col) const;
    void asgChanCanClickCell(int row, int col);
    void asgChanClickCell(int row, int col);
    void asgChanComboChange(int row, int col, const QString& text, int index);
    void asgChanCellValidate(int row, int col, QString& text, bool& valid);
    void asgChanRightClickCell(int row, int col, const QPoint& globalPos);
    void pmChanClick(QAction* item);
    void asgChanCellsChanged();
    void asgChanResize();

    Grid* asgChan = nullptr;
    QMenu* pmChan = nullptr;
    QAction* pmChanCopy = nullptr;   // "Копировать настройки канала"
    QAction* pmChanPaste = nullptr;  // "Вставить настройки в канал"
    QAction* pmChanClear = nullptr;  // "Очистить канал"

    // One channel's settings as copied by the pop-up menu, for the whole run of the
    // program (it survives closing and opening projects).
    QString ChannelCopyText;
    int PopupRow = -1;  // the row the pop-up menu acts on

private:
    TChan& Channel(int row) const;
    // The thermometer a row's channel is bound to (exact name), nil when none.
    TTerm* BoundThermometer(int row, int* index = nullptr) const;
    // The position of the column-1 text in KindItems, -1 when it is in neither list.
    int KindIndex(int row) const;
    // The table is the run's, from the press of "Вкл." on: no edits, no pop-up menu.
    bool Frozen() const;
    void RestoreCaption(int row);
    void ShowCaptions();
    // False when only the wiring of a resistance row changed (nothing else to redo).
    bool ChooseKind(int row, const QString& text, int index);
    void FillSensorDefaults(int row, int kind);
    void ChooseCharacteristic(int row, const QString& text);
    void ChooseClass(int row, const QString& text);
    void ValidateBound(int row, int col, TTerm& term, int termIndex, QString& text);
    void PassToOtherRows(int row, int col, int termIndex, const QString& text);

    MainLink& link_;
    AppState& state_;
    TfrmIzmer* frmIzmer_ = nullptr;
};

}  // namespace kord4
