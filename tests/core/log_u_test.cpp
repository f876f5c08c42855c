// The text measurement log on real files in a temporary folder: the header, the
// blocks of sensor and reference lines, the insertion of a new reference into an
// old header, Windows-1251 with CRLF on disk, LF files read, and files that cannot
// be read or written left as they were.
#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <random>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cp1251.h"
#include "file_rights.h"
#include "inifile.h"
#include "log_u.h"
#include "log_writer.h"
#include "run_fixture.h"
#include "seeded_damage.h"
#include "text.h"

namespace kord4::test {
namespace {

const QString Title =
    " Обознач. Зав. №     НСХ  Температура     Значение Откл. от НСХ  Tmin  Tmax Длина";
const QString Ruler(81, '-');

std::string ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

void WriteBytes(const QString& path, const std::string& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The file's lines as the log writes them: Windows-1251, every line ended by CRLF.
QStringList Lines(const QString& path)
{
    const std::string bytes = ReadBytes(path);
    QStringList lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without CRLF at byte " << start;
            break;
        }
        lines << QString::fromStdString(Cp1251ToUtf8(bytes.substr(start, end - start)));
        start = end + 2;
    }
    return lines;
}

class LogTest : public ::testing::Test {
protected:
    RunStandIns m;
    QTemporaryDir dir;
    QString path = dir.filePath("log.txt");
    TTerm& ets = m.AddThermometer(QString::fromUtf8("ЭТС-100"), TermResistance);
    TTerm& pts = m.AddThermometer(QString::fromUtf8("ПТС-10"), TermResistance);

    void SetUp() override
    {
        ets.type = QString::fromUtf8("ЭТС-100");
        ets.number = "2045";
        ets.grade = "2";
        pts.type = QString::fromUtf8("ПТС-10");
        pts.number = "17";
        pts.grade = "1";
        SettingsControls& s = m.State().set;
        s.edSet01->setText(QString::fromUtf8("Петров П.П."));
        s.edSet03->setText("21");
        s.edSet04->setText("750");
        s.edSet05->setText("45");
        s.edSet07->setText(QString::fromUtf8("КОРД"));
        s.edSet09->setText("7");
    }

    // A channel under test with its results as a run left them.
    void Sensor(int n, const QString& name, const QString& value, const QString& deviation,
                long double reference, bool ticked = true)
    {
        TChan& c = m.Channel(n);
        c.kind = 3;
        c.name = name;
        c.tMin = "0";
        c.tMax = "100";
        c.length = "250";
        c.referenceTemperature = reference;
        m.ShowRow(n, QString("100%1").arg(n), "Pt100", ticked);
        m.Table().setText(n, 5, value);
        m.Table().setText(n, 6, deviation);
    }
    void Reference(int n, const TTerm& t, const QString& value, const QString& deviation,
                   long double reference, bool ticked = true)
    {
        TChan& c = m.Channel(n);
        c.kind = 0;
        c.termName = t.name;
        c.referenceTemperature = reference;
        m.ShowRow(n, t.name, t.name, ticked);
        m.Table().setText(n, 5, value);
        m.Table().setText(n, 6, deviation);
    }
    void ChooseReference(const TTerm& t, int row)
    {
        QComboBox* cb = m.Izm().cbIzm1;
        const QString item = t.name + QString(" (%1)").arg(row, 2, 10, QChar('0'));
        if (cb->findText(item) < 0)
            AddReferenceItem(cb, t.name, row);
        cb->setCurrentText(item);
    }
    // A save handed to the log's writer thread is waited for.
    bool Save()
    {
        const bool saved = WriteMeasurementLog(m.State(), path);
        m.State().logWriter->Wait();
        return saved;
    }
    // The hand clock stands at 2 March 2026, 9:30.
    QString Time() const { return QStringLiteral("09:30:00"); }
    QStringList Header(const QString& thermometerLine) const
    {
        return {QStringLiteral("02.03.2026"),
                QString::fromUtf8("ФИО поверителя: Петров П.П."),
                QString::fromUtf8("Измерительная система КОРД № 7"),
                thermometerLine,
                QString::fromUtf8("Температура окружающей среды 21 °C"),
                QString::fromUtf8("Атмосферное давление 750 мм.рт.ст."),
                QString::fromUtf8("Относительная влажность 45 %"),
                Ruler,
                Title,
                Ruler};
    }
};

const QString Manual = QString::fromUtf8("Реперная температура");
const QString EtsLine = QString::fromUtf8("Эталонный термометр ЭТС-100, №2045, 2-го разряда");
const QString PtsLine = QString::fromUtf8("Эталонный термометр ПТС-10, №17, 1-го разряда");

TEST_F(LogTest, FirstSaveWritesTheHeaderThenTheTimeAndTheSensorLines)
{
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    Sensor(2, QString::fromUtf8("ТС-2"), "109.73466", "", NoValue);
    Sensor(4, QString::fromUtf8("ТС-4"), "1.00000", "0.00000", 25.5L, false);

    ASSERT_TRUE(Save());
    QStringList expected = Header(Manual);
    expected << Time()
             << QString::fromUtf8("D    ТС-1   1001   Pt100     25.50000    109.73466      0.01000     0   100   250")
             // No reference temperature and an empty deviation cell: "-".
             << QString::fromUtf8("D    ТС-2   1002   Pt100            -    109.73466            -     0   100   250");
    EXPECT_EQ(Lines(path), expected);
    EXPECT_EQ(Title.size(), 81);
}

TEST_F(LogTest, EveryReferenceUsedIsListedInTheHeaderOnce)
{
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    ASSERT_TRUE(Save());
    ChooseReference(ets, 3);
    ASSERT_TRUE(Save());
    // The same reference again adds no line.
    ASSERT_TRUE(Save());
    ChooseReference(pts, 5);
    ASSERT_TRUE(Save());

    const QStringList lines = Lines(path);
    ASSERT_GE(lines.size(), 13);
    // Each new reference just above the first one's line.
    EXPECT_EQ(lines.mid(3, 3), (QStringList{EtsLine, PtsLine, Manual}));
    EXPECT_EQ(lines.mid(6, 6), Header(Manual).mid(4));
    // Four blocks of a time and one sensor line.
    EXPECT_EQ(lines.size(), 12 + 4 * 2);
}

TEST_F(LogTest, ReferenceLinesOnlyWhenNoChannelUnderTestIsTicked)
{
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L, false);
    Reference(3, ets, "109.73466", "0.00000", 25.0L);
    Reference(5, pts, "", "", NoValue);
    ChooseReference(ets, 3);

