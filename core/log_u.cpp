#include "log_u.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <array>

#include "app_state.h"
#include "calibr_u.h"
#include "chan_u.h"
#include "clock.h"
#include "entry_ref.h"
#include "grid.h"
#include "inifile.h"
#include "term_u.h"

namespace kord4 {

namespace {

struct LogColumn {
    int width;
    const char* title;
};
// Designation, serial, characteristic, reference temperature, value, deviation, range,
// length: the widths plus one blank each make the 81 characters of the ruler.
constexpr std::array<LogColumn, 9> Columns = {{
    {8, "Обознач."},
    {6, "Зав. №"},
    {7, "НСХ"},
    {12, "Температура"},
    {12, "Значение"},
    {12, "Откл. от НСХ"},
    {5, "Tmin"},
    {5, "Tmax"},
    {5, "Длина"},
}};
constexpr int RulerLength = 81;
// Columns 0..2 of a reference line hold the thermometer's name.
constexpr int ReferenceNameWidth = 22;

const QString Dash = QStringLiteral("-");

// A field wider than its column is written whole: the line grows rather than
// losing digits of a number or letters of a name.
QString Right(const QString& text, int width) { return text.rightJustified(width, ' '); }

QString TitleLine()
{
    QString line;
    for (const LogColumn& c : Columns)
        line += ' ' + Right(QString::fromUtf8(c.title), c.width);
    return line;
}

QString Ruler() { return QString(RulerLength, '-'); }

QString ReferenceText(long double t) { return t == NoValue ? Dash : FixedText(t, 5, 10); }

QString CellOrDash(const Grid* grid, int row, int col)
{
    const QString text = grid->text(row, col);
    return text.isEmpty() ? Dash : text;
}

// The sensor line: "D" takes the first place of column 0.
QString SensorLine(const Grid* grid, int row, const TChan& ch)
{
    const std::array<QString, 9> fields = {
        ch.name,
        grid->text(row, IzmColSerial),
        grid->text(row, IzmColNsh),
        ReferenceText(ch.referenceTemperature),
        CellOrDash(grid, row, IzmColValue),
        CellOrDash(grid, row, IzmColDeviation),
        ch.tMin,
        ch.tMax,
        ch.length,
    };
    QString line = QStringLiteral("D");
    for (size_t i = 0; i < fields.size(); ++i)
        line += ' ' + Right(fields[i], i == 0 ? Columns[0].width - 1 : Columns[i].width);
    return line;
}

// The reference line keeps the columns' order of values as the log always had
// it: the value under "Температура", the reference temperature under "Значение".
QString ReferenceLine(const Grid* grid, int row, const TChan& ch)
{
    return QStringLiteral("D ") + ch.termName.leftJustified(ReferenceNameWidth, ' ') + ' ' +
           Right(CellOrDash(grid, row, IzmColValue), Columns[3].width) + ' ' +
           Right(ReferenceText(ch.referenceTemperature), Columns[4].width) + ' ' +
           Right(CellOrDash(grid, row, IzmColDeviation), Columns[5].width);
}

QString EditText(const QLineEdit* edit) { return edit != nullptr ? edit->text() : QString(); }

// A Qt time format without its time-zone letters (outside quoted text).
QString WithoutTimeZone(const QString& format)
{
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == '\'')
            quoted = !quoted;
        if (!quoted && c == 't')
            continue;
        out += c;
    }
    return out.trimmed();
}

enum class ReadResult { Ok, Missing, Failed };

// The file's lines: CRLF, LF or CR end a line; a final line end adds no line.
ReadResult ReadLogLines(const QString& fileName, QStringList& lines)
{
    lines.clear();
    QFile file(fileName);
    if (!file.exists())
        return ReadResult::Missing;
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly))
        return ReadResult::Failed;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return ReadResult::Failed;
    const QString text =
        QString::fromStdString(Cp1251ToUtf8(std::string_view(bytes.constData(), bytes.size())));
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != '\n' && text[end] != '\r')
            ++end;
        lines << text.mid(start, end - start);
        if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return ReadResult::Ok;
}

// The whole log at once, as the settings files are saved: an interrupted save
// leaves the old log whole, and a file marked read-only is not replaced.
bool WriteLogLines(const QString& fileName, const QStringList& lines)
{
    std::string bytes;
    for (const QString& line : lines) {
        bytes += Utf8ToCp1251(line.toStdString());
        bytes += "\r\n";
    }
    try {
        SaveWholeFile(QFile::encodeName(fileName).toStdString(), bytes);
        return true;
    } catch (const IniWriteError&) {
        return false;
    }
}

}  // namespace

QString RemoveBlanks(const QString& text)
{
    QString out = text;
    out.remove(QChar(' '));
    return out;
}

QString LogDateText(const QDateTime& wall)
{
    const QLocale locale = QLocale::system();
    return locale.toString(wall.date(), locale.dateFormat(QLocale::ShortFormat));
}

