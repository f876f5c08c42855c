// The small dialogs: access words from the settings file, the program settings of
// section "Program", the additional information and the about box.
#include <QCheckBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "about_u.h"
#include "cp1251.h"
#include "faccess_u.h"
#include "fit_check.h"
#include "fprset_u.h"
#include "fset_info_u.h"
#include "fset_u.h"
#include "inifile.h"
#include "page_fixture.h"

namespace kord4::test {
namespace {

// Passes the UTF-8 text through Cp1251 and wraps the result in a QByteArray, so that expected
// settings-file contents can be compared byte for byte with what FileBytes reads back.
QByteArray Cp(const char* utf8) { return QByteArray::fromStdString(Cp1251(utf8)); }

// ---- access words ----------------------------------------------------------------

class AccessTest : public PageTest {
protected:
    AccessTest()
    {
        // The page is kept so that each access dialog's callback can refresh its access field
        // edSet13, which the tests then read.
        settings = new TfrmSettings(link, window.get());
        // Puts in a callback that does nothing, so any status update requested while a word is
        // handled has no effect in these tests.
        link.onUpdateStatus = [] {};
    }

    // The words of this installation, as the README tells an administrator to set them.
    void WriteWords()
    {
        // Only SHA-256 digests go into the file, never the words themselves. Index i of
        // AccessLevelKeys holds the word for level i, so "lantern 4" becomes level 3.
        IniFile ini(state.SettingsPath().toStdString());
        const char* words[] = {"kiwi-0", "garnet-1", "Як-2", "lantern 4"};
        for (int i = 0; i < 4; ++i)
            ini.WriteString(AccessSection, AccessLevelKeys[i],
                            AccessWordDigest(QString::fromUtf8(words[i])).toStdString());
        // Hexadecimal digits in capitals are read as well.
        ini.WriteString(AccessSection, AccessHideKey,
                        AccessWordDigest(QString::fromUtf8("папоротник")).toUpper().toStdString());
        // The dialog reads the settings file itself, so the written keys must reach the disk
        // before any word is entered.
        ini.UpdateFile();
    }

    // The word typed into the dialog and OK pressed.
    void Enter(const QString& word)
    {
        // A new dialog is made for each word, and its callback refreshes the settings page. This
        // lets edSet13 show the state that this one word left behind.
        TfrmAccess dialog(link, [this] { settings->ShowAccessLevel(); });
        dialog.show();
        EXPECT_TRUE(dialog.Edit1->text().isEmpty()) << "emptied when shown";
        EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Password);
        dialog.Edit1->setText(word);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        // The dialog ends accepted even for a wrong word. The word decides only what changes,
        // never whether the dialog closes.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }

