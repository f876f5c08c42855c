// The workbook layer on real files: templates packed from the readable XML in
// tests/data/workbook/sheet, filled by the operations the protocol writer uses, saved,
// and read back by an independent reader (openpyxl) whose report is compared with the
// expected table.
#include "workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>
#include "sanitizers.h"

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wb = kord4::workbook;

namespace {

// Both paths are string literals joined at compile time to the test data folder that the build
// defines.
const QString FixtureDir = QStringLiteral(KORD4_TEST_DATA_DIR "/workbook/sheet");
const QString ReadBackScript = QStringLiteral(KORD4_TEST_DATA_DIR "/workbook/read_back.py");

// A missing or unreadable file gives an empty array, which PackTemplate refuses as an empty part.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Part name -> new content; an empty content leaves the part out.
using Overrides = std::map<std::string, std::string>;

// Packs the readable XML parts of a fixture folder into a workbook file.
void PackTemplate(const QString& out, const Overrides& overrides = {})
{
    // The seven parts every fixture holds, keyed by part name. Because this is a std::map, the
    // archive lists its entries in name order.
    std::map<std::string, QByteArray> parts;
    QDir root(FixtureDir);
    const QStringList files = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                               "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/sharedStrings.xml",
                               "xl/worksheets/sheet1.xml"};
    for (const QString& f : files) parts[f.toStdString()] = ReadFile(root.filePath(f));
    // An override with text replaces a part or adds a new one, such as xl/media/a.bin. An empty
    // override removes the part.
    for (auto& [name, text] : overrides) {
        if (text.empty())
            parts.erase(name);
        else
            parts[name] = QByteArray::fromStdString(text);
    }
    int err = 0;
    // ZIP_TRUNCATE makes a path that already holds an archive start empty.
    zip_t* za = zip_open(QFile::encodeName(out).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // The ASSERTs here return from PackTemplate only; the calling test records the failure and
    // goes on.
    ASSERT_NE(za, nullptr);
    for (auto& [name, data] : parts) {
        ASSERT_FALSE(data.isEmpty()) << name;
        // With freep 0, libzip reads the buffer without owning it, and does so when zip_close
        // writes the archive. The parts map lives until then.
        zip_source_t* src = zip_source_buffer(za, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // Only the first occurrence is replaced. Text without `from` is a test failure and comes back
    // unchanged.
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string FixturePart(const char* name) { return ReadFile(QDir(FixtureDir).filePath(name)).toStdString(); }

// The Python with openpyxl: Debian's own interpreter first, then whatever PATH finds.
QString ReaderPython()
{
    // The probe runs once per process. A candidate counts if `-c "import openpyxl"` ends normally
    // with exit code 0 within 20 seconds. An empty result means there is no reader, and
    // SKIP_WITHOUT_READER skips.
    static const QString found = [] {
        for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess p;
            p.start(candidate, {"-c", "import openpyxl"});
            if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

// openpyxl's reports of written workbooks (see read_back.py), one per file; one run
// of the reader for them all keeps the suite fast.
std::vector<std::string> ReadBack(const QStringList& paths)
{
    // One reader process takes every path, so each report's place matches its file's place in
    // paths.
    QProcess p;
    p.start(ReaderPython(), QStringList{ReadBackScript} + paths);
    // A failure gives a single message as the only report. The caller's size check then fails and
    // prints it as reports.front().
    if (!p.waitForFinished(60000)) return {"reader did not finish"};
    std::string out = QString::fromUtf8(p.readAllStandardOutput()).toStdString();
    if (p.exitCode() != 0) return {"reader failed: " + QString::fromUtf8(p.readAllStandardError()).toStdString()};
    std::vector<std::string> reports;
    size_t start = 0;
    // Reports are split at each form feed followed by a newline: the output "A\f\nB" gives the
    // reports "A" and "B".
    for (size_t sep; (sep = out.find("\f\n", start)) != std::string::npos; start = sep + 2)
        reports.push_back(out.substr(start, sep - start));
    reports.push_back(out.substr(start));
    return reports;
}

// GTEST_SKIP returns from the test, so code after the macro runs only when a reader exists. Checks
// placed before it run either way.
#define SKIP_WITHOUT_READER()                                                            \
    if (ReaderPython().isEmpty()) GTEST_SKIP() << "python3 with openpyxl is not installed; " \
                                                  "the written workbooks are not read back"

// The expression is evaluated once. On failure, ASSERT_TRUE returns from the enclosing function,
// so the macro fits only test bodies and callbacks returning void. It prints the expression with
// its error.
#define OK(expr)                                       \
    do {                                               \
        auto r_ = (expr);                              \
        ASSERT_TRUE(r_.ok()) << #expr << ": " << r_.error().toStdString(); \
    } while (0)

// The reader's report of a written workbook (see read_back.py). Every field but the
// cells defaults to what the template holds, so a case names only what its operation
// changed; the cells are given whole, one line per row that shows a text.
constexpr const char* TemplateCells = R"(1 Заголовок
2 L2|b2|c2|R2
3 L3|b3|c3|R3|V
4 L4|b4|#7|R4
5 L5|b5||R5
6 L6|b6|c6|R6
)";

// Text lays the fields out in the order and words of the reader's report, so one string comparison
// checks a whole file. In the cell lines, "#" marks a number.
struct Report {
    const char* cells = TemplateCells;
    const char* merges = "A1:E1 E3:E4 B5:C5";
    const char* heights = "3=30";
    const char* names = "_xlnm.Print_Area='Лист1'!$A$1:$E$6 Band=Лист1!$B$3:$C$4";
    const char* fill = "B3 C3 B5 C5";
    const char* bold = "";
    const char* dim = "A1:E6";

    std::string Text() const
    {
        return std::string("CELLS\n") + cells + "MERGES " + merges + "\nHEIGHTS " + heights + "\nNAMES " + names +
               "\nFILL " + fill + "\nBOLD " + bold + "\nDIM " + dim + "\nPACKAGE ok\n";
    }
};

// The fixture as the template holds it.
const std::string Untouched = Report{}.Text();

// Each test gets its own temporary folder with the fixture packed as protocol.xlsx. Its opener
// records each path it is asked to open and answers at once with openerAnswer.
class WorkbookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        templatePath = dir.filePath("protocol.xlsx");
        PackTemplate(templatePath);
        // No program is started. The answer is whatever openerAnswer holds, which stays
        // default-constructed unless a test sets it.
        app.setOpener([this](const QString& path, QObject*, wb::Application::Answer answer) {
            opened.push_back(path);
            answer(openerAnswer);
        });
    }

    // Opens a new workbook from path into book, replacing any earlier one, and returns its sheet
    // Лист1. On failure it returns nullptr with the failure recorded.
    wb::Worksheet* NewSheet(const QString& path)
    {
        wb::Worksheet* sheet = nullptr;
        auto r = app.NewWorkbook(path, book);
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        if (!r.ok()) return nullptr;
        auto s = book->Sheet(QStringLiteral("Лист1"), sheet);
        EXPECT_TRUE(s.ok()) << s.error().toStdString();
        return sheet;
    }

    // Saves book into the temporary folder and returns the path whether or not the save succeeded;
    // a failure is recorded.
    QString Save(const char* name)
    {
        QString out = dir.filePath(name);
        auto r = book->SaveAs(out);
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        return out;
    }

    QTemporaryDir dir;
    QString templatePath;
    wb::Application app;
    std::shared_ptr<wb::Workbook> book;
    // Paths the opener was asked to open, in order.
    std::vector<QString> opened;
    wb::Opening openerAnswer;
};

struct OperationCase {
    const char* name;
    std::function<void(wb::Worksheet&, wb::Application&)> run;
    Report expected;
};

// Turns two cell addresses into an area of the sheet. On a refusal, the default area comes back
// and the failure is recorded.
wb::Area A(wb::Worksheet& s, const char* first, const char* last)
{
    wb::Area a;
    auto r = s.Range(QString::fromUtf8(first), QString::fromUtf8(last), a);
    EXPECT_TRUE(r.ok()) << r.error().toStdString();
    return a;
}

// Blank cells in columns B..C at row 3: rows 3..6 of that band move down one row,
// A, D and E stay; the same whether or not a copy was made and ended before.
constexpr Report BandShiftedDown = {
    .cells = R"(1 Заголовок
2 L2|b2|c2|R2
3 L3|||R3|V
4 L4|b3|c3|R4
5 L5|b4|#7|R5
6 L6|b5||R6
7 |b6|c6
)",
    .merges = "A1:E1 E3:E4 B6:C6",
    .names = "_xlnm.Print_Area='Лист1'!$A$1:$E$6 Band=Лист1!$B$4:$C$5",
    .fill = "B4 C4 B6 C6",
    .dim = "A1:E7",
};

// Each case runs on a fresh workbook from the template. Its expected report names only the fields
// its operation changes; the others keep the template's defaults.
const OperationCase OperationCases[] = {
    {"template unchanged", [](wb::Worksheet&, wb::Application&) {}, {}},
    {"write text and numbers; dimension grows",
     [](wb::Worksheet& s, wb::Application&) {
         // Row comes before column: (2, 2) is B2, (4, 3) is C4 and (7, 6) is F7, which widens the
         // dimension to A1:F7.
         OK(s.SetText(2, 2, QStringLiteral("Новый текст")));
         OK(s.SetNumber(4, 3, 12.5));
         OK(s.SetNumber(6, 1, 9999));
         OK(s.SetText(7, 6, QStringLiteral("край")));
         OK(s.SetText(2, 4, QStringLiteral("b2")));  // an existing shared string
     },
     {.cells = R"(1 Заголовок
2 L2|Новый текст|c2|b2
3 L3|b3|c3|R3|V
4 L4|b4|#12.5|R4
5 L5|b5||R5
6 #9999|b6|c6|R6
7 |||||край
)",
      .dim = "A1:F7"}},
    {"blank cells inserted in columns B..C move only that band down",
     [](wb::Worksheet& s, wb::Application&) { OK(s.Insert(A(s, "B3", "C3"))); }, BandShiftedDown},
    {"cells deleted in columns B..C pull only that band up",
     [](wb::Worksheet& s, wb::Application&) { OK(s.Delete(A(s, "C3", "B3"))); },
     {.cells = R"(1 Заголовок
2 L2|b2|c2|R2
3 L3|b4|#7|R3|V
4 L4|b5||R4
5 L5|b6|c6|R5
6 L6|||R6
)",
      .merges = "A1:E1 E3:E4 B4:C4",
      .names = "_xlnm.Print_Area='Лист1'!$A$1:$E$6 Band=Лист1!$B$3:$C$3",
      .fill = "B4 C4"}},
    {"one block copied and inserted three times stacks values, styles and merges",
     [](wb::Worksheet& s, wb::Application& app) {
         for (int i = 0; i < 3; ++i) {
             // Each pass copies the two rows B4:C5 and inserts them at B6, pushing what lies below
             // down by two. After three passes, the copies fill rows 6 to 11, b6|c6 sits in row
             // 12, and the copied merge B5:C5 recurs at B7, B9 and B11.
             OK(s.Copy(A(s, "B4", "C5")));
             OK(s.Insert(A(s, "B6", "B6")));
         }
         app.EndCopy();
     },
     {.cells = R"(1 Заголовок
2 L2|b2|c2|R2
3 L3|b3|c3|R3|V
4 L4|b4|#7|R4
5 L5|b5||R5
6 L6|b4|#7|R6
7 |b5
8 |b4|#7
9 |b5
10 |b4|#7
11 |b5
12 |b6|c6
)",
      .merges = "A1:E1 E3:E4 B5:C5 B7:C7 B9:C9 B11:C11",
      .fill = "B3 C3 B5 C5 B7 C7 B9 C9 B11 C11",
      .dim = "A1:E12"}},
    {"after End copy an insert is blank again",
     [](wb::Worksheet& s, wb::Application& app) {
         // After EndCopy the insert no longer pastes, so the result equals the blank insert at B3.
         OK(s.Copy(A(s, "B4", "C5")));
         app.EndCopy();
         OK(s.Insert(A(s, "B3", "C3")));
     },
     BandShiftedDown},
    {"a whole row moves cells, heights, merges and the print area",
     [](wb::Worksheet& s, wb::Application&) { OK(s.InsertRow(3)); },
     {.cells = R"(1 Заголовок
2 L2|b2|c2|R2
4 L3|b3|c3|R3|V
5 L4|b4|#7|R4
6 L5|b5||R5
7 L6|b6|c6|R6
)",
      .merges = "A1:E1 E4:E5 B6:C6",
      .heights = "4=30",
      .names = "_xlnm.Print_Area='Лист1'!$A$1:$E$7 Band=Лист1!$B$4:$C$5",
      .fill = "B4 C4 B6 C6",
      .dim = "A1:E7"}},
    {"a whole row inside a merge widens it and takes the format of the row above",
     [](wb::Worksheet& s, wb::Application&) { OK(s.InsertRow(4)); },
     {.cells = R"(1 Заголовок
2 L2|b2|c2|R2
3 L3|b3|c3|R3|V
5 L4|b4|#7|R4
6 L5|b5||R5
7 L6|b6|c6|R6
)",
      .merges = "A1:E1 E3:E5 B6:C6",
      .heights = "3=30 4=30",
      .names = "_xlnm.Print_Area='Лист1'!$A$1:$E$7 Band=Лист1!$B$3:$C$5",
      .fill = "B3 C3 B4 C4 B6 C6",
      .dim = "A1:E7"}},
    {"bold on a cell whose style is shared leaves the other cell plain",
     [](wb::Worksheet& s, wb::Application&) {
         // B2 shares its style with another cell, which must stay plain, and B3 has a fill it must
         // keep. Bolding B3 again changes nothing. A8 is created, growing the dimension to A1:E8.
         OK(s.Bold(2, 2));
         OK(s.Bold(3, 2));  // keeps its fill
         OK(s.Bold(3, 2));
         OK(s.Bold(8, 1));  // a cell that did not exist
     },
     {.bold = "B2 B3 A8", .dim = "A1:E8"}},
};

