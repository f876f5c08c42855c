// Only a regular file can be one of the program's files: every kind of path, read
// through the one reader (and the ini file and the watch that use it) and saved over
// through the whole-file writer, on real paths in a temporary folder. Nothing may
// wait on a named pipe or read a device without end: a watchdog releases a pipe after
// a generous deadline and a memory ceiling stops an endless read, so that such a
// fault fails the test instead of holding it.
#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "file_bytes.h"
#include "file_rights.h"
#include "inifile.h"
#include "not_a_file.h"

namespace kord4::test {
namespace {

using Found = WholeFile::Found;

// Public: the cases make their paths through it.
class FileReadTest : public ::testing::Test {
public:
    QTemporaryDir dir;
    std::string At(const char* name) const { return dir.filePath(name).toStdString(); }
    // Every pipe a case may make, released by the watchdog.
    std::vector<std::string> Pipes() const { return {At("pipe"), At("target.pipe")}; }
};

struct ReadCase {
    const char* name;
    std::function<bool(const std::string& path, FileReadTest& t)> make;
    Found found;
    const char* reason;  // Unreadable
    bool notRegular;
};

const std::string Text = "[A]\r\nk=1\r\n";

const ReadCase ReadCases[] = {
    {"a regular file", [](const std::string& p, FileReadTest&) { return WriteBytes(QString::fromStdString(p), Text), true; },
     Found::Bytes, "", false},
    {"a link to a regular file",
     [](const std::string& p, FileReadTest& t) {
         WriteBytes(QString::fromStdString(t.At("target.ini")), Text);
         return ::symlink(t.At("target.ini").c_str(), p.c_str()) == 0;
     },
     Found::Bytes, "", false},
    {"nothing there", [](const std::string&, FileReadTest&) { return true; }, Found::Missing, "", false},
    {"a folder", [](const std::string& p, FileReadTest&) { return ::mkdir(p.c_str(), 0755) == 0; }, Found::Unreadable,
     "это папка, а не файл", false},
    {"a named pipe", [](const std::string& p, FileReadTest&) { return MakePipe(p); }, Found::Unreadable,
     "это не обычный файл", true},
    {"a link to a named pipe",
     [](const std::string& p, FileReadTest& t) {
         return MakePipe(t.At("target.pipe")) && ::symlink(t.At("target.pipe").c_str(), p.c_str()) == 0;
     },
     Found::Unreadable, "это не обычный файл", true},
    {"a link to /dev/zero", [](const std::string& p, FileReadTest&) { return ::symlink("/dev/zero", p.c_str()) == 0; },
     Found::Unreadable, "это не обычный файл", true},
    {"a zero device", [](const std::string& p, FileReadTest&) { return MakeZeroDevice(p); }, Found::Unreadable,
     "это не обычный файл", true},
    {"a socket", [](const std::string& p, FileReadTest&) { return MakeSocket(p); }, Found::Unreadable,
     "это не обычный файл", true},
};

// What a reader finds at each kind of path, told at once: the bytes, nothing, or why
// not, the same through the reader itself, the ini file and the watch.
TEST_F(FileReadTest, EachKindOfPathIsReadOrRefusedAtOnce)
{
    for (const ReadCase& c : ReadCases) {
        SCOPED_TRACE(c.name);
        dir.remove();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        const std::string path = At("kord4.ini");
        ASSERT_TRUE(c.make(path, *this)) << std::strerror(errno);

        PipeWatchdog watchdog(Pipes());
        const MemoryCeiling ceiling;
        const WholeFile read = ReadWholeFile(path);
        const IniFile ini(path);
        FileWatch watch;
        watch.Take(path);
        const bool changed = watch.ChangedElsewhere(path);
        FileFailure appendFailure;
        const int appendFd = OpenRegularFile(path, O_WRONLY | O_APPEND, appendFailure);
        watchdog.Stop();
        if (appendFd >= 0)
            ::close(appendFd);

        EXPECT_FALSE(watchdog.Released()) << "waited on the named pipe";
        EXPECT_EQ(read.found, c.found);
        EXPECT_EQ(read.failure.reason, c.reason);
        EXPECT_EQ(read.failure.notRegular, c.notRegular);
        EXPECT_EQ(read.bytes, c.found == Found::Bytes ? Text : "");
        EXPECT_EQ(ini.Unreadable(), c.found == Found::Unreadable);
        EXPECT_EQ(ini.ReadFailure().reason, c.reason);
        EXPECT_EQ(ini.ReadString("A", "k", "-"), c.found == Found::Bytes ? "1" : "-");
        EXPECT_FALSE(changed) << "the watch took the file as it stands";
        // Opened for adding as the log is: a pipe without a reader is no regular file
        // either, never "no device".
        if (c.notRegular) {
            EXPECT_LT(appendFd, 0);
            EXPECT_EQ(appendFailure.reason, c.reason);
            EXPECT_TRUE(appendFailure.notRegular);
        }
    }
}

// A file that may not be read is told with the system's reason, and it is no case of
// a path that is no regular file.
TEST_F(FileReadTest, AFileThatMayNotBeReadKeepsItsOwnReason)
{
    const std::string path = At("kord4.ini");
    WriteBytes(QString::fromStdString(path), Text);
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    WholeFile read;
    {
        const WithoutFileOverride asAnyone;
        read = ReadWholeFile(path);
    }
    EXPECT_EQ(read.found, Found::Unreadable);
    EXPECT_EQ(read.failure.reason, "нет прав на чтение");
    EXPECT_FALSE(read.failure.notRegular);
}

struct SaveCase {
    const char* name;
    std::function<bool(const std::string& path, FileReadTest& t)> make;
    std::function<bool(const std::string& path, FileReadTest& t)> stands;  // still what it was
};

bool IsLinkTo(const std::string& path, const std::string& target)
{
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) &&
           std::filesystem::read_symlink(path, ec) == target;
}

bool IsSocket(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Made in the test's folder, never at /dev: a save that wrongly replaced the zero
// device would take the place of the system's.
const SaveCase SaveCases[] = {
    {"a named pipe", [](const std::string& p, FileReadTest&) { return MakePipe(p); },
     [](const std::string& p, FileReadTest&) { return IsPipe(p); }},
    {"a link to a named pipe",
     [](const std::string& p, FileReadTest& t) {
         return MakePipe(t.At("target.pipe")) && ::symlink(t.At("target.pipe").c_str(), p.c_str()) == 0;
     },
     [](const std::string& p, FileReadTest& t) { return IsLinkTo(p, t.At("target.pipe")) && IsPipe(t.At("target.pipe")); }},
    {"a zero device", [](const std::string& p, FileReadTest&) { return MakeZeroDevice(p); },
     [](const std::string& p, FileReadTest&) { return IsCharacterDevice(p); }},
    {"a link to a zero device",
     [](const std::string& p, FileReadTest& t) {
         return MakeZeroDevice(t.At("zero")) && ::symlink(t.At("zero").c_str(), p.c_str()) == 0;
     },
     [](const std::string& p, FileReadTest& t) { return IsLinkTo(p, t.At("zero")) && IsCharacterDevice(t.At("zero")); }},
    {"a socket", [](const std::string& p, FileReadTest&) { return MakeSocket(p); },
     [](const std::string& p, FileReadTest&) { return IsSocket(p); }},
};

// A save onto a path that is no regular file refuses before it writes anything, says
// why, and leaves what stands there as it was: through the whole-file save and through
// an ini file read from that path.
TEST_F(FileReadTest, ASaveNeverReplacesWhatIsNoRegularFile)
{
    for (const SaveCase& c : SaveCases) {
        for (const bool throughIni : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughIni ? ", an ini file's save" : ", a whole-file save"));
            dir.remove();
            ASSERT_TRUE(QDir().mkpath(dir.path()));
            const std::string path = At("x.prj");
            ASSERT_TRUE(c.make(path, *this)) << std::strerror(errno);
            const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

            PipeWatchdog watchdog(Pipes());
            const MemoryCeiling ceiling;
            std::optional<std::string> refused;
            try {
                if (throughIni) {
                    IniFile ini(path);
                    ini.WriteString("Common", "ActivePage", "1");
                    ini.UpdateFile();
                } else {
                    SaveWholeFile(path, Text);
                }
            } catch (const IniWriteError& e) {
                refused = e.Reason();
            }
            watchdog.Stop();
            EXPECT_FALSE(watchdog.Released()) << "waited on the named pipe";
            EXPECT_EQ(refused, std::optional<std::string>("это не обычный файл"));
            EXPECT_TRUE(c.stands(path, *this)) << "replaced";
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before)
                << "a temporary file left";
        }
    }
}

