// What the operator reads when a file cannot be written or read: a Russian
// sentence with the file's name and a Russian reason, under LANG=C as under
// ru_RU.UTF-8. The C library's own words (strerror, libzip's, a call's name) follow
// the locale and are English under C, so none of them may reach the sentence.
//
// Each situation is made on disk in a fresh folder where that is possible; a full
// disk and an input/output error go through the error-number table. The table of
// messages under both locales is written to <build>/artifacts/messages-ru-and-c.txt.
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <cerrno>
#include <clocale>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <string>
#include <sys/stat.h>

#include "file_rights.h"
#include "inifile.h"
#include "reason.h"
#include "wmf.h"
#include "workbook.h"

namespace kord4 {
namespace {

namespace fs = std::filesystem;
using test::WithoutFileOverride;

const char* const Locales[] = {"C", "ru_RU.UTF-8"};

// The process runs under `name` while the object lives; numbers stay in "C", as the
// program keeps them.
class InLocale {
public:
    explicit InLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr))
    {
        active_ = std::setlocale(LC_ALL, name) != nullptr;
        std::setlocale(LC_NUMERIC, "C");
    }
    ~InLocale()
    {
        std::setlocale(LC_ALL, saved_.c_str());
        std::setlocale(LC_NUMERIC, "C");
    }
    InLocale(const InLocale&) = delete;
    InLocale& operator=(const InLocale&) = delete;
    bool Active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

void WriteBytes(const fs::path& path, const char* bytes)
{
    QFile f(QString::fromStdString(path.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The message without the file's name holds no Latin letter: what is left is the
// program's sentence and the reason.
void ExpectRussianAround(const std::string& message, const std::string& file)
{
    const size_t at = message.find(file);
    ASSERT_NE(at, std::string::npos) << "the file's name is missing: " << message;
    std::string rest = message;
    rest.erase(at, file.size());
    EXPECT_FALSE(HasLatinLetter(rest)) << message;
}

QString Artifacts()
{
    const QString dir = QStringLiteral(KORD4_BINARY_DIR "/artifacts");
    QDir().mkpath(dir);
    return dir;
}

// ---- a save of a settings or project file, a log's whole rewrite, a graph ----------

struct SaveCase {
    const char* name;
    // Makes the situation in the folder; gives the file a save is asked to write.
    std::function<fs::path(const fs::path& dir)> make;
    int err;  // when not 0: no situation on disk, the writer's call failed with it
    const char* reason;
    bool rightsHonoured;  // root's override of file permissions given up
};

const SaveCase SaveCases[] = {
    {"a folder where the file should be",
     [](const fs::path& dir) {
         fs::create_directory(dir / "проект.prj");
         return dir / "проект.prj";
     },
     0, "это папка, а не файл", false},
    {"a path through a file",
     [](const fs::path& dir) {
         WriteBytes(dir / "данные", "x");
         return dir / "данные" / "проект.prj";
     },
     0, "в пути к файлу вместо папки стоит файл", false},
    {"a read-only file",
     [](const fs::path& dir) {
         WriteBytes(dir / "kord4.ini", "[Program]\r\n");
         fs::permissions(dir / "kord4.ini", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return dir / "kord4.ini";
     },
     0, "файл только для чтения", false},
    {"a read-only file, for anyone but root",
     [](const fs::path& dir) {
         WriteBytes(dir / "проект.prj", "[Common]\r\n");
         fs::permissions(dir / "проект.prj", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return dir / "проект.prj";
     },
     0, "файл только для чтения", true},
    {"a name too long",
     [](const fs::path& dir) {
         std::string name;
         for (int i = 0; i < 140; ++i)
             name += "я";
         return dir / (name + ".prj");
     },
     0, "слишком длинное имя файла", false},
    {"a missing folder", [](const fs::path& dir) { return dir / "нет такой" / "проект.prj"; }, 0,
     "папка не найдена", false},
    {"a folder that may not be written",
     [](const fs::path& dir) {
         fs::create_directory(dir / "закрыта");
         fs::permissions(dir / "закрыта", fs::perms::owner_read | fs::perms::owner_exec);
         return dir / "закрыта" / "журнал.txt";
     },
     0, "нет прав на запись", true},
    {"a full disk", [](const fs::path& dir) { return dir / "проект.prj"; }, ENOSPC, "диск заполнен", false},
    {"a user's quota used up", [](const fs::path& dir) { return dir / "проект.prj"; }, EDQUOT,
     "диск заполнен (исчерпана квота пользователя)", false},
    {"a disk protected from writing", [](const fs::path& dir) { return dir / "проект.prj"; }, EROFS,
     "диск защищен от записи", false},
    {"an input/output error", [](const fs::path& dir) { return dir / "проект.prj"; }, EIO,
     "ошибка ввода-вывода (сбой диска или носителя)", false},
    {"the file-size limit", [](const fs::path& dir) { return dir / "журнал.txt"; }, EFBIG,
     "превышен предельный размер файла", false},
    {"an error the table lacks", [](const fs::path& dir) { return dir / "проект.prj"; }, EPROTO,
     "системная ошибка № 71", false},
};

struct Told {
    std::string reason;
    std::string sentence;  // what() of the failure
    std::string file;
};

Told SaveIn(const SaveCase& c, const fs::path& dir)
{
    const fs::path target = c.make(dir);
    try {
        if (c.err != 0)
            throw IniWriteError(target, SystemFailure{"write", c.err});
        if (c.rightsHonoured) {
            WithoutFileOverride rights;
            SaveWholeFile(target, "x");
        } else {
            SaveWholeFile(target, "x");
        }
    } catch (const IniWriteError& e) {
        return {e.Reason(), e.what(), e.FileName().string()};
    }
    ADD_FAILURE() << "the save went through";
    return {};
}

TEST(OperatorWords, EverySaveFailureIsARussianSentenceWithTheFileName)
{
    QFile table(Artifacts() + "/messages-ru-and-c.txt");
    ASSERT_TRUE(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
    table.write("Что читает оператор, когда файл не записан или не прочитан, под LANG=C и ru_RU.UTF-8.\n"
                "Подробности системы (вызов, ее собственные слова) идут в стандартный поток ошибок.\n");
    const auto line = [&table](const std::string& text) { table.write((text + "\n").c_str()); };

    for (const char* locale : Locales) {
        SCOPED_TRACE(locale);
        InLocale in(locale);
        ASSERT_TRUE(in.Active()) << "the locale " << locale << " is not generated on this machine";
        line(std::string("\n== ") + locale + " ==");
        line("-- сохранение файла настроек, проекта, журнала, графика --");
        for (const SaveCase& c : SaveCases) {
            SCOPED_TRACE(c.name);
            QTemporaryDir temp;
            ASSERT_TRUE(temp.isValid());
            const fs::path dir = fs::path(temp.path().toStdString());
            const Told told = SaveIn(c, dir);
            EXPECT_EQ(told.reason, c.reason);
            ExpectRussianAround(told.sentence, told.file);
            line(std::string(c.name) + ": " + told.sentence);

            // The graph's picture goes through the same writer and tells the same.
            if (c.err == 0) {
                QTemporaryDir again;
                const fs::path target = c.make(fs::path(again.path().toStdString()));
                WmfDevice picture(QSize(10, 10));
                {
                    QPainter p(&picture);
                    p.drawLine(0, 0, 5, 5);
                }
                QString error;
                bool saved = false;
                if (c.rightsHonoured) {
                    WithoutFileOverride rights;
                    saved = picture.Save(QString::fromStdString(target.string()), &error);
                } else {
                    saved = picture.Save(QString::fromStdString(target.string()), &error);
                }
                EXPECT_FALSE(saved);
                EXPECT_EQ(error.toStdString(), c.reason) << "graph";
            }
            fs::permissions(dir, fs::perms::owner_all);
            for (const auto& entry : fs::recursive_directory_iterator(dir))
                if (entry.is_directory())
                    fs::permissions(entry.path(), fs::perms::owner_all);
        }
    }
}

// ---- a protocol: its template read, its file written into the project's folder ----

struct WorkbookCase {
    const char* name;
    // Makes the situation in the folder; gives the template or the protocol's folder.
    std::function<QString(const QDir& dir)> make;
    bool template_;  // the template is read (else a protocol is saved into the folder)
    const char* reason;
    bool rightsHonoured;
};

const QString FixtureTemplate = QStringLiteral(KORD4_SOURCE_DIR "/plug-ins/resistance.xlsx");

const WorkbookCase WorkbookCases[] = {
    {"a template that is no workbook",
     [](const QDir& dir) {
         WriteBytes(dir.filePath("шаблон.xlsx").toStdString(), "это не книга");
         return dir.filePath("шаблон.xlsx");
     },
     true, "файл не является книгой электронной таблицы (это не архив)", false},
    {"a template that may not be read",
     [](const QDir& dir) {
         WriteBytes(dir.filePath("шаблон.xlsx").toStdString(), "PK");
         QFile::setPermissions(dir.filePath("шаблон.xlsx"), QFile::WriteOwner);
         return dir.filePath("шаблон.xlsx");
     },
     true, "нет прав на чтение", true},
    {"a missing template", [](const QDir& dir) { return dir.filePath("шаблон.xlsx"); }, true, "шаблон не найден",
     false},
    {"a protocol's folder that may not be written",
     [](const QDir& dir) {
         dir.mkdir("протоколы");
         QFile::setPermissions(dir.filePath("протоколы"), QFile::ReadOwner | QFile::ExeOwner);
         return dir.filePath("протоколы");
     },
     false, "нет прав на запись", true},
    {"a protocol's folder that is gone", [](const QDir& dir) { return dir.filePath("нет такой"); }, false,
     "папка не найдена", false},
    {"a protocol's folder that is a file",
     [](const QDir& dir) {
         WriteBytes(dir.filePath("протоколы").toStdString(), "x");
         return dir.filePath("протоколы");
     },
     false, "в пути к файлу вместо папки стоит файл", false},
};

TEST(OperatorWords, AProtocolsTemplateOrFolderIsToldInRussianWithItsName)
{
    QFile table(Artifacts() + "/messages-ru-and-c.txt");
    ASSERT_TRUE(table.open(QIODevice::Append));
    const auto line = [&table](const QString& text) { table.write((text + "\n").toUtf8()); };
    ASSERT_TRUE(QFile::exists(FixtureTemplate));

    for (const char* locale : Locales) {
        SCOPED_TRACE(locale);
        InLocale in(locale);
        ASSERT_TRUE(in.Active());
        line(QStringLiteral("\n== %1: протокол ==").arg(QString::fromLatin1(locale)));
        for (const WorkbookCase& c : WorkbookCases) {
            SCOPED_TRACE(c.name);
            QTemporaryDir temp;
            const QDir dir(temp.path());
            const QString place = c.make(dir);
            workbook::Application app;
            std::shared_ptr<workbook::Workbook> book;
            workbook::Result r = workbook::Result::Ok();
            {
                std::optional<WithoutFileOverride> rights;
                if (c.rightsHonoured)
                    rights.emplace();
                if (c.template_) {
                    r = app.NewWorkbook(place, book);
                } else {
                    ASSERT_TRUE(app.NewWorkbook(FixtureTemplate, book));
                    QString saved;
                    r = book->SaveNew(place, QStringLiteral("Партия 7-resistance"), saved);
                }
            }
            ASSERT_FALSE(r.ok());
            const std::string message = r.error().toStdString();
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            ExpectRussianAround(message, place.toStdString());
            line(QString::fromUtf8(c.name) + ": " + r.error());
            QFile::setPermissions(place, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
}

// ---- the table itself --------------------------------------------------------------

// Every error a lab meets has Russian words of its own, for a read as for a save,
// and no entry of the table holds a Latin letter.
TEST(OperatorWords, TheErrorTableSpeaksRussianForReadsAndSaves)
{
    const struct {
        int err;
        const char* reading;
        const char* writing;
    } cases[] = {
        {EACCES, "нет прав на чтение", "нет прав на запись"},
        {EPERM, "нет прав на чтение", "нет прав на запись"},
        {ENOENT, "файл не найден", "папка не найдена"},
        {EISDIR, "это папка, а не файл", "это папка, а не файл"},
        {ENOSPC, "диск заполнен", "диск заполнен"},
        {EIO, "ошибка ввода-вывода (сбой диска или носителя)", "ошибка ввода-вывода (сбой диска или носителя)"},
        {0, "системная ошибка № 0", "системная ошибка № 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemReason(c.err, FileAccess::Read), c.reading) << c.err;
        EXPECT_EQ(SystemReason(c.err, FileAccess::Write), c.writing) << c.err;
    }
    for (int err = 0; err < 200; ++err)
        for (const FileAccess access : {FileAccess::Read, FileAccess::Write})
            EXPECT_FALSE(HasLatinLetter(SystemReason(err, access))) << err;
}

// A failure that is no system error number reaches the operator in Russian too:
// the program's own Russian text as it stands, anything in English replaced.
TEST(OperatorWords, AnExceptionIsToldInRussian)
{
    const struct {
        const char* name;
        std::function<void()> raise;
        const char* reason;
    } cases[] = {
        {"the program's own words", [] { throw std::runtime_error("окно не приняло обновление"); },
         "окно не приняло обновление"},
        {"a file system call", [] {
             throw fs::filesystem_error("rename", fs::path("/a"), std::make_error_code(std::errc::not_a_directory));
         },
         "в пути к файлу вместо папки стоит файл"},
        {"memory", [] { throw std::bad_alloc(); }, "недостаточно памяти"},
        {"an English text", [] { throw std::logic_error("vector::_M_range_check"); }, "внутренняя ошибка программы"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            ADD_FAILURE() << "nothing raised";
        } catch (const std::exception& e) {
            EXPECT_EQ(ExceptionReason(e), c.reason);
        }
    }
}

}  // namespace
}  // namespace kord4