// Each case saves to case1.xlsx, case2.xlsx and so on, and one reader run checks them all in
// order.
TEST_F(WorkbookTest, OperationsReadBackByAnIndependentReader)
{
    SKIP_WITHOUT_READER();
    QStringList files;
    for (const auto& c : OperationCases) {
        SCOPED_TRACE(c.name);
        wb::Worksheet* sheet = NewSheet(templatePath);
        ASSERT_NE(sheet, nullptr);
        c.run(*sheet, app);
        // EndCopy drops any copy a case left, so the next case starts with blank inserts.
        app.EndCopy();
        files << Save(QString("case%1.xlsx").arg(files.size() + 1).toUtf8().constData());
    }
    auto reports = ReadBack(files);
    // If the reader failed, its message is the only report and is printed here.
    ASSERT_EQ(reports.size(), std::size(OperationCases)) << reports.front();
    for (size_t i = 0; i < reports.size(); ++i)
        EXPECT_EQ(reports[i], OperationCases[i].expected.Text()) << OperationCases[i].name;
}

TEST_F(WorkbookTest, ReadsTheTextEachKindOfCellShows)
{
    wb::Worksheet* s = NewSheet(templatePath);
    ASSERT_NE(s, nullptr);
    struct Case {
        int row, column;
        const char* text;
    } cases[] = {
        {1, 1, "Заголовок"},  // shared string
        {5, 2, "b5"},         // shared string in rich-text runs
        {6, 3, "c6"},         // inline string
        {4, 3, "7"},          // number, as stored
        {5, 3, ""},           // blank cell with a style
        {99, 26, ""},         // no cell at all
    };
    // Reading an absent cell such as Z99 gives an empty text, not a refusal.
    for (const auto& c : cases) {
        QString text;
        OK(s->Text(c.row, c.column, text));
        EXPECT_EQ(text.toStdString(), c.text) << c.row << "," << c.column;
    }
}

