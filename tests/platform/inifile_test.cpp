// The ini file on real files in a temporary folder: what it reads, what it writes
// back byte for byte (Windows-1251, CRLF), and how it fails.
#include "file_bytes.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "seeded_damage.h"

using kord4::FileWatch;
using kord4::IniFile;
using kord4::IniWriteError;
using kord4::test::ReadBytes;
using kord4::test::WriteBytes;

namespace {

// Fixtures are written in UTF-8 here and stored as earlier versions stored them;
// Qt's codec does the conversion so the fixtures do not lean on the code under test.
std::string Cp1251(const char* utf8)
{
    QStringEncoder enc("windows-1251");
    QByteArray bytes = enc.encode(QString::fromUtf8(utf8));
    return bytes.toStdString();
}

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("kord4.ini");

    IniFile Open(std::optional<std::string> bytes)
    {
        if (bytes)
            WriteBytes(path, *bytes);
        return IniFile(path.toStdString());
    }
};

// ---- writes: the file before, what is done, the file after ------------------------

struct WriteCase {
    const char* name;
    std::optional<const char*> before;  // UTF-8 text; nullopt: no file
    std::function<void(IniFile&)> action;
    const char* after;  // UTF-8 text
};

const WriteCase writeCases[] = {
    {"in-place write keeps the line's place and the key's spelling",
     "[A]\r\nX=1\r\ny=2\r\n[B]\r\nx=3\r\n",
     [](IniFile& f) { f.WriteString("a", "x", "9"); },
     "[A]\r\nX=9\r\ny=2\r\n[B]\r\nx=3\r\n"},
    {"a new key goes to the end of its section, before the blank separator",
     "[A]\r\nx=1\r\n\r\n[B]\r\nz=0\r\n",
     [](IniFile& f) { f.WriteString("A", "y", "2"); },
     "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=0\r\n"},
    {"a new section goes to the end of the file",
     "[A]\r\nx=1\r\n",
     [](IniFile& f) { f.WriteString("New", "k", "v"); },
     "[A]\r\nx=1\r\n\r\n[New]\r\nk=v\r\n"},
    {"a missing file is created",
     std::nullopt,
     [](IniFile& f) { f.WriteString("S", "k", "v"); },
     "[S]\r\nk=v\r\n"},
    {"erase and rewrite: the section is written anew at the end",
     "[A]\r\nold=1\r\nold=2\r\n[B]\r\ny=2\r\n",
     [](IniFile& f) {
         f.EraseSection("a");
         f.WriteString("A", "Thermometer 0", "p");
         f.WriteString("A", "Thermometer 1", "q");
     },
     "[B]\r\ny=2\r\n\r\n[A]\r\nThermometer 0=p\r\nThermometer 1=q\r\n"},
    {"erasing removes every section of the name, comments inside included",
     "[A]\r\n;c\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n",
     [](IniFile& f) { f.EraseSection("A"); },
     "[B]\r\ny=2\r\n"},
    {"comments and unknown lines survive a rewrite",
     "; settings\r\n[A]\r\n; note\r\nx=1\r\nstray line\r\n",
     [](IniFile& f) { f.WriteString("A", "x", "2"); },
     "; settings\r\n[A]\r\n; note\r\nx=2\r\nstray line\r\n"},
    {"Cyrillic key found whatever its letter case",
     "[Exemplary Thermometers]\r\nТермометр 1=0\r\n",
     [](IniFile& f) { f.WriteBool("EXEMPLARY THERMOMETERS", "ТЕРМОМЕТР 1", true); },
     "[Exemplary Thermometers]\r\nТермометр 1=1\r\n"},
    {"deleting a key removes the first of duplicates",
     "[Current Cable Values]\r\nk=1\r\nk=2\r\n",
     [](IniFile& f) { f.DeleteKey("current cable values", "K"); },
     "[Current Cable Values]\r\nk=2\r\n"},
    {"a section write keeps repeated keys, case-only twins too, in the section's place",
     "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n",
     [](IniFile& f) { f.WriteSectionValues("a", {{"Эталон", "p"}, {"ЭТАЛОН", "q"}, {"Эталон", "r"}}); },
     "[A]\r\nЭталон=p\r\nЭТАЛОН=q\r\nЭталон=r\r\n\r\n[B]\r\ny=2\r\n"},
    {"a section write drops the old keys, comments and later sections of the name",
     "[a]\r\n;c\r\nold=1\r\n[B]\r\ny=2\r\n[A]\r\nz=3\r\n",
     [](IniFile& f) { f.WriteSectionValues("A", {{"k", "v"}}); },
     "[a]\r\nk=v\r\n[B]\r\ny=2\r\n"},
    {"a section write of no values removes the section",
     "[A]\r\nx=1\r\n[B]\r\ny=2\r\n",
     [](IniFile& f) { f.WriteSectionValues("A", {}); },
     "[B]\r\ny=2\r\n"},
    {"a section write of a missing section appends it; an empty value is written",
     "[B]\r\ny=2\r\n",
     [](IniFile& f) { f.WriteSectionValues("A", {{"Thermoelement 4", ""}}); },
     "[B]\r\ny=2\r\n\r\n[A]\r\nThermoelement 4=\r\n"},
    {"a section write trims key names and keeps values on their line",
     "",
     [](IniFile& f) { f.WriteSectionValues("A", {{" k ", "one\r\n[Forged]"}}); },
     "[A]\r\nk=one  [Forged]\r\n"},
    {"typed values: integers, booleans, reals in general format with \".\"",
     "",
     [](IniFile& f) {
         f.WriteInteger("Measuring", "TimeWait", -5);
         f.WriteBool("Measuring", "AverageOn", false);
         f.WriteFloat("Measuring", "Drift", 0.5);
         f.WriteFloat("Measuring", "Small", 1.5e-7);
         f.WriteFloat("Measuring", "Edge", 1e-5);
         f.WriteFloat("Measuring", "Third", 1.0 / 3.0);
         f.WriteFloat("Measuring", "Big", 1e20);
     },
     "[Measuring]\r\nTimeWait=-5\r\nAverageOn=0\r\nDrift=0.5\r\nSmall=1.5E-7\r\n"
     "Edge=0.00001\r\nThird=0.333333333333333\r\nBig=1E20\r\n"},
    {"a file with bare LF line ends is written back with CRLF",
     "[A]\nx=1\n",
     [](IniFile& f) { f.WriteString("A", "y", "2"); },
     "[A]\r\nx=1\r\ny=2\r\n"},
    {"a file with lone CR line ends is read line by line and written back with CRLF",
     "[A]\rx=1\r[B]\ry=2\r",
     [](IniFile& f) { f.WriteString("A", "z", "3"); },
     "[A]\r\nx=1\r\nz=3\r\n[B]\r\ny=2\r\n"},
    {"a key of a section's second standing is written where it stands",
     "[A]\r\nx=1\r\n[B]\r\n[A]\r\ny=2\r\n",
     [](IniFile& f) { f.WriteString("A", "y", "3"); },
     "[A]\r\nx=1\r\n[B]\r\n[A]\r\ny=3\r\n"},
    {"lines kept as they stood go to the end of the section's own lines",
     "[A]\r\nx=1\r\n\r\n[B]\r\n",
     [](IniFile& f) {
         f.AppendLines("A", {"|0;0;0|", "Poiot2=|1|"});
         f.AppendLines("C", {"; kept"});
     },
     "[A]\r\nx=1\r\n|0;0;0|\r\nPoiot2=|1|\r\n\r\n[B]\r\n\r\n[C]\r\n; kept\r\n"},
    {"a line break inside a value cannot start a line of its own",
     "",
     [](IniFile& f) { f.WriteString("A", "k", "one\r\n[Forged]\nk=2"); },
     "[A]\r\nk=one  [Forged] k=2\r\n"},
};

