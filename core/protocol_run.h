// What the four protocol fills share: one protocol run (its selection, reference
// lists, header texts, row offset R and verdict buffer) and the sheet it fills,
// whose failures end the run with a reason the operator is shown.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "data_u.h"
#include "kord4.h"
#include "log_u.h"
#include "workbook.h"

namespace kord4 {

class AppState;
class TCalibrat;
class TChanRez;
class TPointRez;
class TTerm;

// Ends a protocol from the moment its workbook is made: the reason is shown after
// "Ошибка! Протокол не сформирован: ".
struct ProtocolError {
    QString reason;
};

// The worksheet of the run; every refused operation throws a ProtocolError.
class ProtocolSheet {
public:
    ProtocolSheet(workbook::Application& excel, workbook::Worksheet& sheet)
        : excel_(excel), sheet_(sheet)
    {
    }

    void Text(int row, int column, const QString& text);
    void Number(int row, int column, double value);
    QString Read(int row, int column);
    // The cells of the rectangle wait for InsertCopy until EndCopy.
    void Copy(int top, int left, int bottom, int right);
    // The pending copy goes in with its top-left corner at (row, column); the cells
    // below, in the copy's columns, move down.
    void InsertCopy(int row, int column);
    // Blank cells of the rectangle's size; the cells below, in its columns, move down.
    void InsertBlank(int top, int left, int bottom, int right);
    // The cells below, in the rectangle's columns, move up.
    void Delete(int top, int left, int bottom, int right);
    void InsertRow(int row);
    void Bold(int row, int column);
    void EndCopy();

private:
    static void Check(const workbook::Result& r, const QString& what);

    workbook::Application& excel_;
    workbook::Worksheet& sheet_;
};

struct ProtocolRun {
    ProtocolRun(AppState& state, ProtocolSheet& sheet) : state(state), sheet(sheet) {}

    AppState& state;
    ProtocolSheet& sheet;
    std::vector<const TPointRez*> points;  // the checked points in list order
    std::vector<uint8_t> channels;         // the sensors' channel numbers, ascending
    // The references of the points whose references are known, in order of first
    // use: thermometers (-1 the manual one) and calibrators.
    std::vector<int> terms;
    std::vector<int> calibrators;
    LogHeader header;
    int R = 0;  // rows added above the cells that follow the reference lines

    int nP() const { return static_cast<int>(points.size()); }
    int nC() const { return static_cast<int>(channels.size()); }

    // Sensor c's description: its result at the first point.
    const TChanRez& Sensor(int c) const;
    // A point's numbers as the protocol takes them: NoValue for one that is no
    // plausible value of its quantity (Plausible), whatever a point was given.
    // Sensor c's value at point k is also NoValue when the channel was not measured
    // there or measured as another kind than at the first point (the point then
    // holds results the channel had before).
    long double Value(int c, int k) const;
    long double SdMean(int c, int k) const;
    const TChanRez& Result(int c, int k) const;
    // Point k's thermometer and calibrator are each the manual one (none) or an
    // entry of the lists. Without that, every reference number of the point below
    // is NoValue: the point is verified from nothing its text does not name.
    bool ReferenceKnown(int k) const;
    long double RefTemperature(int k) const;
    long double PrevRefTemperature(int k) const;
    long double RefValue(int k) const;
    long double RefSdMean(int k) const;
    // Sensor c's outputs at point k cannot be shown: its value or the point's
    // reference temperature is missing.
    bool Missing(int c, int k) const { return Value(c, k) == NoValue || RefTemperature(k) == NoValue; }
    // Missing(c, k) for every point, in protocol order.
    std::vector<bool> MissingPoints(int c) const;
    // The point's reference thermometer and calibrator when they name entries of the
    // lists, else nil.
    const TTerm* Thermometer(int k) const;
    const TCalibrat* Calibrator(int k) const;
    // The range texts as numbers; a text that is not a number ends the protocol.
    long double RangeLow(int c) const;
    long double RangeHigh(int c) const;

    // Names of list entries by their codes; an index outside the list gives "".
    static QString ItemName(const QStringList& items, uint8_t index);
    // Sensor c's "minimum..maximum".
    QString RangeText(int c) const;

    // The verdict buffer the library writes into (Windows-1251), shared by the
    // sensors of one protocol and emptied before each call.
    std::array<char, KORD_TEXT_BUFFER_SIZE> verdictBuffer{};
    char* verdict = verdictBuffer.data();
    void ClearVerdict() { verdictBuffer[0] = '\0'; }
    void SetVerdict(const QString& text);
    QString Verdict() const;

    // Sensor c checked point by point (the library's ProtocolByPoints) on `in`, with
    // outputsPerPoint outputs a point, its verdict left in the verdict buffer. The
    // points marked in `missing` (an input of the check is missing there) are left
    // out of the check: their outputs are NoValue and the verdict names them
    // (NotVerifiedVerdict). So is a point whose outputs no cell could show (not
    // finite, or more digits before the point than the narrowest output cell
    // holds): the check runs again without it. A characteristic or class outside
    // its list, or a check that fails, gives every output NoValue (zeros would read
    // as a sensor without error) and the verdict failedVerdict. A range that is no
    // number ends the protocol.
    std::vector<long double> CheckByPoints(int c, const QStringList& nshItems, const QStringList& classItems,
                                           const std::vector<long double>& in, const std::vector<bool>& missing,
                                           int outputsPerPoint, const QString& failedVerdict);

    // The reference and condition lines from BaseRow + 1 on.
    void WriteReferenceLines(int baseRow);
    // The additional information under its heading at row R + baseRow; R grows by
    // the rows inserted.
    void WriteAdditionalInfo(int baseRow);
    // "Дата: " and today's date.
    QString DateText() const;
    // Reads the template's verifier cell, clears it, and writes its text followed by
    // the verifier's name into (row, column).
    void MoveVerifier(int fromRow, int row, int column);
};

// The verdict of a sensor without a result at some points (0-based, in protocol
// order): "не поверен во всех точках: нет результата в точке 2" ("в точках 1, 3").
QString NotVerifiedVerdict(const std::vector<int>& missing);
// The points named alone: "в точке 2", "в точках 1, 3".
QString PointsText(const std::vector<int>& points);

// What a run writes once its workbook is made, by kind.
void FillResistanceProtocol(ProtocolRun& run);
void FillKtprProtocol(ProtocolRun& run);
void FillThermocoupleProtocol(ProtocolRun& run);
void FillCurrentProtocol(ProtocolRun& run);

}  // namespace kord4
