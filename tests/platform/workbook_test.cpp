// The workbook layer on real files: templates packed from the readable XML in
// tests/data/workbook/sheet, filled by the operations the protocol writer uses, saved,
// and read back by an independent reader (openpyxl) whose report is compared with the
// expected table.
#include "workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <map>

namespace wb = kord4::workbook;

namespace {

const QString FixtureDir = QStringLiteral(KORD4_TEST_DATA_DIR "/workbook/sheet");
const QString ReadBackScript = QStringLiteral(KORD4_TEST_DATA_DIR "/workbook/read_back.py");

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
    std::map<std::string, QByteArray> parts;
    QDir root(FixtureDir);
    const QStringList files = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                               "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/sharedStrings.xml",
                               "xl/worksheets/sheet1.xml"};
    for (const QString& f : files) parts[f.toStdString()] = ReadFile(root.filePath(f));
    for (auto& [name, text] : overrides) {
        if (text.empty())
            parts.erase(name);
        else
            parts[name] = QByteArray::fromStdString(text);
    }
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(out).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (auto& [name, data] : parts) {
        ASSERT_FALSE(data.isEmpty()) << name;
        zip_source_t* src = zip_source_buffer(za, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string FixturePart(const char* name) { return ReadFile(QDir(FixtureDir).filePath(name)).toStdString(); }

// The Python with openpyxl: Debian's own interpreter first, then whatever PATH finds.
QString ReaderPython()
{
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

// openpyxl's report of a written workbook (see read_back.py), or an empty string
// after marking the test skipped when no reader is installed.
std::string ReadBack(const QString& path)
{
    QProcess p;
    p.start(ReaderPython(), {ReadBackScript, path});
    if (!p.waitForFinished(30000)) return "reader did not finish";
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitCode() != 0) out += "\nreader failed: " + QString::fromUtf8(p.readAllStandardError());
    return out.toStdString();
}

#define SKIP_WITHOUT_READER()                                                            \
    if (ReaderPython().isEmpty()) GTEST_SKIP() << "python3 with openpyxl is not installed; " \
                                                  "the written workbooks are not read back"

#define OK(expr)                                       \
    do {                                               \
        auto r_ = (expr);                              \
        ASSERT_TRUE(r_.ok()) << #expr << ": " << r_.error().toStdString(); \
    } while (0)

// The fixture as the template holds it, in the reader's words.
const char* const Untouched = R"(CELLS
1 Заголовок
2 L2|b2|c2|R2
3 L3|b3|c3|R3|V
4 L4|b4|#7|R4
5 L5|b5||R5
6 L6|b6|c6|R6
MERGES A1:E1 E3:E4 B5:C5
HEIGHTS 3=30
PRINT 'Лист1'!$A$1:$E$6
FILL B3 C3 B5 C5
BOLD 
DIM A1:E6
PACKAGE ok
)";

class WorkbookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        templatePath = dir.filePath("protocol.xlsx");
        PackTemplate(templatePath);
        app.setOutputFolder(dir.path());
        app.setOpener([this](const QUrl& url) {
            opened.push_back(url);
            return openerAnswers;
        });
    }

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
    std::vector<QUrl> opened;
    bool openerAnswers = true;
};

struct OperationCase {
    const char* name;
    std::function<void(wb::Worksheet&, wb::Application&)> run;
    const char* expected;  // the reader's report
};

wb::Area A(wb::Worksheet& s, const char* first, const char* last)
{
    wb::Area a;
    auto r = s.Range(QString::fromUtf8(first), QString::fromUtf8(last), a);
    EXPECT_TRUE(r.ok()) << r.error().toStdString();
    return a;
}