QString LogTimeText(const QDateTime& wall)
{
    const QLocale locale = QLocale::system();
    return locale.toString(wall.time(), WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

void BuildLogHeader(const AppState& state, const std::vector<int>& termIndexes,
                    const std::vector<int>& calibrIndexes, LogHeader& header)
{
    const SettingsControls& set = state.set;
    header.system = QStringLiteral("Измерительная система ") + EditText(set.edSet07) +
                    QStringLiteral(" № ") + EditText(set.edSet09);

    while (header.thermometers.size() < static_cast<qsizetype>(termIndexes.size()))
        header.thermometers << QString();
    for (size_t i = 0; i < termIndexes.size(); ++i) {
        const int index = termIndexes[i];
        if (index == -1) {
            header.thermometers[i] = QStringLiteral("Реперная температура");
        } else if (index >= 0 && index < static_cast<int>(state.TermList.size())) {
            const TTerm& t = *state.TermList[index];
            header.thermometers[i] = QStringLiteral("Эталонный термометр ") + t.type +
                                     QStringLiteral(", №") + t.number + QStringLiteral(", ") +
                                     t.grade + QStringLiteral("-го разряда");
        }
    }

    qsizetype next = 0;
    for (const int index : calibrIndexes) {
        if (index < 0 || index >= static_cast<int>(state.CalibrList.size()))
            continue;
        const TCalibrat& c = *state.CalibrList[index];
        const QString line = c.name + QStringLiteral(", класс точности ") +
                             (c.accuracyClass == 0 ? QStringLiteral("A") : QStringLiteral("B"));
        if (next < header.calibrators.size())
            header.calibrators[next] = line;
        else
            header.calibrators << line;
        ++next;
    }

    header.ambient = QStringLiteral("Температура окружающей среды ") + EditText(set.edSet03) +
                     QStringLiteral(" °C");
    header.pressure = QStringLiteral("Атмосферное давление ") + EditText(set.edSet04) + ' ' +
                      (set.cbPressure != nullptr ? set.cbPressure->currentText() : QString());
    header.humidity = QStringLiteral("Относительная влажность ") + EditText(set.edSet05) +
                      QStringLiteral(" %");
    header.verifier = EditText(set.edSet01);
    const QDateTime wall = state.clock->Wall();
    header.date = LogDateText(wall);
    header.time = LogTimeText(wall);
}

bool WriteMeasurementLog(AppState& state, const QString& fileName)
{
    const auto failed = [&] {
        state.ShowMessage(QStringLiteral("Ошибка записи в файл ") + fileName);
        return false;
    };
    QStringList lines;
    // A file that exists but cannot be read is never written: the save would put a
    // fresh header in place of everything logged so far.
    if (ReadLogLines(fileName, lines) == ReadResult::Failed)
        return failed();

    // The chooser lists a reference as its name, " (", the row as two digits and ")".
    int termIndex = -1;
    if (state.izm.cbIzm1 != nullptr) {
        QString name = state.izm.cbIzm1->currentText();
        name.chop(5);
        termIndex = TermNamed(state, name);
    }
    LogHeader header;
    BuildLogHeader(state, {termIndex}, {}, header);
    const QString& termLine = header.thermometers[0];

    if (lines.isEmpty()) {
        lines << header.date << QStringLiteral("ФИО поверителя: ") + header.verifier
              << header.system << termLine << header.ambient << header.pressure
              << header.humidity << Ruler() << TitleLine() << Ruler();
    } else {
        // Every reference used in the file is listed in its header: a new one goes
        // above the first reference's line, which stands four lines above the ruler.
        qsizetype k = 0;
        while (k < lines.size() && !lines[k].startsWith('-'))
            ++k;
        if (k < lines.size() && k >= 4 && !lines.mid(0, k).contains(termLine))
            lines.insert(k - 4, termLine);
    }
    lines << header.time;

    const Grid* grid = state.izm.asgIzm;
    if (grid != nullptr) {
        const auto channelOf = [&](int row) -> const TChan* {
            return row >= 1 && row <= static_cast<int>(state.ChanList.size())
                       ? state.ChanList[row - 1].get()
                       : nullptr;
        };
        const auto ticked = [&](int row) {
            return grid->hasCheckBox(row, 1) && grid->isChecked(row, 1);
        };
        bool allReferences = true;
        for (int row = 1; row < grid->rowCount(); ++row) {
            const TChan* ch = channelOf(row);
            if (ch != nullptr && ticked(row) && ch->BoundTerm() < 0)
                allReferences = false;
        }
        for (int row = 1; row < grid->rowCount(); ++row) {
            const TChan* ch = channelOf(row);
            if (ch == nullptr || !ticked(row))
                continue;
            const bool reference = ch->BoundTerm() >= 0;
            if (!reference)
                lines << SensorLine(grid, row, *ch);
            else if (allReferences)
                lines << ReferenceLine(grid, row, *ch);
        }
    }

    if (!WriteLogLines(fileName, lines))
        return failed();
    return true;
}

}  // namespace kord4
