// The project commands of the File menu as one table (state before, command, the
// operator's answers, how a save ends → state, file, caption, file on disk, what the
// operator was told), and the status update as the six rows of its own table.
#include <QGroupBox>
#include <QMessageBox>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <sys/stat.h>

#include "fcalibrat_u.h"
#include "file_rights.h"
#include "main_fixture.h"
#include "reason.h"

namespace kord4::test {
namespace {

using Button = QMessageBox::StandardButton;
// Drives the main window's File-menu project commands from a table of starting states and scripted
// operator answers. After each command it checks the project state, file name, caption, prompts
// and disk contents. Further tests cover the text of a failed save under two locales, the save
// dialog's starting folder, what New and Close show, the enabling and visibility rules of the
// status update, and the modified flag. Answers, save and open names are queued in the fixture's
// prompts before a command is clicked, and the table test expects each queue to be drained by it.
constexpr Button Yes = QMessageBox::Yes;
constexpr Button No = QMessageBox::No;
constexpr Button Cancel = QMessageBox::Cancel;

// Starting states that Enter sets up: no project, a fresh project, P loaded unchanged, P loaded
// then edited, and R (in the folder the table test makes read-only) loaded then edited.
enum class Before { None, New, Saved, Modified, ModifiedReadOnly };
// The enumerator order is the index into MenuItem's array, so reordering it changes which File
// menu action a case clicks.
enum class Cmd { New, Open, Save, SaveAs, Close };

// Q1 is expected as the first question and Q2 as the second, whenever a case counts that many.
const char* const Q1 = "Закрыть текущий проект?";
const char* const Q2 = "Текущий проект был изменен. Сохранить изменения?";

class CommandsTest : public MainTest {
protected:
    // P and R get the same minimal content, and Q also gets an FIO line so it differs from P. X is
    // not written here, because the table checks whether a command created it. R is written while
    // its folder is still writable.
    CommandsTest()
    {
        InstallationWithoutProject();
        P = docs + "/P.prj";
        Q = docs + "/Q.prj";
        X = docs + U("/новый.prj");
        R = docs + U("/только чтение/R.prj");
        WriteCp1251(P, "[Common]\nActivePage=0\n");
        WriteCp1251(Q, U("[Common]\nActivePage=0\nFIO=Открытый\n"));
        WriteCp1251(R, "[Common]\nActivePage=0\n");
    }
    // Restores write and search permission on R's folder, whatever a test left it at.
    ~CommandsTest() override { chmod(QFile::encodeName(QFileInfo(R).path()).constData(), 0755); }

    // The edited states change edSet01 after loading and rely on the settings page's change
    // handler to mark the project modified. They differ only in which file was loaded.
    void Enter(Before before)
    {
        TfrmMain& w = *main;
        switch (before) {
        case Before::None:
            break;
        case Before::New:
            w.NewProject();
            break;
        case Before::Saved:
            LoadProject(State(), w, P);
            break;
        case Before::Modified:
            LoadProject(State(), w, P);
            w.frmSettings->edSet01->setText(U("изменено"));
            break;
        case Before::ModifiedReadOnly:
            LoadProject(State(), w, R);
            w.frmSettings->edSet01->setText(U("изменено"));
            break;
        }
    }

    // Maps New, Open, Save, SaveAs and Close to miFile01 through miFile05 in that order.
    QAction* MenuItem(Cmd cmd) const
    {
        QAction* items[] = {main->miFile01, main->miFile02, main->miFile03, main->miFile04,
                            main->miFile05};
        return items[static_cast<int>(cmd)];
    }

