// The current-cable self-calibration: measures a cable's shunt resistance against
// one of the instrument's reference resistors and stores it under the cable's
// number in the settings file, section "Current Cable Values", which every current
// reading divides by. It also adds cables (through the new-cable dialog) and
// deletes them, and keeps its last choices in "Calibration Current Cable".
#pragma once

#include <QString>
#include <QStringList>

#include "fcalib_frame.h"
#include "settings_sections.h"

class QAction;
class QMenu;

namespace kord4 {

class TfrmCableAdd;

// Whether a channel or a reference thermometer measures through the cable ("NN"):
// a current channel, a channel bound to a thermometer with a unified current
// output, or such a thermometer. Deleting it would bind them to another cable.
bool CableInUse(const AppState& state, const QString& number);

class TfrmCalibK : public TfrmCalibFrame {
    Q_OBJECT
public:
    static const char* const WrittenText;
    static const char* const NotWrittenText;
    static const char* const ReadingText;
    static const char* const ReadText;
    static const char* const ReadFailedText;
    static const char* const DeletedText;
    static const char* const NotDeletedText;
    static const char* const InUseText;

    ~TfrmCalibK() override;

protected:
    // Made as a CalibDialog, which stops its job before the dialog goes.
    TfrmCalibK(MainLink& link, QWidget* parent = nullptr);

public:

    void FormCreate();
    void FormShow() override;
    // Joins the last job before the lists it reads go.
    void FormDestroy();
    void BtnClick(QAbstractButton* sender) override;
    // The selected cable's row bold and in view, the result read-only, "Записать"
    // disabled, StateChanged set.
    void cb1Change(QObject* sender = nullptr);
    void Changed(QObject* sender);
    Qt::Alignment asgCalibGetAlignment(int row, int col) const;
    // Offers the delete item for a cable's row (never while a job runs).
    void asgCalibRightClickCell(int row, int col);
    // Deletes the cable of PopupCableRow, unless a job runs or it is in use.
    void N1Click();

    // The worker's parts (on the jobs' threads): the stored values of the listed
    // cables read from the settings file; one cable's value (Real6) written under
    // its number (grid row = index + 1).
    void ReadCableValues(const QString& fileName, const QStringList& numbers);
    void WriteCableValue(const QString& fileName, const QString& number, int index,
                         long double value);

    bool SaveState() override;
    bool LoadState() override;

    // The new-cable dialog "Новый токовый кабель" opens; it registers itself.
    TfrmCableAdd* frmCableAdd = nullptr;

    // ---- controls beyond the frame's ----
    QComboBox* cb2 = nullptr;  // current
    QComboBox* cb3 = nullptr;  // reference resistor
    QPushButton* btnNew = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* N1 = nullptr;

    // The numbers of the cables ("01".."99"), parallel to cb1, the grid's data rows
    // and the two cable lists of the state object.
    QStringList CableNumbers;
    // The grid row the delete item refers to.
    int PopupCableRow = 0;

protected:
    QList<QWidget*> JobInputs() const override;
    // The reference resistor's corrected value is the reference of every measurement.
    int32_t ReadReferences(const CalibInputs& in, CalibReferences& refs) const override;
    long double Result(const CalibInputs& in, const CalibReferences& refs,
                       long double sum) const override;
    bool CanWrite() const override;
    void StartWrite(long double value) override;
    void Closing() override;

private:
    friend class TfrmCableAdd;
    void BuildControls();
};

}  // namespace kord4
