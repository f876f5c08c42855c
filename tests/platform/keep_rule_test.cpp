// The keep rule on real files in a temporary folder: which kept line goes back as it
// stood and which behind ";", and a section a dialog erases and writes anew, which
// keeps what the dialog does not write and comes out the same from a second write.
#include "keep_rule.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "file_bytes.h"
#include "inifile.h"

namespace kord4 {
namespace {

using test::ReadBytes;
using test::WriteBytes;

TEST(KeepRule, AKeyGoesBehindASemicolonWhenWrittenOrReadAgainAndNothingIsCommentedTwice)
{
    const struct Case {
        const char* name;
        const char* line;
        bool keyWritten;
        bool read;
        const char* written;
    } cases[] = {
        {"a key nobody writes or reads", "Batch=7", false, false, "Batch=7"},
        {"a key the write writes", "Average=3", true, false, ";Average=3"},
        {"a key a reader asked for", "Point4=|1|", false, true, ";Point4=|1|"},
        {"both", "Point1=x", true, true, ";Point1=x"},
        {"blanks before the key", "  Average = 3", true, false, ";Average = 3"},
        {"a comment", ";Average=3", true, true, ";Average=3"},
        {"a comment with blanks before it", "  ;Average=3", true, true, "  ;Average=3"},
        {"a line that is no key", "|0;0;0|", true, true, "|0;0;0|"},
        {"a header-like key", "[Old] 7=1", true, false, ";[Old] 7=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeptLineAsWritten(c.line, c.keyWritten, c.read), c.written);
    }
}

class KeepRuleFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("kord4.ini");
};

// Kept lines are judged against the keys the write put into the section, letter
// case ignored, not against one another.
TEST_F(KeepRuleFileTest, KeptLinesAreJudgedAgainstTheKeysTheWriteWrote)
{
    IniFile ini = IniFile::Blank(path.toStdString());
    ini.WriteString("A", "Key", "new");
    AppendKeptLines(ini, "A", {{"key=old", false}, {"Other=1", false}, {"Other=2", false}, {"; note", false}});
    AppendKeptLines(ini, "B", {{"Key=1", false}, {"Read=1", true}});
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(path), "[A]\r\nKey=new\r\n;key=old\r\nOther=1\r\nOther=2\r\n; note\r\n"
                               "\r\n[B]\r\nKey=1\r\n;Read=1\r\n");
}

// A dialog's section erased and written anew: its own keys take their new values,
// everything else it held stays under the rule, and a second write of the same
// values gives the same bytes.
TEST_F(KeepRuleFileTest, ARewrittenSectionKeepsWhatTheWriteDoesNotWrite)
{
    const struct Case {
        const char* name;
        std::string file;
        std::string written;
    } cases[] = {
        {"only its own keys", "[Cal]\r\nAverage=3\r\nValue=1\r\n\r\n[Next]\r\nX=1\r\n",
         "[Next]\r\nX=1\r\n\r\n[Cal]\r\nValue=2\r\nAverage=5\r\n"},
        {"a comment and a key it does not write",
         "[Cal]\r\n; measured on the old shunt\r\nValue=1\r\nNote=by hand\r\nAverage=3\r\n",
         "[Cal]\r\nValue=2\r\nAverage=5\r\n; measured on the old shunt\r\nNote=by hand\r\n"},
        {"a key of its own given twice", "[Cal]\r\nAverage=3\r\nValue=1\r\nAverage=4\r\n",
         "[Cal]\r\nValue=2\r\nAverage=5\r\n;Average=4\r\n"},
        {"a key of its own in another letter case", "[Cal]\r\nAVERAGE=3\r\nValue=1\r\n",
         "[Cal]\r\nValue=2\r\nAverage=5\r\n"},
        {"the section standing twice", "[Cal]\r\nValue=1\r\n\r\n[Next]\r\nX=1\r\n\r\n[Cal]\r\nAverage=3\r\nY=2\r\n",
         "[Next]\r\nX=1\r\n\r\n[Cal]\r\nValue=2\r\nAverage=5\r\nY=2\r\n"},
        {"a line that is no key", "[Cal]\r\nValue=1\r\n|0;0|\r\n", "[Cal]\r\nValue=2\r\nAverage=5\r\n|0;0|\r\n"},
        {"no such section", "[Next]\r\nX=1\r\n", "[Next]\r\nX=1\r\n\r\n[Cal]\r\nValue=2\r\nAverage=5\r\n"},
    };
    const auto write = [this] {
        IniFile ini(path.toStdString());
        RewriteSection(ini, "Cal", [](IniFile& f) {
            f.WriteFloat("Cal", "Value", 2);
            f.WriteFloat("Cal", "Average", 5);
        });
        ini.UpdateFile();
        return ReadBytes(path);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.file);
        const std::string first = write();
        EXPECT_EQ(first, c.written);
        EXPECT_EQ(write(), first) << "a second write of the same values";
    }
}

}  // namespace
}  // namespace kord4
