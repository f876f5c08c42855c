// The settings page on real files: section "Common", the port and baud-rate lists,
// the auto-save modes, the access field and which controls mark the project.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <cstdlib>

#include "cp1251.h"
#include "fset_info_u.h"
#include "fit_check.h"
#include "fset_u.h"
#include "inifile.h"
#include "look_u.h"
#include "page_fixture.h"
#include "project_pages.h"
#include "qx_com.h"

namespace kord4::test {
namespace {

// Converts a UTF-8 literal to Windows-1251 bytes, the form the page reads and writes in project
// files.
QByteArray Cp(const char* utf8) { return QByteArray::fromStdString(Cp1251(utf8)); }

class SettingsPageTest : public PageTest {
protected:
    SettingsPageTest()
    {
        // Two extra ports are appended to the port list; "/dev/kordB" is the one CommonSection
        // stores.
        setenv(QX_ExtraPortsVariable, "/dev/kordA;/dev/kordB", 1);
        page = new TfrmSettings(link, window.get());
        EXPECT_TRUE(page->FillPortLists());
        // The connection controls are enabled only while no exchange holds the instrument.
        link.onUpdateStatus = [this] { page->SetConnectionEnabled(state.instrument.ExchangeOn() == 0); };
    }
    ~SettingsPageTest() override { unsetenv(QX_ExtraPortsVariable); }

    // Joins the name onto the configHome path, so every file a test writes stays in that folder.
    QString File(const char* name) const { return m.configHome.path() + "/" + name; }