    ASSERT_TRUE(Save());
    QStringList lines = Lines(path);
    ASSERT_EQ(lines.size(), 13);
    // The value under "Температура", the reference temperature under "Значение".
    EXPECT_EQ(lines[11], QString::fromUtf8("D ЭТС-100                   109.73466     25.00000      0.00000"));
    EXPECT_EQ(lines[12], QString::fromUtf8("D ПТС-10                            -            -            -"));

    m.Tick(1, true);
    ASSERT_TRUE(Save());
    lines = Lines(path);
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines[13], Time());
    EXPECT_TRUE(lines[14].startsWith(QString::fromUtf8("D    ТС-1"))) << lines[14].toStdString();
}

// The reference chosen on the measurement page names a thermometer the lists no
// longer hold: the log names it as chosen, never as the manual reference, and takes
// no reference temperature or deviation from it. Before, the header said "Реперная
// температура" and the sensor line gave 25.50000 and 0.01000 as taken against it.
TEST_F(LogTest, AReferenceTheListsNoLongerHoldIsNeverTheManualOne)
{
    struct Case {
        const char* name;
        std::function<void()> change;  // the choice and what comes after it
        const char* line;
    };
    const Case cases[] = {
        {"renamed since it was chosen",
         [this] {
             ChooseReference(ets, 3);
             ets.name = QString::fromUtf8("ЭТС-100 (2)");
         },
         "Эталонный термометр ЭТС-100 (нет в настройках)"},
        {"deleted since it was chosen",
         [this] {
             ChooseReference(pts, 5);
             m.State().TermList.pop_back();
         },
         "Эталонный термометр ПТС-10 (нет в настройках)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
        c.change();
        ASSERT_TRUE(Save());
        QStringList expected = Header(QString::fromUtf8(c.line));
        expected << Time()
                 << QString::fromUtf8(
                        "D    ТС-1   1001   Pt100            -    109.73466            -     0   100   250");
        EXPECT_EQ(Lines(path), expected);
    }
}

TEST_F(LogTest, AFieldWiderThanItsColumnIsWrittenWhole)
{
    Sensor(1, QString::fromUtf8("ТС-длинное-имя"), "1234567.12345678", "0.01000", 25.5L);
    ASSERT_TRUE(Save());
    const QString line = Lines(path).last();
    EXPECT_TRUE(line.startsWith(QString::fromUtf8("D ТС-длинное-имя"))) << line.toStdString();
    EXPECT_TRUE(line.contains(" 1234567.12345678 ")) << line.toStdString();
    EXPECT_GT(line.size(), 81);
}

// The current reference's line goes four lines above the first ruler, only when the
// ruler stands where a header of this log puts it (at least the fifth line).
TEST_F(LogTest, AReferenceLineIsInsertedOnlyAboveARulerAtTheFifthLineOrLater)
{
    struct Case {
        const char* name;
        QStringList before;
        QStringList after;  // the old lines after the save, without the new block
    };
    const Case cases[] = {
        {"ruler on the second line", {"a", "-----", "b", "c", "d"}, {"a", "-----", "b", "c", "d"}},
        {"a dash among the first four lines", {"a", "b", "-x", "c", "-----"},
         {"a", "b", "-x", "c", "-----"}},
        {"ruler on the fifth line", {"a", "b", "c", "d", "-----"},
         {Manual, "a", "b", "c", "d", "-----"}},
        {"no ruler", {"a", "b", "c", "d", "e", "f"}, {"a", "b", "c", "d", "e", "f"}},
        {"reference already listed", {"a", Manual, "c", "d", "e", "-----"},
         {"a", Manual, "c", "d", "e", "-----"}},
    };
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        for (const QString& l : c.before)
            bytes += Cp1251(l.toStdString()) + "\r\n";
        WriteBytes(path, bytes);
        ASSERT_TRUE(Save());
        const QStringList lines = Lines(path);
        EXPECT_EQ(lines.mid(0, c.after.size()), c.after);
        EXPECT_EQ(lines.size(), c.after.size() + 2);
        EXPECT_EQ(lines.value(c.after.size()), Time());
    }
}

