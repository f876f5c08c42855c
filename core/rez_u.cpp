#include "rez_u.h"

#include <QPalette>
#include <string>

#include "app_state.h"
#include "chan_u.h"
#include "grid.h"
#include "record_text.h"
#include "text.h"
#include "thread_izm.h"

namespace kord4 {

namespace {

TChan* ChannelOf(AppState& state, uint8_t number)
{
    if (number < 1 || number > state.ChanList.size())
        return nullptr;
    return state.ChanList[number - 1].get();
}

// The characteristic's name in the list of the kind's group; empty for an index
// outside the list.
QString NshName(const DataLists& lists, uint8_t kind, uint8_t nsh)
{
    const QStringList* list = nullptr;
    if (kind >= 1 && kind <= 3)
        list = &lists.ResistanceNshItems;
    else if (kind == 4 || kind == 5)
        list = &lists.ThermocoupleNshItems;
    else if (kind == 6)
        list = &lists.CurrentOutputItems;
    else if (kind == 7)
        list = &lists.VoltageItems;
    if (list == nullptr || nsh >= list->size())
        return {};
    return list->at(nsh);
}

QString Field(long double v) { return FixedText(v, 5, 10); }

long long IntOr(const QString& text, long long fallback)
{
    long long v = 0;
    return ParseRecordInt(text.toStdString(), v) ? v : fallback;
}

}  // namespace

TChanRez::TChanRez(AppState& state, uint8_t number) : number(number), state_(state) {}

void TChanRez::FillFromChannel()
{
    TChan* chan = ChannelOf(state_, number);
    if (chan == nullptr)
        return;
    const Grid* izm = state_.izm.asgIzm;
    // From the press of "Вкл." on, a channel the run has not read yet holds the
    // previous run's results: it is not measured at this point.
    const ThreadIzm* run = state_.IzmThread.get();
    measured = izm != nullptr && number < izm->rowCount() && izm->hasCheckBox(number, 1) &&
               izm->isChecked(number, 1) && (run == nullptr || run->HasReading(number));
    chan->ReadFromGrid();
    kind = chan->kind;
    if (kind == 0)
        return;
    name = chan->name;
    serial = chan->serial;
    nsh = chan->nsh;
    cls = chan->cls;
    tMin = chan->tMin;
    tMax = chan->tMax;
    length = chan->length;
    value = chan->value;
    temperature = chan->temperature;
    deviation = chan->deviation;
    sdMean = chan->sdMean;
}

void TChanRez::ShowInGrid() const
{
    Grid* g = state_.rez.asgRez;
    if (g == nullptr || number >= g->rowCount())
        return;
    const int row = number;
    const TChan* chan = ChannelOf(state_, number);
    const bool shown = measured && kind != 0 && chan != nullptr && chan->kind == kind;
    if (shown) {
        if (!g->hasCheckBox(row, ColRezCheck))
            g->addCheckBox(row, ColRezCheck, false);
        g->setChecked(row, ColRezCheck, included);
        g->setText(row, ColRezSerial, serial);
        g->setText(row, ColRezNsh, NshName(state_.lists, kind, nsh));
        g->setText(row, ColRezSdMean, Field(sdMean));
        g->setText(row, ColRezValue, Field(value));
        g->setText(row, ColRezDeviation, Field(deviation));
    } else {
        g->removeCheckBox(row, ColRezCheck);
        for (int col = ColRezSerial; col <= ColRezDeviation; ++col)
            g->setText(row, col, QString());
    }
    // A measured row in the window colour, the others greyed like a disabled field.
    const QColor colour = g->palette().color(shown ? QPalette::Base : QPalette::Midlight);
    for (int col = ColRezSerial; col < g->columnCount(); ++col)
        g->setCellColor(row, col, colour);
}

QString TChanRez::ToText() const
{
    return QString::number(kind) + ';' + (measured ? '1' : '0') + ';' + (included ? '1' : '0') +
           ';' + GeneralText(value) + ';' + GeneralText(temperature) + ';' +
           GeneralText(deviation) + ';' + GeneralText(sdMean);
}

bool TChanRez::FromText(const QString& text)
{
    QString rest = text;
    // A missing or unreadable integer field reads 0. Byte fields keep their value
    // modulo 256, as an 8-bit field takes it.
    kind = static_cast<uint8_t>(IntOr(CutField(rest, ';'), 0) & 0xFF);
    measured = IntOr(CutField(rest, ';'), 0) == 1;
    included = IntOr(CutField(rest, ';'), 0) == 1;
    value = RealOrNoValue(CutField(rest, ';'));
    temperature = RealOrNoValue(CutField(rest, ';'));
    deviation = RealOrNoValue(CutField(rest, ';'));
    // The last field is what stays.
    sdMean = RealOrNoValue(rest);
    return true;
}

}  // namespace kord4