    TfrmSettings* page = nullptr;
};

// The section as earlier versions wrote it, every key in its place.
const char* const CommonSection =
    "[Common]\r\n"
    "ActivePage=4\r\n"
    "FIO=Петров П.П.\r\n"
    "Org=ООО «Термоприбор»\r\n"
    "Temper=21.5\r\n"
    "Press=745\r\n"
    "Humid=45\r\n"
    "System=КОРД\r\n"
    "dR=0.001\r\n"
    "dU=0\r\n"
    "dI=2.5E-6\r\n"
    "AdditionalInfo=|Эталон ПТС-10||в термостате|\r\n"
    "PressureUnite=1\r\n"
    "Number=1234\r\n"
    "COMPort=/dev/kordB\r\n"
    "BaudRate=19200\r\n"
    "Address=7\r\n"
    "TempCorrect=10\r\n"
    "FileSave=/tmp/журнал поверки.txt\r\n"
    "AutoSave=1\r\n"
    "SaveTime=15\r\n";

TEST_F(SettingsPageTest, CommonIsWrittenInItsKeyOrderAsWindows1251)
{
    // ActivePage is taken from the link, not from the page, so it is set here to give
    // "ActivePage=4".
    link.activePage = 4;
    page->edSet01->setText(QString::fromUtf8("Петров П.П."));
    page->edSet02->setText(QString::fromUtf8("ООО «Термоприбор»"));
    page->edSet03->setText("21.5");
    page->edSet04->setText("745");
    page->edSet05->setText("45");
    page->edSet07->setText(QString::fromUtf8("КОРД"));
    page->edSet16->setValue(0.001);
    page->edSet17->setValue(0);
    page->edSet18->setValue(0.0000025);
    state.set.AdditionalInfo = QString::fromUtf8("|Эталон ПТС-10||в термостате|");
    page->cbPressure->setCurrentIndex(1);
    page->edSet09->setText("1234");
    page->cbCOM->setCurrentIndex(page->cbCOM->findText("/dev/kordB"));
    page->cbBaudRate->setCurrentIndex(page->cbBaudRate->findText("19200"));
    page->seAddr->setValue(7);
    page->seTempCorrect->setValue(10);
    page->edSet14->setText(QString::fromUtf8("/tmp/журнал поверки.txt"));
    page->ChBxRezSave1->setChecked(true);
    page->seRezSave->setValue(15);

    const QString path = File("common.prj");
    ProjectPages project;
    project.settings = page;
    ASSERT_TRUE(project.Save(state, path));
    // The Common section is compared byte for byte, so key order, CRLF line ends, the number
    // formats and the Windows-1251 encoding must all match CommonSection.
    EXPECT_EQ(SectionBytes(FileBytes(path).toStdString(), "Common"), Cp(CommonSection).toStdString());
}

TEST_F(SettingsPageTest, HandWrittenCommonFillsTheControlsAndComesBackByteForByte)
{
    const QString path = File("hand.prj");
    WriteFileBytes(path, Cp(CommonSection));
    EXPECT_TRUE(page->LoadFromFile(path));

    EXPECT_EQ(page->edSet01->text(), QString::fromUtf8("Петров П.П."));
    EXPECT_EQ(page->edSet02->text(), QString::fromUtf8("ООО «Термоприбор»"));
    EXPECT_EQ(page->edSet07->text(), QString::fromUtf8("КОРД"));
    // "dI=2.5E-6" must arrive whole in a field that is not shown.
    EXPECT_DOUBLE_EQ(page->edSet18->value(), 0.0000025) << "the hidden fields keep their digits";
    EXPECT_EQ(state.set.AdditionalInfo, QString::fromUtf8("|Эталон ПТС-10||в термостате|"));
    // PressureUnite=1 selects item 1, whose text is "кПа".
    EXPECT_EQ(page->cbPressure->currentText(), QString::fromUtf8("кПа"));
    EXPECT_EQ(page->cbCOM->currentText(), "/dev/kordB");
    EXPECT_EQ(page->cbBaudRate->currentText(), "19200");
    EXPECT_EQ(page->seAddr->value(), 7);
    EXPECT_EQ(page->seTempCorrect->value(), 10);
    EXPECT_EQ(page->edSet14->text(), QString::fromUtf8("/tmp/журнал поверки.txt"));
    EXPECT_TRUE(page->ChBxRezSave1->isChecked());
    EXPECT_TRUE(page->seRezSave->isEnabled()) << "AutoSave ticks 'каждые', which sets its mode";
    EXPECT_EQ(page->seRezSave->value(), 15);

    link.activePage = 4;
    const QString again = File("again.prj");
    ProjectPages project;
    project.settings = page;
    ASSERT_TRUE(project.Save(state, again));
    // The hand-written file holds only the Common section, so its whole content must equal the
    // section the page saves again.
    EXPECT_EQ(SectionBytes(FileBytes(again).toStdString(), "Common"), FileBytes(path).toStdString());
}

TEST_F(SettingsPageTest, OneIniObjectCarriesCommonBesideTheOtherSections)
{
    const QString path = File("shared.prj");
    // A foreign section comes before Common, and Common holds a key ("Old") the page does not
    // know.
    WriteFileBytes(path, Cp("[Channels]\r\nChannel 1=|0|\r\n\r\n[Common]\r\nFIO=старый\r\nOld=1\r\n"));
    IniFile ini(path.toStdString());
    page->edSet01->setText(QString::fromUtf8("новый"));
    // SaveToFile only fills the IniFile in memory; the disk changes at UpdateFile.
    page->SaveToFile(ini);
    EXPECT_EQ(FileBytes(path).left(9), "[Channels") << "nothing written before UpdateFile";
    ini.UpdateFile();
    const IniFile back(path.toStdString());
    EXPECT_EQ(back.ReadString("Channels", "Channel 1", ""), "|0|");
    EXPECT_EQ(back.ReadString("Common", "FIO", ""), "новый");
    EXPECT_FALSE(back.ValueExists("Common", "Old")) << "the section is written anew";

    // The same page is reloaded through the IniFile overload after its field was cleared, so the
    // text can only come back from the file.
    TfrmSettings* loaded = page;
    loaded->edSet01->clear();
    EXPECT_TRUE(loaded->LoadFromFile(back));
    EXPECT_EQ(loaded->edSet01->text(), QString::fromUtf8("новый"));
}

TEST_F(SettingsPageTest, ReadOnlyProjectFileRaisesTheWriteErrorToTheCaller)
{
    const QString path = File("locked/locked.prj");
    QDir().mkpath(File("locked"));
    // The file is read-only, so writing it must fail, and the section must reach the caller as
    // IniWriteError.
    MakeReadOnlyFile(path, "[Common]\r\nFIO=x\r\n");
    page->edSet01->setText("y");
    ProjectPages project;
    project.settings = page;
    // The save runs as an ordinary user, because root would write the read-only file anyway. The
    // returned code tells which path was taken.
    const int code = AsOrdinaryUser([&] {
        try {
            project.Save(state, path);
        } catch (const IniWriteError&) {
            return 0;
        } catch (...) {
            return 2;
        }
        return 1;
    });
    EXPECT_EQ(code, 0) << "1: no error raised, 2: another exception, 3: could not drop root";
    // A failed save leaves the file's bytes as they were.
    EXPECT_EQ(FileBytes(path), "[Common]\r\nFIO=x\r\n");
}

// A stored port or baud rate the lists lack selects their first item silently;
// a missing BaudRate therefore gives "300", while the defaults give "9600".
TEST_F(SettingsPageTest, UnknownPortAndBaudRateSelectTheFirstItem)
{
    struct Case {
        const char* section;
        const char* port;
        const char* baud;
    };
    const QString firstPort = page->cbCOM->itemText(0);
    // Case by case: "COM3" is not listed and "/dev/KORDA" differs from "/dev/kordA" only in case,
    // so both select the first port. A missing BaudRate, or 115200 that is not in the list, gives
    // "300", the list's first rate. An empty file gives the first item in both lists.
    const Case cases[] = {
        {"[Common]\r\nCOMPort=/dev/kordA\r\nBaudRate=2400\r\n", "/dev/kordA", "2400"},
        {"[Common]\r\nCOMPort=COM3\r\nBaudRate=2400\r\n", nullptr, "2400"},
        {"[Common]\r\nCOMPort=/dev/KORDA\r\n", nullptr, "300"},
        {"[Common]\r\nBaudRate=115200\r\n", nullptr, "300"},
        {"", nullptr, "300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        const QString path = File("ports.prj");
        WriteFileBytes(path, c.section);
        page->LoadFromFile(path);
        EXPECT_EQ(page->cbCOM->currentText(), c.port ? QString(c.port) : firstPort);
        EXPECT_EQ(page->cbBaudRate->currentText(), c.baud);
    }
    // Defaults choose 9600 explicitly, unlike the first-item fallback above.
    page->ResetToDefaults();
    EXPECT_EQ(page->cbBaudRate->currentText(), "9600");
    EXPECT_EQ(page->cbCOM->currentIndex(), 0);
    // Refilling the port lists keeps the baud rate already chosen.
    ASSERT_TRUE(page->FillPortLists());
    EXPECT_EQ(page->cbBaudRate->currentText(), "9600");
}

TEST_F(SettingsPageTest, ResetToDefaultsKeepsTheLogFileAndTheResults)
{
    // The lambda writes the full section and returns its path, so the page starts the test with
    // every field filled.
    page->LoadFromFile([&] {
        const QString p = File("full.prj");
        WriteFileBytes(p, Cp(CommonSection));
        return p;
    }());
    page->edSet10->setText("Ok");
    page->ChBxRezSave2->setChecked(true);
    page->ResetToDefaults();
    // Every text field the defaults clear. The log file (edSet14), the result edSet10 and the
    // 'непрерывно' box are left as they were.
    for (QLineEdit* e : {page->edSet01, page->edSet02, page->edSet03, page->edSet04, page->edSet05,
                         page->edSet07, page->edSet09})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_EQ(page->edSet18->value(), 0);
    // The defaults are address 1, temperature correction 5 and 1 minute, with auto-save off and
    // the first pressure unit.
    EXPECT_EQ(page->seAddr->value(), 1);
    EXPECT_EQ(page->seTempCorrect->value(), 5);
    EXPECT_FALSE(page->ChBxRezSave1->isChecked());
    EXPECT_EQ(page->seRezSave->value(), 1);
    EXPECT_EQ(page->cbPressure->currentIndex(), 0);
    EXPECT_TRUE(state.set.AdditionalInfo.isEmpty());
    EXPECT_EQ(page->edSet14->text(), QString::fromUtf8("/tmp/журнал поверки.txt"));
    EXPECT_EQ(page->edSet10->text(), "Ok");
    EXPECT_TRUE(page->ChBxRezSave2->isChecked());
}

// The extra ports past the 1793-byte buffer: every name listed is whole, and what
// does not fit is left out.
TEST_F(SettingsPageTest, ExtraPortsPastTheBufferAreListedWhole)
{
    QStringList names;
    // Each name is 27 characters, so the 120 joined by ';' come to 3359, well past the buffer.
    for (int i = 0; i < 120; ++i)
        names << QString("/tmp/kord4-virtual-port-%1").arg(i, 3, 10, QChar('0'));
    setenv(QX_ExtraPortsVariable, names.join(';').toLocal8Bit().constData(), 1);
    ASSERT_GT(names.join(';').size(), static_cast<int>(QX_PortListBuffer));
    ASSERT_TRUE(page->FillPortLists());

    QStringList listed;
    for (int i = 0; i < page->cbCOM->count(); ++i)
        listed << page->cbCOM->itemText(i);
    // The listed names, system ports included, fit the buffer with room to spare, so the extras
    // were cut at a whole name and not in the middle of one.
    EXPECT_LT(listed.join(';').size(), static_cast<int>(QX_PortListBuffer));
    int extras = 0;
    for (const QString& name : listed)
        if (name.startsWith("/tmp/")) {
            EXPECT_TRUE(names.contains(name)) << name.toStdString();
            ++extras;
        }
    EXPECT_GT(extras, 0);
    EXPECT_LT(extras, names.size());
    // The extras come after the system ports and are a leading run of the given names, in their
    // given order.
    EXPECT_EQ(listed.mid(listed.size() - extras), names.mid(0, extras)) << "in the given order";
    EXPECT_EQ(page->cbCOM->currentIndex(), 0);
}

TEST_F(SettingsPageTest, AutoSaveModesKeepTheTwoBoxesExclusive)
{
    struct Case {
        const char* what;
        std::function<void()> act;
        bool everyN, continuous, minutesEnabled;
    };
    // Mode 1 leaves both boxes clear, mode 2 ticks 'каждые' and enables the minutes, and mode 3
    // ticks 'непрерывно'. A click on one box clears the other, and loading AutoSave sets the mode
    // whatever was there before.
    const Case cases[] = {
        {"mode 1", [&] { page->SetAutoSaveMode(1); }, false, false, false},
        {"mode 2", [&] { page->SetAutoSaveMode(2); }, true, false, true},
        {"mode 3", [&] { page->SetAutoSaveMode(3); }, false, true, false},
        {"click 'каждые' from mode 1",
         [&] { page->SetAutoSaveMode(1); QTest::mouseClick(page->ChBxRezSave1, Qt::LeftButton); },
         true, false, true},
        {"click 'непрерывно' while 'каждые' is ticked",
         [&] { page->SetAutoSaveMode(2); QTest::mouseClick(page->ChBxRezSave2, Qt::LeftButton); },
         false, true, false},
        {"click 'каждые' while 'непрерывно' is ticked",
         [&] { page->SetAutoSaveMode(3); QTest::mouseClick(page->ChBxRezSave1, Qt::LeftButton); },
         true, false, true},
        {"untick 'непрерывно'",
         [&] { page->SetAutoSaveMode(3); QTest::mouseClick(page->ChBxRezSave2, Qt::LeftButton); },
         false, false, false},
        {"AutoSave=1 loaded over mode 3",
         [&] {
             page->SetAutoSaveMode(3);
             const QString p = File("auto.prj");
             WriteFileBytes(p, "[Common]\r\nAutoSave=1\r\n");
             page->LoadFromFile(p);
         },
         true, false, true},
        {"AutoSave=0 loaded over mode 2",
         [&] {
             page->SetAutoSaveMode(2);
             const QString p = File("auto.prj");
             WriteFileBytes(p, "[Common]\r\nAutoSave=0\r\n");
             page->LoadFromFile(p);
         },
         false, false, false},
    };
    // Shown so the mouse clicks reach the boxes.
    window->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(page->ChBxRezSave1->isChecked(), c.everyN);
        EXPECT_EQ(page->ChBxRezSave2->isChecked(), c.continuous);
        EXPECT_EQ(page->seRezSave->isEnabled(), c.minutesEnabled);
    }
}

TEST_F(SettingsPageTest, AccessFieldShowsTheLevelOnlyWithTheAdcMenu)
{
    const char* names[] = {"полный", "ограниченный", "минимальный", "специальный"};
    // Levels 0 to 3 index the names in order. When the link hides the ADC menu, each level shows
    // "отсутствует" instead.
    for (uint8_t level = 0; level < 4; ++level) {
        state.AccessLevel = level;
        link.adcMenuVisible = true;
        page->ShowAccessLevel();
        EXPECT_EQ(page->edSet13->text(), QString::fromUtf8(names[level]));
        link.adcMenuVisible = false;
        page->ShowAccessLevel();
        EXPECT_EQ(page->edSet13->text(), QString::fromUtf8("отсутствует"));
    }
}

// Which changes of the page alter the project: each starts from a saved project.
TEST_F(SettingsPageTest, ChangesThatMarkTheProject)
{
    struct Case {
        const char* what;
        std::function<void()> act;
        bool marks;
    };
    // keyClicks goes through the keyboard, as a user types, unlike the setText calls below.
    const auto type = [](QWidget* w, const char* text) { QTest::keyClicks(w, text); };
    // Typing or choosing by key marks the project. Setting cbPressure by code does not, while
    // setting edSet09 by code does, since the initialisation writes the serial number there.
    // 'непрерывно', the hidden dR and the result fields are not stored, so they never mark.
    const Case cases[] = {
        {"edSet01 typed", [&] { type(page->edSet01, "F"); }, true},
        {"edSet02 typed", [&] { type(page->edSet02, "x"); }, true},
        {"edSet03 typed", [&] { type(page->edSet03, "2"); }, true},
        {"edSet04 typed", [&] { type(page->edSet04, "7"); }, true},
        {"edSet05 typed", [&] { type(page->edSet05, "4"); }, true},
        {"edSet07 typed", [&] { type(page->edSet07, "K"); }, true},
        {"edSet09 set by code (the initialisation)", [&] { page->edSet09->setText("77"); }, true},
        {"cbPressure chosen", [&] { QTest::keyClick(page->cbPressure, Qt::Key_Down); }, true},
        {"cbPressure set by code", [&] { page->cbPressure->setCurrentIndex(1); }, false},
        {"cbCOM chosen", [&] { QTest::keyClick(page->cbCOM, Qt::Key_Down); }, true},
        {"cbBaudRate chosen", [&] { QTest::keyClick(page->cbBaudRate, Qt::Key_Up); }, true},
        {"seAddr", [&] { page->seAddr->setValue(9); }, true},
        {"seTempCorrect", [&] { page->seTempCorrect->setValue(3); }, true},
        {"seRezSave", [&] { page->SetAutoSaveMode(2); page->seRezSave->setValue(7); }, true},
        {"AutoSave ticked", [&] { QTest::mouseClick(page->ChBxRezSave1, Qt::LeftButton); }, true},
        {"'непрерывно' from off (not stored)",
         [&] { QTest::mouseClick(page->ChBxRezSave2, Qt::LeftButton); }, false},
        {"log file chosen",
         [&] {
             // The queued name answers the next save dialog; an empty name stands for Cancel.
             prompts.saveNames.push_back(m.configHome.path() + "/log.txt");
             page->edSet141ButtonClick();
         },
         true},
        {"log file chooser cancelled",
         [&] {
             prompts.saveNames.push_back("");
             page->edSet141ButtonClick();
         },
         false},
        {"additional information OK with a new line",
         [&] {
             // The handler runs when the modal dialog opens, fills the memo and presses the
             // button, so btnInfoClick returns.
             OnNextModal([](QWidget* w) {
                 auto* d = qobject_cast<TfrmSetInfo*>(w);
                 d->Memo->setPlainText("x");
                 d->btnClick(d->btnOk);
             });
             page->btnInfoClick();
         },
         true},
        {"additional information Отмена",
         [&] {
             OnNextModal([](QWidget* w) {
                 auto* d = qobject_cast<TfrmSetInfo*>(w);
                 d->Memo->setPlainText("y");
                 d->btnClick(d->btnCancel);
             });
             page->btnInfoClick();
         },
         false},
        {"hidden dR", [&] { page->edSet16->setValue(1); }, false},
        {"result fields", [&] { page->edSet10->setText("Ok"); page->edSet11->setText("Ok"); page->edSet15->setText("5"); }, false},
    };
    window->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts in mode 1 on an unmodified project, so earlier cases cannot decide the
        // outcome.
        page->SetAutoSaveMode(1);
        state.PrjState = 1;
        const int before = link.Count("SetProjectModified");
        c.act();
        EXPECT_EQ(state.PrjState, c.marks ? 0 : 1);
        if (!c.marks) {
            // A case that does not mark must also not call SetProjectModified.
            EXPECT_EQ(link.Count("SetProjectModified"), before);
        }
    }
    // Only the OK case stores its text, so the cancelled "y" left "|x|" in place.
    EXPECT_EQ(state.set.AdditionalInfo, "|x|");
}

// The project keeps the page's texts in Windows-1251: a character that code page
// lacks is refused as it is typed, never stored as "?".
TEST_F(SettingsPageTest, TextsRefuseWhatWindows1251Lacks)
{
    // Key by key, as a keyboard layout gives them (QTest knows Latin keys only).
    const auto type = [](QWidget* w, const QString& text) {
        for (const QChar ch : text) {
            // Key_unknown with a text carries the character as a keyboard layout would, so only
            // the text decides what the field accepts.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &release);
        }
    };
    window->show();
    for (QLineEdit* e : {page->edSet01, page->edSet02, page->edSet03, page->edSet04, page->edSet05,
                         page->edSet07, page->edSet09}) {
        SCOPED_TRACE(e->objectName().toStdString());
        e->clear();
        type(e, QString::fromUtf8("R=5Ω №1 漢"));
        // Ω and 漢 are dropped as they are typed, while № and the spaces, which Windows-1251 has,
        // stay.
        EXPECT_EQ(e->text(), QString::fromUtf8("R=5 №1 "));
    }
    QString additional = "|a|";
    TfrmSetInfo dialog(additional, window.get());
    dialog.FormShow();
    dialog.Memo->moveCursor(QTextCursor::End);
    type(dialog.Memo, QString::fromUtf8("bΩc"));
    EXPECT_EQ(dialog.Memo->toPlainText(), QString::fromUtf8("abc"));
    // A paste holding a single character Windows-1251 lacks is refused whole, so " 100" is lost as
    // well.
    dialog.Memo->insertPlainText(QString::fromUtf8(" 100 Ω"));  // a paste goes whole
    EXPECT_EQ(dialog.Memo->toPlainText(), QString::fromUtf8("abc"));
    dialog.btnClick(dialog.btnOk);
    // OK stores the memo text framed by bars, as "|abc|".
    EXPECT_EQ(additional, "|abc|");
}

TEST_F(SettingsPageTest, LogChooserStartsInTheLogsFolderOrTheDocuments)
{
    // Two cancelled answers are queued, one for each click below.
    prompts.saveNames = {"", ""};
    page->edSet14->setText(m.configHome.path() + "/old.txt");
    page->edSet141ButtonClick();
    page->edSet14->setText("/no/such/folder/log.txt");
    page->edSet141ButtonClick();
    ASSERT_EQ(prompts.fileDialogs.size(), 2u);
    // An existing folder of the current log file becomes the dialog's start folder; a missing one
    // falls back to the documents folder.
    EXPECT_EQ(prompts.fileDialogs[0].text, m.configHome.path()) << "the folder";
    EXPECT_EQ(prompts.fileDialogs[1].text,
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(prompts.filters[0], QString::fromUtf8("Текстовый файл (*.txt)"));
    // The dialog offers only text files and adds "txt" to a name given without a suffix.
    EXPECT_EQ(prompts.lastSuffix, "txt");
}

TEST_F(SettingsPageTest, ProjectButtonOpensAsTheToolBarDoes)
{
    QTest::mouseClick(page->edSet12Button, Qt::LeftButton);
    // The click goes to the link's OpenProject exactly once, as the toolbar's open does.
    EXPECT_EQ(link.Count("OpenProject"), 1);
}

TEST_F(SettingsPageTest, Screenshot)
{
    const QString path = File("shot.prj");
    WriteFileBytes(path, Cp(CommonSection));
    page->LoadFromFile(path);
    page->edSet12->setText(QString::fromUtf8("/home/lab/Поверка ТС 2026-01.prj"));
    link.adcMenuVisible = true;
    state.AccessLevel = 2;
    page->ShowAccessLevel();
    page->edSet15->setText("1234");
    SetResultText(page->edSet10, "Ok", Qt::blue);
    SetResultText(page->edSet11, QString::fromUtf8("Ошибка:-101"), Qt::red);
    // A fixed size makes the picture, and the check that every text fits its control, the same on
    // each run.
    window->resize(792, 452);
    window->show();
    SaveScreenshot(window.get(), "settings-page.png");
    // What the picture shows: the stored values, the services' results in their
    // colours, everything inside its control.
    EXPECT_EQ(page->edSet01->text(), QString::fromUtf8("Петров П.П."));
    EXPECT_EQ(page->edSet02->text(), QString::fromUtf8("ООО «Термоприбор»"));
    EXPECT_EQ(page->cbPressure->currentText(), QString::fromUtf8("кПа"));
    EXPECT_EQ(page->edSet07->text(), QString::fromUtf8("КОРД"));
    EXPECT_EQ(page->edSet13->text(), QString::fromUtf8("минимальный"));
    EXPECT_EQ(page->edSet14->text(), QString::fromUtf8("/tmp/журнал поверки.txt"));
    EXPECT_TRUE(page->ChBxRezSave1->isChecked());
    EXPECT_EQ(page->seRezSave->value(), 15);
    EXPECT_EQ(page->edSet10->text(), "Ok");
    EXPECT_EQ(page->edSet10->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(page->edSet11->palette().color(QPalette::Text), QColor(Qt::red));
    // FitFaults lists each control whose content does not fit inside it; the list must be empty.
    const QStringList faults = FitFaults(window.get());
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

}  // namespace
}  // namespace kord4::test