TEST_F(LogTest, OnDiskTheLogIsWindows1251WithCrlfAndNoByteOrderMark)
{
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    ASSERT_TRUE(Save());
    const std::string bytes = ReadBytes(path);
    const std::string verifier = Cp1251("ФИО поверителя: Петров П.П.") + "\r\n";
    EXPECT_NE(bytes.find(verifier), std::string::npos);
    // "Ф" is 0xD4 in Windows-1251.
    EXPECT_NE(bytes.find('\xD4'), std::string::npos);
    EXPECT_NE(static_cast<unsigned char>(bytes[0]), 0xEF);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "a bare LF at byte " << i;
        }
    }
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST_F(LogTest, AnLfFileIsReadLineByLineAndWrittenBackWithCrlf)
{
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    ASSERT_TRUE(Save());
    QStringList before = Lines(path);
    // The same log as an editor on another system might leave it.
    std::string lf;
    for (const QString& l : before)
        lf += Cp1251(l.toStdString()) + "\n";
    WriteBytes(path, lf);

    ASSERT_TRUE(Save());
    const QStringList after = Lines(path);
    EXPECT_EQ(after.mid(0, before.size()), before);
    EXPECT_EQ(after.size(), before.size() + 2);
}

// A save that only adds a block appends it to the file (a reader following the log
// sees it come, and a day's log is not rewritten at every pass); the file's bytes
// are still exactly those of reading every line, adding the block and writing all
// lines back. That whole rewrite is what a new reference, or a file in another form,
// gets.
TEST_F(LogTest, ASaveAppendsItsBlockAndLeavesTheBytesOfAWholeRewrite)
{
    const auto crlf = [](const QStringList& lines) {
        std::string bytes;
        for (const QString& l : lines)
            bytes += Cp1251(l.toStdString()) + "\r\n";
        return bytes;
    };
    QStringList day = Header(Manual);
    for (int i = 0; i < 300; ++i)
        day << "12:00:00" << QString::fromUtf8("D    ТС-1   1001   Pt100     25.50000    109.73466      0.01000     0   100   250");
    QStringList longHeader = Header(Manual);
    longHeader[1] += QString(6000, 'x');
    QStringList largeWithEts = Header(EtsLine);
    while (largeWithEts.size() < 40000)
        largeWithEts << "12:00:00" << QString::fromUtf8("D    ТС-1   1001   Pt100     25.50000    109.73466      0.01000     0   100   250");
    std::string large;
    for (const QString& l : Header(Manual))
        large += Cp1251(l.toStdString()) + "\n";
    while (large.size() < (1u << 20) - 1)
        large += Cp1251("D    ТС-1   1001   Pt100") + "\n";
    large.resize((1u << 20) - 1);
    large += "\r\n";
    while (large.size() < (5u << 19))
        large += Cp1251("D    ТС-1   1001   Pt100") + "\n";
    // As an editor on Linux saves a log: UTF-8 without a byte-order mark, where "И"
    // is D0 98 and 0x98 is the one byte Windows-1251 leaves undefined.
    const auto utf8 = [](const QStringList& lines, const char* end) {
        std::string bytes;
        for (const QString& l : lines)
            bytes += l.toStdString() + end;
        return bytes;
    };
    QStringList edited = day.mid(0, 40);
    edited[1] = QString::fromUtf8("ФИО поверителя: Иванов И.И.");
    // A letter of two bytes across the first two pieces a rewrite reads.
    std::string largeUtf8 = utf8(Header(Manual), "\n");
    while (largeUtf8.size() < (1u << 20) - 200)
        largeUtf8 += "D    ТС-И   1001   Pt100\n";
    largeUtf8.append((1u << 20) - 1 - largeUtf8.size(), 'x');
    largeUtf8 += "И\n";
    while (largeUtf8.size() < (5u << 19))
        largeUtf8 += "D    ТС-И   1001   Pt100\n";
    // A line longer than a piece, its letters across the pieces' bounds.
    std::string longLineUtf8 = utf8(Header(Manual), "\r\n");
    if (longLineUtf8.size() % 2 == 0)
        longLineUtf8 += 'x';
    while (longLineUtf8.size() < (5u << 19))
        longLineUtf8 += "Ж";
    longLineUtf8 += "\r\n";

    struct Case {
        const char* name;
        std::string before;
        bool inPlace;  // the block is added to the same file
    };
    const Case cases[] = {
        {"an empty file", "", false},
        {"a header with the current reference", crlf(Header(Manual)), true},
        {"a day's log", crlf(day), true},
        {"a header longer than a first read", crlf(longHeader), true},
        {"the current reference missing from the header", crlf(Header(EtsLine)), false},
        {"no ruler", crlf({"a", "b", "c", "d", "e"}), true},
        {"a ruler on the second line", crlf({"a", "-----", "b"}), true},
        {"LF line ends", "a\nb\nc\nd\n-----\n", false},
        // What a save that broke off left: marked, never continued into a row.
        {"a last line without its end", crlf(Header(Manual)) + "12:0", false},
        {"half a sensor line at the end", crlf(day) + Cp1251("D    ТС-1   1001   Pt100     25.50000    2"), false},
        {"a last CR without its LF", crlf(Header(Manual)) + "12:00:00\r", false},
        {"one line without its end", "a", false},
        // Larger than the pieces a rewrite reads: a CRLF across two of them, LF lines.
        {"a large LF log with a CRLF across two pieces", large, false},
        {"a large log missing the current reference", crlf(largeWithEts), false},
        // Windows converts it to U+0098 and back: the log stays in the form it writes.
        {"a byte the code page leaves undefined", "a\x98" "b\r\n", true},
        {"a lone CR in the header", "a\rb\r\n", false},
        // Read as UTF-8, written back whole in Windows-1251; later blocks append.
        {"a log in UTF-8", utf8(edited, "\r\n"), false},
        {"a log in UTF-8 with LF line ends", utf8(edited, "\n"), false},
        {"a log in UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8(edited, "\r\n"), false},
        {"a log in UTF-8 lacking the current reference", utf8(Header(EtsLine), "\r\n"), false},
        {"a large log in UTF-8 with a letter across two pieces", largeUtf8, false},
        {"a line in UTF-8 longer than a piece", longLineUtf8, false},
        // A tool put the mark before a log in Windows-1251: read as Windows-1251, the
        // mark dropped.
        {"a log in Windows-1251 after a byte-order mark", "\xEF\xBB\xBF" + crlf(day), false},
    };
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.before);
        // The whole rewrite, worked out independently.
        QStringList lines;
        const std::string_view body = WithoutByteOrderMark(c.before);
        QString text = QString::fromStdString(IsUtf8File(c.before) ? MarkBrokenUtf8(body) : Cp1251ToUtf8(body));
        text.replace("\r\n", "\n").replace('\r', '\n').replace(QChar(0xFFFD), '?');
        if (!text.isEmpty())
            lines = text.endsWith('\n') ? text.chopped(1).split('\n') : text.split('\n');
        if (!text.isEmpty() && !text.endsWith('\n'))
            lines.last().prepend(QString::fromUtf8(LogCutLineMark));
        if (lines.isEmpty()) {
            lines = Header(Manual);
        } else {
            qsizetype k = 0;
            while (k < lines.size() && !lines[k].startsWith('-'))
                ++k;
            if (k < lines.size() && k >= 4 && !lines.mid(0, k).contains(Manual))
                lines.insert(k - 4, Manual);
        }
        lines << Time()
              << QString::fromUtf8("D    ТС-1   1001   Pt100     25.50000    109.73466      0.01000     0   100   250");
        const std::string expected = crlf(lines);

        QFile reader(path);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
        ASSERT_TRUE(reader.seek(static_cast<qint64>(c.before.size())));
        ASSERT_TRUE(Save());
        const std::string after = ReadBytes(path);
        // A large file's difference is told by where it starts: a full diff of
        // megabytes would not fit in memory.
        if (expected.size() < (64u << 10))
            EXPECT_EQ(after, expected);
        else
            EXPECT_TRUE(after == expected)
                << "differs from byte "
                << std::mismatch(after.begin(), after.begin() + std::min(after.size(), expected.size()),
                                 expected.begin()).first - after.begin();
        const QByteArray followed = reader.readAll();
        if (c.inPlace)
            EXPECT_EQ(followed.toStdString(), expected.substr(c.before.size()));
        else
            EXPECT_TRUE(followed.isEmpty()) << "the old file was written to";
    }
}

