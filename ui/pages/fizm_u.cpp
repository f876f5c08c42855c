#include "fizm_u.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QMenu>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "app_state.h"
#include "chan_u.h"
#include "command_gate.h"
#include "data_u.h"
#include "grid.h"
#include "look_u.h"
#include "main_link.h"

namespace kord4 {

namespace {

// Windows' default window colour and its light three-dimensional colour: a ticked
// row is white, every other row grey.
const QColor WindowColour(Qt::white);
const QColor Light3DColour(0xE3, 0xE3, 0xE3);

// The grid's margin left and right of a cell's text.
constexpr int CellTextMargin = Grid::TextMargin;

const char* const ManualReference = "Реперная темп-ра";

// A text's width as the grid draws it (a glyph may reach past its advance).
int DrawnWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, 10000, 10000), 0, text).width();
}

QString ChannelNumber(int row) { return QString("%1").arg(row, 2, 10, QChar('0')); }

// The channel kinds each verification mode measures: the resistance thermometers
// (2-, 3- and 4-wire), and the thermocouples with the plain voltage input.
bool ResistanceKind(int kind) { return kind >= 1 && kind <= 3; }
bool ThermocoupleKind(int kind) { return kind == 4 || kind == 5 || kind == 7; }

}  // namespace

TfrmIzmer::TfrmIzmer(MainLink& link, QWidget* parentPanel)
    : QWidget(parentPanel), link_(link), state_(link.State())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    asgIzm = new Grid(ChanCount + 1, IzmColCount, this);
    asgIzm->setObjectName("asgIzm");
    layout->addWidget(asgIzm);
    {
        GridUpdate suspended(asgIzm);
        asgIzm->setFixedRows(1);
        asgIzm->setFixedCols(3);
        asgIzm->setFloatFormat("%.5f");
        QFont bold = asgIzm->font();
        bold.setBold(true);
        for (const GridColumn& c : IzmColumns) {
            asgIzm->setText(0, c.id, QString::fromUtf8(c.title));
            asgIzm->setCellFont(0, c.id, bold);
            asgIzm->setColumnWidth(c.id, c.width);
        }
        asgIzm->addCheckBox(0, IzmColMeasure, true);
        for (int r = 1; r <= ChanCount; ++r) {
            asgIzm->setText(r, IzmColChan, ChannelNumber(r));
            PaintRow(r, false);
        }
        for (int c = IzmColValue; c <= IzmColDrift; ++c)
            asgIzm->setColumnFont(c, bold, 1);
    }
    asgIzm->canEditCell = [](int, int) { return false; };
    asgIzm->getAlignment = [this](int row, int col) { return asgIzmGetAlignment(row, col); };
    connect(asgIzm, &Grid::cellClick, this, &TfrmIzmer::asgIzmClickCell);
    connect(asgIzm, &Grid::cellRightClick, this, &TfrmIzmer::asgIzmRightClickCell);
    connect(asgIzm, &Grid::resized, this, [this] {
        asgIzmResize();
        FormResize();
    });
    // A reading or a name wider than its column widens it at once, however the
    // text got there (the run's view updates, a refresh of the rows).
    connect(asgIzm, &QTableWidget::itemChanged, this, [this] {
        if (fitPending_)
            return;
        fitPending_ = true;
        QTimer::singleShot(0, this, [this] {
            fitPending_ = false;
            FormResize();
        });
    });

    pmIzm = new QMenu(this);
    pmIzm->setObjectName("pmIzm");
    N1 = pmIzm->addAction(QStringLiteral("Копировать содержимое ячейки в буфер"));
    N2 = pmIzm->addSeparator();
    N3 = pmIzm->addAction(QStringLiteral("Вывести в отдельном окне"));
    connect(pmIzm, &QMenu::aboutToShow, this, &TfrmIzmer::pmIzmPopup);
    connect(N1, &QAction::triggered, this, &TfrmIzmer::N1Click);
    connect(N3, &QAction::triggered, this, &TfrmIzmer::N3Click);

    IzmControls& izm = state_.izm;
    izm.asgIzm = asgIzm;
    izm.rowMarker = Grid::rowMarkerImage();
    // The run writes into a channel's window through this hook.
    AppState* state = &state_;
    izm.largeValues = [state](int channel) -> LargeValueView* {
        if (channel < 1 || channel > static_cast<int>(state->ChanList.size()))
            return nullptr;
        return state->ChanList[static_cast<size_t>(channel - 1)]->largeValues.get();
    };
    // The rows ticked during the run decide the mode buttons once it has ended.
    izm.runEnded = [this] { CheckModeConsistency(); };

    FillPanel(parentPanel, this);
    setVisible(true);
}

