/*
 * Builds and drives the channel grid: a heading row, a number column and one row per channel,
 * whose cells the TChan objects read with ReadFromGrid and fill with ShowInGrid. The grid asks
 * this page through callbacks whether a cell is editable, which editor it gets and how it is
 * aligned. List choices go through asgChanComboChange to ChooseKind, ChooseCharacteristic and
 * ChooseClass, which fill the cells that depend on them; typed entries go through
 * asgChanCellValidate. A row bound to a reference thermometer from TermList shows its name across
 * merged cells, and an edit of its measuring parameters is written into the TTerm and copied to
 * every other row bound to it. The pop-up menu copies, pastes and clears one channel, and
 * SaveToFile and LoadFromFile move each channel's record text to and from the keys Chan1, Chan2
 * and so on of one section.
 */
#include "fchan_u.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app_state.h"
#include "command_gate.h"
#include "chan_u.h"
#include "data_u.h"
#include "fizm_u.h"
#include "inifile.h"
#include "look_u.h"
#include "main_link.h"
#include "term_u.h"
#include "text.h"

namespace kord4 {

namespace {

// Project-file section whose keys ChanN hold each channel's record text.
constexpr const char* Section = "Channels";

// The grid's margin left and right of a cell's text.
constexpr int CellTextMargin = 2;

// Positions in ResistanceClassItems and ThermocoupleClassItems.
constexpr int ClassAA = 0;
// ClassAA indexes ResistanceClassItems while Class1 and Class2 index ThermocoupleClassItems, which
// is why ClassAA and Class1 share 0.
constexpr int Class1 = 0;
constexpr int Class2 = 1;

// Reference resistor and current that suit a resistance characteristic: the low
// (10 Ω) ones need more current and the small resistor, the high (500 Ω and
// 1000 Ω) ones less current and the large resistor; class AA is measured with a
// smaller current to keep self-heating down. Indexes into ResistorItems and
// CurrentItems.
struct MeasuringDefaults {
    // Index into ResistorItems.
    int resistor;
    // Index into CurrentItems for any resistance class but AA.
    int current;
    // Index into CurrentItems when class AA is chosen.
    int currentAA;
};
constexpr MeasuringDefaults LowGroup{0, 5, 2};     // "15 Ом", "2.0 мА", "0.5 мА"
constexpr MeasuringDefaults MiddleGroup{1, 3, 2};  // "150 Ом", "1.0 мА", "0.5 мА"
constexpr MeasuringDefaults HighGroup{2, 1, 1};    // "1000 Ом", "0.2 мА", "0.2 мА"

// By position in ResistanceNshItems.
MeasuringDefaults GroupOf(int nsh)
{
    // Every position not listed here gets MiddleGroup.
    switch (nsh) {
    case 0:   // 10M1
    case 4:   // 10M2
    case 8:   // 10П
    case 13:  // Pt10
        return LowGroup;
    case 12:  // 500П
    case 16:  // Pt500
    case 17:  // Pt1000
        return HighGroup;
    default:
        return MiddleGroup;
    }
}

// Default texts of a channel's first choice of a kind: its first two fields from
// the channel, or "Demo " and the row number, and the row number as three digits.
QString DemoName(int row) { return QStringLiteral("Demo ") + QString::number(row); }
// Row 7 gives "007"; the width is a minimum, so a longer number keeps all its digits.
QString DemoSerial(int row) { return QString("%1").arg(row, 3, 10, QChar('0')); }

// True when bit cls of the characteristic's mask in ResistanceClassMasks is set; an nsh outside
// the table or a class outside 0..31 gives false, so an unknown characteristic (-1) allows no
// class.
bool AllowsClass(int nsh, int cls)
{
    return nsh >= 0 && nsh < static_cast<int>(ResistanceClassMasks.size()) && cls >= 0 && cls < 32 &&
           (ResistanceClassMasks[static_cast<size_t>(nsh)] >> cls & 1u) != 0;
}

// The first class at or after `from` that the characteristic allows; from the
// start of the list when none follows (every characteristic allows some class).
int FirstAllowedClass(int nsh, int from, int count)
{
    // First pass: from `from`, clamped to 0, to the end of the list.
    for (int c = std::max(from, 0); c < count; ++c)
        if (AllowsClass(nsh, c))
            return c;
    // Second pass wraps to the start: with from 2 and only class 0 allowed, the first pass finds
    // nothing and this one returns 0.
    for (int c = 0; c < count; ++c)
        if (AllowsClass(nsh, c))
            return c;
    // Falls back to the first class when no class below count is allowed.
    return 0;
}

// The ThermocoupleClassItems position that the type at this ThermocoupleNshItems position
// excludes; -1 for a position outside the table.
int ExcludedClass(int tcType)
{
    return tcType >= 0 && tcType < static_cast<int>(ThermocoupleExcludedClass.size())
               ? ThermocoupleExcludedClass[static_cast<size_t>(tcType)]
               : -1;
}

// True when text equals any entry of ChannelKindNames; asgChanCellValidate uses it to turn a kind
// name typed into another cell into that cell's default.
bool IsChannelKindName(const QString& text)
{
    return std::any_of(ChannelKindNames.begin(), ChannelKindNames.end(),
                       [&text](const char* name) { return text == QString::fromUtf8(name); });
}

// The list's entry for code, or otherwise when the code is past the end, as an unset code of 255
// is.
QString ItemOr(const QStringList& list, uint8_t code, const QString& otherwise)
{
    return code < list.size() ? list[code] : otherwise;
}

// The entry "каб. " + cable, else the list's first entry, empty for an empty list.
QString CableEntry(const QStringList& cables, const QString& cable)
{
    // CablePrefix is put before the bare cable number that the channel or thermometer keeps.
    const QString entry = QString::fromUtf8(CablePrefix) + cable;
    if (cables.contains(entry))
        return entry;
    // An unknown cable falls back to the first entry rather than leaving a text the list does not
    // hold.
    return cables.isEmpty() ? QString() : cables.first();
}

// The entry of clbTerm that bears exactly this name, when TermList has it too.
int TermIndexByName(const AppState& state, const QString& name)
{
    // The code treats clbTerm positions as TermList indexes; without the list or with an empty
    // name there is no match.
    const QListWidget* clb = state.clbTerm;
    if (clb == nullptr || name.isEmpty())
        return -1;
    for (int i = 0; i < clb->count(); ++i)
        if (clb->item(i)->text() == name)
            return i < static_cast<int>(state.TermList.size()) ? i : -1;
    return -1;
}

// Only kinds from TermResistance to TermUnified index ReferenceKindCaptions, so only they have a
// caption.
bool HasCaption(const TTerm& t) { return t.kind >= TermResistance && t.kind <= TermUnified; }

QString Caption(const TTerm& t)
{
    // The bare name stays at the front of the caption; RestoreCaption compares the kind cell with
    // that bare name to know whether to put the caption back.
    return t.name + " (" + QString::fromUtf8(ReferenceKindCaptions[t.kind - TermResistance]) + ")";
}

}  // namespace

// Builds the grid, wires its callbacks and signals to this page, creates the row pop-up menu and
// puts the grid into state_.asgChan, which the destructor clears again.
TfrmChannels::TfrmChannels(MainLink& link, QWidget* parentPanel)
    : QWidget(parentPanel), link_(link), state_(link.State())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // ChanCount channel rows plus the heading row.
    asgChan = new Grid(ChanCount + 1, ChanColCount, this);
    asgChan->setObjectName("asgChan");
    layout->addWidget(asgChan);
    {
        // Repaints are held until the block ends, while every heading and number cell is written.
        GridUpdate suspended(asgChan);
        asgChan->setFixedRows(1);
        asgChan->setFixedCols(1);
        // Numbers written with formatFloat get five decimals, so 100 shows as "100.00000".
        asgChan->setFloatFormat("%.5f");
        QFont bold = asgChan->font();
        bold.setBold(true);
        for (int c = 0; c < ChanColCount; ++c) {
            asgChan->setText(0, c, QString::fromUtf8(ChanColumns[c].title));
            asgChan->setCellFont(0, c, bold);
        }
        // A heading wider than its column in this font widens the column.
        const QFontMetrics headings(bold);
        // The last column is left out here; asgChanResize sets ColCable's width from the space the
        // columns before it leave.
        for (int c = 0; c < ChanColCount - 1; ++c)
            asgChan->setColumnWidth(
                c, std::max(ChanColumns[c].width,
                            headings.size(0, QString::fromUtf8(ChanColumns[c].title)).width() + 2 * CellTextMargin));
        for (int r = 1; r <= ChanCount; ++r) {
            // Channel numbers as two digits: 01, 02 and so on.
            asgChan->setText(r, ColChanNo, QString("%1").arg(r, 2, 10, QChar('0')));
            // Every row starts with the kind "-".
            asgChan->setText(r, ColKind, "-");
        }
    }
    // Called once here because the resized signal is connected only further down.
    asgChanResize();
    // A list choice fills its neighbours through the choice handler; a pasted list
    // text would bypass it, so block changes reach the text and number cells only.
    asgChan->setBlockChangesToLists(false);
    asgChan->getAlignment = [this](int row, int col) { return asgChanGetAlignment(row, col); };
    asgChan->canEditCell = [this](int row, int col) { return asgChanCanEditCell(row, col); };
    asgChan->editorType = [this](int row, int col) { return asgChanGetEditorType(row, col); };
    asgChan->comboChange = [this](int row, int col, const QString& text, int index) {
        asgChanComboChange(row, col, text, index);
    };
    asgChan->cellValidate = [this](int row, int col, QString& text, bool& valid) {
        asgChanCellValidate(row, col, text, valid);
    };
    // A click first lets asgChanCanClickCell put a bound row's bare name into the kind cell, then
    // asgChanClickCell opens the editor on that text.
    connect(asgChan, &Grid::cellClick, this, [this](int row, int col) {
        asgChanCanClickCell(row, col);
        asgChanClickCell(row, col);
    });
    connect(asgChan, &Grid::cellRightClick, this, &TfrmChannels::asgChanRightClickCell);
    connect(asgChan, &Grid::cellsChanged, this, &TfrmChannels::asgChanCellsChanged);
    connect(asgChan, &Grid::resized, this, &TfrmChannels::asgChanResize);
    // Every entry or choice that changed a cell changes the project.
    connect(asgChan, &Grid::cellEdited, this, [this](int, int) { link_.SetProjectModified(); });
    // A bound row's list shows the thermometer's plain name while it is open; a
    // list closed without a choice gives the row its caption back.
    connect(asgChan, &Grid::editorClosed, this, [this](int row, int) { RestoreCaption(row); });