// A pipe that takes the file's place while a long save writes is not replaced either:
// the save looks again before it renames.
TEST_F(FileReadTest, APipeThatTookTheFilesPlaceDuringASaveStays)
{
    const std::string path = At("journal.txt");
    WriteBytes(QString::fromStdString(path), "old\r\n");
    std::optional<std::string> refused;
    try {
        WholeFileWriter writer(path);
        writer.Write("new\r\n");
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_TRUE(MakePipe(path));
        writer.Commit();
    } catch (const IniWriteError& e) {
        refused = e.Reason();
    }
    EXPECT_EQ(refused, std::optional<std::string>("это не обычный файл"));
    EXPECT_TRUE(IsPipe(path));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{"journal.txt"});
}

// A named pipe under the name of a killed save's leftover ("<name>.<8 hex digits>~")
// is no leftover: the next save neither waits on it nor removes it.
TEST_F(FileReadTest, APipeNamedAsALeftoverHoldsNoSave)
{
    const std::string path = At("x.prj");
    const std::string leftover = At("x.prj.0123abcd~");
    WriteBytes(QString::fromStdString(path), "old\r\n");
    ASSERT_TRUE(MakePipe(leftover));
    PipeWatchdog watchdog({leftover});
    EXPECT_NO_THROW(SaveWholeFile(path, "new\r\n"));
    watchdog.Stop();
    EXPECT_FALSE(watchdog.Released()) << "the save waited on the named pipe";
    EXPECT_EQ(ReadBytes(QString::fromStdString(path)), "new\r\n");
    EXPECT_TRUE(IsPipe(leftover));
}

}  // namespace
}  // namespace kord4::test
