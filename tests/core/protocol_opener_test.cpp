// Where a protocol is kept and what the operator hears when it is, or is not, opened:
// the desktop's own opener (xdg-mime asked for the program of .xlsx files, xdg-open
// run with the file) played by small scripts on the PATH, a project folder that can
// or cannot be written.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "file_rights.h"
#include "protocol_fixture.h"
#include "reason.h"

namespace kord4::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// Pt100's nominal resistance at t.
long double Pt100(long double t) { return 100 * (1 + 3.9083E-3L * t - 5.775E-7L * t * t); }

// Two points of one Pt100 at 0 and 100 °C, the project in the fixture's folder.
void TwoPoints(ProtocolStandIns& m)
{
    for (int k = 0; k < 2; ++k) {
        TPointRez& p = m.AddPoint(100.0L * k, 100.0L * k, -1, -1);
        SensorAt a;
        a.kind = 3;
        a.name = U("ТСП");
        a.serial = "S-1";
        a.nsh = 15;
        a.cls = 1;
        a.tMin = "-50";
        a.tMax = "200";
        a.value = Pt100(100.0L * k);
        ProtocolStandIns::Set(p, 1, a);
    }
}

// The scripts a case puts on the PATH instead of the desktop's.
void WriteScript(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n" + text).toUtf8());
    f.close();
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// PATH holds only the given folder while the object lives.
class OnlyOnPath {
public:
    explicit OnlyOnPath(const QString& folder) : saved_(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(folder)); }
    ~OnlyOnPath() { qputenv("PATH", saved_); }
    OnlyOnPath(const OnlyOnPath&) = delete;
    OnlyOnPath& operator=(const OnlyOnPath&) = delete;

private:
    QByteArray saved_;
};

struct OpenerCase {
    const char* name;
    const char* handler;  // what `xdg-mime query default` prints; nullptr: no xdg-mime
    int openerExit;       // xdg-open's exit status; -1: no xdg-open
    bool folderWritable;
    ProtocolOutcome outcome;
    bool kept;            // the protocol lies in the project's folder
    const char* told;     // the message box starts so, "%1" the file or the folder; "" none
};