const OperationCase OperationCases[] = {
    {"template unchanged", [](wb::Worksheet&, wb::Application&) {}, Untouched},
    {"write text and numbers; dimension grows",
     [](wb::Worksheet& s, wb::Application&) {
         OK(s.SetText(2, 2, QStringLiteral("Новый текст")));
         OK(s.SetNumber(4, 3, 12.5));
         OK(s.SetNumber(6, 1, 9999));
         OK(s.SetText(7, 6, QStringLiteral("край")));
         OK(s.SetText(2, 4, QStringLiteral("b2")));  // an existing shared string
     },
     R"(CELLS
1 Заголовок
2 L2|Новый текст|c2|b2
3 L3|b3|c3|R3|V
4 L4|b4|#12.5|R4
5 L5|b5||R5
6 #9999|b6|c6|R6
7 |||||край
MERGES A1:E1 E3:E4 B5:C5
HEIGHTS 3=30
PRINT 'Лист1'!$A$1:$E$6
FILL B3 C3 B5 C5
BOLD 
DIM A1:F7
PACKAGE ok
)"},
    {"blank cells inserted in columns B..C move only that band down",
     [](wb::Worksheet& s, wb::Application&) { OK(s.Insert(A(s, "B3", "C3"))); },
     R"(CELLS
1 Заголовок
2 L2|b2|c2|R2
3 L3|||R3|V
4 L4|b3|c3|R4
5 L5|b4|#7|R5
6 L6|b5||R6
7 |b6|c6
MERGES A1:E1 E3:E4 B6:C6
HEIGHTS 3=30
PRINT 'Лист1'!$A$1:$E$6
FILL B4 C4 B6 C6
BOLD 
DIM A1:E7
PACKAGE ok
)"},
    {"cells deleted in columns B..C pull only that band up",
     [](wb::Worksheet& s, wb::Application&) { OK(s.Delete(A(s, "C3", "B3"))); },
     R"(CELLS
1 Заголовок
2 L2|b2|c2|R2
3 L3|b4|#7|R3|V
4 L4|b5||R4
5 L5|b6|c6|R5
6 L6|||R6
MERGES A1:E1 E3:E4 B4:C4
HEIGHTS 3=30
PRINT 'Лист1'!$A$1:$E$6
FILL B4 C4
BOLD 
DIM A1:E6
PACKAGE ok
)"},
    {"one block copied and inserted three times stacks values, styles and merges",
     [](wb::Worksheet& s, wb::Application& app) {
         for (int i = 0; i < 3; ++i) {
             OK(s.Copy(A(s, "B4", "C5")));
             OK(s.Insert(A(s, "B6", "B6")));
         }
         app.EndCopy();
     },
     R"(CELLS
1 Заголовок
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
MERGES A1:E1 E3:E4 B5:C5 B7:C7 B9:C9 B11:C11
HEIGHTS 3=30
PRINT 'Лист1'!$A$1:$E$6
FILL B3 C3 B5 C5 B7 C7 B9 C9 B11 C11
BOLD 
DIM A1:E12
PACKAGE ok
)"},
    {"after End copy an insert is blank again",
     [](wb::Worksheet& s, wb::Application& app) {
         OK(s.Copy(A(s, "B4", "C5")));
         app.EndCopy();
         OK(s.Insert(A(s, "B3", "C3")));
     },
     R"(CELLS
1 Заголовок
2 L2|b2|c2|R2
3 L3|||R3|V
4 L4|b3|c3|R4
5 L5|b4|#7|R5
6 L6|b5||R6
7 |b6|c6
MERGES A1:E1 E3:E4 B6:C6
HEIGHTS 3=30
PRINT 'Лист1'!$A$1:$E$6
FILL B4 C4 B6 C6
BOLD 
DIM A1:E7
PACKAGE ok
)"},
    {"a whole row moves cells, heights, merges and the print area",
     [](wb::Worksheet& s, wb::Application&) { OK(s.InsertRow(3)); },
     R"(CELLS
1 Заголовок
2 L2|b2|c2|R2
4 L3|b3|c3|R3|V
5 L4|b4|#7|R4
6 L5|b5||R5
7 L6|b6|c6|R6
MERGES A1:E1 E4:E5 B6:C6
HEIGHTS 4=30
PRINT 'Лист1'!$A$1:$E$7
FILL B4 C4 B6 C6
BOLD 
DIM A1:E7
PACKAGE ok
)"},
    {"a whole row inside a merge widens it and takes the format of the row above",
     [](wb::Worksheet& s, wb::Application&) { OK(s.InsertRow(4)); },
     R"(CELLS
1 Заголовок
2 L2|b2|c2|R2
3 L3|b3|c3|R3|V
5 L4|b4|#7|R4
6 L5|b5||R5
7 L6|b6|c6|R6
MERGES A1:E1 E3:E5 B6:C6
HEIGHTS 3=30 4=30
PRINT 'Лист1'!$A$1:$E$7
FILL B3 C3 B4 C4 B6 C6
BOLD 
DIM A1:E7
PACKAGE ok
)"},
    {"bold on a cell whose style is shared leaves the other cell plain",
     [](wb::Worksheet& s, wb::Application&) {
         OK(s.Bold(2, 2));
         OK(s.Bold(3, 2));  // keeps its fill
         OK(s.Bold(3, 2));
         OK(s.Bold(8, 1));  // a cell that did not exist
     },
     R"(CELLS
1 Заголовок
2 L2|b2|c2|R2
3 L3|b3|c3|R3|V
4 L4|b4|#7|R4
5 L5|b5||R5
6 L6|b6|c6|R6
MERGES A1:E1 E3:E4 B5:C5
HEIGHTS 3=30
PRINT 'Лист1'!$A$1:$E$6
FILL B3 C3 B5 C5
BOLD B2 B3 A8
DIM A1:E8
PACKAGE ok
)"},
};

TEST_F(WorkbookTest, OperationsReadBackByAnIndependentReader)
{
    SKIP_WITHOUT_READER();
    int n = 0;
    for (const auto& c : OperationCases) {
        SCOPED_TRACE(c.name);
        wb::Worksheet* sheet = NewSheet(templatePath);
        ASSERT_NE(sheet, nullptr);
        c.run(*sheet, app);
        app.EndCopy();
        QString out = Save(QString("case%1.xlsx").arg(++n).toUtf8().constData());
        EXPECT_EQ(ReadBack(out), c.expected);
    }
}

}  // namespace
