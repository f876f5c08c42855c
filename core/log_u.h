// The text measurement log: a user file of fixed-width lines that records, at each
// save, the time and one line per ticked row of the measurement table, under a
// header naming the verifier, the measuring system, the reference and the
// conditions of verification. The protocol writer takes its header texts too.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace kord4 {

class AppState;

// The header texts built from the settings page and the thermometer and calibrator
// lists.
struct LogHeader {
    QString system;    // "Измерительная система …"
    QString ambient;   // "Температура окружающей среды … °C"
    QString pressure;  // "Атмосферное давление …"
    QString humidity;  // "Относительная влажность … %"
    QString verifier;
    QString date;  // today, "dd.mm.yyyy"
    QString time;  // now, "hh:mm:ss"
    // One line per thermometer index; an index that names no thermometer (other
    // than -1) leaves its line as the caller gave it.
    QStringList thermometers;
    // Packed: one line per valid calibrator index, in order; lines beyond them are
    // left as the caller gave them.
    QStringList calibrators;
};

// Index -1 stands for the manual reference ("Реперная температура"). Reads the
// settings page and the lists: main thread.
void BuildLogHeader(const AppState& state, const std::vector<int>& termIndexes,
                    const std::vector<int>& calibrIndexes, LogHeader& header);

// Put before a log's last line that no line end closed (a save that broke off left
// it) when the log is written again, so that the cut line never reads as a row.
extern const char* const LogCutLineMark;  // "Оборванная строка: "

// Reads the log, adds the header when it is new or empty (and the current
// reference's line when the header lacks it), the time and the lines of the ticked
// rows. A reference row whose thermometer the lists no longer hold is named
// "Эталонный термометр <name> (нет в настройках)", and the rows' reference
// temperatures and deviations are written as "-". A block is appended; a new log, or
// one that needs a new reference's line or is in another form, is written whole
// through a file beside it renamed over it, streamed in pieces. False, with "Ошибка
// записи в файл ", the name, ": " and the reason in the message pane, when the file
// could not be read or written; the file is then as it was. A large log written
// whole, and every save while one is under way, is handed to the state's log writer
// (state.logWriter->Wait() waits for it): true then, and a failure is told in the
// message pane when it comes. A log that an editor saved in UTF-8 is read so and
// written whole in Windows-1251, which the message pane tells ("Файл <name> в
// кодировке UTF-8 записан в кодировке Windows-1251"), with the count of characters
// Windows-1251 lacks and of letters a damaged byte broke, written as "?".
// Main thread.
bool WriteMeasurementLog(AppState& state, const QString& fileName);

// The text with every blank (character 32) removed; a log name of blanks only is
// no name.
QString RemoveBlanks(const QString& text);

// Date ("14.12.2026") and time ("09:05:07", 24 hours) as the log and the protocols
// write them, whatever the locale.
QString LogDateText(const QDateTime& wall);
QString LogTimeText(const QDateTime& wall);

}  // namespace kord4
