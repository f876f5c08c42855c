// The results page: the recorded point chosen in the main window's point list,
// channel by channel, with the include-in-protocol boxes; and the operations that
// record, overwrite, delete and clear points.
//
// Points are held three times, always in the same order: PointList (the points),
// the results page's check list clbRez (one item per point, ticks choose the
// protocol's points) and the measurement page's list lbIzm1 (one item per point and
// the last item "Новая запись").
#pragma once

#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <unordered_set>

class QLabel;
class QLineEdit;

namespace kord4 {

class Grid;
class MainLink;

class TfrmRezults : public QWidget {
    Q_OBJECT

public:
    // Builds the page into parentPanel (filling it), hidden until points exist, and
    // hands its controls to the state object, which outlives the page.
    TfrmRezults(MainLink& link, QWidget* parentPanel);
    ~TfrmRezults() override;

    // Records a new point when "Новая запись" (or nothing) is selected in lbIzm1,
    // else records over the selected point.
    void RecordPoint();
    // Deletes the point selected in lbIzm1; nothing when no point is selected.
    void DeletePoint();
    void ClearPoints();
    // The page and the protocol controls available exactly while points exist.
    void SetResultsVisible(bool value);

    // Handlers of the results table.
    void asgRezClickCell(int row, int col);
    Qt::Alignment asgRezGetAlignment(int row, int col) const;
    void asgRezResize();
    void FormResize();

    // ---- controls, as the form names them ----
    QWidget* Panel1 = nullptr;  // the fields above the table
    QLineEdit* edRez1 = nullptr;  // "Темпер. эт. терм., °C"
    QLineEdit* edRez2 = nullptr;  // "Калибратор"
    QLineEdit* edRez3 = nullptr;  // "СКО(N), °C"
    QLabel* lblRez = nullptr;     // the point's name (hidden)
    Grid* asgRez = nullptr;

    static const QString NewRecord;   // "Новая запись"
    static const QString PointPrefix;  // "Точка №"

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The point numbers the names in lbIzm1 use, kept from one recording to the next
    // so that a recording does not read every name again; any change of the list
    // that a recording did not make (a deletion, a project opened) drops them.
    void KnowPointNumbers(QListWidget* list);
    int TakeFreeNumber();

    MainLink& link_;
    QPointer<QListWidget> numbered_;       // the list the numbers are of
    QMetaObject::Connection watch_[5];
    std::unordered_set<int> usedNumbers_;
    int freeFrom_ = 1;       // every number below is used
    bool numbersKnown_ = false;
    bool recording_ = false;  // the list changes are the recording's own
};

}  // namespace kord4