// A log in UTF-8 is written back whole in Windows-1251 at its first save, and the
// message pane tells so, with the count of characters Windows-1251 lacks, which are
// written as "?"; lines that an earlier version appended to it in Windows-1251 stay
// as they were. The next save appends its block.
TEST_F(LogTest, ALogInUtf8IsWrittenBackInWindows1251AndWhatItLosesIsTold)
{
    const auto crlf = [](const QStringList& lines) {
        std::string bytes;
        for (const QString& l : lines)
            bytes += Cp1251(l.toStdString()) + "\r\n";
        return bytes;
    };
    const auto utf8 = [](const QStringList& lines) {
        std::string bytes;
        for (const QString& l : lines)
            bytes += l.toStdString() + "\r\n";
        return bytes;
    };
    const QString row =
        QString::fromUtf8("D    ТС-1   1001   Pt100     25.50000    109.73466      0.01000     0   100   250");
    QStringList omega = Header(Manual);
    omega[1] = QString::fromUtf8("ФИО поверителя: Иванов И.И., R = 100 Ω");
    QStringList omegaSaved = omega;
    omegaSaved[1] = QString::fromUtf8("ФИО поверителя: Иванов И.И., R = 100 ?");
    QStringList manyOmegas = Header(Manual);
    while (manyOmegas.size() < 120000)
        manyOmegas << "12:00:00" << QString::fromUtf8("D    ТС-Ω   1001   Pt100     25.50000    109.73466      0.01000     0   100   250");
    QStringList manyOmegasSaved = manyOmegas;
    manyOmegasSaved.replaceInStrings(QString::fromUtf8("Ω"), "?");
    QStringList pyotr = Header(Manual);
    pyotr[1] = QString::fromUtf8("ФИО поверителя: П\u0098тр Шишкин");
    // "П" of "Петров" without its second byte, "И" of "Измерительная" with bit 6 of its
    // lead flipped (D0 98 to 90 98), "Т" of "ТС-1" without its first byte.
    const auto damaged = [&](const QString& of, qsizetype line, int byte, int bit) {
        std::string bytes = utf8(Header(Manual));
        const size_t at = bytes.find(of.toStdString());
        EXPECT_NE(at, std::string::npos);
        if (bit < 0)
            bytes.erase(at + static_cast<size_t>(byte), 1);
        else
            bytes[at + static_cast<size_t>(byte)] = static_cast<char>(bytes[at + static_cast<size_t>(byte)] ^ (1 << bit));
        QStringList saved = Header(Manual);
        saved[line].replace(of, "?" + of.mid(1));
        return std::pair(bytes, saved);
    };
    const auto [lostByte, lostByteSaved] = damaged(QString::fromUtf8("Петров"), 1, 1, -1);
    const auto [flippedBit, flippedBitSaved] = damaged(QString::fromUtf8("Измерительная"), 2, 0, 6);
    std::string rowLost = row.toStdString();
    rowLost.erase(rowLost.find("ТС-1"), 1);
    QString rowLostSaved = row;
    rowLostSaved.replace(QString::fromUtf8("ТС-1"), QString::fromUtf8("?С-1"));
    const QString written = QString::fromUtf8("Файл ") + path +
                            QString::fromUtf8(" в кодировке UTF-8 записан в кодировке Windows-1251");
    const auto unheld = [](int n) {
        return QString::fromUtf8("; знаков, которых нет в кодировке Windows-1251, - %1 (записаны как «?»)").arg(n);
    };

    struct Case {
        const char* name;
        std::string before;
        QStringList after;  // the old lines after the first save, without its block
        QString told;       // in the message pane after it
    };
    const Case cases[] = {
        {"in Windows-1251", crlf(Header(Manual)), Header(Manual), QString()},
        {"in UTF-8", utf8(Header(Manual)), Header(Manual), written},
        {"in UTF-8 with a character Windows-1251 lacks", utf8(omega), omegaSaved, written + unheld(1)},
        // Large enough for the writer thread, which tells when it is done.
        {"large, in UTF-8, with many of them", utf8(manyOmegas), manyOmegasSaved,
         written + unheld(static_cast<int>(manyOmegas.size() - Header(Manual).size()) / 2)},
        {"in UTF-8 with a block in Windows-1251 after it", utf8(Header(Manual)) + crlf({"12:00:00", row}),
         Header(Manual) << "12:00:00" << row, written},
        // The mark drops, and nothing was read as UTF-8 that could be told.
        {"in Windows-1251 after a byte-order mark", "\xEF\xBB\xBF" + crlf(Header(Manual)), Header(Manual),
         QString()},
        {"in UTF-8 after a byte-order mark", "\xEF\xBB\xBF" + utf8(Header(Manual)), Header(Manual), written},
        // A byte Windows-1251 leaves undefined ("ё" of "Пётр" with one bit flipped is
        // 0x98) is the same byte after the save, which appends its block.
        {"in Windows-1251 with the byte it leaves undefined", crlf(pyotr), pyotr, QString()},
        // UTF-8 but for a damaged byte: UTF-8 with one broken letter, written as "?"
        // and told; the reference line is found, no second one goes in.
        {"in UTF-8 with a byte of its header lost", lostByte, lostByteSaved, written + unheld(1)},
        {"in UTF-8 with a bit of a header letter flipped", flippedBit, flippedBitSaved, written + unheld(1)},
        {"in UTF-8 with a byte of a line lost, a block in Windows-1251 after it",
         utf8(QStringList(Header(Manual)) << "12:00:00") + rowLost + "\r\n" + crlf({"12:10:00", row}),
         Header(Manual) << "12:00:00" << rowLostSaved << "12:10:00" << row, written + unheld(1)},
    };
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.before);
        m.events.clear();
        ASSERT_TRUE(Save());
        EXPECT_EQ(m.LastMessage(), c.told);
        const std::string first = ReadBytes(path);
        EXPECT_TRUE(first == crlf(QStringList(c.after) << Time() << row)) << "the file as the first save left it";

        // Now in Windows-1251: the next block is appended and nothing more is told.
        m.events.clear();
        QFile reader(path);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
        ASSERT_TRUE(reader.seek(static_cast<qint64>(first.size())));
        ASSERT_TRUE(Save());
        EXPECT_EQ(m.LastMessage(), QString());
        EXPECT_EQ(reader.readAll().toStdString(), crlf({Time(), row}));
    }
}