    QString P, Q, X, R;
};

TEST_F(CommandsTest, StateCommandAnswersAndSaveOutcome)
{
    // A save name "ro" is a file in the read-only folder; "" cancels a dialog.
    struct Case {
        const char* what;
        Before before;
        Cmd cmd;
        // Consumed in order by the question boxes the command raises.
        std::vector<Button> answers;
        // Mapped at the loop's start: "X" becomes X, "ro" becomes R, anything else an empty name.
        std::vector<const char*> saveNames;
        std::vector<const char*> openNames;
        // After:
        int state;
        const char* file;  // "", "noname", "P", "Q", "X", "R"
        // How many question boxes were shown; the first must be Q1 and the second Q2.
        int questions;
        bool told;      // a message box with the file and the reason
        bool pWritten;  // P's bytes replaced by a saved project
        bool xWritten;
    };
    // Trace of "modified, New, save fails": R is loaded and edited. Yes answers Q1 and Yes answers
    // Q2, and the save onto R is refused while its folder is 0555. So the state stays 0 with R as
    // the file, two questions and one message were shown, P is untouched and X does not exist.
    const Case cases[] = {
        {"none, New", Before::None, Cmd::New, {}, {}, {}, 0, "noname", 0, false, false, false},
        {"none, Open", Before::None, Cmd::Open, {}, {}, {"Q"}, 1, "Q", 0, false, false, false},
        {"none, Open cancelled", Before::None, Cmd::Open, {}, {}, {""}, 2, "", 0, false, false, false},
        {"saved, New, Q1 No", Before::Saved, Cmd::New, {No}, {}, {}, 1, "P", 1, false, false, false},
        {"saved, New, Q1 Cancel", Before::Saved, Cmd::New, {Cancel}, {}, {}, 1, "P", 1, false, false, false},
        {"saved, New, Q1 Yes", Before::Saved, Cmd::New, {Yes}, {}, {}, 0, "noname", 1, false, false, false},
        {"new, New, save name cancelled", Before::New, Cmd::New, {Yes, Yes}, {""}, {}, 0, "noname", 2, false, false, false},
        {"new, New, saved under a name", Before::New, Cmd::New, {Yes, Yes}, {"X"}, {}, 0, "noname", 2, false, false, true},
        {"modified, New, saved", Before::Modified, Cmd::New, {Yes, Yes}, {}, {}, 0, "noname", 2, false, true, false},
        {"modified, New, save fails", Before::ModifiedReadOnly, Cmd::New, {Yes, Yes}, {}, {}, 0, "R", 2, true, false, false},
        {"modified, New, Q2 No", Before::Modified, Cmd::New, {Yes, No}, {}, {}, 0, "noname", 2, false, false, false},
        {"modified, New, Q2 Cancel", Before::Modified, Cmd::New, {Yes, Cancel}, {}, {}, 0, "P", 2, false, false, false},
        {"modified, Open, saved", Before::Modified, Cmd::Open, {Yes, Yes}, {}, {"Q"}, 1, "Q", 2, false, true, false},
        {"modified, Open, save fails", Before::ModifiedReadOnly, Cmd::Open, {Yes, Yes}, {}, {}, 0, "R", 2, true, false, false},
        {"new, Open, save name cancelled", Before::New, Cmd::Open, {Yes, Yes}, {""}, {}, 0, "noname", 2, false, false, false},
        {"modified, Open, Q2 No", Before::Modified, Cmd::Open, {Yes, No}, {}, {"Q"}, 1, "Q", 2, false, false, false},
        {"modified, Open, Q1 No", Before::Modified, Cmd::Open, {No}, {}, {}, 0, "P", 1, false, false, false},
        {"saved, Open, dialog cancelled", Before::Saved, Cmd::Open, {Yes}, {}, {""}, 2, "", 1, false, false, false},
        {"modified, Save", Before::Modified, Cmd::Save, {}, {}, {}, 1, "P", 0, false, true, false},
        {"new, Save under a name", Before::New, Cmd::Save, {}, {"X"}, {}, 1, "X", 0, false, false, true},
        {"new, Save cancelled", Before::New, Cmd::Save, {}, {""}, {}, 0, "noname", 0, false, false, false},
        {"modified, Save fails", Before::ModifiedReadOnly, Cmd::Save, {}, {}, {}, 0, "R", 0, true, false, false},
        {"saved, Save as", Before::Saved, Cmd::SaveAs, {}, {"X"}, {}, 1, "X", 0, false, false, true},
        {"saved, Save as cancelled", Before::Saved, Cmd::SaveAs, {}, {""}, {}, 1, "P", 0, false, false, false},
        {"saved, Save as into a read-only folder", Before::Saved, Cmd::SaveAs, {}, {"ro"}, {}, 1, "P", 0, true, false, false},
        {"modified, Close, saved", Before::Modified, Cmd::Close, {Yes, Yes}, {}, {}, 2, "", 2, false, true, false},
        {"modified, Close, save fails", Before::ModifiedReadOnly, Cmd::Close, {Yes, Yes}, {}, {}, 0, "R", 2, true, false, false},
        {"modified, Close, Q2 No", Before::Modified, Cmd::Close, {Yes, No}, {}, {}, 2, "", 2, false, false, false},
        {"modified, Close, Q1 No", Before::Modified, Cmd::Close, {No}, {}, {}, 0, "P", 1, false, false, false},
        {"saved, Close", Before::Saved, Cmd::Close, {Yes}, {}, {}, 2, "", 1, false, false, false},
        {"new, Close, Q2 Cancel", Before::New, Cmd::Close, {Yes, Cancel}, {}, {}, 0, "noname", 2, false, false, false},
    };
    // Taken once, before any case runs. P is restored to these bytes each iteration, so pWritten
    // compares against the original file. R is only ever compared, because every case must leave
    // it as written.
    const QByteArray pBefore = FileBytes(P);
    const QByteArray rBefore = FileBytes(R);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes xWritten depend only on the current case.
        QFile::remove(X);
        WriteBytes(P, pBefore);
        // A fresh window each iteration; main.reset at the end of the loop discards it.
        TfrmMain& w = Start();
        Enter(c.before);
        // Cleared after Enter so that only the command's own prompts are counted.
        prompts.questions.clear();
        prompts.messages.clear();
        prompts.answers.assign(c.answers.begin(), c.answers.end());
        prompts.saveNames.clear();
        for (const char* n : c.saveNames)
            prompts.saveNames.push_back(QString(n) == "X" ? X : QString(n) == "ro" ? R : QString());
        prompts.openNames.clear();
        for (const char* n : c.openNames)
            prompts.openNames.push_back(QString(n) == "Q" ? Q : QString());

        // The folder is read-only only around the click, so Enter can still load R and the restore
        // of P is unaffected.
        const QString folder = QFileInfo(R).path();
        chmod(QFile::encodeName(folder).constData(), 0555);
        {
            const WithoutFileOverride asAnyone;
            w.MenuFileClick(MenuItem(c.cmd));
        }
        chmod(QFile::encodeName(folder).constData(), 0755);

        // Short names from the table: "" means no project file, and "noname" is the default name a
        // new project gets in the documents folder.
        const std::map<std::string, QString> files = {
            {"", ""}, {"noname", docs + "/noname.prj"}, {"P", P}, {"Q", Q}, {"X", X}, {"R", R}};
        const QString file = files.at(c.file);
        EXPECT_EQ(State().PrjState, c.state);
        EXPECT_EQ(State().PrjFileName, file);
        EXPECT_EQ(w.frmSettings->edSet12->text(), file);
        // The caption carries only the file's name, never its folder.
        EXPECT_EQ(Caption(), file.isEmpty() ? U("КЛВ (версия 4.22)")
                                            : U("КЛВ (версия 4.22) - ") + QFileInfo(file).fileName());
        // An assertion, so the indexing into questions below stays in range.
        ASSERT_EQ(static_cast<int>(prompts.questions.size()), c.questions);
        if (c.questions > 0) {
            EXPECT_EQ(prompts.questions[0].text, U(Q1));
        }
        if (c.questions > 1) {
            EXPECT_EQ(prompts.questions[1].text, U(Q2));
        }
        for (const auto& q : prompts.questions)
            EXPECT_EQ(q.caption, U("Внимание!"));
        // An entry left in a queue means the command asked fewer questions or showed fewer dialogs
        // than the row expects.
        EXPECT_TRUE(prompts.answers.empty());
        EXPECT_TRUE(prompts.saveNames.empty());
        EXPECT_TRUE(prompts.openNames.empty());

        // Only a failed save tells the operator anything; in this table, every such failure is a
        // write into R's read-only folder.
        EXPECT_EQ(prompts.messages.size(), c.told ? 1u : 0u);
        if (c.told && !prompts.messages.empty()) {
            EXPECT_EQ(prompts.messages[0].caption, U("КЛВ - версия 4.22"));
            EXPECT_TRUE(prompts.messages[0].text.contains(R)) << prompts.messages[0].text.toStdString();
            // The reason in the operator's words: the folder may not be written.
            EXPECT_TRUE(prompts.messages[0].text.contains(U("нет прав на запись")))
                << prompts.messages[0].text.toStdString();
            EXPECT_TRUE(w.spMessage->text().startsWith(U("Проект не сохранен"))) << w.spMessage->text().toStdString();
        }
        // The three disk checks: P was rewritten exactly when the project was saved onto it, X
        // exists only when a save under it succeeded, and R never changes.
        EXPECT_EQ(FileBytes(P) != pBefore, c.pWritten);
        EXPECT_EQ(QFileInfo::exists(X), c.xWritten);
        EXPECT_EQ(FileBytes(R), rBefore);
        main.reset();
    }
}

// A save onto a name the disk refuses: the operator reads the file's name and a
// Russian reason under LANG=C as under ru_RU.UTF-8, never the system's words.
TEST_F(CommandsTest, AFailedSaveIsToldInRussianWhateverTheLocale)
{
    // A directory whose name looks like a project file, used as a save target.
    const QString folderInPlace = docs + U("/папка.prj");
    ASSERT_TRUE(QDir().mkpath(folderInPlace));
    // A path whose parent is P, a regular file, so no folder exists on the way to it.
    const QString throughAFile = P + U("/проект.prj");
    const struct {
        const char* locale;
        QString name;
        const char* reason;  // before: "rename: Is a directory", "rename: Это каталог", ...
    } cases[] = {
        {"C", folderInPlace, "это папка, а не файл"},
        {"ru_RU.UTF-8", folderInPlace, "это папка, а не файл"},
        {"C", throughAFile, "в пути к файлу вместо папки стоит файл"},  // "access: Not a directory"
        {"ru_RU.UTF-8", throughAFile, "в пути к файлу вместо папки стоит файл"},
    };
    // One loaded project serves all four cases, because each failed save leaves P as the project's
    // file.
    TfrmMain& w = Start();
    LoadProject(State(), w, P);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.name.toStdString());
        // The current locale is kept so it can be put back after the command.
        const std::string saved = std::setlocale(LC_ALL, nullptr);
        // Fails the case where the ru_RU.UTF-8 locale is not installed, rather than silently
        // testing C twice.
        ASSERT_NE(std::setlocale(LC_ALL, c.locale), nullptr);
        // LC_NUMERIC is held at "C" after each switch so numbers keep a dot as the decimal point.
        std::setlocale(LC_NUMERIC, "C");
        prompts.messages.clear();
        prompts.saveNames = {c.name};
        w.MenuFileClick(MenuItem(Cmd::SaveAs));
        std::setlocale(LC_ALL, saved.c_str());
        std::setlocale(LC_NUMERIC, "C");