TfrmIzmer::~TfrmIzmer()
{
    IzmControls& izm = state_.izm;
    if (izm.asgIzm == asgIzm) {
        izm.asgIzm = nullptr;
        izm.largeValues = nullptr;
        izm.runEnded = nullptr;
    }
}

// ---- rows ----------------------------------------------------------------------------

bool TfrmIzmer::HasMeasureBox(int row) const { return asgIzm->hasCheckBox(row, IzmColMeasure); }

void TfrmIzmer::PaintRow(int row, bool ticked)
{
    for (int c = IzmColSerial; c < IzmColCount; ++c)
        asgIzm->setCellColor(row, c, ticked ? WindowColour : Light3DColour);
    if (ticked) {
        if (!asgIzm->hasCheckBox(row, IzmColReady))
            asgIzm->addCheckBox(row, IzmColReady, false);
    } else {
        asgIzm->removeCheckBox(row, IzmColReady);
    }
}

void TfrmIzmer::RefreshRows()
{
    IzmControls& izm = state_.izm;
    const Grid* chan = state_.asgChan;
    const QStringList& kinds = state_.lists.KindItems;

    ReferenceChoice reference;
    if (izm.cbIzm1 != nullptr) {
        reference = ChosenReference(izm.cbIzm1);
        izm.cbIzm1->clear();
        izm.cbIzm1->addItem(QString::fromUtf8(ManualReference));
    }

    {
        GridUpdate suspended(asgIzm);
        for (int r = 1; r <= ChanCount && r <= static_cast<int>(state_.ChanList.size()); ++r) {
            const TChan& ch = *state_.ChanList[static_cast<size_t>(r - 1)];
            if (ch.BoundTerm() >= 0) {
                asgIzm->unmergeRow(r);
                asgIzm->setText(r, IzmColSerial, ch.termName);
                asgIzm->setText(r, IzmColNsh, ch.termName);
                for (int c = IzmColValue; c <= IzmColDrift; ++c)
                    asgIzm->setText(r, c, QString());
                asgIzm->mergeCells(r, IzmColSerial, 1, 2);
                if (!HasMeasureBox(r))
                    asgIzm->addCheckBox(r, IzmColMeasure, true);
                const bool ticked = asgIzm->isChecked(r, IzmColMeasure);
                PaintRow(r, ticked);
                if (ticked && izm.cbIzm1 != nullptr)
                    AddReferenceItem(izm.cbIzm1, ch.termName, r);
                continue;
            }
            asgIzm->unmergeRow(r);
            asgIzm->setText(r, IzmColSerial, chan ? chan->text(r, ColSerial) : QString());
            asgIzm->setText(r, IzmColNsh, chan ? chan->text(r, ColNsh) : QString());
            // Only a sensor kind can be measured; "-", and a row that names neither a
            // kind nor a thermometer it is bound to, get no box.
            const qsizetype k = chan ? kinds.indexOf(chan->text(r, ColKind)) : -1;
            if (k >= 1 && k < static_cast<qsizetype>(ChannelKindNames.size())) {
                if (!HasMeasureBox(r))
                    asgIzm->addCheckBox(r, IzmColMeasure, true);
                PaintRow(r, asgIzm->isChecked(r, IzmColMeasure));
            } else {
                asgIzm->removeCheckBox(r, IzmColMeasure);
                for (int c = IzmColValue; c <= IzmColDrift; ++c)
                    asgIzm->setText(r, c, QString());
                PaintRow(r, false);
            }
        }
    }

    if (izm.cbIzm1 != nullptr) {
        // The reference chosen before, when its row still lists it.
        int again = 0;
        for (int i = 1; i < izm.cbIzm1->count() && again == 0 && reference.row != 0; ++i) {
            const ReferenceChoice item = ReferenceOfItem(izm.cbIzm1, i);
            if (item.row == reference.row && item.name == reference.name)
                again = i;
        }
        izm.cbIzm1->setCurrentIndex(again);
    }

    if (izm.cbIzm2 != nullptr) {
        const QString calibrator = izm.cbIzm2->currentText();
        // The remembered index names a calibrator of the old list; the new list may
        // hold it elsewhere or not at all, so the name is carried over.
        const QString remembered = CalibratorIndex >= 0 && CalibratorIndex < izm.cbIzm2->count()
                                       ? izm.cbIzm2->itemText(CalibratorIndex)
                                       : QString();
        FillCalibratorChooser(izm.cbIzm2, state_);
        const qsizetype carried = state_.lists.CalibratorItems.indexOf(remembered);
        CalibratorIndex = carried > 0 ? static_cast<int32_t>(carried) : 0;
        if (izm.cbIzm1 != nullptr && izm.cbIzm1->currentIndex() != 0) {
            const int i = izm.cbIzm2->findText(calibrator, Qt::MatchExactly | Qt::MatchCaseSensitive);
            izm.cbIzm2->setCurrentIndex(i >= 0 ? i : 0);
        } else {
            izm.cbIzm2->setCurrentIndex(-1);
        }
    }

    if (izm.cbIzm1 != nullptr)
        link_.ReferenceChoiceChanged(izm.cbIzm1);
}

