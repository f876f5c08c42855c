// The copy of a project that a signal writes: a new file beside the project under the
// next free name, whatever stands at the first one (a read-only file, a symbolic link
// to a file elsewhere or to nothing, a folder, a named pipe); nothing that stands there
// is replaced, followed or opened, and no temporary file is left in any folder.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "file_bytes.h"
#include "file_rights.h"
#include "unsaved_project.h"
#include "whole_file.h"

// Texts in test messages as text, not as bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kord4::test {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Everything in a folder and below it, as "name" or "name -> link's text", sorted.
QStringList Listing(const QString& folder, const QString& prefix = {})
{
    // Symbolic links are tested before folders, so a link to a folder is recorded with its target
    // and not descended into. System and Hidden let pipes, broken links and dot-named leftover
    // files show up in the listing.
    QStringList all;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString name = prefix + entry.fileName();
        if (entry.isSymLink())
            all << name + " -> " + entry.symLinkTarget();
        else if (entry.isDir())
            all << name + "/" << Listing(entry.filePath(), name + "/");
        else
            all << name;
    }
    // Sorting after the recursion merges the prefixed child entries into one order, so comparisons
    // do not depend on the order in which the directory is read.
    all.sort();
    return all;
}

// Each case builds a fresh temporary root, puts one kind of entry at the first copy name, calls
// WriteUnsavedCopy, and checks four things: the returned path, the bytes in the copy, that the
// project's folder gained exactly one entry, and that every other folder is unchanged.
TEST(UnsavedCopy, TakesTheNextNameBesideTheProjectWhateverStandsAtTheFirst)
{
    enum class Stands {
        Nothing,
        ReadOnlyFile,
        LinkToAFileElsewhere,
        DanglingLink,
        LinkIntoAMissingFolder,
        LinkIntoAFolderThatMayNotBeWritten,
        LinkToAnotherFileSystem,
        Folder,
        NamedPipe,
    };
    const struct {
        const char* name;
        Stands stands;
    } cases[] = {
        {"nothing", Stands::Nothing},
        {"a read-only file", Stands::ReadOnlyFile},
        {"a link to a file elsewhere", Stands::LinkToAFileElsewhere},
        {"a dangling link", Stands::DanglingLink},
        {"a link into a missing folder", Stands::LinkIntoAMissingFolder},
        {"a link to a file in a folder that may not be written", Stands::LinkIntoAFolderThatMayNotBeWritten},
        {"a link to a file on another file system", Stands::LinkToAnotherFileSystem},
        {"a folder", Stands::Folder},
        {"a named pipe", Stands::NamedPipe},
    };
    // This moment is spelled out inside the expected names below, so changing it means changing
    // first and second too.
    const QDateTime when(QDate(2026, 1, 5), QTime(17, 30, 0));
    // CR LF line ends and bytes that are not UTF-8 are compared byte for byte after reading, so
    // the copy must be written with no line-ending or encoding conversion.
    const std::string content = "[Common]\r\nFIO=\xcf\xe5\xf2\xf0\xee\xe2\r\n";
    // Memory's file system, where the temporary folders' is another.
    QTemporaryDir otherFileSystem("/dev/shm/kord4-test-XXXXXX");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // Equal st_dev values mean /dev/shm shares the temporary folder's file system, so this
        // case could not cross file systems and is skipped. The other cases still run.
        if (c.stands == Stands::LinkToAnotherFileSystem) {
            struct stat here {}, there {};
            if (!otherFileSystem.isValid() || stat(QFile::encodeName(root.path()).constData(), &here) != 0 ||
                stat(QFile::encodeName(otherFileSystem.path()).constData(), &there) != 0 ||
                here.st_dev == there.st_dev) {
                std::cout << "[ SKIPPED  ] " << c.name << ": no second file system at /dev/shm\n";
                continue;
            }
        }
        // docs is passed to WriteUnsavedCopy, but it is expected to stay empty: the copy belongs
        // beside the project, not there.
        const QString lab = root.path() + U("/лаборатория"), elsewhere = root.path() + "/elsewhere",
                      docs = root.path() + U("/Документы");
        for (const QString& folder : {lab, elsewhere, docs})
            ASSERT_TRUE(QDir().mkpath(folder));
        // The project file itself is never created; only its path is given.
        const QString project = lab + U("/партия 12.prj");
        const QString first = lab + U("/партия 12 - при завершении 05.01.2026 17-30-00.prj");
        const QString second = lab + U("/партия 12 - при завершении 05.01.2026 17-30-00 (2).prj");
        // The contents of theirs.prj are checked at the end to show that no link leading to it was
        // written through.
        WriteBytes(elsewhere + "/theirs.prj", "their own");
        // Encoded path bytes for the POSIX chmod and mkfifo calls.
        const QByteArray at = QFile::encodeName(first);
        switch (c.stands) {
        case Stands::Nothing:
            break;
        case Stands::ReadOnlyFile:
            WriteBytes(first, "an earlier copy");
            ASSERT_EQ(chmod(at.constData(), 0444), 0);
            break;
        case Stands::LinkToAFileElsewhere:
        case Stands::LinkIntoAFolderThatMayNotBeWritten:
            // Both cases use the same link. The read-only folder case also drops write access on
            // elsewhere below, after theirs.prj and the link exist, because creating them needs
            // that access.
            ASSERT_TRUE(QFile::link(elsewhere + "/theirs.prj", first));
            break;
        case Stands::LinkToAnotherFileSystem:
            WriteBytes(otherFileSystem.path() + "/theirs.prj", "their own");
            ASSERT_TRUE(QFile::link(otherFileSystem.path() + "/theirs.prj", first));
            break;
        case Stands::DanglingLink:
            ASSERT_TRUE(QFile::link(elsewhere + "/gone.prj", first));
            break;
        case Stands::LinkIntoAMissingFolder:
            ASSERT_TRUE(QFile::link(root.path() + "/missing/gone.prj", first));
            break;
        case Stands::Folder:
            ASSERT_TRUE(QDir().mkpath(first));
            break;
        case Stands::NamedPipe:
            ASSERT_EQ(mkfifo(at.constData(), 0644), 0);
            break;
        }
        if (c.stands == Stands::LinkIntoAFolderThatMayNotBeWritten)
            ASSERT_EQ(chmod(QFile::encodeName(elsewhere).constData(), 0555), 0);
        // Snapshots taken before the call, compared after it to catch replaced, followed or
        // temporary entries.
        const QStringList labBefore = Listing(lab), elsewhereBefore = Listing(elsewhere),
                          otherBefore = Listing(otherFileSystem.path());

        std::filesystem::path written;
        {
            // Held only around the call, so the setup and the checks run outside its scope.
            const WithoutFileOverride asAnyone;
            try {
                written = WriteUnsavedCopy(project, when, content, docs);
            } catch (const IniWriteError& e) {
                ADD_FAILURE() << e.what();
            }
        }
        // Write access is restored in every case so QTemporaryDir can delete the folder; the
        // result is not checked.
        chmod(QFile::encodeName(elsewhere).constData(), 0755);

        // An empty first name yields that name; anything standing there pushes the copy to the "
        // (2)" name.
        const QString expected = c.stands == Stands::Nothing ? first : second;
        EXPECT_EQ(QString::fromStdString(written.string()), expected);
        EXPECT_EQ(ReadBytes(expected), content);
        // Expected listing: the earlier entries unchanged, link texts included, plus the copy's
        // name and nothing else.
        QStringList labAfter = labBefore;
        labAfter << QFileInfo(expected).fileName();
        labAfter.sort();
        EXPECT_EQ(Listing(lab), labAfter) << "the first name as it stood, the copy beside it, nothing else";
        EXPECT_EQ(Listing(elsewhere), elsewhereBefore);
        EXPECT_EQ(Listing(otherFileSystem.path()), otherBefore);
        EXPECT_EQ(ReadBytes(elsewhere + "/theirs.prj"), "their own");
        EXPECT_EQ(Listing(docs), QStringList{});
        // Writing through the dangling link would have needed this folder, so its absence shows
        // the link was not followed.
        EXPECT_FALSE(QFileInfo::exists(root.path() + "/missing"));
        if (c.stands == Stands::ReadOnlyFile) {
            EXPECT_EQ(ReadBytes(first), "an earlier copy");
            // The earlier copy keeps both its bytes and its read-only mode.
            EXPECT_EQ(QFileInfo(first).permissions() & QFile::WriteOwner, 0);
        }
    }
}

}  // namespace
}  // namespace kord4::test