    pmChan = new QMenu(this);
    pmChan->setObjectName("pmChan");
    pmChanCopy = pmChan->addAction(QStringLiteral("Копировать настройки канала"));
    pmChanPaste = pmChan->addAction(QStringLiteral("Вставить настройки в канал"));
    pmChan->addSeparator();
    pmChanClear = pmChan->addAction(QStringLiteral("Очистить канал"));
    connect(pmChan, &QMenu::triggered, this, &TfrmChannels::pmChanClick);

    // Nothing is copied when the page is built.
    ChannelCopyText.clear();
    state_.asgChan = asgChan;

    FillPanel(parentPanel, this);
    setVisible(true);
}

TfrmChannels::~TfrmChannels()
{
    // Clears the shared pointer only when it still points at this grid, so a grid registered later
    // keeps its entry.
    if (state_.asgChan == asgChan)
        state_.asgChan = nullptr;
}

// ---- lookups ------------------------------------------------------------------------------

TChan& TfrmChannels::Channel(int row) const { return *state_.ChanList[static_cast<size_t>(row - 1)]; }

TTerm* TfrmChannels::BoundThermometer(int row, int* index) const
{
    // Rows outside the channel list, the heading row 0 among them, give nil and leave index
    // untouched.
    if (row < 1 || row > static_cast<int>(state_.ChanList.size()))
        return nullptr;
    const TChan& ch = Channel(row);
    // A negative index means no bound thermometer; the caller's index still receives it.
    const int i = ch.BoundTerm();
    if (index != nullptr)
        *index = i;
    return i < 0 ? nullptr : state_.TermList[static_cast<size_t>(i)].get();
}

