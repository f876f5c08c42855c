#include "log_u.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

enum class ReadResult { Ok, Missing, Failed };

// Lines of Windows-1251 bytes: CRLF, LF or CR end a line; a final line end adds no
// line.
QStringList SplitLines(std::string_view bytes)
{
    QStringList lines;
    const QString text = QString::fromStdString(Cp1251ToUtf8(bytes));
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
    return lines;
}

// The file's lines.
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
    lines = SplitLines(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return ReadResult::Ok;
}

std::string LogBytes(const QStringList& lines)
{
    std::string bytes;
    for (const QString& line : lines) {
        bytes += Utf8ToCp1251(line.toStdString());
        bytes += "\r\n";
    }
    return bytes;
}

// The beginning of a log, as far as a save needs it: the lines up to and including
// the first one that starts with "-" (the header's ruler), and whether the file's
// bytes are those a save would write from its own lines, so that a block added at
// the end gives the same file as writing it all again.
struct LogHead {
    qint64 size = 0;
    QStringList lines;     // up to the ruler, or the whole file when it has none
    qsizetype ruler = -1;  // the ruler's index in lines
    bool asWritten = false;
};

ReadResult ReadLogHead(const QString& fileName, LogHead& head)
{
    QFile file(fileName);
    if (!file.exists())
        return ReadResult::Missing;
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly))
        return ReadResult::Failed;
    head.size = file.size();
    // A log's header is a few hundred bytes; a file without a ruler near its start
    // is read further, up to the whole of it.
    QByteArray bytes;
    qint64 want = 4096;
    bool atEnd = false;
    for (;;) {
        const QByteArray more = file.read(want - bytes.size());
        if (file.error() != QFileDevice::NoError)
            return ReadResult::Failed;
        bytes += more;
        atEnd = more.isEmpty() || file.atEnd();
        head.lines = SplitLines(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        // The last line may go on beyond what was read.
        const qsizetype whole = atEnd ? head.lines.size() : head.lines.size() - 1;
        head.ruler = -1;
        for (qsizetype i = 0; i < whole; ++i) {
            if (head.lines[i].startsWith('-')) {
                head.ruler = i;
                break;
            }
        }
        if (head.ruler >= 0 || atEnd)
            break;
        want *= 4;
    }
    // What was read must be the lines' own bytes (Windows-1251 that converts back
    // unchanged, CRLF after each line), and the file must end with a line end.
    const std::string read(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (atEnd) {
        head.asWritten = read == LogBytes(head.lines);
    } else {
        head.lines.resize(head.ruler + 1);
        const std::string own = LogBytes(head.lines);
        char tail[2] = {};
        head.asWritten = read.compare(0, own.size(), own) == 0 && file.seek(head.size - 2) &&
                         file.read(tail, 2) == 2 && tail[0] == '\r' && tail[1] == '\n';
    }
    if (head.ruler >= 0)
        head.lines.resize(head.ruler + 1);
    return ReadResult::Ok;
}

// The whole log at once, as the settings files are saved: an interrupted save
// leaves the old log whole, and a file marked read-only is not replaced.
bool WriteLogLines(const QString& fileName, const QStringList& lines)
{
    try {
        SaveWholeFile(QFile::encodeName(fileName).toStdString(), LogBytes(lines));
        return true;
    } catch (const IniWriteError&) {
        return false;
    }
}

// A block added at the end of the log, in one write. Earlier bytes are never
// rewritten, so a save that fails or is killed cannot harm them; one that fails is
// cut back to where the log ended. A file marked read-only is not written, by root
// either, and neither is one in a folder that may not be written: a save refused
// whenever it must write the whole log should not go through on other passes.
bool AppendLogLines(const QString& fileName, const QStringList& lines)
{
    const QByteArray name = QFile::encodeName(fileName);
    const QByteArray folder = QFile::encodeName(QFileInfo(QFileInfo(fileName).canonicalFilePath()).path());
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) != 0)
        return false;
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        ::close(fd);
        return false;
    }
    const std::string bytes = LogBytes(lines);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Cut back a part of the block, so that the next save starts on a line.
            [[maybe_unused]] const int cut = ::ftruncate(fd, st.st_size);
            ::close(fd);
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

}  // namespace

QString RemoveBlanks(const QString& text)
{
    QString out = text;
    out.remove(QChar(' '));
    return out;
}

// As the workstation's Russian system writes them, whatever the locale Linux runs
// in: a certificate reads the same on every machine.
QString LogDateText(const QDateTime& wall) { return wall.date().toString(QStringLiteral("dd.MM.yyyy")); }

QString LogTimeText(const QDateTime& wall) { return wall.time().toString(QStringLiteral("HH:mm:ss")); }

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
    // Only the header is read: a save that just adds a block appends it, so a day's
    // log costs a pass no more than an empty one. A file that exists but cannot be
    // read is never written: the save would put a fresh header in place of
    // everything logged so far.
    LogHead head;
    if (ReadLogHead(fileName, head) == ReadResult::Failed)
        return failed();
    QStringList lines;

    const ReferenceChoice reference = ChosenReference(state.izm.cbIzm1);
    const int termIndex = reference.row != 0 ? TermNamed(state, reference.name) : -1;
    LogHeader header;
    BuildLogHeader(state, {termIndex}, {}, header);
    const QString& termLine = header.thermometers[0];

    // Every reference used in the file is listed in its header: a new one goes above
    // the first reference's line, which stands four lines above the ruler.
    const qsizetype k = head.ruler;
    const bool insert = k >= 4 && !head.lines.mid(0, k).contains(termLine);
    const bool append = !head.lines.isEmpty() && !insert && head.asWritten;
    if (head.lines.isEmpty()) {
        lines << header.date << QStringLiteral("ФИО поверителя: ") + header.verifier
              << header.system << termLine << header.ambient << header.pressure
              << header.humidity << Ruler() << TitleLine() << Ruler();
    } else if (!append) {
        // The rare whole rewrite: a new reference, or a file in another form.
        if (ReadLogLines(fileName, lines) == ReadResult::Failed)
            return failed();
        if (insert)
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
            return RowTicked(grid, row);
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

    if (!(append ? AppendLogLines(fileName, lines) : WriteLogLines(fileName, lines)))
        return failed();
    return true;
}

}  // namespace kord4