        ASSERT_EQ(prompts.messages.size(), 1u);
        QString text = prompts.messages[0].text;
        EXPECT_TRUE(text.startsWith(U("Проект не сохранен"))) << text.toStdString();
        EXPECT_TRUE(text.contains(U("Файл: ") + c.name)) << text.toStdString();
        EXPECT_TRUE(text.contains(U("Причина: ") + U(c.reason))) << text.toStdString();
        // The file name is removed before the Latin-letter check, because paths may hold Latin
        // letters that are not part of the message.
        text.remove(c.name);
        EXPECT_FALSE(HasLatinLetter(text.toStdString())) << prompts.messages[0].text.toStdString();
        // A refused Save as leaves the project under its old name.
        EXPECT_EQ(State().PrjFileName, P);
    }
}

// A new project is named noname.prj in the documents folder. Saving under that name in either
// letter case opens the save dialog there instead of writing the file.
TEST_F(CommandsTest, NamelessSaveAsksInTheDocumentsFolderInAnyLetterCase)
{
    TfrmMain& w = Start();
    w.NewProject();
    for (const QString& name : {docs + "/noname.prj", docs + "/NoName.PRJ"}) {
        SCOPED_TRACE(name.toStdString());
        // An empty save name cancels the dialog, so SaveProject reports false and nothing is
        // written.
        prompts.saveNames = {""};
        prompts.fileDialogs.clear();
        EXPECT_FALSE(SaveProject(State(), w, name, docs));
        ASSERT_EQ(prompts.fileDialogs.size(), 1u);
        EXPECT_EQ(prompts.fileDialogs[0].text, docs);  // the dialog's first folder
        EXPECT_EQ(prompts.filters[0], U("Проект (*.prj)"));
        // The dialog's default suffix, added to a name typed without one.
        EXPECT_EQ(prompts.lastSuffix, "prj");
        EXPECT_FALSE(QFileInfo::exists(name));
    }
    // After a file is chosen, Open and Save as start in its folder.
    const QString other = root.path() + "/other/A.prj";
    // The folder must exist for Save as to write A.prj into it.
    QDir().mkpath(root.path() + "/other");
    prompts.saveNames = {other};
    // miFile04 is Save as.
    w.MenuFileClick(w.miFile04);
    EXPECT_EQ(w.LastDialogFolder(), root.path() + "/other");
    // Yes answers Q1 ("close the current project?"). The empty open name then cancels the open
    // dialog, so only its starting folder is checked.
    prompts.answers = {Yes};
    prompts.openNames = {""};
    prompts.fileDialogs.clear();
    w.MenuFileClick(w.tbtnOpen);
    ASSERT_EQ(prompts.fileDialogs.size(), 1u);
    EXPECT_EQ(prompts.fileDialogs[0].text, root.path() + "/other");
}