// Seeded: a log the program wrote (two references in its header, blocks of sensor
// lines), in Windows-1251 and as an editor saves it in UTF-8, each copy with one
// damage (a flipped bit, a lost byte, a doubled line, a damaged header line, a line
// cut off with the rest of the file). The next save gives back every line of the
// copy, in order: byte for byte from a log in Windows-1251; from one in UTF-8 in
// Windows-1251 character for character, a letter that the damage broke as "?" only
// as the message counts it (or the broken line as it stood, byte for byte); a last
// line without its end behind the cut-line mark.
TEST_F(LogTest, EveryLineOfADamagedLogComesBackFromItsNextSave)
{
    constexpr int CopiesPerForm = 8;
    const QString row1 = QString::fromUtf8("D    ТС-1   1001   Pt100     25.50000    109.73466      0.01000     0   100   250");
    m.State().set.edSet01->setText(QString::fromUtf8("Пётр Шишкин"));
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    Sensor(2, QString::fromUtf8("ТСП-Ё2"), "138.50550", "-0.02000", 100.0L);
    ASSERT_TRUE(Save());
    ChooseReference(ets, 3);
    ASSERT_TRUE(Save());
    ASSERT_TRUE(Save());
    const std::string sound = ReadBytes(path);
    ASSERT_NE(sound.find(Cp1251(EtsLine.toStdString())), std::string::npos);
    const std::string soundUtf8 =
        QString(QStringDecoder("windows-1251").decode(QByteArray::fromStdString(sound))).toUtf8().toStdString();
    const std::string mark = Cp1251(LogCutLineMark);
    QStringEncoder windows("windows-1251");
    // A line of UTF-8 in Windows-1251 as the test reads it: what does not convert (a
    // broken letter, one or more U+FFFD from Qt's reader) as one "?".
    const auto inCp1251 = [&windows](const std::string& line, int& questions) {
        std::string out;
        bool broken = false;
        for (const QChar c : QString::fromUtf8(line)) {
            const QByteArray b = windows.encode(QString(c));
            const bool lost = c == QChar::ReplacementCharacter || b == "\x1A";
            if (lost && !broken) {
                out += '?';
                ++questions;
            } else if (!lost) {
                out += b.toStdString();
            }
            broken = lost;
        }
        return out;
    };

    std::mt19937 rng(DamageSeed(46));
    std::map<std::string, int> lost;  // copies with a line lost, by base and form
    for (const auto& [base, bytes] : {std::pair("Windows-1251", sound), std::pair("UTF-8", soundUtf8)}) {
        const bool utf8 = std::string(base) == "UTF-8";
        const std::vector<std::string> soundLines = LineTexts(bytes);
        size_t ruler = 0;
        while (ruler < soundLines.size() && soundLines[ruler].substr(0, 1) != "-")
            ++ruler;
        const auto header = [ruler](size_t i, std::string_view) { return i <= ruler; };
        for (const Damage form : AllDamages) {
            for (int k = 0; k < CopiesPerForm; ++k) {
                const DamagedCopy copy = Damaged(bytes, form, rng, header);
                SCOPED_TRACE(std::string(base) + ", " + copy.what);
                WriteBytes(path, copy.bytes);
                m.events.clear();
                ASSERT_TRUE(Save());
                const QString told = m.LastMessage();
                const QRegularExpression count(QString::fromUtf8("Windows-1251, - (\\d+) \\(записаны как «\\?»\\)"));
                const int toldQuestions = count.match(told).hasMatch() ? count.match(told).captured(1).toInt() : 0;

                const std::vector<std::string> saved = LineTexts(ReadBytes(path));
                const std::vector<std::string> lines = LineTexts(copy.bytes);
                const bool cut = !copy.bytes.empty() && copy.bytes.back() != '\n' && copy.bytes.back() != '\r';
                int questions = 0;
                size_t at = 0;
                bool whole = true;
                for (size_t i = 0; i < lines.size() && whole; ++i) {
                    const std::string prefix = cut && i + 1 == lines.size() ? mark : std::string();
                    std::vector<std::pair<std::string, int>> forms;  // the line as it may come back, its "?"
                    if (!utf8 || !IsUtf8Text(lines[i]))
                        forms.emplace_back(prefix + lines[i], 0);
                    if (utf8) {
                        int q = 0;
                        forms.emplace_back(prefix + inCp1251(lines[i], q), q);
                    }
                    const auto found = [&](size_t j) {
                        for (const auto& [text, q] : forms)
                            if (saved[j] == text) {
                                questions += q;
                                return true;
                            }
                        return false;
                    };
                    while (at < saved.size() && !found(at))
                        ++at;
                    if (at == saved.size()) {
                        ADD_FAILURE() << "line " << i + 1 << " of the copy not given back: " << lines[i];
                        whole = false;
                    }
                    ++at;
                }
                EXPECT_LE(questions, toldQuestions) << "letters written as \"?\" untold: " << told.toStdString();
                if (!whole || questions > toldQuestions)
                    ++lost[std::string(base) + ", " + DamageName(form)];
            }
        }
    }
    for (const auto& [form, copies] : lost)
        std::cout << "copies with a line not given back: " << form << " - " << copies << " of " << CopiesPerForm << '\n';
}