// Values are written down column B from row 10 and saved. The saved file is then opened again as a
// template, so the values are read back through the layer's own reader.
TEST_F(WorkbookTest, WrittenValuesSurviveSavingAndReloading)
{
    wb::Worksheet* s = NewSheet(templatePath);
    ASSERT_NE(s, nullptr);
    struct Case {
        QString text;  // written as a text when number is NaN
        double number;
        const char* shown;
    };
    // A NaN number marks a case as text; the refusal cases show that NaN cannot be written as a
    // number.
    const double text = std::nan("");
    // The texts include spaces at both ends, a line break, a control character, a literal that
    // looks like the format's _xHHHH_ escape, XML special characters and an empty string. Each
    // must come back exactly as written, and 1e-5 must show as "1e-05".
    const Case cases[] = {
        {QStringLiteral("Дата: 14.12.2026"), text, "Дата: 14.12.2026"},
        {QStringLiteral("  ведущие и хвостовые пробелы  "), text, "  ведущие и хвостовые пробелы  "},
        {QStringLiteral("строка 1\nстрока 2"), text, "строка 1\nстрока 2"},
        {QStringLiteral("знак \x01 управления"), text, "знак \x01 управления"},
        {QStringLiteral("_x0041_ как написано"), text, "_x0041_ как написано"},
        {QStringLiteral("a < b & c > \"d\""), text, "a < b & c > \"d\""},
        {QStringLiteral("**********"), text, "**********"},
        {QString(), text, ""},
        {{}, 9999, "9999"},
        {{}, 0.1, "0.1"},
        {{}, -273.15, "-273.15"},
        {{}, 1e-5, "1e-05"},
    };
    int row = 10;
    for (const auto& c : cases) {
        if (std::isnan(c.number))
            OK(s->SetText(row++, 2, c.text));
        else
            OK(s->SetNumber(row++, 2, c.number));
    }
    QString saved = Save("values.xlsx");
    // NewSheet replaces book, so the workbook written above is not the one read here.
    wb::Worksheet* again = NewSheet(saved);
    ASSERT_NE(again, nullptr);
    row = 10;
    for (const auto& c : cases) {
        QString shown;
        OK(again->Text(row, 2, shown));
        EXPECT_EQ(shown.toStdString(), c.shown) << "row " << row;
        ++row;
    }
    // In the reader's report, row 10 has an empty column A followed by the date text in column B.
    if (!ReaderPython().isEmpty()) {
        auto report = ReadBack({saved}).front();
        EXPECT_NE(report.find("10 |Дата: 14.12.2026\n"), std::string::npos) << report;
        EXPECT_NE(report.find("PACKAGE ok"), std::string::npos) << report;
    }
}