TEST_F(IniFileTest, WritesFileBackAsEarlierVersionsDid)
{
    for (const WriteCase& c : writeCases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        IniFile f = Open(c.before ? std::optional(Cp1251(*c.before)) : std::nullopt);
        c.action(f);
        f.UpdateFile();
        EXPECT_EQ(ReadBytes(path), Cp1251(c.after));
    }
}

// ---- reads: a small file, one lookup, the value or the default --------------------

struct ReadCase {
    const char* name;
    const char* file;  // UTF-8 text
    const char* section;
    const char* key;
    const char* expected;  // "<default>" when the lookup must miss
};

const ReadCase readCases[] = {
    {"blanks around key and value trimmed", "[A]\r\n  k  =  v w  \r\n", "A", "k", "v w"},
    {"one pair of double quotes removed", "[A]\r\nk=\"  padded  \"\r\n", "A", "k", "  padded  "},
    {"one pair of single quotes removed", "[A]\r\nk='\"x\"'\r\n", "A", "k", "\"x\""},
    {"an unmatched quote stays", "[A]\r\nk=\"abc\r\n", "A", "k", "\"abc"},
    {"a comment line is no key", "[A]\r\n;k=1\r\n", "A", "k", "<default>"},
    {"an empty value is a value", "[A]\r\nk=\r\n", "A", "k", ""},
    {"a value keeps its \"=\"", "[A]\r\nk=a=b\r\n", "A", "k", "a=b"},
    {"Cyrillic names in another letter case", "[Термометр]\r\nКлюч=1\r\n", "ТЕРМОМЕТР", "кЛЮЧ", "1"},
    {"Ё folds to ё", "[A]\r\nЁлка=2\r\n", "a", "ёЛКА", "2"},
    {"Latin and Cyrillic look-alikes differ", "[A]\r\nP=1\r\n", "A", "Р", "<default>"},
    {"the first of duplicate keys wins", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", "1"},
    {"the first of duplicate sections wins", "[A]\r\nk=1\r\n[A]\r\nk=2\r\n", "A", "k", "1"},
    {"a key of another section is not seen", "[A]\r\nk=1\r\n[B]\r\n", "B", "k", "<default>"},
    {"a key before any section is not seen", "k=1\r\n[A]\r\n", "A", "k", "<default>"},
    {"a section header with blanks", "  [ A ]  \r\nk=1\r\n", "A", "k", "1"},
    {"bare LF line ends", "[A]\nk=1\n", "A", "k", "1"},
    {"lone CR line ends", "[A]\rj=0\rk=1\r", "A", "k", "1"},
    {"lone CR and CRLF mixed", "[A]\r\nj=0\rk=1\r\n", "A", "k", "1"},
    {"a key in the second standing of a section is read", "[A]\r\nk=1\r\n[B]\r\n[a]\r\nj=2\r\n", "A",
     "j", "2"},
    {"no line end after the last line", "[A]\r\nk=last", "A", "k", "last"},
    {"a pack string as a value", "[KORD ADC Configuration]\r\nADCCfg=|1|0|6|\r\n",
     "kord adc configuration", "adccfg", "|1|0|6|"},
    // Files that earlier versions wrote keep a thermometer named "[Old] 7" as a bare key.
    {"a key that begins with \"[\"", "[Pack]\r\n[Old] 7=|1|\r\nNext=|2|\r\n", "Pack", "[Old] 7", "|1|"},
    {"the key after it stays in its section", "[Pack]\r\n[Old] 7=|1|\r\nNext=|2|\r\n", "Pack", "Next",
     "|2|"},
    {"a bracketed key name", "[Pack]\r\n[Old]=|3|\r\n", "Pack", "[Old]", "|3|"},
    {"a header with blanks after it", "[Pack]  \t\r\nk=1\r\n", "Pack", "k", "1"},
    {"text after \"]\" makes no header", "[Pack]\r\n[Old] x\r\nk=1\r\n", "Pack", "k", "1"},
};

TEST_F(IniFileTest, ReadsValuesAsTheProfileFunctionsDo)
{
    for (const ReadCase& c : readCases) {
        SCOPED_TRACE(c.name);
        IniFile f = Open(Cp1251(c.file));
        EXPECT_EQ(f.ReadString(c.section, c.key, "<default>"), c.expected);
    }
}

TEST_F(IniFileTest, MissingFileReadsAsEmpty)
{
    IniFile f(dir.filePath("absent.ini").toStdString());
    EXPECT_EQ(f.ReadString("A", "k", "d"), "d");
    EXPECT_TRUE(f.ReadSections().empty());
    EXPECT_TRUE(f.ReadSection("A").empty());
}

struct TypedCase {
    const char* value;
    int integer;  // default 77
    bool boolean; // default true
    double real;  // default -1
};

TEST_F(IniFileTest, TypedReadsFallBackToTheDefaultOnBadText)
{
    const TypedCase cases[] = {
        {"12", 12, true, 12},
        {"+3", 3, true, 3},
        {"+-3", 77, true, -1},  // one sign at most
        {"++3", 77, true, -1},
        {"-7", -7, true, -7},
        {"0", 0, false, 0},
        {"2", 2, true, 2},
        {"abc", 77, true, -1},
        {"12abc", 77, true, -1},
        {"", 77, true, -1},
        {"0.5", 77, true, 0.5},
        {"1E-7", 77, true, 1e-7},
        {"1,5", 77, true, 1.5},  // a decimal comma, as a Russian hand writes it
        {"1,5,0", 77, true, -1},
        {"99999999999", 77, true, 99999999999.0},
        // Not a finite number: the default. Before, "nan", "inf" and "infinity" in
        // any case and sign read as themselves ("1e400" already gave the default).
        {"nan", 77, true, -1},
        {"NAN", 77, true, -1},
        {"-nan", 77, true, -1},
        {"inf", 77, true, -1},
        {"-inf", 77, true, -1},
        {"+INF", 77, true, -1},
        {"INFINITY", 77, true, -1},
        {"-Infinity", 77, true, -1},
        {"1e400", 77, true, -1},
        {"-1e400", 77, true, -1},
        {"1,8e308", 77, true, -1},
        {"0x10", 77, true, -1},
        // Too small for a double: 0, a finite number (before, the default).
        {"1e-400", 77, true, 0},
        {"-1e-400", 77, true, 0},
        {"4.9e-324", 77, true, 4.9e-324},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.value);
        IniFile f = Open("[A]\r\nk=" + std::string(c.value) + "\r\n");
        EXPECT_EQ(f.ReadInteger("A", "k", 77), c.integer);
        EXPECT_EQ(f.ReadBool("A", "k", true), c.boolean);
        EXPECT_EQ(f.ReadFloat("A", "k", -1), c.real);
    }
}