int TfrmChannels::KindIndex(int row) const
{
    // indexOf gives -1 for a text not in KindItems.
    return static_cast<int>(state_.lists.KindItems.indexOf(asgChan->text(row, ColKind)));
}

bool TfrmChannels::Frozen() const
{
    // Frozen whenever the command gate refuses EditChannels.
    return !Allowed(state_, Command::EditChannels);
}

void TfrmChannels::RestoreCaption(int row)
{
    // The caption comes back only while the cell still holds the bare name that
    // asgChanCanClickCell wrote for the list; any other text, such as a new choice, stays.
    const TTerm* t = BoundThermometer(row);
    // A thermometer whose kind is not set yet has no caption: its row shows the name.
    if (t != nullptr && HasCaption(*t) && asgChan->text(row, ColKind) == t->name)
        asgChan->setText(row, ColKind, Caption(*t));
}

void TfrmChannels::ShowCaptions()
{
    // Bounded by both ChanCount and the list's size, so a shorter ChanList is not overrun.
    for (int r = 1; r <= ChanCount && r <= static_cast<int>(state_.ChanList.size()); ++r)
        RestoreCaption(r);
}

// ---- edit rights, editors, clicks -------------------------------------------------------

Qt::Alignment TfrmChannels::asgChanGetAlignment(int row, int col) const
{
    // Kind cells, which can hold long thermometer captions, are left-aligned; the headings and
    // every other cell are centred.
    if (row > 0 && col == ColKind)
        return Qt::AlignLeft | Qt::AlignVCenter;
    return Qt::AlignCenter;
}

bool TfrmChannels::asgChanCanEditCell(int row, int col) const
{
    // The heading row, the number column and cells outside the grid never open an editor.
    if (row <= 0 || col <= 0 || row >= asgChan->rowCount() || col >= asgChan->columnCount())
        return false;
    if (Frozen())
        return false;
    // A bound row's editable cells follow the thermometer's kind, not the kind cell, which holds
    // its caption.
    if (const TTerm* t = BoundThermometer(row)) {
        switch (t->kind) {
        case TermResistance:
            // The cable cell of a bound resistance row holds no value; ValidateBound empties any
            // entry there.
            return col != ColCable;
        case TermThermocouple:
        case TermUnified:
            return true;
        default:
            // Nothing to set for a thermometer of no known kind but the row's kind.
            return col == ColKind;
        }
    }
    // For an unbound row k is the KindItems position; a text not in the list gives -1, which
    // passes the k != 0 tests but not the k > 0 ones.
    const int k = KindIndex(row);
    switch (col) {
    case ColKind:
        return true;
    case ColName:
    case ColSerial:
        return k > 0;
    case ColNsh:
        // Kind 7 keeps the fixed characteristic FillSensorDefaults writes and has no class.
        return k > 0 && k != 7;
    case ColClass:
        return k != 0 && k != 7;
    case ColTMin:
    case ColTMax:
    case ColLength:
        return k != 0;
    case ColResistor:
    case ColCurrent:
        // Reference resistor and current exist only for the three resistance kinds.
        return k >= 1 && k <= 3;
    case ColCable:
        // This column holds a resistance value for kinds 1 to 3 and a cable for kind 6.
        return (k >= 1 && k <= 3) || k == 6;
    default:
        return false;
    }
}