// New fills the pages with the defaults below and selects page 0. Close empties the file field and
// switches to page 1.
TEST_F(CommandsTest, NewAndCloseShowTheirCaptionsAndMessages)
{
    TfrmMain& w = Start();
    w.MenuFileClick(w.tbtnNew);
    EXPECT_EQ(Caption(), U("КЛВ (версия 4.22) - noname.prj"));
    EXPECT_EQ(w.spMessage->text(), U("Создан новый проект - noname.prj"));
    EXPECT_EQ(w.frmSettings->edSet07->text(), U("КОРД"));
    EXPECT_DOUBLE_EQ(w.seIzm1->value(), 0.01);
    EXPECT_EQ(w.seIzm2->value(), 1);
    EXPECT_EQ(w.seIzm3->value(), 10);
    EXPECT_EQ(w.edIzm01_->text(), "0.00000");
    EXPECT_EQ(w.pcMain->currentIndex(), 0);
    EXPECT_EQ(w.frmSettings->cbBaudRate->currentText(), "9600");

    // Yes to Q1 and No to Q2 close the new project without saving it.
    prompts.answers = {Yes, No};
    w.MenuFileClick(w.tbtnClose);
    EXPECT_EQ(Caption(), U("КЛВ (версия 4.22)"));
    EXPECT_EQ(w.spMessage->text(), U("Проект noname.prj закрыт"));
    EXPECT_EQ(w.frmSettings->edSet12->text(), "");
    EXPECT_EQ(w.pcMain->currentIndex(), 1);
    EXPECT_TRUE(w.isEnabled());
}