// A log too large to write whole on the window's thread is written on the log's
// writer thread; a save asked for meanwhile waits its turn there, so the blocks keep
// their order, and a failure there is told in the message pane as any other.
TEST_F(LogTest, ALargeLogWrittenWholeGoesToTheWriterAndLaterSavesFollowIt)
{
    const auto crlf = [](const QStringList& lines) {
        std::string bytes;
        for (const QString& l : lines)
            bytes += Cp1251(l.toStdString()) + "\r\n";
        return bytes;
    };
    const QString row =
        QString::fromUtf8("D    ТС-1   1001   Pt100     25.50000    109.73466      0.01000     0   100   250");
    QStringList old = Header(EtsLine);
    while (old.size() < 120000)
        old << "12:00:00" << row;
    const std::string before = crlf(old);
    ASSERT_GT(before.size(), 5u << 20);

    struct Case {
        const char* name;
        bool limited;  // the file may not grow beyond its size
    };
    const Case cases[] = {{"written", false}, {"at the file-size limit", true}};
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, before);
        m.events.clear();
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        if (c.limited) {
            rlimit small = saved;
            small.rlim_cur = before.size();
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        // Both handed over: the first rewrites, the second appends after it.
        EXPECT_TRUE(WriteMeasurementLog(m.State(), path));
        EXPECT_TRUE(WriteMeasurementLog(m.State(), path));
        m.State().logWriter->Wait();
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);

        if (c.limited) {
            EXPECT_EQ(ReadBytes(path), before);
            EXPECT_EQ(m.LastMessage(),
                      QString::fromUtf8("Ошибка записи в файл ") + path + QString::fromUtf8(": превышен предельный размер файла"));
        } else {
            QStringList expected = old;
            expected.insert(3, Manual);
            expected << Time() << row << Time() << row;
            EXPECT_TRUE(ReadBytes(path) == crlf(expected));
            EXPECT_EQ(m.LastMessage(), QString());
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"log.txt"});
    }
}