Grid::EditorSpec TfrmChannels::asgChanGetEditorType(int row, int col) const
{
    using E = Grid::Editor;
    const DataLists& l = state_.lists;
    // Parameter columns of a bound row get the lists its thermometer's kind needs; every other
    // column falls through to the rules for unbound rows.
    if (const TTerm* t = BoundThermometer(row)) {
        if (t->kind == TermResistance && col == ColResistor)
            return {E::List, l.ResistorItems};
        if (t->kind == TermResistance && col == ColCurrent)
            return {E::List, l.CurrentItems};
        if (t->kind == TermUnified && col == ColCable)
            return {E::List, l.CableItems};
    }
    const int k = KindIndex(row);
    const bool resistance = k >= 1 && k <= 3;
    const bool thermocouple = k == 4 || k == 5;
    switch (col) {
    case ColKind:
        return {E::List, l.KindItems};
    case ColNsh:
        if (resistance)
            return {E::List, l.ResistanceNshItems};
        if (thermocouple)
            return {E::List, l.ThermocoupleNshItems};
        if (k == 6)
            return {E::List, l.CurrentOutputItems};
        return {E::Text, {}};
    case ColClass: {
        const QString nsh = asgChan->text(row, ColNsh);
        if (resistance) {
            // An unknown characteristic (-1) lists every class rather than none.
            const int n = static_cast<int>(l.ResistanceNshItems.indexOf(nsh));
            QStringList classes;
            for (int c = 0; c < l.ResistanceClassItems.size(); ++c)
                if (n < 0 || AllowsClass(n, c))
                    classes << l.ResistanceClassItems[c];
            return {E::List, classes};
        }
        if (thermocouple) {
            // Drops the one class the type excludes; an unknown type gives -1, which no loop index
            // equals, so all classes stay.
            const int excluded = ExcludedClass(static_cast<int>(l.ThermocoupleNshItems.indexOf(nsh)));
            QStringList classes;
            for (int c = 0; c < l.ThermocoupleClassItems.size(); ++c)
                if (c != excluded)
                    classes << l.ThermocoupleClassItems[c];
            return {E::List, classes};
        }
        if (k == 6)
            return {E::List, l.AccuracyItems};
        return {E::Text, {}};
    }
    case ColResistor:
        return resistance ? Grid::EditorSpec{E::List, l.ResistorItems} : Grid::EditorSpec{E::Text, {}};
    case ColCurrent:
        return resistance ? Grid::EditorSpec{E::List, l.CurrentItems} : Grid::EditorSpec{E::Text, {}};
    case ColCable:
        if (resistance)
            return {E::Number, {}};
        if (k == 6)
            return {E::List, l.CableItems};
        return {E::Text, {}};
    default:
        return {E::Text, {}};
    }
}

void TfrmChannels::asgChanCanClickCell(int row, int col)
{
    // The kind list of a bound row opens on the thermometer's entry.
    if (col != ColKind || !asgChanCanEditCell(row, col))
        return;
    // The bare name makes the list open on the thermometer's own entry; RestoreCaption puts the
    // caption back when the list closes without a choice.
    if (const TTerm* t = BoundThermometer(row))
        asgChan->setText(row, ColKind, t->name);
}

void TfrmChannels::asgChanClickCell(int row, int col)
{
    // The heading row and the number column ignore clicks.
    if (row <= 0 || col <= 0)
        return;
    if (const TTerm* t = BoundThermometer(row)) {
        // From ColResistor on, a bound resistance row opens its own parameter lists, and its cable
        // cell opens nothing.
        if (t->kind == TermResistance && col >= ColResistor) {
            if (col != ColCable)
                asgChan->openEditor(row, col);
            return;
        }
        // Other editable cells of a bound row get the bare name, except the cable cell of a
        // unified row, which holds a real cable entry.
        if (!(t->kind == TermUnified && col == ColCable) && asgChanCanEditCell(row, col) &&
            asgChan->text(row, col) != t->name)
            asgChan->setText(row, col, t->name);
        // When no editor opens, there is nothing to close, so the caption is put back here.
        if (!asgChan->openEditor(row, col))
            RestoreCaption(row);
        return;
    }
    asgChan->openEditor(row, col);
}

// ---- list choices ------------------------------------------------------------------------

