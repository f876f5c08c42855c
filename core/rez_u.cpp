/*
 * Holds one channel's result at a recorded point and moves it between the live channel, the
 * results grid and two record texts. FillFromChannel copies a TChan's description and latest
 * values, passing each value through Plausible; ShowInGrid writes the channel's row of asgRez.
 * ToText and FromText carry the seven result fields, and DescriptionText and DescriptionFromText
 * carry the seven description fields with "%" escapes. ReadResult is the one parser behind both
 * FromText and IsWholeText, so both judge a text the same way.
 */
#include "rez_u.h"

#include <QPalette>
#include <cmath>
#include <string>

#include "app_state.h"
#include "chan_u.h"
#include "grid.h"
#include "protocol_u.h"
#include "record_text.h"
#include "text.h"
#include "thread_izm.h"

namespace kord4 {

namespace {

TChan* ChannelOf(AppState& state, uint8_t number)
{
    // Channel numbers are 1-based: 0, or a number past the end of the list, gives null.
    if (number < 1 || number > state.ChanList.size())
        return nullptr;
    return state.ChanList[number - 1].get();
}

// The characteristic's name in the list of the kind's group; empty for an index
// outside the list.
QString NshName(const DataLists& lists, uint8_t kind, uint8_t nsh)
{
    const QStringList* list = nullptr;
    // Kinds 1..3 share the resistance list and kinds 4 and 5 the thermocouple list; any other
    // kind, 0 among them, leaves list null and the name empty.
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

// A description's text field: the separators of the description and of the point
// line, and line breaks, as "%" and two hex digits.
QString EscapedField(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // For example "a;b" becomes "a%3Bb" and "%" becomes "%25", so the split on ";" in
    // DescriptionFromText never cuts inside a text.
    for (const QChar c : text) {
        if (c == '%' || c == ';' || c == '|' || c == '\r' || c == '\n')
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QChar('0')).toUpper();
        else
            out += c;
    }
    return out;
}

bool UnescapedField(const QString& text, QString& out)
{
    out.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        bool ok = false;
        const int code = text.mid(i + 1, 2).toInt(&ok, 16);
        // Every "%" needs two hex digits after it: the size check rejects a "%" that ends the text
        // or has only one character after it. Any code is accepted, not only the five that
        // EscapedField writes.
        if (!ok || i + 2 >= text.size())
            return false;
        out += QChar(code);
        i += 2;
    }
    return true;
}

bool WholeInt(const QString& text, long long low, long long high)
{
    long long v = 0;
    return ParseRecordInt(text.toStdString(), v) && v >= low && v <= high;
}

// A channel result as its record text holds it.
struct ResultFields {
    uint8_t kind = 0;
    bool measured = false;
    bool included = false;
    long double value = NoValue, temperature = NoValue, deviation = NoValue, sdMean = NoValue;
};

// The one reader of the result's text; true when every field read as it stands.
bool ReadResult(const QString& text, ResultFields& r)
{
    // The reset is what makes the early return for a wrong field count give an empty result.
    r = ResultFields{};
    const QStringList f = text.split(';');
    // With a field too many or too few no field's place is known: read by position
    // they would put one quantity in another's place.
    if (f.size() != TChanRez::ResultFieldCount)
        return false;
    // An unreadable integer field reads 0. The kind keeps its value modulo 256, as
    // an 8-bit field takes it.
    bool whole = WholeInt(f[0], 0, 255) && WholeInt(f[1], 0, 1) && WholeInt(f[2], 0, 1);
    r.kind = static_cast<uint8_t>(IntOr(f[0], 0) & 0xFF);
    // A flag other than 0 or 1, such as "2", reads false and also marks the text as not whole.
    r.measured = IntOr(f[1], 0) == 1;
    r.included = IntOr(f[2], 0) == 1;
    r.value = RecordedReal(f[3], Quantity::Signal, whole);
    r.temperature = RecordedReal(f[4], Quantity::Temperature, whole);
    r.deviation = RecordedReal(f[5], Quantity::Deviation, whole);
    r.sdMean = RecordedReal(f[6], Quantity::Signal, whole);
    return whole;
}

}  // namespace

bool ChannelRead(const AppState& state, uint8_t number)
{
    // With no reference tracker nothing counts as read. With a tracker but no measurement thread
    // every channel counts as read; otherwise the thread's HasReading decides.
    if (!state.TermEx.has_value())
        return false;
    const ThreadIzm* run = state.IzmThread.get();
    return run == nullptr || run->HasReading(number);
}

bool Plausible(Quantity quantity, long double value)
{
    switch (quantity) {
    case Quantity::Temperature:
        // A NaN fails every comparison here, so it is never plausible. Deviation's limit is the
        // span of the temperature bounds: 10000 − (−500) = 10500 °C either way.
        return value >= LowestTemperature && value <= HighestTemperature;
    case Quantity::Deviation:
        return std::fabs(value) <= HighestTemperature - LowestTemperature;
    case Quantity::Signal:
        return std::fabs(value) <= LargestSignal;
    }
    return false;
}

long double PlausibleOrNoValue(Quantity quantity, long double value)
{
    return Plausible(quantity, value) ? value : NoValue;
}

long double RecordedReal(const QString& field, Quantity quantity, bool& whole)
{
    long double v = 0;
    if (field.isNull() || !ParseReal(field, v) || !Plausible(quantity, v)) {
        whole = false;
        return NoValue;
    }
    return v;
}

TChanRez::TChanRez(AppState& state, uint8_t number) : number(number), state_(state) {}