// The date and the time as a Russian system writes them, whatever the locale: two
// digits for the day, the month, the hours (24), the minutes and the seconds, four
// for the year; no time zone.
TEST(LogDateTime, RussianFormsWhateverTheLocale)
{
    const struct {
        QDateTime wall;
        const char* date;
        const char* time;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 2), QTime(9, 30, 5)), "02.03.2026", "09:30:05"},
        {QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59)), "14.12.2026", "23:59:59"},
        {QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0)), "01.01.2027", "00:00:00"},
        {QDateTime(QDate(2026, 7, 31), QTime(13, 4, 0), QTimeZone::utc()), "31.07.2026", "13:04:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(LogDateText(c.wall), c.date);
        EXPECT_EQ(LogTimeText(c.wall), c.time);
    }
}

// ---- files the log may not touch ------------------------------------------------------

class LogFailureTest : public LogTest {
protected:
    const std::string old = Cp1251("старый журнал") + "\r\n";

    // dropRights: as any user; else as root, whom permissions do not bind. The
    // message names the file and why.
    void ExpectRefusedAndUntouched(const QString& file, const char* reason, bool dropRights = true)
    {
        m.events.clear();
        {
            std::optional<WithoutFileOverride> rights;
            if (dropRights)
                rights.emplace();
            EXPECT_FALSE(WriteMeasurementLog(m.State(), file));
        }
        EXPECT_EQ(m.LastMessage(), Failure(file, reason));
    }
    static QString Failure(const QString& file, const char* reason)
    {
        return QString::fromUtf8("Ошибка записи в файл ") + file + ": " + QString::fromUtf8(reason);
    }
};

TEST_F(LogFailureTest, AFileThatCannotBeReadIsNeverReplaced)
{
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    WriteBytes(path, old);
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0222), 0);
    ExpectRefusedAndUntouched(path, "файл не удается прочитать");
    chmod(QFile::encodeName(path).constData(), 0644);
    EXPECT_EQ(ReadBytes(path), old);
}

TEST_F(LogFailureTest, AReadOnlyFileIsNotReplaced)
{
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    WriteBytes(path, old);
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0444), 0);
    // Marked read-only, which no version ever writes over, for root too.
    ExpectRefusedAndUntouched(path, "файл только для чтения", false);
    ExpectRefusedAndUntouched(path, "файл только для чтения");
    EXPECT_EQ(ReadBytes(path), old);
    chmod(QFile::encodeName(path).constData(), 0644);
}

TEST_F(LogFailureTest, AReadOnlyFolderKeepsItsLogAndGetsNoNewOne)
{
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    const QString folder = dir.filePath("ro");
    const QString existing = folder + "/log.txt";
    WriteBytes(existing, old);
    ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0555), 0);

    ExpectRefusedAndUntouched(existing, "нет прав на запись");
    ExpectRefusedAndUntouched(folder + "/new.txt", "нет прав на запись");

    chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(ReadBytes(existing), old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"log.txt"});
}

// A save that breaks off part-way (here at the process's file-size limit, as on a
// full disk) leaves the whole old log, not a cut-off one: neither a rewrite for a new
// reference nor a block appended that ran out of room part-way.
TEST_F(LogFailureTest, ASaveThatBreaksOffLeavesTheOldLogWhole)
{
    struct Case {
        const char* name;
        bool newReference;
        long room;  // bytes the file may grow by (negative: shrink below its size)
    };
    const Case cases[] = {
        {"a rewrite for a new reference", true, -1},
        {"a block that does not fit", false, 20},
        {"a block with no room at all", false, 0},
    };
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        ChooseReference(ets, 3);
        ASSERT_TRUE(Save());
        if (c.newReference)
            ChooseReference(pts, 5);
        const std::string before = ReadBytes(path);
        m.events.clear();
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = c.room < 0 ? before.size() / 2 : before.size() + static_cast<size_t>(c.room);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved1 = Save();
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(saved1);
        EXPECT_EQ(m.LastMessage(), Failure(path, "превышен предельный размер файла"));
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"log.txt"});
    }
}

