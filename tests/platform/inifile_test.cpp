// The ini file on real files in a temporary folder: what it reads, what it writes
// back byte for byte (Windows-1251, CRLF), and how it fails.
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kord4::IniFile;
using kord4::IniWriteError;

namespace {

// Fixtures are written in UTF-8 here and stored as the Windows original stores them;
// Qt's codec does the conversion so the fixtures do not lean on the code under test.
std::string Cp1251(const char* utf8)
{
    QStringEncoder enc("windows-1251");
    QByteArray bytes = enc.encode(QString::fromUtf8(utf8));
    return bytes.toStdString();
}

std::string ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

void WriteBytes(const QString& path, const std::string& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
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
    {"a line break inside a value cannot start a line of its own",
     "",
     [](IniFile& f) { f.WriteString("A", "k", "one\r\n[Forged]\nk=2"); },
     "[A]\r\nk=one  [Forged] k=2\r\n"},
};

TEST_F(IniFileTest, WritesFileBackAsTheWindowsOriginalWould)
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
    {"no line end after the last line", "[A]\r\nk=last", "A", "k", "last"},
    {"a pack string as a value", "[KORD ADC Configuration]\r\nADCCfg=|1|0|6|\r\n",
     "kord adc configuration", "adccfg", "|1|0|6|"},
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
        {"1,5", 77, true, -1},  // the decimal comma of a regional setting is no number here
        {"99999999999", 77, true, 99999999999.0},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.value);
        IniFile f = Open("[A]\r\nk=" + std::string(c.value) + "\r\n");
        EXPECT_EQ(f.ReadInteger("A", "k", 77), c.integer);
        EXPECT_EQ(f.ReadBool("A", "k", true), c.boolean);
        EXPECT_EQ(f.ReadFloat("A", "k", -1), c.real);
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
    EXPECT_EQ(kord4::Cp1251ToUtf8("\xB8\x98"), "ё\xEF\xBF\xBD");
    EXPECT_TRUE(kord4::SameNameIgnoringCase("Калибратор 1", "КАЛИБРАТОР 1"));
    EXPECT_FALSE(kord4::SameNameIgnoringCase("Калибратор 1", "Калибратор 2"));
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

TEST_F(IniFileTest, SaveInterruptedBeforeTheRenameLeavesTheOldFileWhole)
{
    const std::string old = "[A]\r\nk=1\r\n";
    WriteBytes(path, old);
    // The child may write only 16 bytes to any file: the save fails part-way through
    // the temporary file, as on a full disk.
    int code = InChild(
        [] {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{16, 16};
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        [&] {
            IniFile f(path.toStdString());
            for (int i = 0; i < 100; ++i)
                f.WriteString("Measure Results", "Point" + std::to_string(i), "a long record text");
            f.UpdateFile();
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kord4.ini"})
        << "the temporary file must not be left behind";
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
