// The project file through the real main window and its pages: a project saved,
// closed, opened and saved again comes back byte for byte; a file written by hand
// reaches every control; a killed save leaves the old file or the new one, whole.
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QThread>
#include <csignal>
#include <sys/wait.h>

#include "fill_project.h"
#include "main_fixture.h"
#include "rez_u.h"
#include "term_ex_u.h"
#include "text.h"

namespace kord4::test {
namespace {

QString HandmadeProject() { return QStringLiteral(KORD4_TEST_DATA_DIR) + "/project/handmade.prj"; }

TEST_F(MainTest, SavedClosedOpenedAndSavedAsAnotherNameGivesTheSameBytes)
{
    CopyInstallationSettings();
    TfrmMain& w = Start();
    ASSERT_EQ(State().PrjState, 0);
    FillProject(*this, w);

    const QString a = docs + U("/поверка А.prj");
    const QString b = docs + U("/поверка Б.prj");
    prompts.saveNames = {a};
    w.MenuFileClick(w.miFile03);  // a new project asks for its name
    ASSERT_EQ(State().PrjState, 1);
    EXPECT_EQ(State().PrjFileName, a);
    EXPECT_EQ(Caption(), U("КЛВ (версия 4.22) - поверка А.prj"));

    prompts.answers = {QMessageBox::Yes};
    w.MenuFileClick(w.miFile05);
    ASSERT_EQ(State().PrjState, 2);
    EXPECT_TRUE(State().PointList.empty());

    prompts.openNames = {a};
    w.MenuFileClick(w.miFile02);
    ASSERT_EQ(State().PrjState, 1);
    EXPECT_EQ(State().PointList.size(), 3u);
    EXPECT_EQ(w.lbIzm1->count(), 4);
    EXPECT_EQ(w.clbRez->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(State().PointList[2]->TermIndex(), 0);
    EXPECT_TRUE(State().PointList[2]->results[3]->included);

    prompts.saveNames = {b};
    w.MenuFileClick(w.miFile04);
    EXPECT_EQ(State().PrjFileName, b);
    EXPECT_TRUE(prompts.answers.empty());

    const QByteArray first = FileBytes(a);
    const QByteArray second = FileBytes(b);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first, second);
    WriteBytes(ArtifactPath("project-roundtrip.prj"), second);

    // Windows-1251 with CRLF: no bare line feed, the Cyrillic name in its bytes.
    EXPECT_EQ(second.count("\n"), second.count("\r\n"));
    EXPECT_TRUE(second.contains(QByteArray::fromStdString(Cp1251("FIO=Иванов Иван Иванович\r\n"))));
    const IniFile ini(b.toStdString());
    const std::vector<std::string> expected = {"Common", "Channels", "Graph", "Exemplary Thermometers",
                                               "Calibrators", "Measuring", "Measure Channels State",
                                               "Measure Results", "Measure Results Sensors"};
    EXPECT_EQ(ini.ReadSections(), expected);
    EXPECT_EQ(ini.ReadSection("Exemplary Thermometers").size(), 3u);
    EXPECT_EQ(ini.ReadSection("Calibrators").size(), 8u);
    // Every tick key of the points before the first point text.
    const std::vector<std::string> results = ini.ReadSection("Measure Results");
    const std::vector<std::string> order = {"ProtocolKTPR", "Point1On", "Point2On", "Point3On",
                                            "Point1",       "Point2",   "Point3"};
    EXPECT_EQ(results, order);
}

// A point recorded in a project that no run has measured since it was made holds no
// reading, whatever the run of the project before it read: before, it took that run's
// values, every ticked row measured.
TEST_F(MainTest, APointOfTheNextProjectHoldsNoReadingOfTheLastOnesRun)
{
    CopyInstallationSettings();
    TfrmMain& w = Start();
    FillProject(*this, w);
    ASSERT_TRUE(State().TermEx.has_value());
    prompts.answers = {QMessageBox::Yes, QMessageBox::No};
    w.MenuFileClick(w.miFile01);
    ASSERT_EQ(State().PrjState, 0);
    ASSERT_TRUE(State().PointList.empty());
    w.frmIzmer->RefreshRows();
    w.lbIzm1->setCurrentRow(w.lbIzm1->count() - 1);
    w.pmIzmClick(w.btnIzmWrite);
    ASSERT_EQ(State().PointList.size(), 1u);
    const TPointRez& p = *State().PointList[0];
    EXPECT_EQ(p.refValue, NoValue);
    for (const auto& r : p.results) {
        EXPECT_FALSE(r->measured) << int(r->number);
        EXPECT_EQ(r->value, NoValue) << int(r->number);
    }
}

// The settings file opened through "Открыть" by mistake holds no project: after
// "Записать", "Сохранить" asks for a name as for a new project, and the settings file
// stays as it was, its calibrator records with it.
TEST_F(MainTest, SaveAsksANameForAFileThatHeldNoProject)
{
    CopyInstallationSettings();
    TfrmMain& w = Start();
    const QString mistaken = docs + "/kord4.ini";
    WriteBytes(mistaken, FileBytes(SettingsFile()));
    const QByteArray before = FileBytes(mistaken);
    prompts.answers = {QMessageBox::Yes, QMessageBox::No};
    prompts.openNames = {mistaken};
    w.MenuFileClick(w.miFile02);
    ASSERT_EQ(State().PrjFileName, mistaken);
    EXPECT_TRUE(w.spMessage->text().contains(U(". Файл не содержит проекта"))) << w.spMessage->text().toStdString();
    w.lbIzm1->setCurrentRow(w.lbIzm1->count() - 1);
    w.pmIzmClick(w.btnIzmWrite);
    ASSERT_EQ(State().PrjState, 0);

    const QString named = docs + U("/проект.prj");
    prompts.saveNames = {named};
    w.MenuFileClick(w.miFile03);
    EXPECT_TRUE(prompts.saveNames.empty()) << "no name was asked";
    EXPECT_EQ(State().PrjFileName, named);
    EXPECT_EQ(State().PrjState, 1);
    EXPECT_EQ(FileBytes(mistaken), before);
}

// The lines of a file, as they stand.
QList<QByteArray> Lines(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray& line : lines)
        line = line.endsWith('\r') ? line.chopped(1) : line;
    return lines;
}

// A project whose "[Measure Results]" lost a bit of its name, opened through the File
// menu: a point recorded since takes number 1, the project is saved under a new name
// and opened again. The hidden points' lines and their sensors' descriptions are all
// in the new file, byte for byte (the one whose key the new point took behind ";"),
// and the new point is there too.
TEST_F(MainTest, HiddenPointsAndTheirSensorsGoWithASaveUnderANewName)
{
    CopyInstallationSettings();
    TfrmMain& w = Start();
    FillProject(*this, w);
    const QString damaged = docs + "/damaged.prj";
    prompts.saveNames = {damaged};
    w.MenuFileClick(w.miFile03);
    ASSERT_EQ(State().PrjState, 1);
    QByteArray bytes = FileBytes(damaged);
    ASSERT_EQ(bytes.count("[Measure Results]\r\n"), 1);
    bytes.replace("[Measure Results]\r\n", "[Measure Resultq]\r\n");
    WriteBytes(damaged, bytes);
    // What must survive: the damaged section and the sensors' section, line by line.
    QList<QByteArray> hidden;
    bool inside = false;
    for (const QByteArray& line : Lines(bytes)) {
        if (line.startsWith('['))
            inside = line == "[Measure Resultq]" || line == "[Measure Results Sensors]";
        if (inside && !line.isEmpty())
            hidden << line;
    }
    ASSERT_GE(hidden.size(), 10);

    prompts.answers = {QMessageBox::Yes};
    w.MenuFileClick(w.miFile05);
    prompts.openNames = {damaged};
    w.MenuFileClick(w.miFile02);
    EXPECT_EQ(w.spMessage->text(),
              U("Открыт проект - damaged.prj. Файл поврежден: неизвестных разделов - 1 ([Measure Resultq])"));
    ASSERT_TRUE(State().PointList.empty());

    w.lbIzm1->setCurrentRow(w.lbIzm1->count() - 1);
    w.pmIzmClick(w.btnIzmWrite);
    ASSERT_EQ(State().PointList.size(), 1u);
    const QString renamed = docs + "/renamed.prj";
    prompts.saveNames = {renamed};
    w.MenuFileClick(w.miFile04);
    ASSERT_EQ(State().PrjFileName, renamed);

    prompts.answers = {QMessageBox::Yes};
    w.MenuFileClick(w.miFile05);
    prompts.openNames = {renamed};
    w.MenuFileClick(w.miFile02);
    EXPECT_EQ(w.spMessage->text(),
              U("Открыт проект - renamed.prj. Файл поврежден: неизвестных разделов - 1 ([Measure Resultq])"));
    EXPECT_EQ(State().PointList.size(), 1u);
    const QList<QByteArray> saved = Lines(FileBytes(renamed));
    for (const QByteArray& line : hidden)
        EXPECT_TRUE(saved.contains(line) || saved.contains(";" + line)) << line.left(60).toStdString();
    EXPECT_TRUE(saved.contains(";" + hidden[hidden.indexOf("[Measure Results Sensors]") + 1]))
        << "the new point took number 1";
    WriteBytes(ArtifactPath("damaged-saved-under-a-new-name.prj"), FileBytes(renamed));
}

// What opening the hand-made file tells.
constexpr const char* HandmadeTold =
    "Открыт проект - variant.prj. Файл поврежден: точек перенумеровано - 1 (Point4 → Точка №3), значений, которые "
    "будут записаны иначе, - 19 (COMPort, Chan4, Chan6, …), эталонных термометров, которых нет в настройках, - 1 "
    "(Неизвестный термометр)";

// The file written by hand from the tables, loaded into a window without a project.
class HandmadeProjectTest : public MainTest {
protected:
    HandmadeProjectTest() { InstallationWithoutProject(); }
    // The hand-made file with one line replaced (or as it is).
    QString Variant(const QString& line = {}, const QString& replacement = {})
    {
        QByteArray bytes = FileBytes(HandmadeProject());
        if (!line.isEmpty())
            bytes.replace(QByteArray::fromStdString(Cp1251(line.toStdString())),
                          QByteArray::fromStdString(Cp1251(replacement.toStdString())));
        const QString file = docs + "/variant.prj";
        WriteBytes(file, bytes);
        return file;
    }
};

TEST_F(HandmadeProjectTest, EveryControlTakesItsKey)
{
    TfrmMain& w = Start();
    ASSERT_EQ(State().PrjState, 2);
    // A thermometer the project does not name keeps its tick.
    w.clbTerm->item(2)->setCheckState(Qt::Checked);

    const QString file = Variant();
    EXPECT_TRUE(LoadProject(State(), w, file));

    // Common
    const TfrmSettings& set = *w.frmSettings;
    EXPECT_EQ(set.edSet01->text(), U("Петров П.П."));
    EXPECT_EQ(set.edSet02->text(), U("ООО \"Термоконтроль\""));
    EXPECT_EQ(set.edSet03->text(), "21.5");
    EXPECT_EQ(set.edSet07->text(), U("КОРД-16"));
    EXPECT_EQ(set.edSet09->text(), "1507");
    EXPECT_DOUBLE_EQ(set.edSet17->value(), 0.002);
    EXPECT_EQ(State().set.AdditionalInfo, U("|Поверка по ГОСТ 6651-2009|Свидетельство № 17|"));
    EXPECT_EQ(set.cbPressure->currentIndex(), 1);
    EXPECT_EQ(set.cbBaudRate->currentText(), "4800");
    EXPECT_EQ(set.seAddr->value(), 3);
    EXPECT_EQ(set.seTempCorrect->value(), 10);
    EXPECT_EQ(set.edSet14->text(), U("/tmp/журнал поверки.txt"));
    EXPECT_TRUE(set.ChBxRezSave1->isChecked());
    EXPECT_EQ(set.seRezSave->value(), 15);
    EXPECT_EQ(set.edSet12->text(), file);

    // Channels: the table and the channels; the missing key Chan16 gives the defaults.
    const Grid& chan = *w.frmChannels->asgChan;
    EXPECT_EQ(chan.text(1, ColKind), U("сопрот.2xW"));
    EXPECT_EQ(chan.text(1, ColName), U("ТСП Pt100"));
    EXPECT_EQ(chan.text(1, ColNsh), "Pt100");
    EXPECT_EQ(chan.text(1, ColClass), U("класс A"));
    EXPECT_EQ(chan.text(1, ColCable), "100.12345");
    EXPECT_EQ(chan.text(2, ColNsh), U("ХА(K)"));
    EXPECT_EQ(chan.text(3, ColCable), U("каб. 01"));
    EXPECT_EQ(Channel(5).termName, U("Эталон ПТС-10 №123"));
    EXPECT_EQ(chan.text(16, ColKind), "-");

    // Graph
    EXPECT_TRUE(w.frmGrafik->BtnLegend->isChecked());
    EXPECT_TRUE(w.frmGrafik->ChannelShown(0));
    EXPECT_FALSE(w.frmGrafik->ChannelShown(2));
    EXPECT_EQ(w.frmGrafik->ChannelColorValue(1), 0x00563412u);

    // The lists: an unknown key is ignored, a key in other letters names its entry,
    // an entry without a key keeps its tick.
    EXPECT_EQ(w.clbTerm->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(w.clbTerm->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(w.clbTerm->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(w.clbCalibr->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(w.clbCalibr->item(4)->checkState(), Qt::Unchecked);
    EXPECT_EQ(w.clbCalibr->item(7)->checkState(), Qt::Checked);
    EXPECT_EQ(State().lists.CalibratorItems,
              QStringList({"-", U("ДЛ-2"), U("Калибратор КС-100")}));

    // Measuring: an unmatched reference gives entry 0 (the manual temperature, no
    // calibrator); the calibrator is remembered by its place among the ticked ones.
    EXPECT_DOUBLE_EQ(w.seIzm1->value(), 0.25);
    EXPECT_EQ(w.seIzm2->value(), 7);
    EXPECT_EQ(w.seIzm3->value(), 15);
    EXPECT_TRUE(w.chbxIzm1->isChecked());
    EXPECT_EQ(w.cbIzm1->currentIndex(), 0);
    EXPECT_EQ(w.cbIzm1->count(), 2);
    EXPECT_EQ(w.edIzm01_->text(), "23.45000");
    EXPECT_FALSE(w.cbIzm2->isEnabled());
    EXPECT_EQ(w.frmIzmer->CalibratorIndex, 2);
    EXPECT_TRUE(w.rb02->isChecked());

    // Channel states after the mode: the stored ticks win; a row without a box has none.
    EXPECT_TRUE(Izm().isChecked(1, 1));
    EXPECT_FALSE(Izm().isChecked(2, 1));
    EXPECT_TRUE(Izm().isChecked(3, 1));
    EXPECT_TRUE(Izm().isChecked(5, 1));
    EXPECT_FALSE(Izm().hasCheckBox(6, 1));

    // Points 1, 2 and 4: three points numbered anew, each with the tick saved beside
    // its own text (Point3On has no point; Point4 has no tick); the first one shown.
    ASSERT_EQ(State().PointList.size(), 3u);
    EXPECT_EQ(State().PointList[2]->name, U("Точка №3"));
    EXPECT_DOUBLE_EQ(static_cast<double>(State().PointList[2]->refTemperature), 150);
    const QStringList points = {U("Точка №1"), U("Точка №2"), U("Точка №3"), U("Новая запись")};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.lbIzm1->item(i)->text(), points[i]);
    EXPECT_EQ(w.lbIzm1->currentRow(), 3);
    ASSERT_EQ(w.clbRez->count(), 3);
    EXPECT_EQ(w.clbRez->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(w.clbRez->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(w.clbRez->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(w.clbRez->currentRow(), 0);
    EXPECT_TRUE(w.chbxRezKTPR->isChecked());
    EXPECT_FALSE(w.frmRezults->isHidden());
    EXPECT_TRUE(w.btnRezProtocol->isEnabled());
    EXPECT_EQ(w.frmRezults->edRez2->text(), U("Калибратор КС-100"));
    EXPECT_EQ(w.frmRezults->asgRez->text(1, 5).trimmed(), "109.73500");

    // The window: page "ActivePage", caption, message, state.
    EXPECT_EQ(w.pcMain->currentIndex(), 4);
    EXPECT_EQ(Caption(), U("КЛВ (версия 4.22) - variant.prj"));
    // What a save would not write back as the hand wrote it is told: point 4 takes
    // number 3 (and the tick of the missing point 3 goes), a port this machine lacks,
    // records and texts the pages write in their own form, a thermometer the
    // settings lack.
    EXPECT_EQ(w.spMessage->text(), U(HandmadeTold));
    EXPECT_EQ(State().PrjState, 1);
    EXPECT_EQ(State().PrjFileName, file);
}

TEST_F(HandmadeProjectTest, ReferenceAndModeKeys)
{
    struct Case {
        const char* what;
        const char* line;
        const char* replacement;
        int reference;      // entry of cbIzm1
        bool calibrator;    // the calibrator chooser enabled, on the remembered entry
        int mode;           // 0 rb01, 1 rb02, 2 rb03
    };
    const Case cases[] = {
        {"unmatched reference", "", "", 0, false, 1},
        {"reference in other letters", "Termometer=Нет такого термометра (05)",
         "Termometer=эталон птс-10 №123 (05)", 1, true, 1},
        {"thermocouple mode", "MeasureType=1", "MeasureType=2", 0, false, 2},
        {"mode out of range", "MeasureType=1", "MeasureType=7", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmMain& w = Start();
        LoadProject(State(), w, Variant(U(c.line), U(c.replacement)));
        EXPECT_EQ(w.cbIzm1->currentIndex(), c.reference);
        EXPECT_EQ(!w.edIzm01->isHidden(), c.reference != 0);
        EXPECT_EQ(!w.edIzm01_->isHidden(), c.reference == 0);
        EXPECT_EQ(w.cbIzm2->isEnabled(), c.calibrator);
        EXPECT_EQ(w.cbIzm2->currentIndex(), c.calibrator ? 2 : 0);
        QRadioButton* modes[] = {w.rb01, w.rb02, w.rb03};
        EXPECT_TRUE(modes[c.mode]->isChecked());
    }
}

// A project saved by a Linux editor in UTF-8, without a byte-order mark: read as
// UTF-8, written back in Windows-1251 ("И" is the bytes D0 98 in UTF-8, and 0x98 is
// no character of Windows-1251); a character Windows-1251 lacks is told at the
// opening and saved as "?" no sooner.
TEST_F(HandmadeProjectTest, AProjectInUtf8IsReadAsUtf8AndSavedInWindows1251)
{
    const struct {
        const char* name;
        const char* org;    // "Кем представлен" in the file
        const char* shown;  // as the page shows it
        const char* told;   // what the opening's message ends with (of the code page)
        bool cp1251AfterMark = false;  // Windows-1251 after a UTF-8 byte-order mark
    } cases[] = {
        {"Cyrillic text", "ИП Иванов И.И.", "ИП Иванов И.И.", ""},
        {"a character Windows-1251 lacks", "ООО «Ω-Термо»", "ООО «?-Термо»",
         ". В файле знаков, которых нет в кодировке Windows-1251, - 1 (прочитаны и будут записаны как «?»)"},
        // An older program's file after a tool put the mark before it.
        {"Windows-1251 after a byte-order mark", "ЭТС-1", "ЭТС-1", "", true},
    };
    TfrmMain& w = Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = QStringDecoder("windows-1251").decode(FileBytes(HandmadeProject()));
        ASSERT_TRUE(text.contains(U("Org=ООО \"Термоконтроль\"")));
        text.replace(U("Org=ООО \"Термоконтроль\""), U("Org=") + U(c.org));
        const QString file = docs + "/variant.prj";
        WriteBytes(file, c.cp1251AfterMark ? "\xEF\xBB\xBF" + QByteArray::fromStdString(Cp1251(text.toStdString()))
                                           : text.toUtf8());

        EXPECT_TRUE(LoadProject(State(), w, file));
        EXPECT_EQ(w.frmSettings->edSet01->text(), U("Петров П.П."));
        EXPECT_EQ(w.frmSettings->edSet02->text(), U(c.shown));
        EXPECT_EQ(State().set.AdditionalInfo, U("|Поверка по ГОСТ 6651-2009|Свидетельство № 17|"));
        const QString told = w.spMessage->text();
        EXPECT_EQ(told.contains("Windows-1251"), c.told[0] != '\0') << told.toStdString();
        EXPECT_TRUE(told.endsWith(U(c.told))) << told.toStdString();

        ASSERT_TRUE(SaveProject(State(), w, file, docs));
        const QByteArray saved = FileBytes(file);
        EXPECT_FALSE(IsUtf8Text(saved.toStdString())) << "written back in Windows-1251";
        EXPECT_FALSE(saved.startsWith("\xEF\xBB\xBF"));
        EXPECT_TRUE(saved.contains(QByteArray::fromStdString(Cp1251("FIO=Петров П.П.\r\n"))));
        EXPECT_TRUE(saved.contains(QByteArray::fromStdString(Cp1251(std::string("Org=") + c.shown + "\r\n"))));
        w.CloseProject();
    }
}

// What the pages cannot show of a file is told at the opening, and a channel's
// binding the table cannot show stays in the file beside the rewritten record.
TEST_F(HandmadeProjectTest, WhatThePagesCannotShowIsTold)
{
    const QString chan5 = U("Chan5=|0|||-1|0|0|0|0|-1|-1|-1|-1||||1|3|00|Эталон ПТС-10 №123|0|");
    const QString unbound = U("Chan5=|0|||-1|0|0|0|0|-1|-1|-1|-1||||1|3|00|ЭТС-1|0|");
    const QString org = U("Org=ООО \"Термоконтроль\"");
    const struct {
        const char* name;
        QString line, replacement;
        const char* told;   // the whole message
        QString kept;       // a line of the saved file
    } cases[] = {
        {"a channel bound to a thermometer the settings do not hold", chan5, unbound,
         "Открыт проект - variant.prj. Файл поврежден: точек перенумеровано - 1 (Point4 → Точка №3), значений, "
         "которые будут записаны иначе, - 19 (COMPort, Chan4, Chan6, …), каналов с эталонным термометром, которого "
         "нет в настройках, - 1 (Chan5 «ЭТС-1»), эталонных термометров, которых нет в настройках, - 1 (Неизвестный "
         "термометр)",
         ";" + unbound},
        {"an organisation of 1 MB", org, U("Org=") + QString(1 << 20, 'x'),
         "Открыт проект - variant.prj. Файл поврежден: точек перенумеровано - 1 (Point4 → Точка №3), значений, "
         "которые будут записаны иначе, - 19 (COMPort, Chan4, Chan6, …), эталонных термометров, которых нет в "
         "настройках, - 1 (Неизвестный термометр), текстов, обрезанных до 32767 знаков, - 1 (Org)",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmMain& w = Start();
        const QString file = Variant(c.line, c.replacement);
        EXPECT_TRUE(LoadProject(State(), w, file));
        EXPECT_EQ(w.spMessage->text(), U(c.told));
        ASSERT_TRUE(SaveProject(State(), w, file, docs));
        if (!c.kept.isEmpty()) {
            EXPECT_TRUE(Lines(FileBytes(file)).contains(QByteArray::fromStdString(Cp1251(c.kept.toStdString()))));
        }
    }
}

TEST_F(HandmadeProjectTest, MissingFileGivesTheDefaults)
{
    TfrmMain& w = Start();
    const QString file = docs + "/nothing.prj";
    EXPECT_TRUE(LoadProject(State(), w, file));
    EXPECT_EQ(w.spMessage->text(), U("Открыт проект - nothing.prj. Файл не найден"));
    EXPECT_EQ(State().PrjState, 1);
    EXPECT_EQ(w.frmSettings->edSet01->text(), "");
    EXPECT_EQ(w.frmSettings->cbBaudRate->currentText(), "300");
    EXPECT_DOUBLE_EQ(w.seIzm1->value(), 0.5);
    EXPECT_EQ(w.seIzm2->value(), 1);
    EXPECT_EQ(w.seIzm3->value(), 2);  // 1, the key's default, is below the edit's least
    EXPECT_EQ(w.cbIzm1->currentIndex(), 0);
    EXPECT_TRUE(w.rb01->isChecked());
    EXPECT_TRUE(State().PointList.empty());
    EXPECT_EQ(w.lbIzm1->count(), 1);
    EXPECT_FALSE(w.btnRezProtocol->isEnabled());
    EXPECT_EQ(w.pcMain->currentIndex(), 1);
    EXPECT_FALSE(QFileInfo::exists(file));
}

// ---- a save killed at a random moment ------------------------------------------------

// The child: builds the window and saves two versions of a large project in turn
// until it is killed; first it leaves a copy of each version beside the target.
constexpr const char* SaverVariable = "KORD4_TEST_SAVER_DIR";

TEST(ProjectSaver, SavesVersionsInTurn)
{
    const char* dir = std::getenv(SaverVariable);
    if (dir == nullptr)
        GTEST_SKIP() << "run by KilledSaveLeavesOneVersionWhole";
    const QString folder = QString::fromLocal8Bit(dir);
    ScriptedPrompts prompts;
    MainOptions o;
    o.settingsDir = folder + "/config";
    o.documentsDir = folder;
    o.prompts = &prompts;
    TfrmMain w(o);
    AppState& s = w.State();
    for (int n = 1; n <= ChanCount; ++n) {
        s.ChanList[static_cast<size_t>(n - 1)]->FromText(
            U("|1|Датчик|") + QString::number(n) + "|15|15|0|0|0|1|1|-1|-1|0|100|250|1|3|00||0|");
        s.ChanList[static_cast<size_t>(n - 1)]->ShowInGrid();
    }
    w.frmIzmer->RefreshRows();
    for (int p = 0; p < 200; ++p) {
        w.lbIzm1->setCurrentRow(w.lbIzm1->count() - 1);
        w.frmRezults->RecordPoint();
    }
    const auto version = [&](int v) { w.frmSettings->edSet01->setText(v == 0 ? "A" : U("Версия Б")); };
    version(0);
    SaveProject(s, w, folder + "/A.ref", folder);
    version(1);
    SaveProject(s, w, folder + "/B.ref", folder);
    for (int i = 0;; ++i) {
        version(i % 2);
        SaveProject(s, w, folder + "/target.prj", folder);
    }
}

TEST_F(MainTest, KilledSaveLeavesOneVersionWhole)
{
    const QString folder = root.path() + "/saves";
    QDir().mkpath(folder + "/config");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(SaverVariable, folder);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString program = QCoreApplication::applicationFilePath();
    QRandomGenerator random(20260115);
    QByteArray a, b;
    int seenA = 0, seenB = 0;
    for (int round = 0; round < 24; ++round) {
        QFile::remove(folder + "/target.prj");
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(program, {"--gtest_filter=ProjectSaver.SavesVersionsInTurn"});
        ASSERT_TRUE(child.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(folder + "/target.prj") && waited.elapsed() < 20000)
            QThread::msleep(5);
        ASSERT_TRUE(QFileInfo::exists(folder + "/target.prj"));
        if (a.isEmpty()) {
            a = FileBytes(folder + "/A.ref");
            b = FileBytes(folder + "/B.ref");
            ASSERT_NE(a, b);
        }
        QThread::msleep(random.bounded(1, 120));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished();
        const QByteArray now = FileBytes(folder + "/target.prj");
        EXPECT_TRUE(now == a || now == b) << "round " << round << ", " << now.size() << " bytes";
        seenA += now == a;
        seenB += now == b;
    }
    EXPECT_GT(seenA + seenB, 0);
    // Temporary files a killed save left are removed by the next save of the file.
    const QStringList left = QDir(folder).entryList({"target.prj.*~"}, QDir::Files);
    EXPECT_LE(left.size(), 1) << left.join(", ").toStdString();
}

}  // namespace
}  // namespace kord4::test