void TChanRez::FillFromChannel()
{
    TChan* chan = ChannelOf(state_, number);
    if (chan == nullptr)
        return;
    const Grid* izm = state_.izm.asgIzm;
    // A channel the run has not read holds no result of this point: before the
    // first run its defaults, from the press of "Вкл." on the previous run's.
    const bool read = ChannelRead(state_, number);
    // The table row index is the channel number itself, and the rowCount check keeps RowTicked
    // within the table.
    measured = izm != nullptr && number < izm->rowCount() && RowTicked(izm, number) && read;
    chan->ReadFromGrid();
    kind = chan->kind;
    // Values are cleared before the kind check, so an unread channel of kind 0 also loses its
    // older values while its description stays as it was.
    if (!read)
        value = temperature = deviation = sdMean = NoValue;
    if (kind == 0)
        return;
    name = chan->name;
    serial = chan->serial;
    nsh = chan->nsh;
    cls = chan->cls;
    tMin = chan->tMin;
    tMax = chan->tMax;
    length = chan->length;
    // An unread channel gets the fresh description copied above but keeps the NoValue results.
    if (!read)
        return;
    // Each value is screened, so a channel's temperature of, say, 20000 °C is stored as NoValue.
    value = PlausibleOrNoValue(Quantity::Signal, chan->value);
    temperature = PlausibleOrNoValue(Quantity::Temperature, chan->temperature);
    deviation = PlausibleOrNoValue(Quantity::Deviation, chan->deviation);
    sdMean = PlausibleOrNoValue(Quantity::Signal, chan->sdMean);
}

void TChanRez::ShowInGrid(bool referenceKnown) const
{
    Grid* g = state_.rez.asgRez;
    if (g == nullptr || number >= g->rowCount())
        return;
    const int row = number;
    const TChan* chan = ChannelOf(state_, number);
    // The row is filled only while the live channel still has the recorded kind; a channel
    // switched to another kind since the point was recorded blanks the row.
    const bool shown = measured && kind != 0 && chan != nullptr && chan->kind == kind;
    if (shown) {
        // The box is created once and only its state is set on later calls; the blank branch
        // removes it.
        if (!g->hasCheckBox(row, ColRezCheck))
            g->addCheckBox(row, ColRezCheck, false);
        g->setChecked(row, ColRezCheck, included);
        g->setText(row, ColRezSerial, serial);
        g->setText(row, ColRezNsh, NshName(state_.lists, kind, nsh));
        g->setText(row, ColRezSdMean, Field(sdMean));
        g->setText(row, ColRezValue, Field(value));
        g->setText(row, ColRezDeviation, referenceKnown ? Field(deviation) : QString::fromLatin1(NoValueCell));
    } else {
        g->removeCheckBox(row, ColRezCheck);
        for (int col = ColRezSerial; col <= ColRezDeviation; ++col)
            g->setText(row, col, QString());
    }
    // A measured row in the window colour, the others greyed like a disabled field.
    const QColor colour = g->palette().color(shown ? QPalette::Base : QPalette::Midlight);
    // The check and channel columns keep their colour; only the columns from the serial onward are
    // painted.
    for (int col = ColRezSerial; col < g->columnCount(); ++col)
        g->setCellColor(row, col, colour);
}

QString TChanRez::ToText() const
{
    // The field order matches ReadResult: kind, the two flags as 0 or 1, then value, temperature,
    // deviation and SD of the mean.
    return QString::number(kind) + ';' + (measured ? '1' : '0') + ';' + (included ? '1' : '0') +
           ';' + GeneralText(value) + ';' + GeneralText(temperature) + ';' +
           GeneralText(deviation) + ';' + GeneralText(sdMean);
}

bool TChanRez::FromText(const QString& text)
{
    ResultFields r;
    const bool whole = ReadResult(text, r);
    // Every field is copied even when whole is false, so a partly bad text still updates the
    // result, with NoValue wherever a number did not read.
    kind = r.kind;
    measured = r.measured;
    included = r.included;
    value = r.value;
    temperature = r.temperature;
    deviation = r.deviation;
    sdMean = r.sdMean;
    return whole;
}

}  // namespace kord4

namespace kord4 {

QString TChanRez::DescriptionText() const
{
    return EscapedField(name) + ';' + EscapedField(serial) + ';' + QString::number(nsh) + ';' +
           QString::number(cls) + ';' + EscapedField(tMin) + ';' + EscapedField(tMax) + ';' +
           EscapedField(length);
}

bool TChanRez::DescriptionFromText(const QString& text)
{
    const QStringList f = text.split(';');
    // Escaped texts hold no ";", so a text that is not exactly seven fields is not a description;
    // the characteristic and class must be integers 0..255.
    if (f.size() != 7 || !WholeInt(f[2], 0, 255) || !WholeInt(f[3], 0, 255))
        return false;
    // The texts are unescaped into locals first, so a bad escape returns false before any member
    // changes; at[] picks description fields 0, 1, 4, 5 and 6.
    QString texts[5];
    const int at[5] = {0, 1, 4, 5, 6};
    for (int i = 0; i < 5; ++i)
        if (!UnescapedField(f[at[i]], texts[i]))
            return false;
    name = texts[0];
    serial = texts[1];
    nsh = static_cast<uint8_t>(f[2].toInt());
    cls = static_cast<uint8_t>(f[3].toInt());
    tMin = texts[2];
    tMax = texts[3];
    length = texts[4];
    return true;
}

bool TChanRez::IsWholeText(const QString& text)
{
    ResultFields r;
    // The parse goes into a throwaway ResultFields, so a text is judged exactly as FromText would
    // judge it, without changing any result.
    return ReadResult(text, r);
}

}  // namespace kord4