void TfrmChannels::asgChanComboChange(int row, int col, const QString& text, int index)
{
    // Rows beyond the channel list are ignored.
    if (row < 1 || row > static_cast<int>(state_.ChanList.size()))
        return;
    // Holds repaints while a choice rewrites several cells of the row.
    GridUpdate suspended(asgChan);
    switch (col) {
    case ColKind:
        // ChooseKind gives false only for a change of wiring, where the captions need no refresh.
        if (ChooseKind(row, text, index))
            ShowCaptions();
        break;
    case ColNsh:
        ChooseCharacteristic(row, text);
        ShowCaptions();
        break;
    case ColClass:
        ChooseClass(row, text);
        ShowCaptions();
        break;
    default:
        // Any other list choice only refreshes the captions.
        ShowCaptions();
        break;
    }
}

bool TfrmChannels::ChooseKind(int row, const QString& text, int index)
{
    TChan& ch = Channel(row);
    const DataLists& l = state_.lists;
    const QString old = asgChan->text(row, ColKind);
    // Taken before any cell changes: whether the row carried a thermometer before this choice.
    const bool wasBound = ch.BoundTerm() >= 0;
    // The channel remembers the row's values for the kind it leaves.
    if (old != "-" && TermIndexByName(state_, old) < 0)
        ch.ReadFromGrid();

    // Positions within ChannelKindNames are the plain kinds; a thermometer entry is found by its
    // text below.
    if (index >= 0 && index < static_cast<int>(ChannelKindNames.size())) {
        // A choice among kinds 1 to 3 on an unbound row that already shows a resistance
        // characteristic keeps every other cell as it is.
        const bool wiring = index >= 1 && index <= 3 && !wasBound &&
                            l.ResistanceNshItems.contains(asgChan->text(row, ColNsh));
        asgChan->setText(row, ColKind, text);
        // The merged name cells of a formerly bound row are split before the plain kind's values
        // go in.
        asgChan->unmergeRow(row);
        ch.termName.clear();
        if (index == 0) {
            // Kind 0 empties every cell after the kind.
            for (int c = ColName; c < ChanColCount; ++c)
                asgChan->setText(row, c, QString());
            return true;
        }
        // Between two-, three- and four-wire only the wiring changes.
        if (wiring)
            return false;
        FillSensorDefaults(row, index);
        return true;
    }

    // A thermometer choice: its entry is found by exact text.
    const int t = TermIndexByName(state_, text);
    TTerm* term = t < 0 ? nullptr : state_.TermList[static_cast<size_t>(t)].get();
    if (term == nullptr || !HasCaption(*term)) {
        // A thermometer of no known kind cannot be measured: the row stays as it was.
        asgChan->setText(row, ColKind, old);
        return true;
    }
    asgChan->unmergeRow(row);
    // The last column the name spans: ColLength for resistance, which keeps its resistor and
    // current cells; ColCurrent for unified, which keeps its cable cell; ColCable for a
    // thermocouple.
    int lastName = ColCable;
    switch (term->kind) {
    case TermResistance:
        lastName = ColLength;
        asgChan->setText(row, ColResistor, ItemOr(l.ResistorItems, term->resistor, QString()));
        asgChan->setText(row, ColCurrent, ItemOr(l.CurrentItems, term->current, QString()));
        // The resistance value cell is emptied; ValidateBound keeps it empty.
        asgChan->setText(row, ColCable, QString());
        ch.resistor = term->resistor;
        ch.current = term->current;
        break;
    case TermThermocouple:
        lastName = ColCable;
        break;
    case TermUnified:
        lastName = ColCurrent;
        asgChan->setText(row, ColCable, CableEntry(l.CableItems, term->cable));
        ch.cable = term->cable;
        break;
    }
    for (int c = ColKind; c <= lastName; ++c)
        asgChan->setText(row, c, term->name);
    ch.termName = term->name;
    // The name cells become one; the measuring parameters stay cells of their own.
    asgChan->mergeCells(row, ColKind, 1, lastName - ColKind + 1);
    return true;
}