void TfrmIzmer::ClearValues()
{
    GridUpdate suspended(asgIzm);
    for (int r = 1; r < asgIzm->rowCount(); ++r)
        ClearRowValues(r);
}

void TfrmIzmer::ClearRowValues(int row)
{
    if (row < 1 || row >= asgIzm->rowCount())
        return;
    GridUpdate suspended(asgIzm);
    for (int c = IzmColValue; c <= IzmColDrift; ++c)
        asgIzm->setText(row, c, QString());
    asgIzm->setChecked(row, IzmColReady, false);
}

// ---- modes -----------------------------------------------------------------------------

int TfrmIzmer::SelectedMode() const
{
    const IzmControls& izm = state_.izm;
    if (izm.rb03 != nullptr && izm.rb03->isChecked())
        return ModeThermocouple;
    if (izm.rb02 != nullptr && izm.rb02->isChecked())
        return ModeResistance;
    return ModeSurvey;
}

void TfrmIzmer::SwitchMode(int mode)
{
    const IzmControls& izm = state_.izm;
    QRadioButton* rb = mode == ModeThermocouple ? izm.rb03 : mode == ModeResistance ? izm.rb02 : izm.rb01;
    if (rb == nullptr)
        return;
    // The main window's mode handler answers the operator's clicks only, and a
    // switch made here is none: the guard covers the switch itself and is cleared
    // with it, so it can never swallow the operator's next click.
    ModeGuard = true;
    rb->setChecked(true);
    ModeGuard = false;
}

void TfrmIzmer::SelectChannelsForMode(int mode)
{
    {
        GridUpdate suspended(asgIzm);
        for (int r = 1; r <= ChanCount && r <= static_cast<int>(state_.ChanList.size()); ++r) {
            if (!HasMeasureBox(r))
                continue;
            const TChan& ch = *state_.ChanList[static_cast<size_t>(r - 1)];
            const bool bound = ch.BoundTerm() >= 0;
            bool ticked = true;
            if (mode == ModeResistance)
                ticked = bound || ResistanceKind(ch.kind);
            else if (mode == ModeThermocouple)
                ticked = bound || ThermocoupleKind(ch.kind);
            asgIzm->setChecked(r, IzmColMeasure, ticked);
            PaintRow(r, ticked);
        }
    }
    state_.PrjState = 0;
    link_.UpdateStatus();
}

void TfrmIzmer::CheckModeConsistency()
{
    enum { Empty, Resistance, Thermocouple } found = Empty;
    for (int r = 1; r <= ChanCount && r <= static_cast<int>(state_.ChanList.size()); ++r) {
        if (!asgIzm->isChecked(r, IzmColMeasure))
            continue;
        const TChan& ch = *state_.ChanList[static_cast<size_t>(r - 1)];
        if (ch.BoundTerm() >= 0)
            continue;
        const bool resistance = ResistanceKind(ch.kind);
        const bool thermocouple = ThermocoupleKind(ch.kind);
        if (found == Empty) {
            found = resistance ? Resistance : thermocouple ? Thermocouple : Empty;
        } else if ((found == Resistance && thermocouple) || (found == Thermocouple && resistance)) {
            found = Empty;  // a mix fits neither verification
            break;
        }
    }
    const int mode = SelectedMode();
    if (found == Empty && mode != ModeSurvey)
        SwitchMode(ModeSurvey);
    else if (found == Resistance && mode == ModeThermocouple)
        SwitchMode(ModeResistance);
    else if (found == Thermocouple && mode == ModeResistance)
        SwitchMode(ModeThermocouple);
}

// ---- clicks and the pop-up menu ----------------------------------------------------

