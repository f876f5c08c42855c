#include "log_u.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app_state.h"
#include "calibr_u.h"
#include "chan_u.h"
#include "clock.h"
#include "data_u.h"
#include "entry_ref.h"
#include "grid.h"
#include "inifile.h"
#include "log_writer.h"
#include "reason.h"
#include "term_u.h"
#include "text.h"
#include "thread_izm.h"

namespace kord4 {

const char* const LogCutLineMark = "Оборванная строка: ";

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

// The sensor line: "D" takes the first place of column 0. A row the run on now has
// not read yet still shows an earlier run's results: it is written as not measured.
// Without a known reference (`referenced` false) the reference temperature and the
// deviation taken from it are written as not measured.
QString SensorLine(const Grid* grid, int row, const TChan& ch, bool read, bool referenced)
{
    const std::array<QString, 9> fields = {
        ch.name,
        grid->text(row, IzmColSerial),
        grid->text(row, IzmColNsh),
        read && referenced ? ReferenceText(ch.referenceTemperature) : Dash,
        read ? CellOrDash(grid, row, IzmColValue) : Dash,
        read && referenced ? CellOrDash(grid, row, IzmColDeviation) : Dash,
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
QString ReferenceLine(const Grid* grid, int row, const TChan& ch, bool read, bool referenced)
{
    return QStringLiteral("D ") + ch.termName.leftJustified(ReferenceNameWidth, ' ') + ' ' +
           Right(read ? CellOrDash(grid, row, IzmColValue) : Dash, Columns[3].width) + ' ' +
           Right(read && referenced ? ReferenceText(ch.referenceTemperature) : Dash, Columns[4].width) + ' ' +
           Right(read && referenced ? CellOrDash(grid, row, IzmColDeviation) : Dash, Columns[5].width);
}

QString EditText(const QLineEdit* edit) { return edit != nullptr ? edit->text() : QString(); }

enum class ReadResult { Ok, Missing, Failed };

// The lines of a log's bytes: CRLF, LF or CR end a line; a final line end adds no
// line.
std::vector<std::string_view> SplitLines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    const size_t n = bytes.size();
    while (start < n) {
        size_t end = start;
        while (end < n && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        lines.push_back(bytes.substr(start, end - start));
        if (end < n && bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

// Whether a line of a log saved in UTF-8 is UTF-8: a line that an earlier version
// appended to it in Windows-1251 is not. A byte lost or flipped breaks one letter of
// a UTF-8 line and leaves its others whole, while a Windows-1251 line breaks nearly
// every word and rarely forms a sequence: a line more broken than whole is
// Windows-1251 (and one with a single broken letter and nothing else beyond ASCII
// cannot be told apart; it stays as it stood, byte for byte).
bool IsUtf8Line(std::string_view line)
{
    const Utf8Census census = CountUtf8(line);
    return census.broken <= census.sequences;
}

// A line of a log saved in UTF-8 (an editor on Linux saves so), put into out in
// Windows-1251; a line in Windows-1251 stays as it is. What Windows-1251 lacks
// ("Ω"), and a letter a damaged byte broke, becomes "?" and is counted in unheld.
void AppendUtf8Line(std::string& out, std::string_view line, size_t& unheld)
{
    if (IsUtf8Line(line))
        out += Utf8ToCp1251(line, &unheld);
    else
        out += line;
}

QString DecodeLine(std::string_view line, bool utf8)
{
    return QString::fromStdString(utf8 && IsUtf8Line(line) ? MarkBrokenUtf8(line) : Cp1251ToUtf8(line));
}

// How many bytes at the end of text begin a UTF-8 character that goes on beyond it.
size_t CutCharacterBytes(std::string_view text)
{
    for (size_t k = 1; k <= std::min<size_t>(3, text.size()); ++k) {
        const auto c = static_cast<unsigned char>(text[text.size() - k]);
        if ((c & 0xC0) == 0x80)
            continue;
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > k ? k : 0;
    }
    return 0;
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
    // The header was saved in UTF-8: the file is read so and written whole in
    // Windows-1251.
    bool utf8 = false;
};


const QString Unreadable = QStringLiteral("файл не удается прочитать");

// The log opened for reading as every file of the program is (OpenRegularFile): a
// named pipe or a device in its place is refused with its own reason, never waited on
// or read without end. False with the reason in `failure`; `missing` tells a file not
// there.
bool OpenLog(const QString& fileName, QFile& file, QString& failure, bool* missing = nullptr)
{
    FileFailure why;
    const int fd = OpenRegularFile(QFile::encodeName(fileName).toStdString(), O_RDONLY, why, missing);
    if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    if (fd >= 0)
        ::close(fd);
    failure = why.notRegular ? QString::fromStdString(why.reason) : Unreadable;
    return false;
}

ReadResult ReadLogHead(const QString& fileName, LogHead& head, QString& failure)
{
    QFile file;
    bool missing = false;
    if (!OpenLog(fileName, file, failure, &missing))
        return missing ? ReadResult::Missing : ReadResult::Failed;
    head.size = file.size();
    // A log's header is a few hundred bytes; a file without a ruler near its start
    // is read further, up to the whole of it.
    QByteArray bytes;
    qint64 want = 4096;
    bool atEnd = false;
    std::vector<std::string_view> lines;
    for (;;) {
        const QByteArray more = file.read(want - bytes.size());
        if (file.error() != QFileDevice::NoError)
            return ReadResult::Failed;
        bytes += more;
        atEnd = more.isEmpty() || file.atEnd();
        std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
        // The byte-order mark of a file in UTF-8 is no text of its first line.
        text = WithoutByteOrderMark(text);
        lines = SplitLines(text);
        // The last line may go on beyond what was read.
        const size_t whole = atEnd || lines.empty() ? lines.size() : lines.size() - 1;
        head.ruler = -1;
        for (size_t i = 0; i < whole; ++i) {
            if (lines[i].substr(0, 1) == "-") {
                head.ruler = static_cast<qsizetype>(i);
                break;
            }
        }
        if (head.ruler >= 0 || atEnd)
            break;
        want *= 4;
    }
    // The header tells how the file was saved (IsUtf8File): a header in UTF-8 stays
    // UTF-8 with a byte lost or flipped, and a Windows-1251 one never reads as it.
    std::string_view headBytes(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (head.ruler >= 0) {
        const std::string_view ruler = lines[static_cast<size_t>(head.ruler)];
        headBytes = headBytes.substr(0, static_cast<size_t>(ruler.data() - headBytes.data()) + ruler.size());
    }
    head.utf8 = IsUtf8File(headBytes);
    head.lines.clear();
    for (const std::string_view line : lines)
        head.lines << DecodeLine(line, head.utf8);
    // What was read must be the lines' own bytes (Windows-1251 that converts back
    // unchanged, CRLF after each line), and the file must end with a line end.
    const std::string read(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (head.utf8) {
        head.asWritten = false;
    } else if (atEnd) {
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

// A new log at once, as the settings files are saved: an interrupted save leaves
// no half a header. Empty when written, else why not.
QString WriteLogLines(const QString& fileName, const QStringList& lines)
{
    try {
        SaveWholeFile(QFile::encodeName(fileName).toStdString(), LogBytes(lines));
        return {};
    } catch (const IniWriteError& e) {
        return QString::fromStdString(e.Reason());
    }
}

// A block added at the end of the log, in one write. Earlier bytes are never
// rewritten, so a save that fails or is killed cannot harm them; one that fails is
// cut back to where the log ended. A file marked read-only is not written, by root
// either, and neither is one in a folder that may not be written: a save refused
// whenever it must write the whole log should not go through on other passes.
// Empty when written, else why not.
QString AppendLogLines(const QString& fileName, const QStringList& lines)
{
    const auto reason = [&fileName](const char* what, int err) {
        TellSystemDetail(fileName.toStdString(), what, err);
        return QString::fromStdString(WriteFailureReason(err));
    };
    const QString readOnly = QString::fromUtf8(ReadOnlyFileReason.data(), ReadOnlyFileReason.size());
    const QByteArray name = QFile::encodeName(fileName);
    const QByteArray folder = QFile::encodeName(QFileInfo(QFileInfo(fileName).canonicalFilePath()).path());
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) != 0)
        return reason("access", errno);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return readOnly;
    FileFailure why;
    const int fd = OpenRegularFile(name.toStdString(), O_WRONLY | O_APPEND, why);
    if (fd < 0)
        return why.notRegular ? QString::fromStdString(why.reason) : reason("open", why.err);
    if (::fstat(fd, &st) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        ::close(fd);
        return readOnly;
    }
    const std::string bytes = LogBytes(lines);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            // Cut back a part of the block, so that the next save starts on a line.
            [[maybe_unused]] const int cut = ::ftruncate(fd, st.st_size);
            ::close(fd);
            return reason("write", err);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0)
        return reason("close", errno);
    return {};
}

// The log is read and written in pieces of this size, so that a whole rewrite of a
// log of any length holds a few of them in memory.
constexpr qint64 ChunkBytes = 1 << 20;

// Where the file's last line begins when no line end closes it, else -1.
qint64 CutLineStart(QFile& file)
{
    const qint64 size = file.size();
    char last = 0;
    if (size == 0 || !file.seek(size - 1) || file.read(&last, 1) != 1 || last == '\n' || last == '\r')
        return -1;
    std::vector<char> buf(64 * 1024);
    for (qint64 end = size; end > 0;) {
        const qint64 from = std::max<qint64>(0, end - static_cast<qint64>(buf.size()));
        if (!file.seek(from) || file.read(buf.data(), end - from) != end - from)
            return -1;
        for (qint64 i = end - from; i-- > 0;)
            if (buf[static_cast<size_t>(i)] == '\n' || buf[static_cast<size_t>(i)] == '\r')
                return from + i + 1;
        end = from;
    }
    return 0;
}

// The whole log written again with the block added, for a new reference's line in
// the header (inserted before line insertAt; -1 none) or a file in another form: its
// lines in the code page with CRLF after each. The file streams through a temporary
// file renamed over it, so memory stays a few pieces whatever the log's length and
// an interrupted save leaves the old log whole. A last line without its line end is
// what a save that broke off left: it is marked as cut rather than continued into a
// row. A log in UTF-8 (utf8) is written in Windows-1251: unheld counts what that
// lacks, written as "?". Empty when written, else why not.
QString RewriteLog(const QString& fileName, qsizetype insertAt, const QString& termLine,
                   const QStringList& block, bool utf8, size_t& unheld)
{
    QFile in;
    QString failure;
    if (!OpenLog(fileName, in, failure))
        return failure;
    qint64 cutStart = CutLineStart(in);
    if (!in.seek(0))
        return Unreadable;
    const std::string term = Utf8ToCp1251(termLine.toStdString()) + "\r\n";
    const std::string mark = Utf8ToCp1251(LogCutLineMark);
    try {
        WholeFileWriter out(QFile::encodeName(fileName).toStdString());
        std::vector<char> buf(static_cast<size_t>(ChunkBytes));
        std::string lines;
        // A line of a log in UTF-8 under way: converted when it ends (a character may
        // go on in the next piece).
        std::string pending;
        const auto take = [&](const char* p, qint64 length, bool ends) {
            if (!utf8) {
                lines.append(p, static_cast<size_t>(length));
                return;
            }
            pending.append(p, static_cast<size_t>(length));
            // A "line" without a line end for a whole piece is converted up to its
            // last whole character, so that memory stays bounded.
            const size_t done = ends ? pending.size()
                                : pending.size() > static_cast<size_t>(ChunkBytes)
                                    ? pending.size() - CutCharacterBytes(pending)
                                    : 0;
            if (done > 0) {
                AppendUtf8Line(lines, std::string_view(pending).substr(0, done), unheld);
                pending.erase(0, done);
            }
        };
        qint64 offset = 0;    // of buf[0] in the file
        qsizetype index = 0;  // of the line under way
        bool atLineStart = true;
        bool afterCr = false;  // the last piece ended with CR: an LF next ends no line
        const auto lineStart = [&](qint64 at) {
            if (index == insertAt)
                lines += term;
            if (at == cutStart)
                lines += mark;
            atLineStart = false;
        };
        for (;;) {
            const qint64 n = in.read(buf.data(), ChunkBytes);
            if (n < 0)
                return Unreadable;
            if (n == 0)
                break;
            const char* b = buf.data();
            qint64 i = afterCr && b[0] == '\n' ? 1 : 0;
            afterCr = false;
            // Windows-1251 has no byte-order mark: it goes, whichever text follows it.
            if (offset == 0) {
                const std::string_view piece(b, static_cast<size_t>(n));
                i = static_cast<qint64>(piece.size() - WithoutByteOrderMark(piece).size());
                if (cutStart == 0 && i > 0)
                    cutStart = i;
            }
            qint64 from = i;
            while (i < n) {
                const char c = b[i];
                if (c != '\r' && c != '\n') {
                    ++i;
                    continue;
                }
                if (atLineStart)
                    lineStart(offset + from);
                take(b + from, i - from, true);
                lines += "\r\n";
                ++index;
                atLineStart = true;
                if (c == '\r') {
                    if (i + 1 == n)
                        afterCr = true;
                    else if (b[i + 1] == '\n')
                        ++i;
                }
                from = ++i;
            }
            if (from < n) {
                if (atLineStart)
                    lineStart(offset + from);
                take(b + from, n - from, false);
            }
            offset += n;
            out.Write(lines);
            lines.clear();
        }
        if (!atLineStart) {
            take(nullptr, 0, true);
            lines += "\r\n";
        }
        lines += LogBytes(block);
        out.Write(lines);
        out.Commit();
        return {};
    } catch (const IniWriteError& e) {
        return QString::fromStdString(e.Reason());
    }
}

// What one save writes, worked out on the main thread from the pages and the
// channels, so that the file work may run anywhere.
struct LogSave {
    QString fileName;
    QStringList header;  // a new log's header
    QString termLine;    // the current reference's header line
    QStringList block;   // the time and the rows
};

// A whole rewrite of a log up to this size runs where the save was asked for: it
// takes some tens of milliseconds.
constexpr qint64 MainThreadRewriteBytes = 4 << 20;

// How a save ended.
struct SaveOutcome {
    QString failure;        // why the log could not be written; empty when it was
    bool fromUtf8 = false;  // a log in UTF-8 was written whole in Windows-1251
    size_t unheld = 0;      // characters of it Windows-1251 lacks, written as "?"
};

// Adds the block to the log: appends it, writes a new log, or writes the log whole
// for a new reference or a file in another form (one in UTF-8 included). A whole
// rewrite of a log larger than rewriteLimit bytes (-1: no limit) is not made here:
// deferred tells so and nothing is written.
SaveOutcome SaveBlock(const LogSave& save, qint64 rewriteLimit, bool& deferred)
{
    deferred = false;
    SaveOutcome outcome;
    // Only the header is read: a save that just adds a block appends it, so a day's
    // log costs a pass no more than an empty one. A file that exists but cannot be
    // read is never written: the save would put a fresh header in place of
    // everything logged so far.
    LogHead head;
    if (ReadLogHead(save.fileName, head, outcome.failure) == ReadResult::Failed)
        return outcome;
    if (head.lines.isEmpty()) {
        outcome.failure = WriteLogLines(save.fileName, save.header + save.block);
        return outcome;
    }
    // Every reference used in the file is listed in its header: a new one goes above
    // the first reference's line, which stands four lines above the ruler.
    const qsizetype k = head.ruler;
    const bool insert = k >= 4 && !head.lines.mid(0, k).contains(save.termLine);
    if (!insert && head.asWritten) {
        outcome.failure = AppendLogLines(save.fileName, save.block);
        return outcome;
    }
    if (rewriteLimit >= 0 && head.size > rewriteLimit) {
        deferred = true;
        return outcome;
    }
    outcome.failure = RewriteLog(save.fileName, insert ? k - 4 : -1, save.termLine, save.block,
                                 head.utf8, outcome.unheld);
    outcome.fromUtf8 = head.utf8 && outcome.failure.isEmpty();
    return outcome;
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
    LogSave save;
    save.fileName = fileName;

    const ReferenceChoice reference = ChosenReference(state.izm.cbIzm1);
    LogHeader header;
    int termIndex = -1;
    if (reference.row != 0) {
        termIndex = TermNamed(state, reference.name);
        // A reference row whose thermometer the lists no longer hold (renamed or
        // deleted since it was chosen) is named as it was chosen, never as the
        // manual reference, and nothing is taken from it.
        if (termIndex < 0) {
            termIndex = UnknownEntry;
            header.thermometers << QStringLiteral("Эталонный термометр ") + reference.name +
                                       QStringLiteral(" (нет в настройках)");
        }
    }
    const bool referenced = termIndex != UnknownEntry;
    BuildLogHeader(state, {termIndex}, {}, header);
    save.termLine = header.thermometers[0];
    save.header << header.date << QStringLiteral("ФИО поверителя: ") + header.verifier
                << header.system << save.termLine << header.ambient << header.pressure
                << header.humidity << Ruler() << TitleLine() << Ruler();
    QStringList& lines = save.block;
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
            // From the press of "Вкл." on, as for a recorded point, only what this run
            // has read counts as measured.
            const ThreadIzm* run = state.IzmThread.get();
            const bool read = run == nullptr || run->HasReading(row);
            const bool reference = ch->BoundTerm() >= 0;
            if (!reference)
                lines << SensorLine(grid, row, *ch, read, referenced);
            else if (allReferences)
                lines << ReferenceLine(grid, row, *ch, read, referenced);
        }
    }

    // A failure is told with its reason; so is a log in UTF-8 written back in
    // Windows-1251, with what that lost.
    const auto message = [fileName](const SaveOutcome& outcome) {
        if (!outcome.failure.isEmpty())
            return QStringLiteral("Ошибка записи в файл ") + fileName + QStringLiteral(": ") +
                   outcome.failure;
        if (!outcome.fromUtf8)
            return QString();
        const QString unheld = UnheldCharactersText(outcome.unheld, true);
        return QStringLiteral("Файл ") + fileName +
               QStringLiteral(" в кодировке UTF-8 записан в кодировке Windows-1251") +
               (unheld.isEmpty() ? QString() : QStringLiteral("; ") + unheld);
    };
    const auto tell = [&state](const QString& text) {
        if (!text.isEmpty())
            state.ShowMessage(text);
    };
    LogWriter* writer = state.logWriter.get();
    if (writer == nullptr || !writer->Busy()) {
        bool deferred = false;
        const SaveOutcome outcome =
            SaveBlock(save, writer != nullptr ? MainThreadRewriteBytes : -1, deferred);
        if (!deferred) {
            tell(message(outcome));
            return outcome.failure.isEmpty();
        }
    }
    // A large log written whole, or any save behind one, goes to the writer thread:
    // the window and a run that logs go on meanwhile, and its outcome is told when it
    // comes.
    writer->Hand(
        [save, message] {
            bool deferred = false;
            return message(SaveBlock(save, -1, deferred));
        },
        tell);
    return true;
}

}  // namespace kord4