void TfrmChannels::FillSensorDefaults(int row, int kind)
{
    TChan& ch = Channel(row);
    const DataLists& l = state_.lists;
    const auto set = [this, row](int col, const QString& text) { asgChan->setText(row, col, text); };
    // An empty remembered range or length shows as 0.
    const auto orZero = [](const QString& s) { return s.isEmpty() ? QStringLiteral("0") : s; };

    set(ColName, ch.name.isEmpty() ? DemoName(row) : ch.name);
    set(ColSerial, ch.serial.isEmpty() ? DemoSerial(row) : ch.serial);
    set(ColTMin, orZero(ch.tMin));
    set(ColTMax, orZero(ch.tMax));
    set(ColLength, orZero(ch.length));

    // Each kind group remembers its last characteristic and class in its own slot of lastNsh and
    // lastCls, which the cases below read.
    switch (kind) {
    case 1:
    case 2:
    case 3: {
        // Resistance kinds take characteristic and class from the resistance memory, resistor and
        // current from the channel or LowGroup's defaults, and put the channel's resistance value
        // in ColCable.
        const uint8_t remembered = ch.lastNsh[GroupResistance];
        // A remembered position past the list, the unset 255 among them, falls back to the first
        // characteristic.
        const int nsh = remembered < l.ResistanceNshItems.size() ? remembered : 0;
        const uint8_t lastCls = ch.lastCls[GroupResistance];
        const int classes = static_cast<int>(l.ResistanceClassItems.size());
        // An unset memory (255) counts as before the first class.
        const int cls = lastCls < classes && AllowsClass(nsh, lastCls)
                            ? lastCls
                            : FirstAllowedClass(nsh, lastCls == NotSet ? 0 : lastCls, classes);
        // The chosen class is stored back, so the memory holds an allowed class; with lastCls 255
        // and class 0 not allowed, the search starts at 0 and takes the first allowed class.
        ch.lastCls[GroupResistance] = static_cast<uint8_t>(cls);
        set(ColNsh, l.ResistanceNshItems[nsh]);
        set(ColClass, l.ResistanceClassItems[cls]);
        set(ColResistor, ItemOr(l.ResistorItems, ch.resistor, l.ResistorItems[LowGroup.resistor]));
        set(ColCurrent, ItemOr(l.CurrentItems, ch.current, l.CurrentItems[LowGroup.current]));
        set(ColCable, asgChan->formatFloat(ch.resistance));
        break;
    }
    case 4:
    case 5: {
        const uint8_t remembered = ch.lastNsh[GroupThermocouple];
        // An unknown remembered thermocouple type falls back to the first one.
        const int type = remembered < l.ThermocoupleNshItems.size() ? remembered : 0;
        const int excluded = ExcludedClass(type);
        const uint8_t lastCls = ch.lastCls[GroupThermocouple];
        // A remembered class out of range or excluded becomes Class1, or Class2 when Class1 is the
        // excluded one: lastCls 255 with class 1 excluded gives Class2.
        const int cls = lastCls < l.ThermocoupleClassItems.size() && lastCls != excluded
                            ? lastCls
                            : (excluded == Class1 ? Class2 : Class1);
        set(ColNsh, l.ThermocoupleNshItems[type]);
        set(ColClass, l.ThermocoupleClassItems[cls]);
        // Thermocouples have no measuring parameters, so those cells are emptied.
        for (int c : {ColResistor, ColCurrent, ColCable})
            set(c, QString());
        break;
    }
    // Current output takes characteristic and accuracy from its own memory, else the first
    // entries.
    case 6: {
        set(ColNsh, ItemOr(l.CurrentOutputItems, ch.lastNsh[GroupCurrent], l.CurrentOutputItems[0]));
        set(ColClass, ItemOr(l.AccuracyItems, ch.lastCls[GroupCurrent], l.AccuracyItems[0]));
        set(ColResistor, QString());
        set(ColCurrent, QString());
        // Without any cable the cell is emptied rather than left with what an
        // earlier kind wrote there, which the channel would read as its cable.
        set(ColCable, CableEntry(l.CableItems, ch.cable));
        break;
    }
    // Kind 7 always takes the first voltage entry, with no class or parameters.
    case 7:
        set(ColNsh, l.VoltageItems[0]);
        for (int c : {ColClass, ColResistor, ColCurrent, ColCable})
            set(c, QString());
        break;
    }
}

void TfrmChannels::ChooseCharacteristic(int row, const QString& text)
{
    const DataLists& l = state_.lists;
    const int k = KindIndex(row);
    if (k >= 1 && k <= 3) {
        // A text not in the list changes nothing.
        const int nsh = static_cast<int>(l.ResistanceNshItems.indexOf(text));
        if (nsh < 0)
            return;
        const QString clsText = asgChan->text(row, ColClass);
        int cls = static_cast<int>(l.ResistanceClassItems.indexOf(clsText));
        // A class the new characteristic does not allow moves to the next allowed one after it,
        // wrapping to the start; an unknown class searches from the first.
        if (!AllowsClass(nsh, cls)) {
            cls = FirstAllowedClass(nsh, cls < 0 ? 0 : cls + 1,
                                    static_cast<int>(l.ResistanceClassItems.size()));
            asgChan->setText(row, ColClass, l.ResistanceClassItems[cls]);
        }
        // A new characteristic resets resistor and current to its group: position 13 with class AA
        // gets LowGroup's resistor 0 and current 2.
        const MeasuringDefaults g = GroupOf(nsh);
        asgChan->setText(row, ColResistor, l.ResistorItems[g.resistor]);
        asgChan->setText(row, ColCurrent, l.CurrentItems[cls == ClassAA ? g.currentAA : g.current]);
    } else if (k == 4 || k == 5) {
        const int excluded = ExcludedClass(static_cast<int>(l.ThermocoupleNshItems.indexOf(text)));
        // An empty class cell counts as -1, which a type that excludes no class
        // matches: such a row gets "класс 1".
        const int cls = static_cast<int>(l.ThermocoupleClassItems.indexOf(asgChan->text(row, ColClass)));
        // Only a class the new type excludes is replaced; any other class stays.
        if (cls == excluded)
            asgChan->setText(row, ColClass, l.ThermocoupleClassItems[excluded == Class1 ? Class2 : Class1]);
    }
}