struct RefusalCase {
    const char* name;
    std::function<wb::Result(wb::Worksheet&)> run;
    const char* error;  // a part of the error text
};

// Each case tries an operation the sheet refuses, and its error must contain the given text.
const RefusalCase RefusalCases[] = {
    {"insert in column B only: the merge B5:C5 crosses its edge",
     [](wb::Worksheet& s) { return s.Insert(A(s, "B3", "B3")); }, "пересекают границу"},
    {"delete in columns C..D: the merge B5:C5 crosses their edge",
     [](wb::Worksheet& s) { return s.Delete(A(s, "C2", "D2")); }, "пересекают границу"},
    {"a block two columns wide pasted at A3: the merge B5:C5 crosses columns A..B",
     [](wb::Worksheet& s) {
         // Insert runs only when the copy succeeded; otherwise the copy's own refusal is the
         // result.
         auto r = s.Copy(A(s, "B2", "C2"));
         return r ? s.Insert(A(s, "A3", "A3")) : r;
     },
     "пересекают границу"},
    {"insert at E4 would split the merge E3:E4", [](wb::Worksheet& s) { return s.Insert(A(s, "E4", "E4")); },
     "захватывают строку 4"},
    {"delete E4 cuts through the merge E3:E4", [](wb::Worksheet& s) { return s.Delete(A(s, "E4", "E4")); },
     "пересекает объединенные ячейки"},
    {"copy A1:B1 cuts through the title merge", [](wb::Worksheet& s) { return s.Copy(A(s, "A1", "B1")); },
     "пересекает объединенные ячейки"},
    {"a number the file cannot hold", [](wb::Worksheet& s) { return s.SetNumber(2, 2, std::nan("")); },
     "бесконечность или не-число"},
    {"a cell outside the sheet", [](wb::Worksheet& s) { return s.SetText(0, 1, "x"); }, "за пределами листа"},
    {"a column past the last", [](wb::Worksheet& s) { return s.Bold(1, wb::MaxColumn + 1); }, "за пределами листа"},
    {"an address that is not one", [](wb::Worksheet& s) {
         wb::Area a;
         return s.Range("B0", "C3", a);
     },
     "не является адресом ячейки"},
};

// Every refused sheet is saved anyway, and the reader must find each file exactly as the template
// was.
TEST_F(WorkbookTest, RefusedOperationsLeaveTheSheetAsItWas)
{
    QStringList files;
    for (const auto& c : RefusalCases) {
        SCOPED_TRACE(c.name);
        wb::Worksheet* sheet = NewSheet(templatePath);
        ASSERT_NE(sheet, nullptr);
        auto r = c.run(*sheet);
        // Drops the copy that the paste case leaves behind.
        app.EndCopy();
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.error().contains(QString::fromUtf8(c.error))) << r.error().toStdString();
        files << Save(QString("refused%1.xlsx").arg(files.size() + 1).toUtf8().constData());
    }
    // Placed after the saves, so the refusals and their error texts are checked even without a
    // reader.
    SKIP_WITHOUT_READER();
    auto reports = ReadBack(files);
    ASSERT_EQ(reports.size(), std::size(RefusalCases)) << reports.front();
    for (size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(reports[i], Untouched) << RefusalCases[i].name;
}

TEST_F(WorkbookTest, NothingIsShiftedPastTheLastRow)
{
    wb::Worksheet* s = NewSheet(templatePath);
    ASSERT_NE(s, nullptr);
    // Column B now ends at the last row, so any downward shift of column B would push this text
    // off the sheet. That covers both a band insert and a whole row; both must be refused, and the
    // text must stay.
    OK(s->SetText(wb::MaxRow, 2, QStringLiteral("край")));
    EXPECT_FALSE(s->Insert(A(*s, "B3", "C3")).ok());
    EXPECT_FALSE(s->InsertRow(3).ok());
    EXPECT_TRUE(s->Insert(A(*s, "D3", "D3")).ok());  // column D ends at row 6
    QString text;
    OK(s->Text(wb::MaxRow, 2, text));
    EXPECT_EQ(text, QStringLiteral("край"));
}

TEST_F(WorkbookTest, ACopyIsInsertedOnlyIntoItsOwnWorkbook)
{
    wb::Worksheet* first = NewSheet(templatePath);
    ASSERT_NE(first, nullptr);
    // Holds on to the first workbook, because NewSheet reassigns book before the copy is taken
    // from first.
    auto firstBook = book;
    wb::Worksheet* second = NewSheet(templatePath);
    ASSERT_NE(second, nullptr);
    OK(first->Copy(A(*first, "B2", "C3")));
    auto r = second->Insert(A(*second, "B3", "B3"));
    // The copy came from the first workbook, so inserting it into the second must be refused with
    // the other-workbook error.
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QStringLiteral("другой книге"))) << r.error().toStdString();
}

struct TemplateCase {
    const char* name;
    std::function<void(const QString& path)> make;  // writes the template file
    bool opens;                                      // NewWorkbook succeeds
    const char* error;                               // a part of the error text
};

// Each case writes a template file, or nothing for the missing file, and states whether
// NewWorkbook succeeds. The last case opens but lacks the sheet, so Sheet refuses it.
const TemplateCase TemplateCases[] = {
    {"missing file", [](const QString&) {}, false, "шаблон не найден"},
    {"это не архив",
     [](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("это не книга");
     },
     false, "это не архив"},
    {"an empty file", [](const QString& path) { QFile f(path); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); },
     false, "не является книгой электронной таблицы"},
    {"a zip without a workbook",
     [](const QString& path) { PackTemplate(path, {{"[Content_Types].xml", ""}, {"xl/workbook.xml", ""}}); }, false,
     "не является книгой электронной таблицы"},
    {"no sheet named Лист1",
     [](const QString& path) {
         // The sheet is renamed in xl/workbook.xml only, so the rest of the package stays whole.
         PackTemplate(path, {{"xl/workbook.xml", Replace(FixturePart("xl/workbook.xml"), "name=\"Лист1\"", "name=\"Sheet1\"")}});
     },
     true, "нет листа «Лист1»"},
};

