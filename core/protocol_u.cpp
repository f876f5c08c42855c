/*
 * Turns the recorded points checked on the results page into a filled and saved protocol workbook.
 * RecordExcel keeps "Протокол" off through a Writing guard and validates the selection that Select
 * gathers. It then opens the kind's template and wraps its sheet in a ProtocolSheet, whose every
 * cell operation throws ProtocolError with the cell's A1 address when the workbook layer fails. A
 * ProtocolRun carries the points, channels, distinct references and header to the kind's Fill
 * function, which reads values through its accessors with NoValue for anything unmeasured or
 * implausible. ProtocolHolds and ProtocolFixed decide what text a numeric cell receives.
 */
#include "protocol_u.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QListWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "app_state.h"
#include "calibr_u.h"
#include "clock.h"
#include "func_prj_u.h"
#include "inifile.h"
#include "pointrez_u.h"
#include "prompts.h"
#include "protocol_run.h"
#include "reason.h"
#include "rez_u.h"
#include "term_u.h"
#include "text.h"

namespace kord4 {

namespace {

// The application's title, under which the protocol writer's messages appear.
const char* const MessageCaption = "КЛВ - версия 4.22";
// The template must contain a sheet of this name, or the protocol fails when the sheet is looked
// up.
const char* const SheetName = "Лист1";

// The sensors a protocol can be made for, by the first selected channel's kind.
enum class SensorGroup { Resistance, Thermocouple, Current, Voltage, None };

// Kinds 1 to 3 are resistance, 4 and 5 thermocouple, 6 current and 7 voltage; any other kind, 0
// included, has no group.
SensorGroup GroupOf(uint8_t kind)
{
    if (kind >= 1 && kind <= 3)
        return SensorGroup::Resistance;
    if (kind == 4 || kind == 5)
        return SensorGroup::Thermocouple;
    if (kind == 6)
        return SensorGroup::Current;
    if (kind == 7)
        return SensorGroup::Voltage;
    return SensorGroup::None;
}

// Two-, three- and four-wire resistance channels go together, and so do the two
// thermocouple kinds.
bool SameGroup(uint8_t a, uint8_t b)
{
    // An equivalence over kinds, so comparing neighbours in a list checks the whole list: 2 with 3
    // gives true, 3 with 4 false, and equal kinds, even 0 or 7, always match.
    return a == b || (a >= 1 && a <= 3 && b >= 1 && b <= 3) || ((a == 4 || a == 5) && (b == 4 || b == 5));
}

// Points are in list order; channel numbers are 1-based, since Result indexes the point's results
// with number minus one.
struct Selection {
    std::vector<int> points;        // PointList indexes
    std::vector<uint8_t> channels;  // channel numbers
};

// With no results list there are no points, and with no checked point the channel list stays
// empty.
Selection Select(const AppState& state)
{
    Selection s;
    const QListWidget* list = state.rez.clbRez;
    if (list != nullptr)
        for (int i = 0; i < list->count() && i < static_cast<int>(state.PointList.size()); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                s.points.push_back(i);
    if (s.points.empty())
        return s;
    // Channels come from the first checked point only: those measured and included there. Later
    // points are read at the same channel numbers.
    const TPointRez& first = *state.PointList[static_cast<size_t>(s.points.front())];
    for (const auto& r : first.results)
        if (r->measured && r->included)
            s.channels.push_back(r->number);
    return s;
}

// The distinct values in order of first appearance.
void AddDistinct(std::vector<int>& list, int value)
{
    // A linear search, so the references keep the order in which points first name them; -1 is
    // kept like any other index.
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

// While a protocol is written "Протокол" is refused and its button off (the gate
// says so), however the writing ends.
class Writing {
public:
    // The flag is set and the commands refreshed before any check, so even an early refusal runs
    // with the button off.
    explicit Writing(AppState& state) : state_(state)
    {
        state_.WritingProtocol = true;
        state_.UpdateCommands();
    }
    // Runs on every return and on exceptions. It also runs before the desktop answers the opening,
    // which is not waited for.
    ~Writing()
    {
        state_.WritingProtocol = false;
        state_.UpdateCommands();
    }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

private:
    AppState& state_;
};

// The protocol's kind as its template and its files are named.
QString KindName(bool ktpr, SensorGroup group)
{
    if (ktpr)
        return QStringLiteral("ktpr");
    if (group == SensorGroup::Thermocouple)
        return QStringLiteral("thermocouple");
    if (group == SensorGroup::Current)
        return QStringLiteral("current");
    return QStringLiteral("resistance");
}

// Where a protocol lasts: beside its project (a new project lies in the documents
// folder), named after the project, the kind and the time.
void ProtocolPlace(const AppState& state, const QString& kind, QString& folder, QString& name)
{
    // For a project "/data/run.prj" and kind "current" this gives folder "/data" and name
    // "run-current-yyyyMMdd-HHmmss". completeBaseName drops only the last suffix, so "a.b.prj"
    // becomes "a.b".
    QFileInfo project(state.PrjFileName);
    if (state.PrjFileName.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QDir(folder).exists())
            folder = QDir::homePath();
        project = QFileInfo(QDir(folder).filePath(QString::fromUtf8(NonameProject)));
    }
    folder = project.absolutePath();
    name = project.completeBaseName() + "-" + kind + "-" +
           state.clock->Wall().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// Why no program opened the protocol, as the operator reads it.
QString NotOpenedReason(const workbook::Opening& o)
{
    // The layer's detail goes out through TellDetail; the operator gets one short reason. Any
    // outcome other than NoHandler or NoAnswer reads as an error report.
    if (!o.detail.isEmpty())
        TellDetail(o.detail.toStdString());
    if (o.outcome == workbook::Opening::NoHandler)
        return QStringLiteral("в системе нет программы для таблиц .xlsx (установите LibreOffice Calc)");
    if (o.outcome == workbook::Opening::NoAnswer)
        return QStringLiteral("программа открытия файлов не ответила");
    return QStringLiteral("программа открытия файлов сообщила об ошибке");
}

}  // namespace

// ---- numbers ---------------------------------------------------------------------

namespace {

// The decimal exponent of the value rounded to `precision` significant digits.
int RoundedExponent(long double value, int precision)
{
    // printf does the rounding: with precision-1 digits after the point, 999.96 at precision 4
    // prints as 1.000e+03, so the exponent is 3 where the unrounded value's would be 2. atoi reads
    // the signed exponent after 'e'.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*Le", precision - 1, value);
    return std::atoi(std::strchr(buf, 'e') + 1);
}

}  // namespace

// Zero always holds. Otherwise the rounded value's digits before the point, exponent+1, must not
// exceed precision. At precision 4, 9999.4 rounds to 9.999e+03, which holds; 9999.6 rounds to
// 1.000e+04, which does not. Any value below 1 in magnitude holds.
bool ProtocolHolds(long double value, int precision)
{
    precision = std::max(precision, 1);
    return std::isfinite(value) && (value == 0 || RoundedExponent(value, precision) + 1 <= precision);
}

// Returns the placeholder before any formatting, so everything below can assume a finite value
// whose exponent is at most precision-1.
QString ProtocolFixed(long double value, int precision, int decimals)
{
    // "INF", "NAN" or "1E400" in a protocol would read as a measured number.
    if (!ProtocolHolds(value, precision))
        return QString::fromLatin1(NoValueCell);
    precision = std::max(precision, 1);
    decimals = std::max(decimals, 0);
    std::string text;
    if (value == 0) {
        text = FormatFixed(0, decimals);
    } else {
        // The significant digits first: the rounded value says how many decimals
        // they leave.
        const int exponent = RoundedExponent(value, precision);
        // Never negative, because ProtocolHolds bounds the exponent. 123.456 at precision 4 and 3
        // decimals has exponent 2, so kept = min(3, 1) = 1: formatted with one decimal, then
        // padded to "123.500". 12345.6 at precision 5 and 2 decimals gives kept 0, so the point is
        // added first: "12346.00".
        const int kept = std::min(decimals, precision - 1 - exponent);
        text = FormatFixed(value, kept);
        if (kept < decimals) {
            if (kept == 0)
                text += '.';
            text.append(static_cast<size_t>(decimals - kept), '0');
        }
    }
    // A text of only '-', '0' and '.' loses its sign, so -0.0004 at 3 decimals reads "0.000" and
    // not "-0.000".
    if (!text.empty() && text.front() == '-' &&
        text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return QString::fromStdString(text);
}

// NoValue is compared exactly. ProtocolFixed alone would print it as an ordinary number.
QString ProtocolTested(long double value, int precision, int decimals)
{
    return value == NoValue ? QString::fromLatin1(NoValueCell) : ProtocolFixed(value, precision, decimals);
}

// ---- the sheet -------------------------------------------------------------------

void ProtocolSheet::Check(const workbook::Result& r, const QString& what)
{
    // Every sheet operation goes through here, so a failed cell write aborts the whole protocol.
    // RecordExcel catches the ProtocolError and reports what was being done and the layer's
    // reason.
    if (!r)
        throw ProtocolError{QStringLiteral("%1 не выполнено (%2)").arg(what, r.error())};
}

void ProtocolSheet::Text(int row, int column, const QString& text)
{
    Check(sheet_.SetText(row, column, text), QStringLiteral("заполнение ячейки %1").arg(workbook::ToA1(row, column)));
}

void ProtocolSheet::Number(int row, int column, double value)
{
    Check(sheet_.SetNumber(row, column, value), QStringLiteral("заполнение ячейки %1").arg(workbook::ToA1(row, column)));
}

// Reads a cell's text back from the template, as MoveVerifier does before rewriting it elsewhere.
QString ProtocolSheet::Read(int row, int column)
{
    QString text;
    Check(sheet_.Text(row, column, text), QStringLiteral("чтение ячейки %1").arg(workbook::ToA1(row, column)));
    return text;
}

void ProtocolSheet::Copy(int top, int left, int bottom, int right)
{
    Check(sheet_.Copy(workbook::Area{top, left, bottom, right}),
          QStringLiteral("копирование %1:%2").arg(workbook::ToA1(top, left), workbook::ToA1(bottom, right)));
}

void ProtocolSheet::InsertCopy(int row, int column)
{
    Check(sheet_.Insert(workbook::Area{row, column, row, column}),
          QStringLiteral("вставка в %1").arg(workbook::ToA1(row, column)));
}

void ProtocolSheet::InsertBlank(int top, int left, int bottom, int right)
{
    Check(sheet_.Insert(workbook::Area{top, left, bottom, right}),
          QStringLiteral("вставка ячеек %1:%2").arg(workbook::ToA1(top, left), workbook::ToA1(bottom, right)));
}

void ProtocolSheet::Delete(int top, int left, int bottom, int right)
{
    Check(sheet_.Delete(workbook::Area{top, left, bottom, right}),
          QStringLiteral("удаление ячеек %1:%2").arg(workbook::ToA1(top, left), workbook::ToA1(bottom, right)));
}

void ProtocolSheet::InsertRow(int row)
{
    Check(sheet_.InsertRow(row), QStringLiteral("вставка строки %1").arg(row));
}

void ProtocolSheet::Bold(int row, int column)
{
    Check(sheet_.Bold(row, column), QStringLiteral("выделение ячейки %1").arg(workbook::ToA1(row, column)));
}

// Also called when a protocol fails, so the application ends its copy state however filling ended.
void ProtocolSheet::EndCopy() { excel_.EndCopy(); }

// ---- the run -----------------------------------------------------------------------

const TChanRez& ProtocolRun::Result(int c, int k) const
{
    // c indexes channels and k indexes points, neither checked against its size. A channel number
    // is 1-based within the point's results.
    return *points[static_cast<size_t>(k)]->results[static_cast<size_t>(channels[static_cast<size_t>(c)] - 1)];
}

// The first selected point's result describes the sensor: its kind, name, serial, characteristic,
// class and range.
const TChanRez& ProtocolRun::Sensor(int c) const { return Result(c, 0); }

long double ProtocolRun::Value(int c, int k) const
{
    const TChanRez& r = Result(c, k);
    // A channel whose kind at this point differs from the first point's, or that was not measured
    // there, gives NoValue rather than a reading of another sensor type.
    if (!r.measured || r.kind != Sensor(c).kind)
        return NoValue;
    return PlausibleOrNoValue(Quantity::Signal, r.value);
}

// Unlike Value, this takes the stored figure without checking measured or kind; only plausibility
// filters it.
long double ProtocolRun::SdMean(int c, int k) const { return PlausibleOrNoValue(Quantity::Signal, Result(c, k).sdMean); }

bool ProtocolRun::ReferenceKnown(int k) const { return points[static_cast<size_t>(k)]->ReferenceKnown(); }

namespace {

// The member pointer picks which stored number to read. An unknown reference gives NoValue
// whatever the field holds.
long double ReferenceNumber(const TPointRez& p, Quantity quantity, long double TPointRez::*field)
{
    return p.ReferenceKnown() ? PlausibleOrNoValue(quantity, p.*field) : NoValue;
}

}  // namespace

long double ProtocolRun::RefTemperature(int k) const
{
    return ReferenceNumber(*points[static_cast<size_t>(k)], Quantity::Temperature, &TPointRez::refTemperature);
}

long double ProtocolRun::PrevRefTemperature(int k) const
{
    return ReferenceNumber(*points[static_cast<size_t>(k)], Quantity::Temperature, &TPointRez::prevRefTemperature);
}

long double ProtocolRun::RefValue(int k) const
{
    return ReferenceNumber(*points[static_cast<size_t>(k)], Quantity::Signal, &TPointRez::refValue);
}

long double ProtocolRun::RefSdMean(int k) const
{
    return ReferenceNumber(*points[static_cast<size_t>(k)], Quantity::Signal, &TPointRez::refSdMean);
}

// A point's index outside TermList, -1 included, gives nullptr; callers must test for it.
const TTerm* ProtocolRun::Thermometer(int k) const
{
    const int i = points[static_cast<size_t>(k)]->TermIndex();
    return i >= 0 && i < static_cast<int>(state.TermList.size()) ? state.TermList[static_cast<size_t>(i)].get()
                                                                  : nullptr;
}

const TCalibrat* ProtocolRun::Calibrator(int k) const
{
    const int i = points[static_cast<size_t>(k)]->CalibratorIndex();
    return i >= 0 && i < static_cast<int>(state.CalibrList.size()) ? state.CalibrList[static_cast<size_t>(i)].get()
                                                                   : nullptr;
}

namespace {

// A range text that does not parse or is infinite fails the whole protocol with a message naming
// the sensor by name and serial number.
long double RangeNumber(const TChanRez& sensor, const QString& text)
{
    long double v = 0;
    if (!ParseRecordReal(text.toStdString(), v) || !std::isfinite(v))
        throw ProtocolError{QStringLiteral("граница диапазона «%1» датчика %2 (зав. № %3) не является числом")
                                .arg(text, sensor.name, sensor.serial)};
    return v;
}

}  // namespace

long double ProtocolRun::RangeLow(int c) const { return RangeNumber(Sensor(c), Sensor(c).tMin); }

long double ProtocolRun::RangeHigh(int c) const { return RangeNumber(Sensor(c), Sensor(c).tMax); }

// An index past the list gives an empty text rather than failing.
QString ProtocolRun::ItemName(const QStringList& items, uint8_t index)
{
    return index < items.size() ? items.at(index) : QString();
}

// The stored texts joined as written, e.g. "-50" and "150" give "-50..150", without parsing.
QString ProtocolRun::RangeText(int c) const { return Sensor(c).tMin + ".." + Sensor(c).tMax; }

// The text is held in CP1251, one byte per Cyrillic letter, cut to the buffer's size less one and
// always terminated.
void ProtocolRun::SetVerdict(const QString& text)
{
    const std::string bytes = Utf8ToCp1251(text.toStdString());
    const size_t n = std::min(bytes.size(), verdictBuffer.size() - 1);
    std::copy_n(bytes.begin(), n, verdictBuffer.begin());
    verdictBuffer[n] = '\0';
}

QString ProtocolRun::Verdict() const
{
    // strnlen keeps the read inside the buffer even when the check filled it without a terminator.
    const size_t n = strnlen(verdictBuffer.data(), verdictBuffer.size());
    return QString::fromStdString(Cp1251ToUtf8(std::string_view(verdictBuffer.data(), n)));
}

// Point numbers shown 1-based: {0, 2} gives "в точках 1, 3", and {1} gives "в точке 2".
QString PointsText(const std::vector<int>& points)
{
    QStringList numbers;
    for (int k : points)
        numbers << QString::number(k + 1);
    return QStringLiteral("в %1 %2").arg(points.size() == 1 ? QStringLiteral("точке") : QStringLiteral("точках"),
                                         numbers.join(", "));
}

QString NotVerifiedVerdict(const std::vector<int>& missing)
{
    return QStringLiteral("не поверен во всех точках: нет результата ") + PointsText(missing);
}

std::vector<bool> ProtocolRun::MissingPoints(int c) const
{
    // One flag per selected point, in selection order, taken from Missing.
    std::vector<bool> missing(static_cast<size_t>(nP()));
    for (int k = 0; k < nP(); ++k)
        missing[static_cast<size_t>(k)] = Missing(c, k);
    return missing;
}

std::vector<long double> ProtocolRun::CheckByPoints(int c, const QStringList& nshItems, const QStringList& classItems,
                                                    const std::vector<long double>& in,
                                                    const std::vector<bool>& missingAt, int outputsPerPoint,
                                                    const QString& failedVerdict)
{
    const TChanRez& d = Sensor(c);
    // in holds nP equal blocks, one per selected point, so its size is taken to be a multiple of
    // nP.
    const size_t inputsPerPoint = in.size() / static_cast<size_t>(nP());
    const size_t outputs = static_cast<size_t>(outputsPerPoint);
    // Points left out of the check keep NoValue in all their outputs.
    std::vector<long double> out(outputs * static_cast<size_t>(nP()), NoValue);
    std::vector<bool> left(missingAt);
    // The fewest digits before the point that a cell of a check's outputs holds.
    constexpr int NarrowestOutputCell = 10;

    // Only the points with every input go to the check: a missing one (9999) would
    // fail every class or swell the uncertainty, and the sensor was simply not
    // verified there.
    std::vector<int> verified, missing;
    int32_t status = StatusCalcFailed;
    std::vector<long double> verifiedOut;
    // Each pass that repeats has marked at least one more point as left, so the loop ends. At
    // worst no point remains and the status stays failed.
    for (bool again = true; again;) {
        again = false;
        // Cleared on every pass, so a verdict from a pass that is redone does not survive.
        ClearVerdict();
        verified.clear();
        missing.clear();
        std::vector<long double> verifiedIn;
        for (int k = 0; k < nP(); ++k) {
            if (left[static_cast<size_t>(k)]) {
                missing.push_back(k);
                continue;
            }
            verified.push_back(k);
            const auto first = in.begin() + static_cast<std::ptrdiff_t>(inputsPerPoint * static_cast<size_t>(k));
            verifiedIn.insert(verifiedIn.end(), first, first + static_cast<std::ptrdiff_t>(inputsPerPoint));
        }

        status = StatusCalcFailed;
        verifiedOut.assign(outputs * verified.size(), NoValue);
        // An NSH or class outside the offered lists makes no call, and the status stays failed.
        // The range texts are parsed only here, so a bad range throws only when the lists match.
        if (d.nsh < nshItems.size() && d.cls < classItems.size()) {
            const long double tLow = RangeLow(c);
            const long double tHigh = RangeHigh(c);
            // The array lengths are passed as last indexes, size minus one, and the verdict comes
            // back through &verdict.
            if (!verified.empty())
                status = KORD_ProtocolByPoints(static_cast<uint8_t>(verified.size()),
                                               CharacteristicCode(d.kind, d.nsh), d.cls, tLow, tHigh,
                                               verifiedIn.data(), static_cast<int32_t>(verifiedIn.size()) - 1,
                                               verifiedOut.data(), static_cast<int32_t>(verifiedOut.size()) - 1,
                                               &verdict);
        }
        // A point whose outputs no cell can show was not verified either: the
        // sensor's class is decided again without it.
        if (status == StatusOk)
            for (size_t i = 0; i < verified.size(); ++i)
                for (size_t j = 0; j < outputs; ++j)
                    if (!ProtocolHolds(verifiedOut[outputs * i + j], NarrowestOutputCell)) {
                        // The point joins left, so in the next pass it counts as missing.
                        left[static_cast<size_t>(verified[i])] = true;
                        again = true;
                    }
    }
    // Scatters each verified block back to its point's place. With nP 3, two outputs per point and
    // verified {0, 2}, verifiedOut[0..1] goes to out[0..1] and [2..3] to out[4..5], while point 1
    // keeps NoValue.
    if (status == StatusOk)
        for (size_t i = 0; i < verified.size(); ++i)
            std::copy_n(verifiedOut.begin() + static_cast<std::ptrdiff_t>(outputs * i), outputs,
                        out.begin() + static_cast<std::ptrdiff_t>(outputs * static_cast<size_t>(verified[i])));
    // Missing points outrank a failed check. With none missing and status OK, the verdict is what
    // the check wrote.
    if (!missing.empty())
        SetVerdict(NotVerifiedVerdict(missing));
    else if (status != StatusOk)
        SetVerdict(failedVerdict);
    return out;
}

void ProtocolRun::WriteReferenceLines(int baseRow)
{
    // One line per calibrator, then one per thermometer, starting below baseRow. R extra lines
    // push the fixed rows down: with two calibrators and one thermometer, R is 2 and the system
    // line sits at baseRow+4.
    int row = baseRow + 1;
    for (size_t i = 0; i < calibrators.size(); ++i)
        sheet.Text(row++, 2, header.calibrators.value(static_cast<qsizetype>(i)));
    for (size_t i = 0; i < terms.size(); ++i)
        sheet.Text(row++, 2, header.thermometers.value(static_cast<qsizetype>(i)));
    sheet.Text(baseRow + R + 2, 2, header.system);
    sheet.Text(baseRow + R + 5, 2, header.ambient);
    sheet.Text(baseRow + R + 6, 2, header.pressure);
    sheet.Text(baseRow + R + 7, 2, header.humidity);
}

void ProtocolRun::WriteAdditionalInfo(int baseRow)
{
    // Text before the first '|' is dropped, and each piece ended by a '|' becomes one line. Text
    // after the last '|' is not written: "x|a|b" writes only "a".
    QString text = state.set.AdditionalInfo;
    if (text.isEmpty())
        return;
    // Two rows go in for the title and a spare. Each piece then inserts one more row and is
    // written one row behind the insertion, so lines fill title+1, title+2 and so on, with one
    // blank row below the block. R grows by two plus the number of lines.
    sheet.InsertRow(R + baseRow);
    sheet.InsertRow(R + baseRow);
    sheet.Text(R + baseRow, 2, QStringLiteral("Дополнительные сведения:"));
    sheet.Bold(R + baseRow, 2);
    R += 2;
    text.remove(0, text.indexOf('|') + 1);
    for (qsizetype bar = text.indexOf('|'); bar >= 0; bar = text.indexOf('|')) {
        sheet.InsertRow(R + baseRow);
        ++R;
        sheet.Text(R + baseRow - 2, 2, text.left(bar));
        text.remove(0, bar + 1);
    }
}

QString ProtocolRun::DateText() const { return QStringLiteral("Дата: ") + header.date; }

// Column 5 of fromRow is emptied and its text, with the verifier's name appended, is written at
// (row, column).
void ProtocolRun::MoveVerifier(int fromRow, int row, int column)
{
    const QString text = sheet.Read(fromRow, 5);
    sheet.Text(fromRow, 5, QString());
    sheet.Text(row, column, text + header.verifier);
}

// ---- the spreadsheet program --------------------------------------------------------

workbook::Result ConnectExcel(workbook::Application& ExcelApp, bool) { return ExcelApp.Bind(); }

// Returns at once; the answer arrives later through the application.
void ShowExcel(workbook::Application& ExcelApp, const QString& path, QObject* receiver,
               workbook::Application::Answer answer)
{
    ExcelApp.Open(path, receiver, std::move(answer));
}

// ---- one press of "Протокол" ---------------------------------------------------------

ProtocolOutcome RecordExcel(AppState& state, workbook::Application& ExcelApp,
                            std::shared_ptr<workbook::Workbook>& ExcelBook, const KtprDialog& showKtprDialog)
{
    // Held for the whole press: every return below, refusals included, re-enables the command.
    const Writing writing(state);
    QWidget* parent = state.rez.page;
    const auto tell = [&](const QString& text) {
        state.prompts->Tell(parent, QString::fromUtf8(MessageCaption), text, QMessageBox::NoIcon);
    };
    const auto refuse = [&](const char* text) {
        tell(QString::fromUtf8(text));
        return ProtocolOutcome::Refused;
    };

    const Selection sel = Select(state);
    const int nP = static_cast<int>(sel.points.size());
    const int nC = static_cast<int>(sel.channels.size());
    // first is null only when no point is selected. Then nC is 0, so sensor is never called with
    // it.
    const TPointRez* first = nP > 0 ? state.PointList[static_cast<size_t>(sel.points.front())].get() : nullptr;
    const auto sensor = [&](int c) -> const TChanRez& {
        return *first->results[static_cast<size_t>(sel.channels[static_cast<size_t>(c)] - 1)];
    };

    // Comparing neighbours suffices because SameGroup is an equivalence.
    for (int c = 1; c < nC; ++c)
        if (!SameGroup(sensor(c - 1).kind, sensor(c).kind))
            return refuse("Ошибка! Выбраны термопреобразователи разных типов!");
    // No channel counts as resistance, so the count checks below refuse with their own message
    // instead of returning NoProtocol.
    const SensorGroup group = nC == 0 ? SensorGroup::Resistance : GroupOf(sensor(0).kind);
    if (group == SensorGroup::Voltage)
        return refuse("Для термопреобразователей напряжения протокол не формируется!");

    // KTPR needs the checkbox to exist and be ticked.
    const bool ktpr = state.rez.chbxRezKTPR != nullptr && state.rez.chbxRezKTPR->isChecked();
    if (ktpr) {
        if (group != SensorGroup::Resistance)
            return refuse("Протокол КТПР формируется только для термопреобразователей сопротивления!");
        if (nP != 2 && nP != 3)
            return refuse("Не выбрано нужное количество точек (2 или 3) !");
        if (nC != 2)
            return refuse("Не выбрано нужное количество термопреобразователей (2) !");
        if (sensor(0).nsh != sensor(1).nsh)
            return refuse("Ошибка! Выбраны термопреобразователи с разными НСХ !");
        // The pair check knows the classes A, B and C only.
        if (sensor(0).cls == 0 || sensor(1).cls == 0)
            return refuse("Протокол КТПР формируется только для классов допуска A, B, C!");
        KtprFields& k = state.ktpr;
        // Each name and serial is cut to 255 characters before the dialog shows it.
        k.PairNames = {sensor(0).name.left(255), sensor(1).name.left(255), sensor(0).serial.left(255),
                       sensor(1).serial.left(255)};
        // Reset first, so a missing dialog function, or a dialog closed without accepting, gives
        // Cancelled.
        k.KtprAccepted = 0;
        if (showKtprDialog)
            showKtprDialog();
        if (k.KtprAccepted == 0)
            return ProtocolOutcome::Cancelled;
    } else if (group == SensorGroup::None) {
        return ProtocolOutcome::NoProtocol;
    }

    if (!ktpr) {
        // Thermocouple protocols take up to 6 channels; resistance and current take up to 4.
        const int most = group == SensorGroup::Thermocouple ? 6 : 4;
        if (nP < 1)
            return refuse("Не выбрано нужное количество точек!");
        // A current output's reduced errors are checked over two points at least.
        if (group == SensorGroup::Current && nP < 2)
            return refuse("Не выбрано нужное количество точек (не менее 2 для токового выхода) !");
        if (nC < 1 || nC > most)
            return refuse(most == 6 ? "Не выбрано нужное количество термопреобразователей (от 1 до 6) !"
                                    : "Не выбрано нужное количество термопреобразователей (от 1 до 4) !");
    }

    const QString kind = KindName(ktpr, group);
    const QString templatePath = state.programDir + "/plug-ins/" + kind + ".xlsx";
    // Anything else at the template's name (a folder, a named pipe) is told with its
    // reason when the template is read.
    if (!QFileInfo::exists(templatePath))
        return refuse("Ошибка! Не найден шаблон протокола!");

    std::shared_ptr<workbook::Workbook> book;
    std::optional<QString> failure;
    QString saved;
    try {
        if (const auto r = ConnectExcel(ExcelApp, false); !r)
            throw ProtocolError{r.error()};
        if (const auto r = ExcelApp.NewWorkbook(templatePath, book); !r)
            throw ProtocolError{QStringLiteral("шаблон протокола не читается (%1)").arg(r.error())};
        // ExcelBook gets the book as soon as it exists, so it is replaced even if filling later
        // fails.
        ExcelBook = book;
        workbook::Worksheet* worksheet = nullptr;
        if (const auto r = book->Sheet(QString::fromUtf8(SheetName), worksheet); !r)
            throw ProtocolError{QStringLiteral("в шаблоне протокола нет листа «%1» (%2)")
                                    .arg(QString::fromUtf8(SheetName), r.error())};

        ProtocolSheet sheet(ExcelApp, *worksheet);
        ProtocolRun run(state, sheet);
        for (int i : sel.points)
            run.points.push_back(state.PointList[static_cast<size_t>(i)].get());
        run.channels = sel.channels;
        // Only points with a known reference contribute references. A point without a thermometer
        // (-1) adds none to a plain thermocouple protocol; in every other kind the -1 is kept as a
        // reference line of its own.
        for (const TPointRez* p : run.points) {
            // A point whose reference is not known feeds no cell: the protocol lists
            // only the references of the points it verifies from.
            if (!p->ReferenceKnown())
                continue;
            const int t = p->TermIndex();
            if (t != -1 || group != SensorGroup::Thermocouple || ktpr)
                AddDistinct(run.terms, t);
            if (const int c = p->CalibratorIndex(); c >= 0)
                AddDistinct(run.calibrators, c);
        }
        // Sized to the reference lists before BuildLogHeader fills them, so each index has a slot.
        run.header.thermometers = QStringList(static_cast<qsizetype>(run.terms.size()), QString());
        run.header.calibrators = QStringList(static_cast<qsizetype>(run.calibrators.size()), QString());
        BuildLogHeader(state, run.terms, run.calibrators, run.header);
        // The template holds one reference line, which stays blank when no point
        // names a reference.
        run.R = std::max(static_cast<int>(run.terms.size() + run.calibrators.size()) - 1, 0);

        if (ktpr)
            FillKtprProtocol(run);
        else if (group == SensorGroup::Thermocouple)
            FillThermocoupleProtocol(run);
        else if (group == SensorGroup::Current)
            FillCurrentProtocol(run);
        else
            FillResistanceProtocol(run);

        QString folder, name;
        ProtocolPlace(state, kind, folder, name);
        // SaveNew reports the path it chose, which the message and the opening below use.
        if (const auto r = book->SaveNew(folder, name, saved); !r)
            throw ProtocolError{r.error()};
    } catch (const ProtocolError& e) {
        failure = e.reason;
    } catch (const std::exception& e) {
        failure = QString::fromStdString(ExceptionReason(e));
    }
    if (failure) {
        // Nothing was saved: the operator is told the protocol was not made.
        ExcelApp.EndCopy();
        tell(QString::fromUtf8("Ошибка! Протокол не сформирован: ") + *failure);
        return ProtocolOutcome::Failed;
    }
    // The saved path goes to the message pane before the opening is started.
    state.ShowMessage(QStringLiteral("Протокол сохранён в файле ") + saved);
    // Told only while the results page lives: the window may have closed by then.
    ShowExcel(ExcelApp, saved, parent, [&state, parent, saved](const workbook::Opening& opened) {
        if (opened.outcome == workbook::Opening::Opened)
            return;
        // Made and kept, only not on the screen: where to find it.
        state.prompts->Tell(parent, QString::fromUtf8(MessageCaption),
                            QStringLiteral("Протокол сохранён в файле %1, но не открыт: %2")
                                .arg(saved, NotOpenedReason(opened)),
                            QMessageBox::NoIcon);
    });
    // Written is returned before the desktop answers, so a protocol that no program opens still
    // counts as written.
    return ProtocolOutcome::Written;
}

}  // namespace kord4