void TfrmChannels::ChooseClass(int row, const QString& text)
{
    const DataLists& l = state_.lists;
    const int k = KindIndex(row);
    // Only resistance kinds tie the current to the class.
    if (k < 1 || k > 3)
        return;
    const int nsh = static_cast<int>(l.ResistanceNshItems.indexOf(asgChan->text(row, ColNsh)));
    if (nsh < 0)
        return;
    const MeasuringDefaults g = GroupOf(nsh);
    // Class AA takes the group's currentAA, any other class its current: MiddleGroup gives index 2
    // for AA and 3 otherwise.
    const bool aa = text == l.ResistanceClassItems[ClassAA];
    asgChan->setText(row, ColCurrent, l.CurrentItems[aa ? g.currentAA : g.current]);
}

// ---- typed entries ------------------------------------------------------------------------

void TfrmChannels::asgChanCellValidate(int row, int col, QString& text, bool& valid)
{
    if (row < 1 || row > static_cast<int>(state_.ChanList.size()))
        return;
    // Every entry in a channel row, even one rejected below, empties that row's value cells on the
    // measurement page.
    if (frmIzmer_ != nullptr)
        frmIzmer_->ClearRowValues(row);

    int termIndex = -1;
    if (TTerm* t = BoundThermometer(row, &termIndex)) {
        // Entries of a bound row are always accepted; ValidateBound may rewrite the text instead.
        ValidateBound(row, col, *t, termIndex, text);
        valid = true;
        return;
    }

    // A "|" or a line break would end the field in the channel's record text and
    // shift every later field when the project is read back.
    if (!IsRecordText(text)) {
        valid = false;
        return;
    }
    const DataLists& l = state_.lists;
    if (col != ColKind && IsChannelKindName(text)) {
        // A kind name typed into a cell stands for the cell's default; "-" for none.
        if (text == "-")
            text.clear();
        else if (col == ColName)
            text = DemoName(row);
        else if (col == ColSerial)
            text = DemoSerial(row);
        else if (col == ColTMin || col == ColTMax || col == ColLength)
            text = QStringLiteral("0");
        valid = true;
        return;
    }
    // Other KindItems texts, the thermometer entries, typed into a cell other than the kind return
    // without setting valid.
    if (col != ColKind && l.KindItems.indexOf(text) >= static_cast<qsizetype>(ChannelKindNames.size()))
        return;

    const int k = KindIndex(row);
    const bool resistanceValue = k >= 1 && k <= 3 && col == ColCable;
    // k >= 0 leaves out rows whose kind text is in no list.
    const bool rangeValue = k >= 0 && (col == ColTMin || col == ColTMax || col == ColLength);
    if (resistanceValue || rangeValue) {
        // Only the first comma is replaced, so "1,5" becomes "1.5".
        const qsizetype comma = text.indexOf(',');
        if (comma >= 0)
            text[comma] = '.';
        long double value = 0;
        if (!ParseStrictNumber(text.toStdString(), value)) {
            valid = false;
            return;
        }
        // Resistance values are rewritten in the grid's five-decimal format; range values keep the
        // typed text with its comma replaced.
        if (resistanceValue)
            text = asgChan->formatFloat(value);
    }
}

void TfrmChannels::ValidateBound(int row, int col, TTerm& term, int termIndex, QString& text)
{
    const DataLists& l = state_.lists;
    bool passed = false;
    // A text not in the list falls back to the thermometer's entry for its code, or stays when
    // that code is past the list; the code then becomes the text's position, or NotSet when it is
    // still not an entry.
    if (term.kind == TermResistance && (col == ColResistor || col == ColCurrent)) {
        const QStringList& items = col == ColResistor ? l.ResistorItems : l.CurrentItems;
        uint8_t& code = col == ColResistor ? term.resistor : term.current;
        if (!items.contains(text))
            text = ItemOr(items, code, text);
        const qsizetype i = items.indexOf(text);
        code = i < 0 ? NotSet : static_cast<uint8_t>(i);
        passed = true;
    } else if (term.kind == TermResistance && col == ColCable) {
        // A bound resistance row keeps no value in the cable cell.
        text.clear();
    } else if (term.kind == TermUnified && col == ColCable) {
        if (!l.CableItems.contains(text))
            text = CableEntry(l.CableItems, term.cable);
        // "каб. " and the two characters of the cable number.
        term.cable = text.size() >= 7 ? text.mid(5, 2) : QString();
        passed = true;
    }
    // Other columns of a bound row pass unchanged and change no thermometer.
    if (!passed)
        return;
    term.modified = true;
    // The thermometer's form is refreshed only when it is the entry selected in clbTerm.
    if (state_.clbTerm != nullptr && state_.clbTerm->currentRow() == termIndex)
        term.ShowInForm();
    // Every other row bound to the same thermometer gets the same text.
    PassToOtherRows(row, col, termIndex, text);
}