void TfrmIzmer::asgIzmClickCell(int row, int col)
{
    if (col != IzmColMeasure || !asgIzm->hasCheckBox(row, col) || !Allowed(state_, Command::TickRows))
        return;
    // During a run the mode buttons show the mode it measures in; a tick that does
    // not fit them switches them when the run has ended.
    const bool modeFree = Allowed(state_, Command::ChooseMode);
    if (row == 0) {
        bool ticked = false;
        {
            GridUpdate suspended(asgIzm);
            ticked = !asgIzm->isChecked(0, IzmColMeasure);
            asgIzm->setChecked(0, IzmColMeasure, ticked);
            for (int r = 1; r < asgIzm->rowCount(); ++r)
                if (HasMeasureBox(r))
                    asgIzm->setChecked(r, IzmColMeasure, ticked);
        }
        RefreshRows();
        ClearValues();
        if (ticked && modeFree)
            CheckModeConsistency();
    } else {
        const bool ticked = !asgIzm->isChecked(row, IzmColMeasure);
        asgIzm->setChecked(row, IzmColMeasure, ticked);
        ClearRowValues(row);
        PaintRow(row, ticked);
        if (ticked && modeFree)
            CheckModeConsistency();
    }
    state_.PrjState = 0;
    link_.UpdateStatus();
}

void TfrmIzmer::asgIzmRightClickCell(int row, int col, const QPoint& globalPos)
{
    // Values only: the value, the deviation, the spread and the drift columns.
    if (row < 1 || row >= asgIzm->rowCount() || col < IzmColValue || col > IzmColDrift)
        return;
    const QString text = asgIzm->text(row, col);
    if (text.isEmpty() || text == "-")
        return;
    PopupCell = QPoint(col, row);
    pmIzm->popup(globalPos);
}

void TfrmIzmer::pmIzmPopup()
{
    // A big-digit window shows the value, the deviation or the drift; the spread
    // column offers the copy alone.
    const bool window = state_.ComplFunc && PopupCell.x() != IzmColSd;
    N2->setVisible(window);
    N3->setVisible(window);
}

void TfrmIzmer::N1Click()
{
    QApplication::clipboard()->setText(asgIzm->text(PopupCell.y(), PopupCell.x()));
}

void TfrmIzmer::N3Click()
{
    const int row = PopupCell.y(), col = PopupCell.x();
    int mode = -1;
    const char* suffix = nullptr;
    switch (col) {
    case IzmColValue:
        mode = 0;
        suffix = " : Значение";
        break;
    case IzmColDeviation:
        mode = 1;
        suffix = " : Откл. от НСХ";
        break;
    case IzmColDrift:
        mode = 2;
        suffix = " : Дрейф";
        break;
    default:
        return;
    }
    if (row < 1 || row > static_cast<int>(state_.ChanList.size()))
        return;
    TChan& ch = *state_.ChanList[static_cast<size_t>(row - 1)];
    LargeValueWindow* window = ch.largeValues.get();
    if (window == nullptr)
        return;
    ch.ShowLargeValues();
    window->SetDisplayMode(mode);
    window->SetTitle(window->Title() + QString::fromUtf8(suffix));
    // The run writes the next value at the row's next turn; until then the window
    // shows what the table shows now.
    window->SetValueText(asgIzm->text(row, col));
}

// ---- look --------------------------------------------------------------------------------

Qt::Alignment TfrmIzmer::asgIzmGetAlignment(int, int) const { return Qt::AlignCenter; }

void TfrmIzmer::asgIzmResize()
{
    ShareHeight(asgIzm);
    // A heading drawn in two lines needs the header row that high; the data rows
    // give up the pixels.
    const int rows = asgIzm->rowCount();
    int header = 0;
    for (int c = 0; c < IzmColCount; ++c) {
        const QStringList lines = asgIzm->shownLines(0, c);
        header = std::max(header, QFontMetrics(asgIzm->cellLook(0, c).font).height() *
                                      static_cast<int>(lines.size()) + 2 * CellTextMargin);
    }
    if (rows < 2 || asgIzm->rowHeight(0) >= header)
        return;
    const int client = asgIzm->viewport()->height();
    const int height = std::max(1, (client - header) / (rows - 1));
    for (int r = 1; r < rows; ++r)
        asgIzm->setRowHeight(r, height);
    asgIzm->setRowHeight(0, std::max(header, client - height * (rows - 1)));
}