TEST(ProtocolOpener, OutcomesTellTheOperatorWhereTheProtocolIs)
{
    const OpenerCase cases[] = {
        {"opened", "libreoffice-calc.desktop", 0, true, ProtocolOutcome::Written, true, ""},
        {"no program for .xlsx", "", 0, true, ProtocolOutcome::NotOpened, true,
         "Протокол сохранён в файле %1, но не открыт: в системе нет программы для таблиц .xlsx (установите "
         "LibreOffice Calc)"},
        {"no xdg-mime to ask", nullptr, 0, true, ProtocolOutcome::NotOpened, true,
         "Протокол сохранён в файле %1, но не открыт: в системе нет программы для таблиц .xlsx (установите "
         "LibreOffice Calc)"},
        // The opener's own words go to standard error: before, "(xdg-open: no method
        // available for opening '…')", "(xdg-open: exit status 4)" and Qt's text of a
        // program that did not start followed the sentence.
        {"the opener fails", "libreoffice-calc.desktop", 3, true, ProtocolOutcome::NotOpened, true,
         "Протокол сохранён в файле %1, но не открыт: программа открытия файлов сообщила об ошибке"},
        {"the opener fails silently", "libreoffice-calc.desktop", 4, true, ProtocolOutcome::NotOpened, true,
         "Протокол сохранён в файле %1, но не открыт: программа открытия файлов сообщила об ошибке"},
        {"no opener to run", "libreoffice-calc.desktop", -1, true, ProtocolOutcome::NotOpened, true,
         "Протокол сохранён в файле %1, но не открыт: программа открытия файлов сообщила об ошибке"},
        // Before, "протокол не сохранён в папке … (cannot write into the folder …:
        // Permission denied)", the system's words in the locale's language.
        {"folder not writable", "libreoffice-calc.desktop", 0, false, ProtocolOutcome::Failed, false,
         "Ошибка! Протокол не сформирован: в папку %1 нельзя записать: нет прав на запись"},
    };
    for (const OpenerCase& oc : cases) {
        SCOPED_TRACE(oc.name);
        ProtocolStandIns m;
        QStringList pane;
        m.State().ShowMessage = [&pane](const QString& text) { pane << text; };
        m.excel.setOpener(&workbook::Application::OpenOnDesktop);
        TwoPoints(m);

        QTemporaryDir bin;
        const QString asked = bin.filePath("asked");
        if (oc.handler != nullptr)
            WriteScript(bin.filePath("xdg-mime"), QStringLiteral("echo '%1'\n").arg(oc.handler));
        if (oc.openerExit == 3)
            WriteScript(bin.filePath("xdg-open"),
                        QStringLiteral("printf '%s' \"$1\" > '%1'\necho \"xdg-open: no method available for opening "
                                       "'$1'\" >&2\nexit 3\n")
                            .arg(asked));
        else if (oc.openerExit >= 0)
            WriteScript(bin.filePath("xdg-open"),
                        QStringLiteral("printf '%s' \"$1\" > '%1'\nexit %2\n").arg(asked).arg(oc.openerExit));

        const QString folder = m.shown.filePath(U("проекты"));
        ASSERT_TRUE(QDir().mkpath(folder));
        m.State().PrjFileName = folder + U("/Партия 7.prj");
        const QString expected = folder + U("/Партия 7-resistance-20260312-140500.xlsx");

        ProtocolOutcome outcome;
        {
            OnlyOnPath path(bin.path());
            if (oc.folderWritable) {
                outcome = m.Record();
            } else {
                ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
                WithoutFileOverride rights;
                outcome = m.Record();
            }
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        EXPECT_EQ(outcome, oc.outcome);
        EXPECT_EQ(QFileInfo::exists(expected), oc.kept);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  oc.kept ? QStringList{QFileInfo(expected).fileName()} : QStringList{});
        EXPECT_EQ(pane, oc.kept ? QStringList{U("Протокол сохранён в файле ") + expected} : QStringList{});
        if (*oc.told == '\0') {
            EXPECT_TRUE(m.Told().isEmpty()) << m.Told().join("; ").toStdString();
        } else {
            ASSERT_EQ(m.Told().size(), 1);
            const QString want = U(oc.told).arg(oc.kept ? expected : folder);
            EXPECT_TRUE(m.Told().front().startsWith(want))
                << m.Told().front().toStdString() << "\nwanted\n" << want.toStdString();
            // Russian words but for the file's name and the format and program the
            // operator is pointed to.
            QString words = m.Told().front();
            for (const QString& named : {expected, folder, QStringLiteral(".xlsx"), QStringLiteral("LibreOffice Calc")})
                words.remove(named);
            EXPECT_FALSE(HasLatinLetter(words.toStdString())) << m.Told().front().toStdString();
        }
        // The opener was handed the saved file itself.
        if (oc.kept && oc.handler != nullptr && *oc.handler != '\0' && oc.openerExit >= 0) {
            QFile f(asked);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(f.readAll()), expected);
        }
        EXPECT_TRUE(m.State().rez.btnRezProtocol->isEnabled());
    }
}

// Named after the project, the kind and the time, beside the project: a new project's
// protocols go to the documents folder where it lies; a second protocol within the
// same second is kept beside the first.
TEST(ProtocolOpener, ProtocolsLastBesideTheirProject)
{
    ProtocolStandIns m;
    TwoPoints(m);
    const QString docs = m.shown.filePath(U("Документы"));
    ASSERT_TRUE(QDir().mkpath(docs));
    const struct {
        QString project;
        QString file;
    } cases[] = {
        {docs + "/noname.prj", docs + "/noname-resistance-20260312-140500.xlsx"},
        {docs + "/noname.prj", docs + "/noname-resistance-20260312-140500-2.xlsx"},
        {m.shown.filePath("lab/e2e.prj"), m.shown.filePath("lab/e2e-resistance-20260312-140500.xlsx")},
    };
    QDir().mkpath(m.shown.filePath("lab"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        m.opened.clear();
        m.State().PrjFileName = c.project;
        ASSERT_EQ(m.Record(), ProtocolOutcome::Written) << m.Told().join("; ").toStdString();
        EXPECT_EQ(m.opened, QStringList{c.file});
        EXPECT_TRUE(QFileInfo::exists(c.file));
    }
}

}  // namespace
}  // namespace kord4::test