TEST_F(WorkbookTest, UnusableTemplatesAreRefused)
{
    for (const auto& c : TemplateCases) {
        SCOPED_TRACE(c.name);
        // The case's index, taken from its address in the array, keeps the file names apart:
        // template-0.xlsx, template-1.xlsx and so on.
        QString path = dir.filePath(QString("template-%1.xlsx").arg(&c - TemplateCases));
        c.make(path);
        std::shared_ptr<wb::Workbook> made;
        auto r = app.NewWorkbook(path, made);
        EXPECT_EQ(r.ok(), c.opens) << r.error().toStdString();
        // When the workbook opens, r takes the result of Sheet, so the error text below is checked
        // against whichever call refused.
        if (r.ok()) {
            wb::Worksheet* sheet = nullptr;
            r = made->Sheet(QStringLiteral("Лист1"), sheet);
            EXPECT_FALSE(r.ok());
            EXPECT_EQ(sheet, nullptr);
        }
        EXPECT_TRUE(r.error().contains(QString::fromUtf8(c.error))) << r.error().toStdString();
    }
}

// Rewrites the unpacked size that the zip's local and central headers state for
// one entry, leaving its data as it is: a directory that lies about a size.
void ClaimSize(const QString& path, const std::string& entry, uint32_t size)
{
    QByteArray bytes = ReadFile(path);
    int patched = 0;
    // Local header: signature PK 3 4, the size at 22, the name's length at 26, the name at 30.
    // Central header: signature PK 1 2, the size at 24, the name's length at 28, the name at 46.
    for (const auto& [signature, sizeAt, nameLengthAt, nameAt] :
         {std::tuple{QByteArray("PK\x03\x04"), 22, 26, 30}, std::tuple{QByteArray("PK\x01\x02"), 24, 28, 46}}) {
        // Every occurrence of the signature is visited, and entries with other names are skipped.
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            const auto u = [&](qsizetype i) { return static_cast<uint8_t>(bytes[at + i]); };
            // The name length is two bytes, low byte first.
            const int nameLength = u(nameLengthAt) | u(nameLengthAt + 1) << 8;
            if (bytes.mid(at + nameAt, nameLength).toStdString() != entry) continue;
            // The new size is written low byte first: 10 becomes the bytes 0A 00 00 00.
            for (int i = 0; i < 4; ++i) bytes[at + sizeAt + i] = static_cast<char>(size >> (8 * i));
            ++patched;
        }
    }
    // Exactly two headers name the entry, one local and one central, so exactly two patches are
    // made.
    ASSERT_EQ(patched, 2) << "both headers of " << entry;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Templates are small; a file that is not must cost neither the memory nor the time
// its zip directory claims, and must come back as a failed result.
TEST_F(WorkbookTest, OversizedTemplatesAreRefusedWithoutReadingTheirClaim)
{
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        const char* error;
    };
    // 40 << 20 = 41943040 spaces, which pack into a small archive.
    const std::string blanks40(40u << 20, ' ');
    const Case cases[] = {
        {"a small file whose directory claims 4 GB for its sheet",
         [](const QString& path) {
             PackTemplate(path);
             ClaimSize(path, "xl/worksheets/sheet1.xml", 0xF0000000u);
         },
         "слишком велик"},
        {"a sheet that really unpacks to 70 MB",
         [](const QString& path) {
             PackTemplate(path, {{"xl/worksheets/sheet1.xml",
                                  Replace(FixturePart("xl/worksheets/sheet1.xml"), "<sheetData>",
                                          std::string(70u << 20, ' ') + "<sheetData>")}});
         },
         "слишком велик"},
        {"two parts of 40 MB each",
         [&](const QString& path) { PackTemplate(path, {{"xl/media/a.bin", blanks40}, {"xl/media/b.bin", blanks40}}); },
         "слишком велик"},
        {"a directory claiming less than the sheet unpacks to",
         [](const QString& path) {
             PackTemplate(path);
             // A claimed 10 bytes is less than the sheet really unpacks to. This is refused as
             // damage, not as size.
             ClaimSize(path, "xl/worksheets/sheet1.xml", 10);
         },
         "повреждена"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString("oversized-%1.xlsx").arg(&c - cases));
        c.make(path);
        // Every case packs into under 1 MB on disk, so any refusal must come from the unpacked
        // sizes.
        ASSERT_LT(QFileInfo(path).size(), 1 << 20) << "the file itself is small";
        std::shared_ptr<wb::Workbook> made;
        const auto r = app.NewWorkbook(path, made);
        EXPECT_FALSE(r.ok());
        // A refused template leaves made empty.
        EXPECT_EQ(made, nullptr);
        EXPECT_TRUE(r.error().contains(QString::fromUtf8(c.error))) << r.error().toStdString();
    }
}