// The program ignores SIGXFSZ from its start (IgnoreFileSizeSignal): a save at the
// file-size limit (ulimit -f) fails with its error, the block that part fitted is cut
// back and the message says why, where the signal would kill the program and leave
// half a block. Run in a child, whose limit and signal stay there.
TEST_F(LogFailureTest, AtTheFileSizeLimitTheProgramLivesAndItsLogEndsOnALine)
{
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    ASSERT_TRUE(Save());
    const std::string before = ReadBytes(path);
    const pid_t pid = fork();
    if (pid == 0) {
        IgnoreFileSizeSignal();
        const rlimit small{before.size() + 30, before.size() + 30};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            _exit(3);
        m.events.clear();
        if (Save())
            _exit(1);
        _exit(m.LastMessage() == Failure(path, "превышен предельный размер файла") ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the save was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved after all, 2: another message, 3: no limit set";
    EXPECT_EQ(ReadBytes(path), before);
    // The next save, with room, finds the log ending on a line and appends to it.
    ASSERT_TRUE(Save());
    const QStringList lines = Lines(path);
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines.mid(12), lines.mid(10, 2));
}

TEST_F(LogFailureTest, AFolderOfThatNameIsNoLog)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("log.txt"));
    m.events.clear();
    EXPECT_FALSE(Save());
    EXPECT_EQ(m.LastMessage(), Failure(path, "файл не удается прочитать"));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// ---- where a save writes ----------------------------------------------------------------

// A log kept behind a symbolic link (in a shared folder, say) stays behind it: the
// file the link names takes the lines and the link stays a link.
TEST_F(LogTest, ALogBehindALinkIsWrittenWhereTheLinkPoints)
{
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    ASSERT_TRUE(QDir(dir.path()).mkdir("shared"));
    const QString target = dir.filePath("shared/log.txt");
    WriteBytes(target, "");
    ASSERT_TRUE(QFile::link(target, path));

    ASSERT_TRUE(Save());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), target);
    QStringList expected = Header(Manual);
    expected << Time()
             << QString::fromUtf8("D    ТС-1   1001   Pt100     25.50000    109.73466      0.01000     0   100   250");
    EXPECT_EQ(Lines(target), expected);
}

// A save killed between writing its temporary file and the rename leaves that file;
// the next save of the log removes it.
TEST_F(LogTest, ASaveRemovesWhatAKilledSaveLeftBehind)
{
    Sensor(1, QString::fromUtf8("ТС-1"), "109.73466", "0.01000", 25.5L);
    WriteBytes(dir.filePath("log.txt.0123abcd~"), "half a log");
    ASSERT_TRUE(Save());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"log.txt"});
}

// ---- the header texts -------------------------------------------------------------------

TEST_F(LogTest, BuildLogHeaderFillsTheLinesOfValidIndexesAndPacksCalibrators)
{
    m.AddCalibrator(QString::fromUtf8("ДЛ-1"), 1).accuracyClass = 0;
    m.AddCalibrator(QString::fromUtf8("Термостат"), 8).accuracyClass = 1;
    m.State().set.cbPressure->setCurrentIndex(1);

    LogHeader h;
    h.thermometers = {"given 0", "given 1", "given 2", "given 3", "given 4"};
    h.calibrators = {"old 0", "old 1", "old 2"};
    BuildLogHeader(m.State(), {-1, 1, 2, 0, -2}, {1, -1, 5, 0}, h);

    EXPECT_EQ(h.system, QString::fromUtf8("Измерительная система КОРД № 7"));
    EXPECT_EQ(h.thermometers,
              (QStringList{Manual, PtsLine, "given 2", EtsLine, "given 4"}));
    EXPECT_EQ(h.calibrators,
              (QStringList{QString::fromUtf8("Термостат, класс точности B"),
                           QString::fromUtf8("ДЛ-1, класс точности A"), "old 2"}));
    EXPECT_EQ(h.ambient, QString::fromUtf8("Температура окружающей среды 21 °C"));
    EXPECT_EQ(h.pressure, QString::fromUtf8("Атмосферное давление 750 кПа"));
    EXPECT_EQ(h.humidity, QString::fromUtf8("Относительная влажность 45 %"));
    EXPECT_EQ(h.verifier, QString::fromUtf8("Петров П.П."));
    EXPECT_EQ(h.date, "02.03.2026");
    EXPECT_EQ(h.time, "09:30:00");

    // Arrays the caller left short grow to the indexes given.
    LogHeader empty;
    BuildLogHeader(m.State(), {0}, {0, 1}, empty);
    EXPECT_EQ(empty.thermometers, QStringList{EtsLine});
    EXPECT_EQ(empty.calibrators.size(), 2);
}

TEST(RemoveBlanks, RemovesOnlyTheBlankCharacter)
{
    EXPECT_EQ(RemoveBlanks("  a b\tc  "), "ab\tc");
    EXPECT_TRUE(RemoveBlanks("   ").isEmpty());
}

// The writer's end finishes a save under way and every one behind it, in order:
// the program's close relies on it (its answers are no longer told).
TEST(LogWriterEnd, FinishesEverySaveHandedOver)
{
    std::vector<int> written;  // by the writer's thread, read once it has ended
    bool told = false;
    {
        std::promise<void> running;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // Last, so that its end (which joins the thread) comes before theirs.
        LogWriter writer;
        writer.Hand(
            [&] {
                running.set_value();
                released.wait();
                written.push_back(1);
                return QStringLiteral("first");
            },
            [&](const QString&) { told = true; });
        writer.Hand(
            [&] {
                written.push_back(2);
                return QString();
            },
            [&](const QString&) { told = true; });
        running.get_future().wait();
        release.set_value();
    }
    EXPECT_EQ(written, (std::vector<int>{1, 2}));
    EXPECT_FALSE(told);
}

}  // namespace
}  // namespace kord4::test