// Seeded numerals, finite and not, as values of a file: ReadFloat gives what the C
// library reads of the same text (the comma as a point) when a double holds it, and
// the default for everything else.
TEST_F(IniFileTest, SeededNumbersReadFiniteOrAsTheDefault)
{
    std::mt19937 random(52);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* const words[] = {"nan", "NaN", "inf", "-INF", "infinity", "-Infinity", "INFINITY"};
    std::string file = "[A]\r\n";
    std::vector<std::pair<std::string, std::optional<double>>> values;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        std::optional<double> expected;
        if (pick(5) == 0) {
            text = words[pick(static_cast<int>(std::size(words)))];
        } else {
            text = (pick(3) == 0 ? "-" : "") + std::to_string(pick(100000)) + "." + std::to_string(pick(1000)) +
                   "e" + std::to_string(pick(700) - 350);
            const long double read = std::strtold(text.c_str(), nullptr);
            if (std::isfinite(static_cast<double>(read)))
                expected = static_cast<double>(read);
            if (pick(3) == 0)
                text[text.find('.')] = ',';
        }
        file += "k" + std::to_string(i) + "=" + text + "\r\n";
        values.emplace_back(text, expected);
    }
    IniFile f = Open(file);
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i].first);
        const double read = f.ReadFloat("A", "k" + std::to_string(i), -1);
        EXPECT_TRUE(std::isfinite(read));
        EXPECT_EQ(read, values[i].second.value_or(-1));
    }
}

TEST_F(IniFileTest, ListsKeysInFileOrderWithDuplicates)
{
    IniFile f = Open(Cp1251("[Other]\r\nz=0\r\n[Calibrators]\r\nCalibrator 9=x\r\n;Calibrator 8=c\r\n"
                            "Prescribed 3=y\r\nCalibrator 9=w\r\n[other]\r\nq=1\r\n"));
    EXPECT_EQ(f.ReadSection("CALIBRATORS"),
              (std::vector<std::string>{"Calibrator 9", "Prescribed 3", "Calibrator 9"}));
    using KV = std::pair<std::string, std::string>;
    EXPECT_EQ(f.ReadSectionValues("calibrators"),
              (std::vector<KV>{{"Calibrator 9", "x"}, {"Prescribed 3", "y"}, {"Calibrator 9", "w"}}));
    EXPECT_EQ(f.ReadSections(), (std::vector<std::string>{"Other", "Calibrators"}));
    // A section that stands twice is read as one and named once, as first spelt.
    EXPECT_EQ(f.ReadSection("other"), (std::vector<std::string>{"z", "q"}));
    EXPECT_EQ(f.RepeatedSections(), (std::vector<std::string>{"Other"}));
    EXPECT_EQ(f.SectionLines("Calibrators"),
              (std::vector<std::string>{"Calibrator 9=x", ";Calibrator 8=c", "Prescribed 3=y", "Calibrator 9=w"}));
}