    // Set once in the constructor. Read by the dialog callbacks and by the checks on edSet13.
    TfrmSettings* settings = nullptr;
};

// Runs one dialog after another on the same state, so each row's expectations follow from the row
// before it.
TEST_F(AccessTest, WordsFromTheSettingsFile)
{
    WriteWords();
    // The hide word hides the ADC menu and shows "отсутствует" but keeps the level. After
    // "garnet-1" and then "папоротник", AccessLevel is still 1. The next level word, "Як-2",
    // brings the menu back at level 2.
    struct Case {
        const char* word;
        int level;          // AccessLevel afterwards
        bool menu;          // ADC menu afterwards
        const char* field;  // the settings page's access field
    };
    // Each step starts where the one before ended.
    const Case steps[] = {
        {"kiwi-0", 0, true, "полный"},
        {"garnet-1", 1, true, "ограниченный"},
        {"папоротник", 1, false, "отсутствует"},
        {"Як-2", 2, true, "минимальный"},
        {"lantern 4", 3, true, "специальный"},
        {"KIWI-0", 3, true, "специальный"},      // letter case counts
        {"як-2", 3, true, "специальный"},
        {"kiwi-0 ", 3, true, "специальный"},     // so does a blank
        {"", 3, true, "специальный"},
        {"Папоротник", 3, true, "специальный"},
        {"папоротник", 3, false, "отсутствует"},  // the level stays
        {"kiwi-0", 0, true, "полный"},
    };
    for (const Case& s : steps) {
        SCOPED_TRACE(s.word);
        // Taken before each word, so the check below counts only the call made by this one dialog.
        const int calls = link.Count("UpdateAdcControls");
        Enter(QString::fromUtf8(s.word));
        EXPECT_EQ(state.AccessLevel, s.level);
        EXPECT_EQ(link.adcMenuVisible, s.menu);
        EXPECT_EQ(settings->edSet13->text(), QString::fromUtf8(s.field));
        // Every OK calls UpdateAdcControls exactly once, whether the word matched a level, the
        // hide key, or nothing.
        EXPECT_EQ(link.Count("UpdateAdcControls"), calls + 1) << "in every case";
    }
    EXPECT_TRUE(prompts.messages.empty()) << "a wrong word is not reported";
}

// With no access section at all, the state keeps its starting values: level 2, menu hidden, field
// "отсутствует".
TEST_F(AccessTest, NoSectionAcceptsNothing)
{
    for (const char* word : {"kiwi", "garnet", "yak", "lantern4", "fern", ""}) {
        SCOPED_TRACE(word);
        Enter(word);
        EXPECT_EQ(state.AccessLevel, 2);
        EXPECT_FALSE(link.adcMenuVisible);
        EXPECT_EQ(settings->edSet13->text(), QString::fromUtf8("отсутствует"));
    }
    // A key that holds no digest of 64 hexadecimal digits accepts nothing either.
    IniFile ini(state.SettingsPath().toStdString());
    // A plain word, an empty value, and a digest one digit short (63 of 64). None of these keys
    // may match any word, not even the empty one.
    ini.WriteString(AccessSection, "Level0", "kiwi");
    ini.WriteString(AccessSection, "Level1", "");
    ini.WriteString(AccessSection, "Hide",
                    AccessWordDigest("fern").left(63).toStdString());
    ini.UpdateFile();
    // Checks CheckAccessWord directly against the file, without the dialog, so only the key's
    // value decides the result.
    for (const char* word : {"kiwi", "", "fern"})
        EXPECT_FALSE(CheckAccessWord(word, state.SettingsPath()).Accepted()) << word;
}

// The digest must be the lower-case hex that toHex gives. WriteWords stores the hide key in
// capitals, so matching on read ignores letter case.
TEST_F(AccessTest, DigestIsTheSha256OfTheUtf8Word)
{
    // printf '%s' 'Як-2' | sha256sum
    EXPECT_EQ(AccessWordDigest(QString::fromUtf8("Як-2")),
              QString::fromLatin1(QCryptographicHash::hash(QByteArray("\xD0\xAF\xD0\xBA-2"),
                                                           QCryptographicHash::Sha256)
                                      .toHex()));
    EXPECT_EQ(AccessWordDigest(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The level-0 word is typed but Cancel is pressed. Nothing may change, and UpdateAdcControls must
// not be called even once.
TEST_F(AccessTest, CancelChangesNothing)
{
    WriteWords();
    TfrmAccess dialog(link, [this] { settings->ShowAccessLevel(); });
    dialog.show();
    dialog.Edit1->setText("kiwi-0");
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(state.AccessLevel, 2);
    EXPECT_FALSE(link.adcMenuVisible);
    EXPECT_EQ(link.Count("UpdateAdcControls"), 0);
}

TEST_F(AccessTest, SettingsPageButtonShowsTheDialog)
{
    WriteWords();
    // The page's button opens the dialog modally. The handler runs on that dialog, types the
    // level-1 word, and presses OK before the click below returns.
    OnNextModal([](QWidget* w) {
        auto* d = qobject_cast<TfrmAccess*>(w);
        // An ASSERT inside the lambda leaves only the lambda. The checks after the click then fail
        // on the unchanged level.
        ASSERT_NE(d, nullptr);
        d->Edit1->setText("garnet-1");
        d->btnClick(d->btnOk);
    });
    QTest::mouseClick(settings->edSet13Button, Qt::LeftButton);
    EXPECT_EQ(state.AccessLevel, 1);
    EXPECT_EQ(settings->edSet13->text(), QString::fromUtf8("ограниченный"));
}

TEST_F(AccessTest, Screenshot)
{
    // An empty callback: nothing refreshes, because only the picture and the texts are checked.
    TfrmAccess dialog(link, {});
    dialog.show();
    dialog.Edit1->setText("secret");
    SaveScreenshot(&dialog, "access-dialog.png");
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Доступ к настройкам АЦП"));
    // What the picture shows: the word hidden as typed, the two buttons, the whole
    // caption and every text inside its control.
    EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.btnOk->text(), "OK");
    EXPECT_EQ(dialog.btnCancel->text(), QString::fromUtf8("Отмена"));
    // Each fault FitFaults reports becomes one line of the failure message.
    const QStringList faults = FitFaults(&dialog);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// ---- program settings -------------------------------------------------------------

class ProgramSettingsTest : public PageTest {
protected:
    QString Settings() { return state.SettingsPath(); }
    // Creates a small project file in configHome. The dialog shows AutoLoad only for a project
    // that exists (compare the "missing project" case), so the file must be there.
    QString Project(const char* name)
    {
        const QString path = m.configHome.path() + "/" + name;
        WriteFileBytes(path, "[Common]\r\n");
        return path;
    }
    // The fields are in the order cb1, cb3, cb4, cb2, meaning AutoLoad, AutoLoadLast, AutoNew,
    // AutoRead. The initializers in the cases follow this order, not the widget numbers.
    struct Boxes {
        bool cb1, cb3, cb4, cb2, ed1Enabled;
        QString ed1;
    };
    static Boxes Read(const TfrmPrSet& d)
    {
        return {d.cb1->isChecked(), d.cb3->isChecked(), d.cb4->isChecked(), d.cb2->isChecked(),
                d.ed1->isEnabled(), d.ed1->text()};
    }
};

TEST_F(ProgramSettingsTest, ShownFromTheSettingsFile)
{
    const QString project = Project("Поверка.prj");
    struct Case {
        const char* what;
        QByteArray file;  // the settings file ("" none)
        Boxes boxes;
    };
    // The path is stored in Cp1251 bytes, as the settings file holds it, so a Cyrillic project
    // name reads back unchanged.
    const QByteArray projectLine = "PrjLoad=" + QByteArray::fromStdString(Cp1251(project.toStdString()));
    // With no keys, AutoNew and AutoRead show ticked and ed1 is disabled. A missing project
    // unticks AutoLoad and hides its path. When AutoLoadLast is also set, it wins, and ed1 still
    // shows the named project.
    const Case cases[] = {
        {"no settings file", "", {false, false, true, true, false, ""}},
        {"no section Program", Cp("[Access]\r\nHide=x\r\n"), {false, false, true, true, false, ""}},
        {"AutoLoad with a missing project",
         "[Program]\r\nAutoLoad=1\r\nPrjLoad=/no/such.prj\r\nAutoNew=0\r\nAutoRead=0\r\n",
         {false, false, false, false, false, ""}},
        {"AutoLoad with its project", "[Program]\r\nAutoLoad=1\r\n" + projectLine + "\r\n",
         {true, false, true, true, true, project}},
        {"a project named but not loaded automatically", "[Program]\r\n" + projectLine + "\r\n",
         {false, false, true, true, false, project}},
        {"both loadings: the last project wins", "[Program]\r\nAutoLoad=1\r\nAutoLoadLast=1\r\n" +
                                                     projectLine + "\r\n",
         {false, true, true, true, false, project}},
        {"AutoRead unset is shown ticked", "[Program]\r\nAutoNew=1\r\n",
         {false, false, true, true, false, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a file, so keys from the case before cannot leak into it. An
        // empty file field means the file is left absent.
        QFile::remove(Settings());
        if (!c.file.isEmpty())
            WriteFileBytes(Settings(), c.file);
        TfrmPrSet dialog(link);
        dialog.show();
        const Boxes b = Read(dialog);
        EXPECT_EQ(b.cb1, c.boxes.cb1) << "AutoLoad";
        EXPECT_EQ(b.cb3, c.boxes.cb3) << "AutoLoadLast";
        EXPECT_EQ(b.cb4, c.boxes.cb4) << "AutoNew";
        EXPECT_EQ(b.cb2, c.boxes.cb2) << "AutoRead";
        EXPECT_EQ(b.ed1Enabled, c.boxes.ed1Enabled);
        EXPECT_EQ(b.ed1, c.boxes.ed1);
    }
}

TEST_F(ProgramSettingsTest, TheTwoLoadingsExcludeEachOther)
{
    TfrmPrSet dialog(link);
    dialog.show();
    struct Step {
        // A pointer to member, so one table can click different boxes on the same dialog.
        QCheckBox* TfrmPrSet::*box;
        bool cb1, cb3, ed1Enabled;
    };
    // AutoLoad (cb1) and AutoLoadLast (cb3) exclude each other. ed1 is enabled only while cb1 is
    // ticked, and cb4 changes neither. For example, the second step ticks cb3, which unticks cb1
    // and disables ed1.
    const Step steps[] = {
        {&TfrmPrSet::cb1, true, false, true},   {&TfrmPrSet::cb3, false, true, false},
        {&TfrmPrSet::cb1, true, false, true},   {&TfrmPrSet::cb4, true, false, true},
        {&TfrmPrSet::cb1, false, false, false}, {&TfrmPrSet::cb3, false, true, false},
        {&TfrmPrSet::cb3, false, false, false},
    };
    for (const Step& s : steps) {
        QTest::mouseClick(dialog.*s.box, Qt::LeftButton);
        EXPECT_EQ(dialog.cb1->isChecked(), s.cb1);
        EXPECT_EQ(dialog.cb3->isChecked(), s.cb3);
        EXPECT_EQ(dialog.ed1->isEnabled(), s.ed1Enabled);
    }
}

TEST_F(ProgramSettingsTest, OkWritesTheKeysAndKeepsTheRest)
{
    // A comment line, another section, and unknown keys in Program must all survive the store
    // unchanged and in their places.
    const QByteArray before = Cp(
        "; рабочее место\r\n[Exemplary Termometers]\r\nThermometer 0=|Эталон|0|8|\r\n\r\n"
        "[Program]\r\nPrjLast=/tmp/x.prj\r\nComplFunc=1\r\n\r\n[Access]\r\nHide=ab\r\n");
    WriteFileBytes(Settings(), before);
    const QString project = Project("проект.prj");
    TfrmPrSet dialog(link);
    dialog.show();
    QTest::mouseClick(dialog.cb1, Qt::LeftButton);
    // The answer is queued before the button is clicked, because the file dialog reads
    // prompts.openNames while the click is handled.
    prompts.openNames.push_back(project);
    QTest::mouseClick(dialog.ed1Button, Qt::LeftButton);
    EXPECT_EQ(dialog.ed1->text(), project);
    ASSERT_EQ(prompts.fileDialogs.size(), 1u);
    EXPECT_EQ(prompts.fileDialogs[0].caption, QString::fromUtf8("Список проектов"));
    EXPECT_EQ(prompts.filters[0], QString::fromUtf8("Проект (*.prj)"));
    // Unticks AutoRead, which showed ticked because the file has no AutoRead key.
    QTest::mouseClick(dialog.cb2, Qt::LeftButton);
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);

    // Existing keys keep their place. The five written keys are appended in the order
    // AutoLoadLast, AutoLoad, AutoRead, AutoNew, PrjLoad, before the blank line that ends the
    // section.
    const QByteArray after = Cp(
        "; рабочее место\r\n[Exemplary Termometers]\r\nThermometer 0=|Эталон|0|8|\r\n\r\n"
        "[Program]\r\nPrjLast=/tmp/x.prj\r\nComplFunc=1\r\nAutoLoadLast=0\r\nAutoLoad=1\r\n"
        "AutoRead=0\r\nAutoNew=1\r\nPrjLoad=") +
                             QByteArray::fromStdString(Cp1251(project.toStdString())) +
                             Cp("\r\n\r\n[Access]\r\nHide=ab\r\n");
    EXPECT_EQ(FileBytes(Settings()), after);
    EXPECT_EQ(link.messages, QStringList{QString::fromUtf8("Настройки программы сохранены")});
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ProgramSettingsTest, CancelWritesNothing)
{
    WriteFileBytes(Settings(), "[Program]\r\nAutoNew=1\r\n");
    TfrmPrSet dialog(link);
    dialog.show();
    QTest::mouseClick(dialog.cb4, Qt::LeftButton);
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    EXPECT_EQ(FileBytes(Settings()), "[Program]\r\nAutoNew=1\r\n");
    EXPECT_TRUE(link.messages.isEmpty());
}

TEST_F(ProgramSettingsTest, ReadOnlySettingsFileIsReported)
{
    const QByteArray bytes = "[Program]\r\nAutoNew=1\r\n";
    MakeReadOnlyFile(Settings(), bytes);
    TfrmPrSet dialog(link);
    dialog.show();
    const QString error =
        QString::fromUtf8("Ошибка, не удалось сохранить настройки программы - ") + Settings() + QString::fromUtf8(": файл только для чтения");
    // The click runs as an ordinary user because root can write a file whose mode forbids it, and
    // then the store would not fail.
    const int code = AsOrdinaryUser([&] {
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        return link.messages == QStringList{error} ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "1: another message, 3: could not drop root";
    // After the failure the file must still hold its original bytes.
    EXPECT_EQ(FileBytes(Settings()), bytes);
}

TEST_F(ProgramSettingsTest, Screenshot)
{
    const QString project = Project("Поверка ТС.prj");
    // AutoNew is absent here, so the picture shows it ticked by default. AutoRead=0 shows it
    // unticked.
    WriteFileBytes(Settings(), "[Program]\r\nAutoLoad=1\r\nAutoRead=0\r\nPrjLoad=" +
                                   QByteArray::fromStdString(Cp1251(project.toStdString())) + "\r\n");
    TfrmPrSet dialog(link);
    dialog.show();
    SaveScreenshot(&dialog, "program-settings-dialog.png");
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Настройки программы"));
    // What the picture shows: automatic loading of the named project, no reading at
    // start, a new project at start (the key's default), every text in its control.
    const Boxes b = Read(dialog);
    EXPECT_TRUE(b.cb1);
    EXPECT_FALSE(b.cb3);
    EXPECT_TRUE(b.cb4);
    EXPECT_FALSE(b.cb2);
    EXPECT_TRUE(b.ed1Enabled);
    EXPECT_EQ(b.ed1, project);
    const QStringList faults = FitFaults(&dialog);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// ---- additional information --------------------------------------------------------

TEST(AdditionalInfo, TextFormBothWays)
{
    struct Case {
        const char* text;
        QStringList lines;
        const char* back;  // what the lines are stored as
    };
    // Only text between the first and last bar counts, and each bar separates lines. "|a||c|"
    // gives a, "", c and is stored again as "|a||c|". A single bar or no bar gives no lines. "||"
    // gives one empty line. No lines are stored as "".
    const Case cases[] = {
        {"", {}, ""},
        {"|a||c|", {"a", "", "c"}, "|a||c|"},
        {"|a|b|", {"a", "b"}, "|a|b|"},
        {"no bar", {}, ""},
        {"before|a|after", {"a"}, "|a|"},  // outside the bars is not used
        {"||", {""}, "||"},
        {"|", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AdditionalInfoLines(c.text), c.lines);
        EXPECT_EQ(AdditionalInfoText(c.lines), c.back);
    }
}

class SetInfoTest : public PageTest {
protected:
    // The dialog is built on this string and writes the edited lines back into it when OK is
    // pressed.
    QString info;
};

TEST_F(SetInfoTest, MemoShowsAndStoresTheLines)
{
    struct Case {
        const char* stored;
        const char* shown;  // the memo's text
        const char* typed;  // the memo's text before OK (nullptr: as shown)
        const char* after;
    };
    // A trailing newline in the memo adds no empty line. A bar typed inside a line splits it in
    // two. An emptied memo stores "".
    const Case cases[] = {
        {"|a||c|", "a\n\nc", nullptr, "|a||c|"},
        {"", "", nullptr, ""},
        {"|Эталон ПТС-10|", "Эталон ПТС-10", "Эталон ПТС-10\nв термостате\n", "|Эталон ПТС-10|в термостате|"},
        // A line holding a bar comes back split.
        {"", "", "x|y", "|x|y|"},
        {"|a|", "a", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        info = QString::fromUtf8(c.stored);
        // QPointer becomes null once the dialog deletes itself, which lets the check below see
        // that it freed itself.
        QPointer<TfrmSetInfo> dialog = new TfrmSetInfo(info);
        dialog->show();
        EXPECT_EQ(dialog->Memo->toPlainText(), QString::fromUtf8(c.shown));
        if (c.typed != nullptr)
            dialog->Memo->setPlainText(QString::fromUtf8(c.typed));
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        EXPECT_EQ(info, QString::fromUtf8(c.after));
        QApplication::processEvents();
        // Deletions requested with deleteLater are not run by processEvents outside an event loop,
        // so they are sent here explicitly.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull()) << "the dialog frees itself when closed";
    }
    // One more dialog after the loop. Its memo must show the current string, not anything left
    // from the dialogs before.
    info = "|x|y|";
    TfrmSetInfo* again = new TfrmSetInfo(info);
    again->show();
    EXPECT_EQ(again->Memo->toPlainText(), "x\ny");
}

TEST_F(SetInfoTest, ClearAndCancel)
{
    info = "|a|b|";
    auto* dialog = new TfrmSetInfo(info);
    dialog->show();
    // Clear empties only the memo. The string changes only when OK is pressed, so Cancel after
    // Clear keeps "|a|b|".
    QTest::mouseClick(dialog->btnClear, Qt::LeftButton);
    EXPECT_TRUE(dialog->Memo->toPlainText().isEmpty());
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    EXPECT_EQ(info, "|a|b|");

    dialog = new TfrmSetInfo(info);
    dialog->show();
    QTest::mouseClick(dialog->btnClear, Qt::LeftButton);
    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    EXPECT_EQ(info, "");
}

TEST_F(SetInfoTest, Screenshot)
{
    info = QString::fromUtf8("|Эталон ПТС-10 №1843, свидетельство № 12-345||Термостат ТР-1М|");
    auto* dialog = new TfrmSetInfo(info);
    dialog->show();
    SaveScreenshot(dialog, "additional-info-dialog.png");
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Дополнительные сведения"));
    // What the picture shows: the three lines, the empty one among them, and the
    // three buttons, every text inside its control.
    EXPECT_EQ(dialog->Memo->toPlainText(),
              QString::fromUtf8("Эталон ПТС-10 №1843, свидетельство № 12-345\n\nТермостат ТР-1М"));
    const QStringList faults = FitFaults(dialog);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    // Closing lets the dialog free itself, as the test above shows.
    dialog->close();
}

// ---- about ---------------------------------------------------------------------------------

TEST(About, CaptionSizeAndOk)
{
    TfrmAbout about;
    about.show();
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("О Программе..."));
    // A fixed size of 280 by 200. The OK button must lie within the right edge, to the right of
    // the middle (140), and below 150.
    EXPECT_EQ(about.size(), QSize(280, 200));
    EXPECT_LE(about.OkBtn->geometry().right(), 280);
    EXPECT_GT(about.OkBtn->geometry().left(), 140) << "at the lower right";
    EXPECT_GT(about.OkBtn->geometry().top(), 150);
    SaveScreenshot(&about, "about-dialog.png");
    QTest::mouseClick(about.OkBtn, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
}

}  // namespace
}  // namespace kord4::test