// Under a memory limit, an allocation that fails while a template loads is the
// layer's failed result, not an exception that ends the program. The child may
// grow by 16 MB; the template's extra part of 40 MB stays within the size a
// template may have.
TEST_F(WorkbookTest, TemplateThatExhaustsMemoryIsAFailedResult)
{
#if defined(KORD4_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than a limit allows";
#else
    const QString path = dir.filePath("heavy.xlsx");
    PackTemplate(path, {{"xl/media/heavy.bin", std::string(40u << 20, ' ')}});
    // The load runs in a forked child, so the address-space limit applies only there.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The first field of /proc/self/statm is the child's current size in pages. The limit is
        // that size in bytes plus 16 << 20.
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (16u << 20);
        rlimit as{limit, limit};
        // _exit ends the child without running exit handlers. Exit code 3 marks a limit that could
        // not be set.
        if (pages == 0 || setrlimit(RLIMIT_AS, &as) != 0) _exit(3);
        // Any exception leaving NewWorkbook ends the child with code 4.
        try {
            std::shared_ptr<wb::Workbook> made;
            const auto r = app.NewWorkbook(path, made);
            _exit(r.ok() ? 1 : r.error().contains(QStringLiteral("недостаточно памяти")) ? 0 : 2);
        } catch (...) {
            _exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal fails here, before its exit code is read.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: loaded after all, 2: failed for another reason, 3: no limit set, "
                                           "4: an exception escaped";
#endif
}

// At the file-size limit (ulimit -f) with SIGXFSZ ignored, as the program runs, a
// workbook save fails part-way through: the error is a failed result and no file of
// the save, passing or temporary, stays in the folder. The child may write 2 KB to
// any file.
TEST_F(WorkbookTest, ASaveAtTheFileSizeLimitFailsAndLeavesNoFile)
{
    struct Case {
        const char* name;
        std::function<wb::Result(const QString& folder)> save;
    };
    const Case cases[] = {
        {"saved under its name", [&](const QString& folder) { return book->SaveAs(folder + "/p.xlsx"); }},
        {"saved as a new file", [&](const QString& folder) {
             QString saved;
             return book->SaveNew(folder, QStringLiteral("p"), saved);
         }},
    };
    wb::Worksheet* s = NewSheet(templatePath);
    ASSERT_NE(s, nullptr);
    // B2 gets a 4000-character text before the saves. Each case's saved workbook must exceed the
    // child's 2048 bytes for the save to fail.
    OK(s->SetText(2, 2, QString(4000, QChar('x'))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder, named after the case, so the empty-folder check sees only
        // that case's files.
        const QString folder = dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing
            // the process. The layer must turn that error into a failed result.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{2048, 2048};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
            try {
                _exit(c.save(folder).ok() ? 1 : 0);
            } catch (...) {
                _exit(4);
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved after all, 3: no limit set, 4: an exception escaped";
        // Hidden and system entries are listed too, so a temporary file whose name starts with a
        // dot would also fail this check.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{});
    }
}

// A workbook saved as a new file takes the first free name of "<name>.xlsx",
// "<name>-2.xlsx", …: an earlier file is never replaced, no passing file is left, and
// a folder that cannot be written keeps nothing. Opening goes to the opener with the
// saved file and answers what it said.
TEST_F(WorkbookTest, SaveNewNeverReplacesAFileAndOpenTellsTheOpenersAnswer)
{
    wb::Worksheet* s = NewSheet(templatePath);
    ASSERT_NE(s, nullptr);
    OK(s->SetText(2, 2, QStringLiteral("показан")));
    const QString folder = dir.filePath(QStringLiteral("протоколы"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile earlier(folder + "/p.xlsx");
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    // These receive the paths the two saves chose.
    QString second, third;
    OK(book->SaveNew(folder, QStringLiteral("p"), second));
    OK(book->SaveNew(folder, QStringLiteral("p"), third));
    // p.xlsx already exists, so the first free names are p-2.xlsx and then p-3.xlsx.
    EXPECT_EQ(second, folder + "/p-2.xlsx");
    EXPECT_EQ(third, folder + "/p-3.xlsx");
    QFile earlier(folder + "/p.xlsx");
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "earlier");
    // Sorted by name, the folder holds the three files and nothing else, so no temporary file
    // remains.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"p-2.xlsx", "p-3.xlsx", "p.xlsx"}));

    QString none = QStringLiteral("old");
    // The folder lies inside a file, so the save must fail and clear the out path, which starts as
    // "old".
    EXPECT_FALSE(book->SaveNew(templatePath + "/inside-a-file", QStringLiteral("p"), none).ok());
    EXPECT_TRUE(none.isEmpty());

    // The opener will answer with a failure carrying this detail.
    openerAnswer = {wb::Opening::Failed, QStringLiteral("xdg-open: exit status 4")};
    std::vector<wb::Opening> answers;
    app.Open(second, nullptr, [&answers](const wb::Opening& o) { answers.push_back(o); });
    // The opener is called during Open, with the saved path.
    EXPECT_EQ(opened, std::vector<QString>{second});
    // The answer is posted and arrives only when posted events are sent. It arrives even though no
    // receiver was given.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front().outcome, wb::Opening::Failed);
    EXPECT_EQ(answers.front().detail, QStringLiteral("xdg-open: exit status 4"));

    if (!ReaderPython().isEmpty()) {
        auto report = ReadBack({second}).front();
        EXPECT_NE(report.find("2 L2|показан|c2|R2\n"), std::string::npos) << report;
        EXPECT_NE(report.find("PACKAGE ok"), std::string::npos) << report;
    }
}

// Reads one archive entry whole; a missing archive or entry gives an empty string. zip_discard
// closes the archive without writing to it.
std::string ReadEntry(const QString& path, const char* entry)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za) return {};
    std::string data;
    zip_stat_t st;
    if (zip_stat(za, entry, 0, &st) == 0) {
        // The buffer is sized to the entry's uncompressed size as zip_stat reports it.
        data.resize(st.size);
        zip_file_t* f = zip_fopen(za, entry, 0);
        if (f) {
            zip_fread(f, data.data(), data.size());
            zip_fclose(f);
        }
    }
    zip_discard(za);
    return data;
}

// An opening's answer comes from the event loop, never from inside Open, once, and
// only while its receiver, its application and the opening itself live: an answer
// that would come after the window has closed is dropped. What the opener kept under
// the opening goes with it.
TEST(WorkbookOpening, AnswerComesOnceFromTheEventLoopWhileItsReceiverLives)
{
    // What happens after Open: nothing, a second answer once the first was delivered, EndOpenings,
    // or destruction of the receiver or the application.
    enum class Then { Nothing, AnsweredAgain, EndOpenings, ReceiverGone, ApplicationGone };
    const struct {
        const char* name;
        Then then;
        bool answeredFirst;  // the opener answered before `then`, else after it
        // How many times the callback must run.
        int told;
    } cases[] = {
        {"answered", Then::Nothing, true, 1},
        {"answered twice", Then::AnsweredAgain, true, 1},
        {"openings ended before the answer", Then::EndOpenings, false, 0},
        {"openings ended with the answer on its way", Then::EndOpenings, true, 0},
        {"receiver gone before the answer", Then::ReceiverGone, false, 0},
        {"receiver gone with the answer on its way", Then::ReceiverGone, true, 0},
        {"application gone before the answer", Then::ApplicationGone, false, 0},
        {"application gone with the answer on its way", Then::ApplicationGone, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own application and receiver.
        auto app = std::make_unique<wb::Application>();
        wb::Application::Answer held;
        QPointer<QObject> kept;
        // The opener keeps the answer to call later and parents a new object to the opening, so
        // kept turns null once the opening is destroyed.
        app->setOpener([&](const QString&, QObject* opening, wb::Application::Answer answer) {
            held = std::move(answer);
            kept = new QObject(opening);
        });
        auto receiver = std::make_unique<QObject>();
        int told = 0;
        app->Open(QStringLiteral("p.xlsx"), receiver.get(), [&told](const wb::Opening&) { ++told; });
        // Open calls the opener at once, so the answer is held by now.
        ASSERT_TRUE(held);
        if (c.answeredFirst)
            held(wb::Opening{});
        // Even an answer already given has not reached the callback: delivery waits for the event
        // loop.
        EXPECT_EQ(told, 0);
        switch (c.then) {
        case Then::Nothing:
            break;
        case Then::AnsweredAgain:
            // Delivers the first answer; the second call below must not reach the callback again.
            QCoreApplication::sendPostedEvents();
            held(wb::Opening{});
            break;
        case Then::EndOpenings:
            app->EndOpenings();
            break;
        case Then::ReceiverGone:
            receiver.reset();
            break;
        case Then::ApplicationGone:
            // held outlives the application and is still called below, yet the callback must not
            // run.
            app.reset();
            break;
        }
        if (!c.answeredFirst)
            held(wb::Opening{});
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(told, c.told);
        // In every case the opening, and with it the opener's object, is gone by now.
        EXPECT_TRUE(kept.isNull());
    }

    wb::Application app;
    // Without an opener, Open answers NoHandler, still through the event loop.
    app.setOpener(nullptr);
    std::vector<wb::Opening> answers;
    app.Open(QStringLiteral("p.xlsx"), nullptr, [&answers](const wb::Opening& o) { answers.push_back(o); });
    // Nothing arrives from inside Open.
    EXPECT_TRUE(answers.empty());
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front().outcome, wb::Opening::NoHandler) << "no opener: no program";
}


// A template saved as a spreadsheet template (.xltx) without shared strings or a
// dimension, with a calculation chain: the written file is an ordinary workbook with
// its own string table and no chain.
TEST_F(WorkbookTest, TemplateWithoutSharedStringsMakesAnOrdinaryWorkbook)
{
    // A sheet with one inline string in A1 and no dimension element.
    const std::string sheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>шаблон</t></is></c></row></sheetData>
</worksheet>)";
    std::string types = FixturePart("[Content_Types].xml");
    // The content type marks a template instead of a workbook.
    types = Replace(types, "spreadsheetml.sheet.main+xml", "spreadsheetml.template.main+xml");
    // Removes the content type of the shared strings.
    types = Replace(types, "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                           "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>", "");
    // A calculation chain names formula cells by address, which moving cells would
    // falsify; it must not reach the written file.
    types = Replace(types, "</Types>", "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/"
                                       "vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/></Types>");
    // The shared-strings relationship becomes a calculation-chain relationship, rId4.
    std::string rels = Replace(FixturePart("xl/_rels/workbook.xml.rels"),
                               "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                               "2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>",
                               "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                               "2006/relationships/calcChain\" Target=\"calcChain.xml\"/>");
    const std::string chain = R"(<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                              R"(<c r="A1" i="1"/></calcChain>)";
    QString path = dir.filePath("plain.xltx");
    // The empty text for xl/sharedStrings.xml removes that part from the package.
    PackTemplate(path, {{"[Content_Types].xml", types},
                        {"xl/_rels/workbook.xml.rels", rels},
                        {"xl/sharedStrings.xml", ""},
                        {"xl/calcChain.xml", chain},
                        {"xl/worksheets/sheet1.xml", sheet}});
    wb::Worksheet* s = NewSheet(path);
    ASSERT_NE(s, nullptr);
    // A2 gets a text and bold; the saved file must then hold a shared-strings part, as checked
    // below.
    OK(s->SetText(2, 1, QStringLiteral("текст")));
    OK(s->Bold(2, 1));
    QString saved = Save("plain.xlsx");
    // The written content types must name the sheet main type, no template type, a shared-strings
    // override and no chain.
    std::string written = ReadEntry(saved, "[Content_Types].xml");
    EXPECT_NE(written.find("spreadsheetml.sheet.main+xml"), std::string::npos);
    EXPECT_EQ(written.find("template.main"), std::string::npos);
    EXPECT_NE(written.find("/xl/sharedStrings.xml"), std::string::npos) << written;
    EXPECT_EQ(written.find("calcChain"), std::string::npos) << written;
    EXPECT_EQ(ReadEntry(saved, "xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    // A missing entry reads as empty, so this shows the chain part is not written.
    EXPECT_TRUE(ReadEntry(saved, "xl/calcChain.xml").empty());
    SKIP_WITHOUT_READER();
    auto report = ReadBack({saved}).front();
    // The cell lines before MERGES hold the template's text and the new one. The dimension is
    // A1:A2, though the template had none.
    EXPECT_EQ(report.substr(0, report.find("MERGES")), "CELLS\n1 шаблон\n2 текст\n");
    EXPECT_NE(report.find("BOLD A2\nDIM A1:A2\nPACKAGE ok"), std::string::npos) << report;
}

// The templates shipped in plug-ins/ hold their texts where the protocols' row
// arithmetic looks for them after the blocks have grown or shrunk.
struct ShippedTemplateCase {
    const char* name;
    const char* file;
    std::function<void(wb::Worksheet&, wb::Application&)> grow;
    // A cell, by row and column, and the text it must show after grow.
    struct Check {
        int row, column;
        const char* text;
    };
    std::vector<Check> checks;
};

// Each check row is a sum of what the case adds: block height times block count, rows inserted
// above, and a fixed row.
const ShippedTemplateCase ShippedTemplateCases[] = {
    {"resistance, three points, two extra reference rows", "resistance.xlsx",
     [](wb::Worksheet& s, wb::Application& app) {
         // Two more copies of the five-row block B29:H33, each inserted below the last, add 10
         // rows. The two inserts at A17 add 2 more, so the signature line is at 5*3 + 2 + 33 = 50.
         for (int k = 1; k < 3; ++k) {
             OK(s.Copy(A(s, "B29", "H33")));
             OK(s.Insert(A(s, "B34", "B34")));
         }
         app.EndCopy();
         for (int r = 0; r < 2; ++r) OK(s.Insert(A(s, "A17", "H17")));
     },
     {{5 * 3 + 2 + 33, 5, "Поверитель _______________ "}, {5 * 2 + 2 + 30, 2, "Сопротивление, Ом"},
      {13 + 2 + 4, 2, "Условия поверки:"}}},
    {"resistance, additional information of two lines", "resistance.xlsx",
     [](wb::Worksheet& s, wb::Application&) {
         // Two whole rows at 22 make room for the heading written there. Two more rows follow at
         // 24 and 25.
         OK(s.InsertRow(22));
         OK(s.InsertRow(22));
         OK(s.SetText(22, 2, QStringLiteral("Дополнительные сведения:")));
         OK(s.Bold(22, 2));
         for (int r = 2; r < 4; ++r) OK(s.InsertRow(r + 22));
     },
     {{5 + 4 + 33, 5, "Поверитель _______________ "}, {4 + 28, 2, "Точка"}, {22, 2, "Дополнительные сведения:"}}},
    {"current output, seven points", "current.xlsx",
     [](wb::Worksheet& s, wb::Application& app) {
         // The four-row block B44:G47 inserted once at B48 adds 4 rows, and the insert at A15 adds
         // 1 more.
         OK(s.Copy(A(s, "B44", "G47")));
         OK(s.Insert(A(s, "B48", "B48")));
         app.EndCopy();
         OK(s.Insert(A(s, "A15", "G15")));
     },
     {{4 * 7 + 1 + 31, 5, "Поверитель _______________ "}, {4 * 6 + 1 + 24, 2, "Выходной ток, мА"}}},
    {"current output, one point", "current.xlsx",
     [](wb::Worksheet& s, wb::Application&) { OK(s.Delete(A(s, "B24", "G43"))); },
     {{4 + 31, 5, "Поверитель _______________ "}, {24, 2, "Выходной ток, мА"}, {23, 2, "t эт, °C"}}},
    {"thermocouple, two points, three reference thermometers", "thermocouple.xlsx",
     [](wb::Worksheet& s, wb::Application& app) {
         // The six-row block A33:L38 is pasted once at A39, then the row A9:L9 once at A10. This
         // adds 6 rows below row 39 and 1 row below row 10.
         OK(s.Copy(A(s, "A33", "L38")));
         OK(s.Insert(A(s, "A39", "A39")));
         app.EndCopy();
         OK(s.Copy(A(s, "A9", "L9")));
         OK(s.Insert(A(s, "A10", "A10")));
     },
     {{6 + 1 + 34, 1, "E изм, мВ"}, {41 + 1 + 6, 1, "Заключение:"}, {12 + 1, 1, "Тип"}}},
    {"matched pair, three points, no table", "ktpr.xlsx",
     [](wb::Worksheet& s, wb::Application& app) {
         // Below row 39 the net change is +2 from the pasted rows, +1 from A13 and -5 from
         // deleting B35:F39. The signature line therefore lands at -2 + 44 = 42.
         OK(s.Copy(A(s, "B23", "F24")));
         OK(s.Insert(A(s, "B25", "B25")));
         app.EndCopy();
         OK(s.Insert(A(s, "A13", "G13")));
         OK(s.Delete(A(s, "B35", "F39")));
         app.EndCopy();
     },
     {{-2 + 44, 5, "Поверитель _______________ "}, {-2 + 38, 2, "Заключение:"}, {2 + 1 + 25, 2, "R0, Ом"}}},
    {"matched pair, two points, five table entries", "ktpr.xlsx",
     [](wb::Worksheet& s, wb::Application& app) {
         // One row at A13 and two pasted copies of the row B35:F35 move the signature line by 3,
         // to 3 + 44 = 47.
         OK(s.Insert(A(s, "A13", "G13")));
         for (int i = 0; i < 2; ++i) {
             OK(s.Copy(A(s, "B35", "F35")));
             OK(s.Insert(A(s, "B36", "B36")));
         }
         app.EndCopy();
     },
     {{3 + 44, 5, "Поверитель _______________ "}, {1 + 30, 2, "W100 мин."}}},
};

// Each shipped template is opened from the plug-ins folder of the source tree. Its texts are
// checked right after growing, and the saved files need only read back as whole packages.
TEST_F(WorkbookTest, ShippedTemplatesHoldTheirTextsWhereTheProtocolsLook)
{
    QStringList files;
    for (const auto& c : ShippedTemplateCases) {
        SCOPED_TRACE(c.name);
        wb::Worksheet* sheet = NewSheet(QStringLiteral(KORD4_SOURCE_DIR "/plug-ins/") + c.file);
        ASSERT_NE(sheet, nullptr);
        c.grow(*sheet, app);
        for (const auto& check : c.checks) {
            QString text;
            OK(sheet->Text(check.row, check.column, text));
            EXPECT_EQ(text.toStdString(), check.text) << "(" << check.row << ", " << check.column << ")";
        }
        files << Save(QString("shipped%1.xlsx").arg(files.size() + 1).toUtf8().constData());
    }
    SKIP_WITHOUT_READER();
    auto reports = ReadBack(files);
    ASSERT_EQ(reports.size(), std::size(ShippedTemplateCases)) << reports.front();
    for (size_t i = 0; i < reports.size(); ++i)
        EXPECT_NE(reports[i].find("PACKAGE ok"), std::string::npos) << ShippedTemplateCases[i].name << "\n" << reports[i];
}

}  // namespace