// A list read from a section that stands more than once: a key an earlier standing
// holds is read once, the first holding (letter case ignored, as ReadString finds a
// key); within one standing every key counts, equal names and case-only twins too.
TEST_F(IniFileTest, ARepeatedSectionGivesEachKeyOnce)
{
    using KV = std::pair<std::string, std::string>;
    const struct {
        const char* name;
        const char* file;  // UTF-8, stored as Windows-1251
        std::vector<KV> values;
    } cases[] = {
        {"one standing, a key twice", "[L]\r\nk=1\r\nk=2\r\n", {{"k", "1"}, {"k", "2"}}},
        {"a second standing repeats the first",
         "[L]\r\nPrescribed 1=a\r\nCalibrator 7=b\r\n[Other]\r\nz=0\r\n[l]\r\nPrescribed 1=x\r\n"
         "calibrator 7=y\r\nCalibrator 8=c\r\n",
         {{"Prescribed 1", "a"}, {"Calibrator 7", "b"}, {"Calibrator 8", "c"}}},
        {"a key twice in the second standing only", "[L]\r\nk=1\r\n[L]\r\nk=2\r\nj=3\r\nj=4\r\n",
         {{"k", "1"}, {"j", "3"}, {"j", "4"}}},
        {"names equal but for letter case",
         "[L]\r\nЭталон=1\r\nЭТАЛОН=2\r\n[L]\r\nЭталон=3\r\nЭТАЛОН=4\r\nППО=5\r\n",
         {{"Эталон", "1"}, {"ЭТАЛОН", "2"}, {"ППО", "5"}}},
        {"a comment and a stray line are no keys", "[L]\r\n;k=0\r\nstray\r\n[L]\r\nk=1\r\n", {{"k", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Open(Cp1251(c.file)).ReadSectionValuesOnce("L"), c.values);
    }
}

// What a save of what was read would not give back: the file as read, the same
// file written by the save (here by hand), and each line left over with its form.
TEST_F(IniFileTest, TellsEveryLineASaveWouldNotGiveBack)
{
    using Form = IniFile::UntakenLine::Form;
    struct Untaken {
        Form form;
        const char* section;
        const char* line;
        bool read = false;
    };
    const struct Case {
        const char* name;
        const char* file;
        const char* saved;
        std::function<void(const IniFile&)> reads;
        std::vector<Untaken> untaken;
    } cases[] = {
        {"a file given back whole, keys in another letter case and order", "[A]\r\nx=1\r\nY = 2\r\n\r\n[B]\r\nz=3\r\n",
         "[b]\r\nz=3\r\n[A]\r\ny=2\r\nX=1\r\n", nullptr, {}},
        {"a key the save does not write, asked for and not", "[A]\r\nx=1\r\nq=2\r\nr=3\r\n", "[A]\r\nx=1\r\n",
         [](const IniFile& f) { f.ReadString("A", "q", ""); },
         {{Form::Key, "A", "q=2", true}, {Form::Key, "A", "r=3", false}}},
        {"a value the save changes", "[A]\r\nx=abc\r\n", "[A]\r\nx=0\r\n",
         [](const IniFile& f) { f.ReadInteger("A", "x", 0); }, {{Form::Value, "A", "x=abc", true}}},
        {"a doubled line: the second is a copy", "[A]\r\nx=1\r\nx=1\r\n", "[A]\r\nx=1\r\n", nullptr,
         {{Form::Copy, "A", "x=1"}}},
        {"a section the save does not write, whole", "[A]\r\nx=1\r\n[Ax]\r\ny=2\r\n;c\r\n", "[A]\r\nx=1\r\n",
         nullptr, {{Form::UnknownSection, "Ax", "[Ax]"}, {Form::UnknownSection, "Ax", "y=2"},
                   {Form::UnknownSection, "Ax", ";c"}}},
        {"a header that no longer reads as one: its keys fall under the section before",
         "[A]\r\nx=1\r\n[B]x\r\ny=2\r\n", "[A]\r\nx=1\r\n[B]\r\ny=0\r\n",
         [](const IniFile& f) { f.ReadSectionValues("A"); },
         {{Form::Stray, "A", "[B]x"}, {Form::Key, "A", "y=2", true}}},
        {"lines before the first section and comments", "stray\r\nk=v\r\n;top\r\n[A]\r\n;mine\r\nx=1\r\n",
         "[A]\r\nx=1\r\n", nullptr,
         {{Form::Stray, "", "stray"}, {Form::Stray, "", "k=v"}, {Form::Comment, "", ";top"},
          {Form::Comment, "A", ";mine"}}},
        {"lines the save keeps as they stood come back", "top\r\n[A]\r\n;mine\r\nodd line\r\nx=1\r\n",
         "top\r\n[A]\r\nx=1\r\n;mine\r\nodd line\r\n", nullptr, {}},
        {"a section that stands twice: a key of both is a copy once read as one",
         "[A]\r\nx=1\r\n[B]\r\n[A]\r\nx=1\r\ny=2\r\n", "[A]\r\nx=1\r\ny=2\r\n[B]\r\n", nullptr,
         {{Form::Copy, "A", "x=1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IniFile file = Open(Cp1251(c.file));
        if (c.reads)
            c.reads(file);
        WriteBytes(dir.filePath("saved.ini"), Cp1251(c.saved));
        const IniFile saved(dir.filePath("saved.ini").toStdString());
        const std::vector<IniFile::UntakenLine> got = file.LinesNotGivenBack(saved);
        ASSERT_EQ(got.size(), c.untaken.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(got[i].line);
            EXPECT_EQ(got[i].form, c.untaken[i].form);
            EXPECT_EQ(got[i].section, c.untaken[i].section);
            EXPECT_EQ(got[i].line, c.untaken[i].line);
            EXPECT_EQ(got[i].read, c.untaken[i].read);
        }
    }
}

// A watch judges the file by its bytes: a touch changes nothing, a rewrite that puts
// the time back is a change. This program's own saves move every watch of the file on,
// unless the watch had not seen a change just before; and one reader taking the file
// never hides a change from another.
TEST_F(IniFileTest, AWatchTellsAChangeOfBytesAndOnlyOfBytes)
{
    const std::filesystem::path file = path.toStdString();
    const auto mtime = [&] { return std::filesystem::last_write_time(file); };
    const auto save = [&] {
        IniFile f(file);
        f.WriteString("A", "x", std::to_string(std::rand()));
        f.UpdateFile();
    };
    const auto outside = [&] { WriteBytes(path, "[A]\r\nx=outside\r\n"); };
    FileWatch other;
    const struct Case {
        const char* name;
        std::vector<std::function<void()>> steps;  // after the file was written and watched
        bool changed;
    } cases[] = {
        {"nothing done", {}, false},
        {"touched: a new time, the same bytes",
         {[&] { std::filesystem::last_write_time(file, mtime() + std::chrono::hours(30)); }}, false},
        {"the same bytes written again", {[&] { WriteBytes(path, "[A]\r\nx=1\r\n"); }}, false},
        {"rewritten at the same size with its time put back",
         {[&] {
             const auto was = mtime();
             WriteBytes(path, "[A]\r\nx=2\r\n");
             std::filesystem::last_write_time(file, was);
         }},
         true},
        {"saved by this program", {save, save}, false},
        {"written by another", {outside}, true},
        {"written by another, then saved here", {outside, save}, true},
        {"written by another, then taken by a second reader", {outside, [&] { other.Take(file); }}, true},
        {"written by another, then saved by a second reader that took it",
         {outside, [&] { other.Take(file); }, save},
         true},
        {"removed: nothing there to lose", {[&] { QFile::remove(path); }}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other.Forget();
        WriteBytes(path, "[A]\r\nx=1\r\n");
        FileWatch watch;
        watch.Take(file);
        for (const auto& step : c.steps)
            step();
        EXPECT_EQ(watch.ChangedElsewhere(file), c.changed);
        // Through a link the file itself is watched.
        if (QFile::exists(path)) {
            const QString link = dir.filePath("link.ini");
            QFile::remove(link);
            ASSERT_TRUE(QFile::link(path, link));
            EXPECT_EQ(watch.ChangedElsewhere(link.toStdString()), c.changed);
        }
        // Taken anew, or written by its own reader, the file is known again.
        watch.Take(file);
        EXPECT_FALSE(watch.ChangedElsewhere(file));
        outside();
        watch.Wrote(file, "[A]\r\nx=outside\r\n");
        EXPECT_FALSE(watch.ChangedElsewhere(file));
        watch.Forget();
        EXPECT_FALSE(watch.ChangedElsewhere(file));
    }
    FileWatch never;
    EXPECT_FALSE(never.ChangedElsewhere(dir.filePath("never-watched.ini").toStdString()));
}

TEST_F(IniFileTest, SectionWriteReadsBackKeyByKey)
{
    // Thermometer names equal but for letter case keep one line and one value each.
    using KV = std::pair<std::string, std::string>;
    const std::vector<KV> values{{"Эталон", "|1|"}, {"ЭТАЛОН", "|2|"}, {"Термометр 1", ""}};
    {
        IniFile f = Open(Cp1251("[Exemplary Thermometers ADC Config]\r\nЭталон=|9|\r\n"));
        f.WriteSectionValues("Exemplary Thermometers ADC Config", values);
        f.UpdateFile();
    }
    IniFile back(path.toStdString());
    EXPECT_EQ(back.ReadSectionValues("exemplary thermometers adc config"), values);
}

TEST_F(IniFileTest, StoresWindows1251AndCrlfOnDisk)
{
    // "Термометр" in Windows-1251, written by hand so the check does not depend on a codec.
    const std::string termometr = "\xD2\xE5\xF0\xEC\xEE\xEC\xE5\xF2\xF0";
    {
        IniFile f(path.toStdString());
        f.WriteString("Exemplary Termometers", "Thermometer 0", "Термометр 1|1|8");
        f.UpdateFile();
    }
    EXPECT_EQ(ReadBytes(path),
              "[Exemplary Termometers]\r\nThermometer 0=" + termometr + " 1|1|8\r\n");

    WriteBytes(path, "[" + termometr + "]\r\nk=" + termometr + "\r\n");
    IniFile back(path.toStdString());
    EXPECT_EQ(back.ReadString("ТЕРМОМЕТР", "k", ""), "Термометр");
    EXPECT_EQ(back.ReadSections(), std::vector<std::string>{"Термометр"});
}

TEST(IniEncoding, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(kord4::Utf8ToCp1251("Ом €"), "\xCE\xEC \x88");
    EXPECT_EQ(kord4::Utf8ToCp1251("a漢b"), "a?b");
    EXPECT_EQ(kord4::Utf8ToCp1251("a\xD0"), "a?");  // cut-off sequence
    EXPECT_TRUE(kord4::SameNameIgnoringCase("Калибратор 1", "КАЛИБРАТОР 1"));
    EXPECT_FALSE(kord4::SameNameIgnoringCase("Калибратор 1", "Калибратор 2"));
}

// Windows-1251 as Windows converts it (Qt's converter does the same), the byte it
// leaves undefined (0x98) as U+0098: every byte read comes back as the same byte, in
// every line a file keeps, and counts as nothing lost.
TEST(IniEncoding, EveryByteComesBackAsItStood)
{
    QStringDecoder windows("windows-1251");
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = kord4::Cp1251ToUtf8(byte);
        EXPECT_EQ(QString::fromStdString(utf8), windows.decode(QByteArray::fromStdString(byte)));
        size_t unheld = 0;
        EXPECT_EQ(kord4::Utf8ToCp1251(utf8, &unheld), byte);
        EXPECT_EQ(unheld, 0u);
    }
}

TEST_F(IniFileTest, AByteTheCodePageLeavesUndefinedIsKeptThroughAReadAndASave)
{
    // "ё" of "Пётр" with one bit flipped is 0x98.
    const std::string bytes = ";\xCF\x98\xF2\xF0\r\n[A]\r\nFIO=\xCF\x98\xF2\xF0\r\n\x98\r\n";
    IniFile f = Open(bytes);
    EXPECT_EQ(f.ReadString("A", "FIO", ""), "П\xC2\x98тр");
    EXPECT_EQ(f.UnheldCharacters(), 0u);
    f.WriteString("A", "FIO", f.ReadString("A", "FIO", ""));
    f.UpdateFile();
    EXPECT_EQ(ReadBytes(path), bytes);
}

// What a damage left of a character in UTF-8 (a broken spot, however many bytes it
// spans) is one "?", counted with the characters Windows-1251 lacks; U+0098 is its
// own byte.
TEST(IniEncoding, ABrokenCharacterIsOneQuestionMarkAndCounted)
{
    const struct {
        const char* name;
        std::string utf8;
        std::string cp1251;
        size_t unheld;
    } cases[] = {
        {"\"Ω\"", "R = 100 Ω", "R = 100 ?", 1},
        {"the second byte of \"Т\" lost", "\xD0\xD0\xA1", "?" + Cp1251("С"), 1},
        {"the lead of \"Т\" turned into a continuation byte", "\x90\xA2\xD0\xA1", "?" + Cp1251("С"), 1},
        {"a lead byte cut off at the end", "a\xD0", "a?", 1},
        {"a lead and a broken sequence after it", "\xD0\xE2\xD0\xA1", "?" + Cp1251("С"), 1},
        {"two broken letters apart", "\xD0 \xD0", "? ?", 2},
        {"U+0098", "\xC2\x98", "\x98", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t unheld = 0;
        EXPECT_EQ(kord4::Utf8ToCp1251(c.utf8, &unheld), c.cp1251);
        EXPECT_EQ(unheld, c.unheld);
    }
}

// How a file's bytes are taken: its own bytes decide, whatever mark stands before
// them; the mark itself is never text. What the reader makes of them is what a save
// writes back (Windows-1251, CRLF), a broken character as one "?" and counted.
TEST_F(IniFileTest, TheBytesAfterAByteOrderMarkDecideTheEncoding)
{
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string bytes;
        bool utf8;         // IsUtf8File
        const char* read;  // the file as the reader took it, in UTF-8
        size_t unheld;
    } cases[] = {
        {"Windows-1251", Cp1251("Ref=ЭТС-1\r\n"), false, "Ref=ЭТС-1\r\n", 0},
        {"UTF-8", "Ref=ЭТС-1\r\n", true, "Ref=ЭТС-1\r\n", 0},
        {"ASCII", "Ref=1\r\n", false, "Ref=1\r\n", 0},
        {"UTF-8 after the mark", mark + "Ref=ЭТС-1\r\n", true, "Ref=ЭТС-1\r\n", 0},
        {"ASCII after the mark", mark + "Ref=1\r\n", true, "Ref=1\r\n", 0},
        {"Windows-1251 after the mark", mark + Cp1251("Ref=ЭТС-1\r\n"), false, "Ref=ЭТС-1\r\n", 0},
        {"the mark alone", mark, true, "", 0},
        // UTF-8 of "И" (D0 98) cut off: no UTF-8, so every byte is Windows-1251.
        {"a cut UTF-8 sequence after the mark", mark + "\xD0", false, "Р\r\n", 0},
        // UTF-8 but for a damaged byte: UTF-8 with one broken character.
        {"UTF-8 with a byte lost", "FIO=\xD0\x98ванов \xD0.\xD0\x98.\r\n", true, "FIO=Иванов ?.И.\r\n", 1},
        {"UTF-8 with a lead byte flipped", "FIO=\x90\x98ванов И.И.\r\n", true, "FIO=?ванов И.И.\r\n", 1},
        {"UTF-8 with a byte lost after the mark", mark + "FIO=Иванов \xD0.И.\r\n", true, "FIO=Иванов ?.И.\r\n", 1},
        // Windows-1251 rarely makes a well-formed sequence ("Пё" is CF B8), and breaks
        // every other word.
        {"Windows-1251 with a sequence of UTF-8 in it", Cp1251("FIO=Пётр Фёдоров\r\n"), false,
         "FIO=Пётр Фёдоров\r\n", 0},
        {"a short text as broken as whole", "\xD0\xA2\xD0", false, "РўР\r\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kord4::IsUtf8File(c.bytes), c.utf8);
        const IniFile f = Open(c.bytes);
        EXPECT_EQ(kord4::Cp1251ToUtf8(f.FileBytes()), c.read);
        EXPECT_EQ(f.UnheldCharacters(), c.unheld);
    }
}

// Seeded: the suite's own settings and project files, in Windows-1251 and as an
// editor saves them in UTF-8 (with and without the mark), each copy with one byte
// flipped or lost where the seed says. A copy reads in the encoding it was in: one
// in Windows-1251 gives back every line byte for byte, one in UTF-8 every line but
// the damaged one, which has at most one character broken, and that one counted.
TEST_F(IniFileTest, ADamagedByteLeavesAFileInItsEncoding)
{
    using namespace kord4::test;
    std::mt19937 rng(DamageSeed(46));
    constexpr int CopiesPerFile = 24;
    QStringDecoder windows("windows-1251");
    const auto lines = [](const std::string& bytes) { return LineTexts(bytes); };
    for (const char* name : {"settings/kord4.ini", "project/handmade.prj"}) {
        QFile source(QString(KORD4_TEST_DATA_DIR) + "/" + name);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << name;
        const std::string cp1251 = source.readAll().toStdString();
        const std::string utf8 = QString(windows.decode(QByteArray::fromStdString(cp1251))).toUtf8().toStdString();
        const struct {
            const char* form;
            std::string bytes;
            bool utf8;
        } bases[] = {{"Windows-1251", cp1251, false}, {"UTF-8", utf8, true}, {"UTF-8 with the mark", "\xEF\xBB\xBF" + utf8, true}};
        for (const auto& base : bases) {
            for (int k = 0; k < CopiesPerFile; ++k) {
                const DamagedCopy copy =
                    Damaged(base.bytes, k % 2 == 0 ? Damage::FlippedBit : Damage::LostByte, rng, {});
                SCOPED_TRACE(std::string(name) + ", " + base.form + ", " + copy.what);
                EXPECT_EQ(kord4::IsUtf8File(copy.bytes), base.utf8);
                const IniFile f = Open(copy.bytes);
                const std::vector<std::string> read = lines(f.FileBytes());
                if (!base.utf8) {
                    EXPECT_EQ(read, lines(copy.bytes));
                    EXPECT_EQ(f.UnheldCharacters(), 0u);
                    continue;
                }
                // Lines the damage did not touch come back whole: those before it and
                // those after it, counted from the end.
                const std::vector<std::string> sound = lines(cp1251);
                size_t before = 0, after = 0;
                while (before < std::min(read.size(), sound.size()) && read[before] == sound[before])
                    ++before;
                while (after < std::min(read.size(), sound.size()) - before &&
                       read[read.size() - 1 - after] == sound[sound.size() - 1 - after])
                    ++after;
                EXPECT_LE(sound.size() - before - after, 2u) << "sound lines not given back";
                EXPECT_LE(f.UnheldCharacters(), 1u);
            }
        }
    }
}

// ---- failures ----------------------------------------------------------------------

// Runs body in a child process (so limits and identity changes stay there) and
// returns its exit code: 0 when the save raised IniWriteError, 1 when it did not
// raise, 2 for another exception.
int InChild(const std::function<void()>& prepare, const std::function<void()>& save)
{
    pid_t pid = fork();
    if (pid == 0) {
        int code = 1;
        try {
            prepare();
            save();
        } catch (const IniWriteError&) {
            code = 0;
        } catch (...) {
            code = 2;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// File permissions do not bind root, so a root test run drops to "nobody" in the
// child; the folders must then be reachable for that user.
void DropRoot()
{
    if (geteuid() == 0 && setuid(65534) != 0)
        _exit(3);
}

TEST_F(IniFileTest, FileInReadOnlyFolderRaisesTheWriteError)
{
    QDir(dir.path()).mkdir("ro");
    QString target = dir.filePath("ro/kord4.ini");
    WriteBytes(target, "[A]\r\nk=1\r\n");
    ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    ASSERT_EQ(chmod(dir.filePath("ro").toLocal8Bit().constData(), 0555), 0);

    int code = InChild(
        DropRoot,
        [&] {
            IniFile f(target.toStdString());
            f.WriteString("A", "k", "2");
            f.UpdateFile();
        });
    EXPECT_EQ(code, 0) << "1: no error raised, 2: another exception, 3: could not drop root";
    chmod(dir.filePath("ro").toLocal8Bit().constData(), 0755);
    EXPECT_EQ(ReadBytes(target), "[A]\r\nk=1\r\n");
}

TEST_F(IniFileTest, FileThatCannotBeReadOrWrittenIsNeverReplaced)
{
    // The rename of a save works in a writable folder whatever the file's own
    // permissions, so it must not be what decides.
    struct Case {
        const char* name;
        mode_t mode;
        const char* read;  // what the file gives for "ActivePage"
    };
    const Case cases[] = {
        // A permissions mishap: it reads as empty, and a save would put an almost
        // empty file in place of the project.
        {"cannot be read", 0222, "<default>"},
        // Marked read-only, which the Windows functions never write.
        {"read-only", 0444, "2"},
    };
    const std::string old = "[Common]\r\nActivePage=2\r\n[Measure Results]\r\nPoint1=x\r\n";
    ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0777), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        WriteBytes(path, old);
        ASSERT_EQ(chmod(path.toLocal8Bit().constData(), c.mode), 0);
        int code = InChild(DropRoot, [&] {
            IniFile f(path.toStdString());
            if (f.ReadString("Common", "ActivePage", "<default>") != c.read)
                _exit(4);
            f.WriteString("Common", "ActivePage", "1");
            f.UpdateFile();
        });
        EXPECT_EQ(code, 0) << "1: the file was replaced, 2: another exception, 3: could not "
                              "drop root, 4: the file read otherwise";
        ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0644), 0);
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kord4.ini"});
    }
}

// At the file-size limit (ulimit -f) with SIGXFSZ ignored, as the program runs, a
// save fails part-way through its temporary file as on a full disk: the old file
// stays whole, the temporary file goes and the error says why. Each save runs in a
// child, whose limit stays there; the child may write only 16 bytes to any file.
TEST_F(IniFileTest, SaveInterruptedBeforeTheRenameLeavesTheOldFileWhole)
{
    struct Case {
        const char* name;
        std::function<void()> save;
    };
    const Case cases[] = {
        {"an ini file", [&] {
             IniFile f(path.toStdString());
             for (int i = 0; i < 100; ++i)
                 f.WriteString("Measure Results", "Point" + std::to_string(i), "a long record text");
             f.UpdateFile();
         }},
        {"a file written in pieces", [&] {
             kord4::WholeFileWriter w(path.toStdString());
             for (int i = 0; i < 100; ++i)
                 w.Write("a long record text\r\n");
             w.Commit();
         }},
    };
    const std::string old = "[A]\r\nk=1\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, old);
        int code = InChild(
            [] {
                kord4::IgnoreFileSizeSignal();
                rlimit limit{16, 16};
                setrlimit(RLIMIT_FSIZE, &limit);
            },
            [&] {
                try {
                    c.save();
                } catch (const IniWriteError& e) {
                    if (e.Reason() != "превышен предельный размер файла")
                        _exit(5);
                    throw;
                }
            });
        EXPECT_EQ(code, 0) << "1: saved after all, 2: another exception, 5: another reason, -1: killed";
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kord4.ini"})
            << "the temporary file must not be left behind";
    }
}

// Why a save failed, in the operator's words, whatever the locale: the system's
// own words ("write: Input/output error") are no reason an operator can read.
TEST(IniWriteFailure, TheReasonIsTheOperatorsWordsForEachError)
{
    const struct {
        int err;
        const char* reason;
    } cases[] = {
        {ENOSPC, "диск заполнен"},
        {EDQUOT, "диск заполнен (исчерпана квота пользователя)"},
        {EROFS, "диск защищен от записи"},
        // Before, "запись запрещена (только для чтения)": a folder the user may not
        // write into is no read-only file.
        {EACCES, "нет прав на запись"},
        {EPERM, "нет прав на запись"},
        {EFBIG, "превышен предельный размер файла"},
        {ENOENT, "папка не найдена"},
        // Before, "write: " and strerror: "Is a directory", "Input/output error" ...
        {EISDIR, "это папка, а не файл"},
        {ENOTDIR, "в пути к файлу вместо папки стоит файл"},
        {ENAMETOOLONG, "слишком длинное имя файла"},
        {EIO, "ошибка ввода-вывода (сбой диска или носителя)"},
        {EPROTO, "системная ошибка № 71"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kord4::WriteFailureReason(c.err), c.reason) << c.err;
}

// ---- where a save writes: links, read-only files, leftovers, names ------------------

std::string Link(const QString& path)
{
    std::error_code ec;
    return std::filesystem::read_symlink(path.toStdString(), ec).string();
}

// A save through a symbolic link rewrites the file the link names; the link stays.
TEST_F(IniFileTest, SaveThroughALinkRewritesItsTarget)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;  // link -> as written, first opened
        const char* target;  // the file that must take the save, relative to the folder
        bool targetExists;
    };
    const Case cases[] = {
        {"a link beside its file", {{"kord4.ini", "real.ini"}}, "real.ini", true},
        {"a link to another folder", {{"kord4.ini", "data/project.prj"}}, "data/project.prj", true},
        {"a relative link through ..", {{"kord4.ini", "links/../data/project.prj"}}, "data/project.prj", true},
        {"a chain of two links", {{"kord4.ini", "middle.ini"}, {"middle.ini", "data/project.prj"}},
         "data/project.prj", true},
        {"a link whose file is missing", {{"kord4.ini", "data/new.prj"}}, "data/new.prj", false},
    };
    const std::string old = "[A]\r\nk=1\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        QDir(folder.path()).mkpath("data");
        QDir(folder.path()).mkpath("links");
        const QString target = folder.filePath(c.target);
        if (c.targetExists)
            WriteBytes(target, old);
        for (const auto& [link, to] : c.links)
            ASSERT_EQ(symlink(to, folder.filePath(link).toLocal8Bit().constData()), 0);

        IniFile f(folder.filePath(c.links.front().first).toStdString());
        EXPECT_EQ(f.ReadString("A", "k", "none"), c.targetExists ? "1" : "none");
        f.WriteString("A", "k", "2");
        f.UpdateFile();

        EXPECT_EQ(ReadBytes(target), "[A]\r\nk=2\r\n");
        for (const auto& [link, to] : c.links)
            EXPECT_EQ(Link(folder.filePath(link)), to) << link << " is no longer the same link";
        for (const char* sub : {".", "data"})
            for (const QString& name : QDir(folder.filePath(sub)).entryList(QDir::Files | QDir::System))
                EXPECT_FALSE(name.endsWith('~')) << "temporary file left: " << name.toStdString();
    }
}

// A file marked read-only is never replaced, whoever saves it: the rename would
// succeed for root (the program runs as root on the workstations), so the mode
// bits decide, not only the access test.
TEST_F(IniFileTest, ReadOnlyFileRaisesTheWriteErrorForRootToo)
{
    struct Case {
        mode_t mode;
        bool written;
    };
    const Case cases[] = {
        {0444, false}, {0440, false}, {0400, false}, {0555, false},
        {0644, true},  {0640, true},  {0600, true},
    };
    const std::string old = "[Common]\r\nActivePage=2\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode 0" << std::oct << c.mode << ", uid " << std::dec << geteuid());
        QFile::remove(path);
        WriteBytes(path, old);
        ASSERT_EQ(chmod(path.toLocal8Bit().constData(), c.mode), 0);
        IniFile f(path.toStdString());
        f.WriteString("Common", "ActivePage", "1");
        bool raised = false;
        try {
            f.UpdateFile();
        } catch (const IniWriteError&) {
            raised = true;
        }
        EXPECT_EQ(raised, !c.written);
        struct stat st {};
        ASSERT_EQ(stat(path.toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << "the file keeps its mode";
        chmod(path.toLocal8Bit().constData(), 0644);
        EXPECT_EQ(ReadBytes(path), c.written ? "[Common]\r\nActivePage=1\r\n" : old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kord4.ini"});
    }
}

// Temporary files that saves killed before their rename left behind are removed by
// the next save of the same file; nothing else beside it is touched, nor the
// temporary file of a save that is still running.
TEST_F(IniFileTest, SaveRemovesTheLeftoversOfKilledSaves)
{
    // A save killed after writing its temporary file, before the rename: the child
    // holds the file as a save does, then dies by SIGKILL.
    auto killedSave = [&](const char* name) {
        const QString temp = dir.filePath(name);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(temp.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(fd, "[A]\r\nk=half", 11) != 11)
                _exit(1);
            const char go = 1;
            if (write(ready[1], &go, 1) != 1)
                _exit(1);
            pause();
            _exit(0);
        }
        char go = 0;
        ASSERT_EQ(read(ready[0], &go, 1), 1);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
    };

    struct Case {
        const char* name;
        bool removed;
    };
    const Case cases[] = {
        {"kord4.ini.0123abcd~", true},
        {"kord4.ini.ffffffff~", true},
        {"kord4.ini.0123ABCD~", false},   // not a name a save makes
        {"kord4.ini.0123abc~", false},    // seven digits
        {"kord4.ini.0123abcd", false},    // no "~"
        {"kord4.ini~", false},
        {"other.ini.0123abcd~", false},   // another file's
        {"kord4.ini.0123abcd~.bak", false},
    };
    WriteBytes(path, "[A]\r\nk=1\r\n");
    for (const Case& c : cases)
        WriteBytes(dir.filePath(c.name), "leftover");
    killedSave("kord4.ini.9999aaaa~");
    // A save still running holds its temporary file.
    const QString running = dir.filePath("kord4.ini.5555bbbb~");
    const int held = open(running.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    IniFile f(path.toStdString());
    f.WriteString("A", "k", "2");
    f.UpdateFile();
    close(held);

    EXPECT_EQ(ReadBytes(path), "[A]\r\nk=2\r\n");
    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(dir.filePath(c.name)), !c.removed) << c.name;
    EXPECT_FALSE(QFile::exists(dir.filePath("kord4.ini.9999aaaa~"))) << "the killed save's file";
    EXPECT_TRUE(QFile::exists(running)) << "the running save's file";
}

// A name with a line break is written with a blank in its place; it must be found
// again under the name it was written with, in memory and after a save.
TEST_F(IniFileTest, NamesWithLineBreaksReadBackUnderTheSameName)
{
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* onDisk;  // UTF-8
    };
    const Case cases[] = {
        {"a key with LF inside", "A", "Point\n1", "[A]\r\nPoint 1=v\r\n"},
        {"a key with CR LF inside", "A", "Point\r\n1", "[A]\r\nPoint  1=v\r\n"},
        {"a key ending in a line break", "A", "Point 1\r\n", "[A]\r\nPoint 1=v\r\n"},
        {"a section with a line break", "Measure\nResults", "k", "[Measure Results]\r\nk=v\r\n"},
        {"a Cyrillic section ending in CR", "Термометры\r", "Термометр 1", "[Термометры]\r\nТермометр 1=v\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        {
            IniFile f(path.toStdString());
            f.WriteString(c.section, c.key, "v");
            EXPECT_EQ(f.ReadString(c.section, c.key, "none"), "v");
            EXPECT_TRUE(f.ValueExists(c.section, c.key));
            f.UpdateFile();
        }
        EXPECT_EQ(ReadBytes(path), Cp1251(c.onDisk));
        IniFile back(path.toStdString());
        EXPECT_EQ(back.ReadString(c.section, c.key, "none"), "v");
        EXPECT_TRUE(back.SectionExists(c.section));
        back.WriteString(c.section, c.key, "w");  // in place, not a second key
        back.DeleteKey(c.section, "no such key");
        EXPECT_EQ(back.ReadSection(c.section).size(), 1u);
        back.DeleteKey(c.section, c.key);
        EXPECT_TRUE(back.ReadSection(c.section).empty());
        back.EraseSection(c.section);
        EXPECT_FALSE(back.SectionExists(c.section));
    }
}

TEST_F(IniFileTest, SaveKeepsTheFilePermissions)
{
    WriteBytes(path, "[A]\r\n");
    ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0640), 0);
    IniFile f(path.toStdString());
    f.WriteString("A", "k", "v");
    f.UpdateFile();
    struct stat st {};
    ASSERT_EQ(stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace

// ---- files a text editor touched, lines no read can use, names as keys ------------

namespace {

struct BomCase {
    const char* name;
    std::string bytes;  // the file as it stands on disk
    const char* section;
    const char* key;
    const char* expected;  // UTF-8
};

}  // namespace

TEST_F(IniFileTest, AFileInUtf8ReadsAsUtf8AndIsWrittenInWindows1251)
{
    const std::string bom = "\xEF\xBB\xBF";
    const BomCase cases[] = {
        {"the first section after the mark", bom + "[Common]\r\nActivePage=3\r\n", "Common", "ActivePage", "3"},
        {"Cyrillic text in UTF-8", bom + "[Channels]\r\nКлюч=Значение\r\n", "Channels", "Ключ", "Значение"},
        {"the mark and LF line ends", bom + "[Common]\nk=1\n", "Common", "k", "1"},
        {"a Windows-1251 file is unchanged", Cp1251("[Каналы]\r\nКлюч=Значение\r\n"), "Каналы", "Ключ",
         "Значение"},
        // Editors on Linux write UTF-8 without a mark.
        {"UTF-8 without the mark", "[Каналы]\r\nКлюч=Значение\r\n", "Каналы", "Ключ", "Значение"},
        {"\"И\" in UTF-8 (D0 98)", "[Common]\nFIO=Иванов И.И.\n", "Common", "FIO", "Иванов И.И."},
        {"UTF-8 with CRLF and a pack", "[Exemplary Thermometers ADC Config]\r\nЭталон №1=|1|0|\r\n",
         "Exemplary Thermometers ADC Config", "Эталон №1", "|1|0|"},
        // A tool put the mark before an older program's file: the bytes decide, and
        // the mark is no text of the first section's header.
        {"Windows-1251 after the mark", bom + Cp1251("[Measuring]\r\nTermometer=ЭТС-1\r\n"), "Measuring",
         "Termometer", "ЭТС-1"},
    };
    for (const BomCase& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile f = Open(c.bytes);
        EXPECT_EQ(f.ReadString(c.section, c.key, "<default>"), c.expected);
        EXPECT_EQ(f.UnreadableLines(), 0u);
        // Written back as every settings file is: Windows-1251, no mark.
        EXPECT_EQ(f.UnheldCharacters(), 0u);
        f.UpdateFile();
        const std::string written = ReadBytes(path);
        EXPECT_NE(written.substr(0, 3), bom);
        EXPECT_EQ(written.find("\xD0"), std::string::npos) << "no UTF-8 left";
        EXPECT_EQ(written.find('?'), std::string::npos);
        EXPECT_EQ(IniFile(path.toStdString()).ReadString(c.section, c.key, "<default>"), c.expected);
    }
}

// A character that Windows-1251 lacks reads as "?" and is counted, so that the
// opening can tell that a save will not keep it.
TEST_F(IniFileTest, CharactersOfAUtf8FileThatWindows1251LacksAreCounted)
{
    const struct {
        const char* name;
        std::string bytes;
        const char* expected;
        size_t unheld;
    } cases[] = {
        {"\"Ω\" in a value", "[Common]\nR=100 Ω, 漢\n", "100 ?, ?", 2},
        {"after the mark", "\xEF\xBB\xBF[Common]\nR=Ω\n", "?", 1},
        {"Windows-1251 after the mark", "\xEF\xBB\xBF" + Cp1251("[Common]\r\nR=ЭТС-1\r\n"), "ЭТС-1", 0},
        {"in a comment and a key name", "; Ω\n[Common]\nR=1\nΩ=2\n", "1", 2},
        {"Windows-1251 holds \"№\" and \"€\"", "[Common]\nR=№ €\n", "№ €", 0},
        {"a Windows-1251 file", Cp1251("[Common]\r\nR=Ом\r\n"), "Ом", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile f = Open(c.bytes);
        EXPECT_EQ(f.ReadString("Common", "R", "<default>"), c.expected);
        EXPECT_EQ(f.UnheldCharacters(), c.unheld);
    }
}

TEST_F(IniFileTest, CountsTheLinesNoReadCanUse)
{
    const struct {
        const char* name;
        const char* file;
        size_t unreadable;
    } cases[] = {
        {"a whole file", "; note\r\n[A]\r\nk=1\r\n\r\n[B]\r\nm=\r\n", 0},
        {"text without \"=\"", "[A]\r\nk=1\r\ngarbage\r\n", 1},
        {"keys before the first section", "k=1\r\nj=2\r\n[A]\r\n", 2},
        {"blank lines and blanks only", "  \r\n[A]\r\n\t\r\n", 0},
        {"a cut line and a stray text", "[A]\r\nPoint1=|1|\r\n|2|3|\r\nxyz\r\n", 2},
        {"text after a bracketed name, no \"=\"", "[A]\r\n[Old] 7\r\nk=1\r\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Open(Cp1251(c.file)).UnreadableLines(), c.unreadable);
    }
}

TEST_F(IniFileTest, ANameThatCannotStandAsAKeyIsWrittenEscapedAndReadsBack)
{
    const struct {
        const char* name;
        const char* key;  // as written
    } cases[] = {
        {"Эталон 1", "Эталон 1"},
        {"[old] thermometer", "%5Bold] thermometer"},
        {"a=b", "a%3Db"},
        {";comment", "%3Bcomment"},
        // Further on, "[" and ";" start nothing: the name stands as it is.
        {"a;b [c]", "a;b [c]"},
        {"[a;b[", "%5Ba;b["},
        {";a;b", "%3Ba;b"},
        {"100%", "100%25"},
        {" blanks ", "%20blanks%20"},
        {"  ", "%20%20"},
        {"line\nbreak", "line%0Abreak"},
    };
    std::vector<std::pair<std::string, std::string>> values;
    for (const auto& c : cases) {
        EXPECT_EQ(kord4::EscapeKeyName(c.name), c.key) << c.name;
        values.emplace_back(kord4::EscapeKeyName(c.name), "v" + std::to_string(values.size()));
    }
    {
        IniFile f = Open(std::nullopt);
        f.WriteSectionValues("Exemplary Thermometers ADC Config", values);
        f.WriteString("After", "k", "1");
        f.UpdateFile();
    }
    const IniFile back(path.toStdString());
    const auto read = back.ReadSectionValues("Exemplary Thermometers ADC Config");
    ASSERT_EQ(read.size(), std::size(cases));
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(kord4::UnescapeKeyName(read[i].first), cases[i].name);
        EXPECT_EQ(read[i].second, values[i].second);
    }
    EXPECT_EQ(back.ReadSections(), (std::vector<std::string>{"Exemplary Thermometers ADC Config", "After"}));
    EXPECT_EQ(back.UnreadableLines(), 0u);
    // Keys that earlier saves escaped throughout still stand for their names.
    EXPECT_EQ(kord4::UnescapeKeyName("a%3Bb %5Bc]"), "a;b [c]");
}

// Seeded: names of the characters that matter to a key line, and ordinary ones. Each
// written as EscapeKeyName writes it reads back from the file as one key that
// UnescapeKeyName turns into the name, with nothing unreadable around it; and a name
// that a line can hold as it stands (no "=", "%" or line break, no blank at an end,
// no "[" or ";" to start the line) is written as it stands.
TEST_F(IniFileTest, EveryNameReadsBackAsOneKeyAndIsEscapedOnlyWhereItMustBe)
{
    // No "ё": after a capital letter its byte makes the pair a well-formed UTF-8
    // sequence, and a file of nothing else reads as UTF-8, whatever the key.
    const std::vector<std::string> pieces = {"[", "]", ";", "=", "%", "%41", " ", "\t", "\r", "\n",
                                             "a", "Z", "7", "Ж", "я", "\"", "#"};
    std::mt19937 rng(kord4::test::DamageSeed(52));
    for (int n = 0; n < 400; ++n) {
        std::string name;
        const int length = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < length; ++i)
            name += pieces[rng() % pieces.size()];
        SCOPED_TRACE(::testing::Message() << "name \"" << name << "\"");
        const std::string key = kord4::EscapeKeyName(name);
        const bool standsAsItIs = name.find_first_of("=%\r\n") == std::string::npos && name.front() != '[' &&
                                  name.front() != ';' && name.front() != ' ' && name.front() != '\t' &&
                                  name.back() != ' ' && name.back() != '\t';
        EXPECT_EQ(key == name, standsAsItIs) << "key \"" << key << "\"";
        {
            IniFile f = Open(std::nullopt);
            f.WriteSectionValues("Calibrators", {{key, "1"}});
            f.WriteString("After", "k", "2");
            f.UpdateFile();
        }
        const IniFile back(path.toStdString());
        const auto read = back.ReadSectionValues("Calibrators");
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(kord4::UnescapeKeyName(read[0].first), name);
        EXPECT_EQ(read[0].second, "1");
        EXPECT_EQ(back.ReadSections(), (std::vector<std::string>{"Calibrators", "After"}));
        EXPECT_EQ(back.UnreadableLines(), 0u);
    }
}

// Two names are one for every caller exactly when the file takes them for one:
// trimmed, a line break read as a blank, letter case (Latin and Cyrillic) folded.
TEST_F(IniFileTest, TwoNamesAreOneWhenTheFileFindsOneUnderTheOther)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Калибратор 1", "КАЛИБРАТОР 1", true},
        {"Калибратор 1", "Калибратор 2", false},
        {" Thermometer 1\t", "thermometer 1", true},
        {"a\nb", "a b", true},
        {"a  b", "a b", false},
        {"Ёж", "ёЖ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(kord4::SameNameIgnoringCase(c.a, c.b), c.same);
    }
    // Seeded: the answer is whether a key written under one name is found under the other.
    const std::vector<std::string> pieces = {"a", "A", "ж", "Ж", " ", "\t", "\n", "1"};
    std::mt19937 rng(kord4::test::DamageSeed(53));
    const auto name = [&] {
        std::string n = "k";
        for (int i = static_cast<int>(rng() % 5); i > 0; --i)
            n.insert(rng() % (n.size() + 1), pieces[rng() % pieces.size()]);
        return n;
    };
    for (int n = 0; n < 400; ++n) {
        const std::string a = name(), b = name();
        SCOPED_TRACE(::testing::Message() << "\"" << a << "\" / \"" << b << "\"");
        IniFile f = IniFile::Blank(path.toStdString());
        f.WriteString("S", a, "1");
        EXPECT_EQ(kord4::SameNameIgnoringCase(a, b), f.ValueExists("S", b));
        EXPECT_EQ(kord4::SameNameIgnoringCase(a, b), IniFile::ComparedName(a) == IniFile::ComparedName(b));
    }
}