int TfrmIzmer::TextWidth(int col, bool twoLineHeading) const
{
    // The widest text of the column in its own font, with the cell's margins; the
    // value columns keep room for the readings still to come. A name merged over
    // several columns is counted by the merged cell (MergedWidth).
    int widest = 0;
    if (twoLineHeading && col >= IzmColValue && col <= IzmColDrift) {
        const QString sample = col == IzmColValue ? "-000.00000" : "-0.00000";
        widest = DrawnWidth(asgIzm->cellLook(1, col).font, sample);
    }
    for (int r = 1; r < asgIzm->rowCount(); ++r) {
        const QString text = asgIzm->text(r, col);
        if (text.isEmpty() || asgIzm->mergeOrigin(r, col) != QPoint(col, r) || asgIzm->columnSpan(r, col) > 1)
            continue;
        widest = std::max(widest, DrawnWidth(asgIzm->cellLook(r, col).font, text));
    }
    const QString heading = asgIzm->text(0, col);
    const QFontMetrics headingFont(asgIzm->cellLook(0, col).font);
    widest = std::max(widest, twoLineHeading ? Grid::twoLineWidth(heading, headingFont)
                                             : DrawnWidth(asgIzm->cellLook(0, col).font, heading));
    return widest + 2 * CellTextMargin;
}

int TfrmIzmer::MergedWidth() const
{
    // The reference thermometers' names over the serial and characteristic columns.
    int widest = 0;
    for (int r = 1; r < asgIzm->rowCount(); ++r)
        if (asgIzm->columnSpan(r, IzmColSerial) > 1)
            widest = std::max(widest, DrawnWidth(asgIzm->cellLook(r, IzmColSerial).font,
                                                 asgIzm->text(r, IzmColSerial)));
    return widest > 0 ? widest + 2 * CellTextMargin : 0;
}

void TfrmIzmer::FormResize()
{
    const int client = asgIzm->viewport()->width();
    // Each column takes its own width, widened where its texts need more. Where
    // the window has too little room, the columns 3..9 give up, in proportion, what
    // their texts leave free, and their headings go into two lines; the ready
    // column takes the rest. A wider window gives the columns their widths back.
    std::array<int, IzmColCount> widths{}, least{};
    for (int c = 0; c < IzmColCount; ++c) {
        if (c < IzmColSerial) {
            widths[c] = least[c] = IzmColumns[c].width;
            continue;
        }
        least[c] = TextWidth(c, true);
        widths[c] = std::max(c == IzmColReady ? 0 : IzmColumns[c].width, TextWidth(c, false));
    }
    const int merged = MergedWidth();
    widths[IzmColSerial] += std::max(0, merged - widths[IzmColSerial] - widths[IzmColNsh]);
    int total = 0;
    for (int w : widths)
        total += w;
    const int missing = total - client;
    if (missing > 0) {
        std::array<int, IzmColCount> slack{};
        int totalSlack = 0;
        for (int c = IzmColSerial; c < IzmColCount; ++c)
            slack[c] = std::max(0, widths[c] - least[c]);
        // The two columns under a merged name give up no more than the name leaves.
        const int pair = widths[IzmColSerial] + widths[IzmColNsh] -
                         std::max(merged, least[IzmColSerial] + least[IzmColNsh]);
        slack[IzmColSerial] = std::min(slack[IzmColSerial], std::max(0, pair));
        slack[IzmColNsh] = std::min(slack[IzmColNsh], std::max(0, pair - slack[IzmColSerial]));
        for (int c = IzmColSerial; c < IzmColCount; ++c)
            totalSlack += slack[c];
        const int share = std::min(missing, totalSlack);
        int left = share;
        const auto give = [&](int c, int pixels) {
            const int take = std::min(pixels, slack[c]);
            widths[c] -= take;
            slack[c] -= take;
            left -= take;
        };
        for (int c = IzmColSerial; c < IzmColCount && totalSlack > 0; ++c)
            give(c, static_cast<int>(static_cast<long long>(share) * slack[c] / totalSlack));
        // What the rounding down kept back comes from the first columns with room.
        for (int c = IzmColSerial; c < IzmColCount && left > 0; ++c)
            give(c, left);
    }
    int others = 0;
    for (int c = 0; c < IzmColReady; ++c) {
        others += widths[c];
        if (asgIzm->columnWidth(c) != widths[c])
            asgIzm->setColumnWidth(c, widths[c]);
    }
    asgIzm->setColumnWidth(IzmColReady, std::max(widths[IzmColReady], client - others));
    asgIzmResize();
}

void TfrmIzmer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

}  // namespace kord4