// Each row pairs a project state with whether an instrument exchange is running, and gives which
// commands are enabled and the project pane's text.
TEST_F(CommandsTest, UpdateStatusSixRows)
{
    struct Row {
        uint8_t prj;
        uint8_t exchange;
        bool newProject, open, save, saveAs, close, calibration, adc;
        const char* project;
    };
    const Row rows[] = {
        {0, 0, true, true, true, true, true, true, true, "Текущий проект изменен"},
        {0, 1, false, false, true, true, false, false, false, "Текущий проект изменен"},
        {1, 0, true, true, false, true, true, true, true, "Текущий проект сохранен"},
        {1, 1, false, false, false, false, false, false, false, "Текущий проект сохранен"},
        {2, 0, true, true, false, false, false, false, true, "Нет открытого проекта"},
        {2, 1, false, false, false, false, false, false, false, "Нет открытого проекта"},
    };
    TfrmMain& w = Start();
    w.NewProject();
    w.ShowPage(4);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "PrjState " << int(r.prj) << ", exchange " << int(r.exchange));
        // Both lists are checked before every row, so the no-project rows show that the update
        // unchecks them while the other rows keep the mark.
        w.clbTerm->item(0)->setCheckState(Qt::Checked);
        w.clbCalibr->item(0)->setCheckState(Qt::Checked);
        State().PrjState = r.prj;
        // A claim as the Service holder stands for a running exchange; an empty claim stands for
        // none. Its lifetime ends with the iteration.
        const InstrumentClaim exchange =
            r.exchange ? State().instrument.Claim(InstrumentOwner::Holder::Service) : InstrumentClaim{};
        w.UpdateStatus();

        EXPECT_EQ(w.miFile01->isEnabled(), r.newProject);
        EXPECT_EQ(w.tbtnNew->isEnabled(), r.newProject);
        EXPECT_EQ(w.miFile02->isEnabled(), r.open);
        EXPECT_EQ(w.tbtnOpen->isEnabled(), r.open);
        EXPECT_EQ(w.miFile03->isEnabled(), r.save);
        EXPECT_EQ(w.tbtnSave->isEnabled(), r.save);
        EXPECT_EQ(w.miFile04->isEnabled(), r.saveAs);
        EXPECT_EQ(w.miFile05->isEnabled(), r.close);
        EXPECT_EQ(w.tbtnClose->isEnabled(), r.close);
        for (QAction* a : w.miCalibItems)
            EXPECT_EQ(a->isEnabled(), r.calibration);
        // The ninth item stays hidden, and a hidden action is never enabled.
        for (size_t i = 0; i + 1 < w.miADCItems.size(); ++i)
            EXPECT_EQ(w.miADCItems[i]->isEnabled(), r.adc) << "item " << i;
        // Always available.
        EXPECT_TRUE(w.tbtnProgSet->isEnabled());
        EXPECT_TRUE(w.tbtnExit->isEnabled());

        // Editing of the instrument's users follows the exchange; the connection and
        // its services are the project's.
        EXPECT_EQ(w.frmSettings->gbConnection->isEnabled(), r.prj != 2 && r.exchange == 0);
        EXPECT_EQ(w.frmSettings->btnSetInitialize->isEnabled(), r.prj != 2 && r.exchange == 0);
        EXPECT_EQ(w.frmTermometr->gb1->isEnabled(), r.exchange == 0);
        EXPECT_EQ(w.frmCalibrat->gb1->isEnabled(), r.exchange == 0);

        // Panes.
        EXPECT_EQ(w.gsExchangeStatus->text(), r.exchange ? U("Идет обмен") : U("Нет обмена"));
        EXPECT_EQ(w.gsExchangeStatus->palette().color(QPalette::WindowText) == QColor(Qt::blue),
                  r.exchange == 1);
        // Status image 2 marks an exchange and image 3 no exchange. The project glyph uses image 0
        // or 1 by state and is empty with no project.
        EXPECT_EQ(w.gsExchangeGlyph->pixmap().toImage(),
                  w.ilStatus[r.exchange ? 2 : 3].pixmap(13, 13).toImage());
        EXPECT_EQ(w.gsProjectStatus->text(), U(r.project));
        if (r.prj == 2) {
            EXPECT_TRUE(w.gsProjectGlyph->pixmap().isNull());
        } else {
            EXPECT_EQ(w.gsProjectGlyph->pixmap().toImage(), w.ilStatus[r.prj].pixmap(13, 13).toImage());
        }

        // Tabs.
        for (int i = 0; i < w.pcMain->count(); ++i)
            EXPECT_EQ(w.pcMain->isTabVisible(i), r.prj != 2 || i == 1 || i == 2) << "tab " << i;
        if (r.prj == 2) {
            EXPECT_EQ(w.pcMain->currentIndex(), 1);
            EXPECT_EQ(w.clbTerm->item(0)->checkState(), Qt::Unchecked);
            EXPECT_EQ(w.clbCalibr->item(0)->checkState(), Qt::Unchecked);
        } else {
            EXPECT_EQ(w.clbTerm->item(0)->checkState(), Qt::Checked);
        }
        // Page 4 is shown again, so the next row starts from the same page after a no-project row
        // moved to tab 1.
        w.ShowPage(4);
    }
}

// Loading gives state 1. Marking the project modified drops it to 0, and further edits keep it at
// 0. A save onto P returns it to 1 with a message naming the file.
TEST_F(CommandsTest, ProjectModifiedOnlyOnceUntilSaved)
{
    TfrmMain& w = Start();
    LoadProject(State(), w, P);
    ASSERT_EQ(State().PrjState, 1);
    w.SetProjectModified();
    EXPECT_EQ(State().PrjState, 0);
    EXPECT_EQ(w.gsProjectStatus->text(), U("Текущий проект изменен"));
    // Every change handler of the pages reaches the same rule.
    w.frmSettings->edSet02->setText("x");
    EXPECT_EQ(State().PrjState, 0);
    EXPECT_TRUE(SaveProject(State(), w, P, docs));
    EXPECT_EQ(State().PrjState, 1);
    EXPECT_EQ(w.spMessage->text(), U("Текущий проект сохранен - P.prj"));
}

}  // namespace
}  // namespace kord4::test