void TfrmChannels::PassToOtherRows(int row, int col, int termIndex, const QString& text)
{
    // Every bound channel, the edited one included, takes the thermometer's codes; only the other
    // rows get their cell rewritten, as the edited cell receives the text from the grid.
    const TTerm& term = *state_.TermList[static_cast<size_t>(termIndex)];
    for (int r = 1; r <= static_cast<int>(state_.ChanList.size()); ++r) {
        TChan& ch = Channel(r);
        if (ch.BoundTerm() != termIndex)
            continue;
        // The channels carry the thermometer's parameters as the editor passes them.
        ch.resistor = term.resistor;
        ch.current = term.current;
        ch.cable = term.cable;
        if (r != row)
            asgChan->setText(r, col, text);
    }
}

// ---- pop-up menu, block changes, layout ------------------------------------------------

void TfrmChannels::asgChanRightClickCell(int row, int col, const QPoint& globalPos)
{
    // Only a channel number cell opens the menu, and not while the table is frozen.
    if (col != ColChanNo || row < 1 || row > ChanCount || Frozen())
        return;
    // Paste needs something copied; clear needs a kind other than "-".
    pmChanPaste->setEnabled(!ChannelCopyText.isEmpty());
    pmChanClear->setEnabled(asgChan->text(row, ColKind) != "-");
    PopupRow = row;
    pmChan->popup(globalPos);
}

void TfrmChannels::pmChanClick(QAction* item)
{
    // PopupRow stays from the last right-click and is checked again against the channel list.
    if (PopupRow < 1 || PopupRow > static_cast<int>(state_.ChanList.size()))
        return;
    // Copy changes nothing, so only paste and clear are refused once frozen.
    if (item != pmChanCopy && Frozen())
        return;
    TChan& ch = Channel(PopupRow);
    if (item == pmChanCopy) {
        // The channel reads its row first, so the copy holds what the grid shows.
        ch.ReadFromGrid();
        ChannelCopyText = ch.ToText();
    } else if (item == pmChanPaste) {
        if (ChannelCopyText.isEmpty())
            return;
        ch.FromText(ChannelCopyText);
        ch.ShowInGrid();
        link_.SetProjectModified();
    } else if (item == pmChanClear) {
        // Clearing loads the default record text.
        ch.FromText(QString::fromUtf8(DefaultChannelText));
        ch.ShowInGrid();
        link_.SetProjectModified();
    }
}

void TfrmChannels::asgChanCellsChanged()
{
    // Nothing is done while the application is closing.
    if (state_.Closing)
        return;
    // The recorded points describe the channels as they were: a block change of the
    // settings drops them (single entries and the menu commands do not).
    const QListWidget* points = state_.izm.lbIzm1;
    if (points != nullptr && points->count() > 1)
        link_.pmIzmClick(asgChan);
    link_.SetProjectModified();
}

void TfrmChannels::asgChanResize()
{
    ShareHeight(asgChan);
    // ColCable takes the viewport width the columns before it leave, at least 40 pixels: a
    // 900-pixel viewport with 700 pixels of other columns gives it 200.
    int others = 0;
    for (int c = 0; c < ColCable; ++c)
        others += asgChan->columnWidth(c);
    asgChan->setColumnWidth(ColCable, std::max(40, asgChan->viewport()->width() - others));
}

void TfrmChannels::ClearAll()
{
    // Every channel is reset and shown with repaints held until the loop ends.
    GridUpdate suspended(asgChan);
    for (const auto& ch : state_.ChanList) {
        ch->FromText(QString::fromUtf8(DefaultChannelText));
        ch->ShowInGrid();
    }
}

// ---- the section "Channels" -------------------------------------------------------------

void TfrmChannels::SaveToFile(IniFile& ini)
{
    // Erasing first leaves no key from a longer channel list behind.
    ini.EraseSection(Section);
    for (int i = 1; i <= static_cast<int>(state_.ChanList.size()); ++i) {
        TChan& ch = Channel(i);
        // Each channel reads its row before its text is written, so the file gets what the grid
        // shows.
        ch.ReadFromGrid();
        // Keys are Chan1 to ChanN in row order.
        ini.WriteString(Section, "Chan" + std::to_string(i), ch.ToText().toStdString());
    }
}

void TfrmChannels::LoadFromFile(const IniFile& ini)
{
    GridUpdate suspended(asgChan);
    for (int i = 1; i <= static_cast<int>(state_.ChanList.size()); ++i) {
        TChan& ch = Channel(i);
        // A missing key reads as an empty text, which gives the parser's defaults.
        ch.FromText(QString::fromStdString(ini.ReadString(Section, "Chan" + std::to_string(i), "")));
        ch.ShowInGrid();
    }
}

bool TfrmChannels::LoadFromFile(const QString& fileName)
{
    // The file is read as an IniFile, and this overload always returns true.
    const IniFile ini(std::filesystem::path(fileName.toStdString()));
    LoadFromFile(ini);
    return true;
}

}  // namespace kord4
