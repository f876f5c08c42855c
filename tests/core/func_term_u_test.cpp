// The thermometer and calibrator lists on the stand-in pages and check lists: adding,
// deleting, switching, storing and loading on real settings files, and the rule a
// list name must pass.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "func_term_u.h"
#include "settings_fixture.h"

namespace kord4 {
namespace {

using test::KeyValues;
using test::SettingsTest;

// Converts a UTF-8 literal to QString. The Cyrillic names in this file are UTF-8 bytes, and
// fromUtf8 reads them as such rather than in a local narrow encoding.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// ---- adding --------------------------------------------------------------------------

struct NameCase {
    // Passed to SCOPED_TRACE, so a failing expectation names its case.
    const char* name;
    // Names put into the list, in order, before the add runs.
    std::vector<const char*> existing;
    // The name the add must give the new last entry.
    const char* added;
};

TEST_F(SettingsTest, AddNamesTheEntryWithTheFirstNumberNoEntryHasInAnyLetterCase)
{
    // Traced: "a gap" takes numbers 1 and 3, so 2 is the first free one. In "another letter case
    // counts" the upper-case entry still takes 2, so 3 is given. "Термометр 01" and a name with no
    // number take no number, so 1 stays free.
    const NameCase cases[] = {
        {"empty list", {}, "Термометр 1"},
        {"a gap", {"Термометр 1", "Термометр 3"}, "Термометр 2"},
        {"another letter case counts", {"Термометр 1", "ТЕРМОМЕТР 2"}, "Термометр 3"},
        {"lower case counts", {"термометр 1"}, "Термометр 2"},
        {"other names do not count", {"Термометр", "Термометр 01", "Эталон"}, "Термометр 1"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the entry list and its widget are emptied, so every case starts from zero entries
        // with the two still matching row for row.
        state.TermList.clear();
        state.clbTerm->clear();
        for (const char* n : c.existing)
            m.AddThermometer(U(n), TermResistance, false);
        // A position equal to the size appends, so the new entry is back() and the widget's last
        // row.
        EXPECT_TRUE(AddThermometer(state, static_cast<int>(c.existing.size())));
        EXPECT_EQ(state.TermList.back()->name, U(c.added));
        EXPECT_EQ(state.clbTerm->item(state.clbTerm->count() - 1)->text(), U(c.added));
    }

    // Seven calibrators of kinds 1 to 7 fill positions 0 to 6. The user calibrator at 7 takes
    // number 1 in upper case, so the add at 8 must pick number 2.
    for (uint8_t kind = 1; kind <= 7; ++kind)
        m.AddCalibrator("", kind);
    m.AddCalibrator(U("КАЛИБРАТОР 1"), CalibratorUser);
    EXPECT_TRUE(AddCalibrator(state, 8));
    // Index 8 exists only because position 8 equalled the size, so the add appended.
    EXPECT_EQ(state.CalibrList[8]->name, U("Калибратор 2"));
    EXPECT_EQ(state.CalibrList[8]->kind, CalibratorUser);
}

TEST_F(SettingsTest, AddThermometerStoresTheEditorInsertsAndShowsTheNewEntry)
{
    // Both entries are added checked; the switch below shows "A" as the entry the page holds.
    m.AddThermometer("A", TermResistance, true);
    m.AddThermometer("B", TermResistance, true);
    state.clbTerm->setCurrentRow(0);
    // Old index -1 stores nothing and only fills the page from entry 0.
    SwitchThermometer(state, 0, -1);
    state.term.ed02->setText("3");  // an edit not yet stored
    state.term.page->hide();

    // Position 1 inserts between "A" and "B" rather than appending.
    EXPECT_TRUE(AddThermometer(state, 1));

    EXPECT_EQ(test::SettingsTest::Names(state.TermList), (QStringList{"A", U("Термометр 1"), "B"}));
    EXPECT_EQ(EntryTexts(state.clbTerm), (QStringList{"A", U("Термометр 1"), "B"}));
    EXPECT_EQ(state.TermList[0]->grade, "3") << "the page is stored into the entry it showed";
    const TTerm& added = *state.TermList[1];
    // A fresh entry is kind 0, marked modified and not in use. Its widget row starts unchecked but
    // can be checked.
    EXPECT_EQ(added.kind, 0);
    EXPECT_TRUE(added.modified);
    EXPECT_FALSE(added.inUse);
    EXPECT_EQ(state.clbTerm->item(1)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(state.clbTerm->item(1)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(state.term.ed01->text(), U("Термометр 1"));
    // The page is refilled from the new entry, so the edit made to "A" no longer shows.
    EXPECT_EQ(state.term.ed02->text(), "");
    EXPECT_EQ(state.clbTerm->currentRow(), 1);
    EXPECT_EQ(state.CurTerm, 1);
    EXPECT_FALSE(state.term.page->isHidden());
}

TEST_F(SettingsTest, AddOutsideTheListCreatesNothing)
{
    // The main window never asks for it; a calibrator's page is shown all the same.
    LoadCalibrators(state, SettingsFileName);
    // Selection and current index are set to the same row, so the test can see that a refused add
    // leaves both alone.
    state.clbCalibr->setCurrentRow(2);
    state.CurCalibr = 2;
    state.calibr.page->hide();
    // The list holds seven built-ins, so position 8 lies past the end and nothing is made. The
    // calibrator page is still shown and the selection stays on row 2.
    EXPECT_TRUE(AddCalibrator(state, 8));
    EXPECT_EQ(state.CalibrList.size(), 7u);
    EXPECT_EQ(state.clbCalibr->count(), 7);
    EXPECT_EQ(state.clbCalibr->currentRow(), 2);
    EXPECT_EQ(state.CurCalibr, 2);
    EXPECT_FALSE(state.calibr.page->isHidden());

    // Position 7 equals the size, so this add appends and selects the new entry.
    EXPECT_TRUE(AddCalibrator(state, 7));
    EXPECT_EQ(state.CalibrList[7]->name, U("Калибратор 1"));
    EXPECT_EQ(state.CurCalibr, 7);

    state.term.page->hide();
    // On an empty thermometer list both -1 and 1 fall outside [0, size]. Unlike the calibrator
    // case, the page stays hidden.
    for (int position : {-1, 1}) {
        EXPECT_TRUE(AddThermometer(state, position));
        EXPECT_TRUE(state.TermList.empty());
        EXPECT_EQ(state.clbTerm->count(), 0);
        EXPECT_TRUE(state.term.page->isHidden());
    }
}

// ---- deleting ------------------------------------------------------------------------

struct DeleteCase {
    const char* name;
    // Names are "T" plus the position, so the expected lists can be written out by hand.
    int count;  // thermometers "T0".."Tn-1"
    // May lie past the last entry; the delete then removes nothing.
    int index;
    QStringList after;
    // Row the widget and CurTerm must hold after the delete.
    int selected;  // -1: none, the page hidden
};

TEST_F(SettingsTest, DeleteShowsTheEntryInItsPlaceOrTheNewLastOrHidesThePage)
{
    // Traced: deleting index 1 of three leaves T0, T2 and selects row 1, now the T2 that moved
    // into its place. Deleting index 2 of three selects the new last, row 1. Deleting index 2 of
    // two removes nothing and keeps row 1.
    const DeleteCase cases[] = {
        {"the last of three", 3, 2, {"T0", "T1"}, 1},
        {"the middle of three", 3, 1, {"T0", "T2"}, 1},
        {"the first of three", 3, 0, {"T1", "T2"}, 0},
        {"the only one", 1, 0, {}, -1},
        {"no such entry", 2, 2, {"T0", "T1"}, 1},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        state.TermList.clear();
        state.clbTerm->clear();
        for (int i = 0; i < c.count; ++i)
            m.AddThermometer("T" + QString::number(i), TermResistance, true);
        // The row is clamped to the last entry, so "no such entry" starts with T1 selected.
        state.clbTerm->setCurrentRow(std::min(c.index, c.count - 1));
        state.CurTerm = state.clbTerm->currentRow();
        // Fills the page from the selected entry, so the delete has a shown entry to replace or
        // hide.
        SwitchThermometer(state, state.CurTerm, -1);
        state.term.page->show();

        EXPECT_TRUE(DeleteThermometer(state, c.index));

        EXPECT_EQ(Names(state.TermList), c.after);
        EXPECT_EQ(EntryTexts(state.clbTerm), c.after);
        EXPECT_EQ(state.clbTerm->currentRow(), c.selected);
        EXPECT_EQ(state.CurTerm, c.selected);
        EXPECT_EQ(state.term.page->isHidden(), c.selected < 0);
        if (c.selected >= 0) {
            // The page shows the name of the entry now selected.
            EXPECT_EQ(state.term.ed01->text(), c.after[c.selected]);
        }
        // The pick list of the channel table follows the checked entries left.
        EXPECT_EQ(state.lists.KindItems.mid(8), c.after);
    }
}

// Channels named in "bound" get a thermometer name before the delete. Channels in "reset" must end
// with an empty name and thermometer name.
struct BindingCase {
    const char* name;
    QStringList thermometers;
    int deleted;
    std::vector<std::pair<int, const char*>> bound;  // channel number, thermometer name
    std::vector<int> reset;                          // channel numbers
};

TEST_F(SettingsTest, DeleteResetsTheChannelsItsNameClaimsFirstInAnyLetterCase)
{
    // In the twins cases "Эталон" comes first and matches both channels whatever their case.
    // Deleting it resets channels 1 and 2. Deleting "ЭТАЛОН" resets none, since the first twin
    // still claims them.
    const BindingCase cases[] = {
        {"the channels of the deleted one", {"A", "B", "C"}, 1, {{2, "B"}, {5, "B"}, {3, "A"}}, {2, 5}},
        {"a channel in another letter case", {"A", "B"}, 1, {{4, "b"}}, {4}},
        // Of two names equal but for letter case the first claims every channel.
        {"twins: the first deleted", {"Эталон", "ЭТАЛОН"}, 0, {{1, "ЭТАЛОН"}, {2, "Эталон"}}, {1, 2}},
        {"twins: the second deleted", {"Эталон", "ЭТАЛОН"}, 1, {{1, "ЭТАЛОН"}, {2, "Эталон"}}, {}},
        {"unbound channels stay", {"A"}, 0, {}, {}},
    };
    for (const BindingCase& c : cases) {
        SCOPED_TRACE(c.name);
        state.TermList.clear();
        state.clbTerm->clear();
        // Called in every case before any binding, so each case binds from a fresh set of
        // channels.
        state.CreateChannels();
        for (const QString& n : c.thermometers)
            m.AddThermometer(n, TermResistance, true);
        // Every channel gets a non-empty name, so an empty name after the delete marks exactly the
        // channels that were reset.
        for (int n = 1; n <= ChanCount; ++n)
            m.Channel(n).name = "sensor " + QString::number(n);
        for (const auto& [channel, term] : c.bound)
            m.Channel(channel).termName = U(term);

        DeleteThermometer(state, c.deleted);

        for (int n = 1; n <= ChanCount; ++n) {
            SCOPED_TRACE(n);
            // A channel not listed in "reset" must keep its name.
            const bool reset = std::find(c.reset.begin(), c.reset.end(), n) != c.reset.end();
            EXPECT_EQ(m.Channel(n).name.isEmpty(), reset);
            if (reset) {
                EXPECT_TRUE(m.Channel(n).termName.isEmpty());
            }
        }
    }
}

TEST_F(SettingsTest, DeleteCalibratorChangesNoChannelAndShowsItsNeighbour)
{
    LoadCalibrators(state, SettingsFileName);
    // Appends the user calibrator "Калибратор 1" at position 7, after the seven built-ins.
    AddCalibrator(state, 7);
    m.Channel(1).name = "sensor";
    m.Channel(1).termName = U("Калибратор 1");
    // The channel's whole text form is taken before the delete, so any change to any field would
    // show.
    const QString before = m.Channel(1).ToText();

    EXPECT_TRUE(DeleteCalibrator(state, 7));
    EXPECT_EQ(m.Channel(1).ToText(), before);
    EXPECT_EQ(m.Channel(1).termName, U("Калибратор 1"));
    EXPECT_EQ(state.CalibrList.size(), 7u);
    // Deleting the last entry shows the new last one, row 6, the zero-point built-in.
    EXPECT_EQ(state.clbCalibr->currentRow(), 6);
    EXPECT_EQ(state.CurCalibr, 6);
    EXPECT_EQ(state.calibr.ed01->text(), U("Нулевая точка"));

    // Built-in entries go as well; the next load makes them again.
    EXPECT_TRUE(DeleteCalibrator(state, 0));
    // With entry 0 gone, every later built-in moves up one place.
    EXPECT_EQ(state.CalibrList.front()->name, U("ДЛ-2"));
}

TEST_F(SettingsTest, AfterDeletingTheLastEntryTheNextSwitchStoresThePage)
{
    // A position left behind on a deleted entry made the next switch skip storing the
    // page: edits made to the entry shown after the delete were lost.
    for (const char* n : {"A", "B", "C"})
        m.AddThermometer(n, TermResistance, true);
    state.clbTerm->setCurrentRow(2);
    state.CurTerm = 2;
    // "C" is both selected and deleted, so the page moves to "B" at index 1.
    DeleteThermometer(state, 2);
    // ASSERT stops here if the page does not show "B", since the steps below edit B's page.
    ASSERT_EQ(state.term.ed01->text(), "B");

    // Changes the type field on the page without storing it.
    state.term.ed03->setText(U("ЭТС-100"));
    // New index 0, old index whatever the delete left in CurTerm. The edit lands in entry 1 only
    // if that value is 1.
    SwitchThermometer(state, 0, state.CurTerm);  // what a click on "A" does
    EXPECT_EQ(state.TermList[1]->type, U("ЭТС-100"));
    EXPECT_EQ(state.term.ed01->text(), "A");
}

TEST_F(SettingsTest, SwitchStoresTheOldEntryAndShowsTheNewOneEachHalfOptional)
{
    m.AddThermometer("A", TermResistance, true);
    m.AddThermometer("B", TermThermocouple, true);
    // With old -1 nothing is stored; "A" is only shown.
    SwitchThermometer(state, 0, -1);
    state.term.ed04->setText("17");

    // Stores the page's number field into "A", then fills the page from "B".
    SwitchThermometer(state, 1, 0);
    EXPECT_EQ(state.TermList[0]->number, "17");
    EXPECT_EQ(state.term.ed01->text(), "B");

    state.term.ed04->setText("18");
    // New index -1 stores into "B" and leaves the page on "B".
    SwitchThermometer(state, -1, 1);
    EXPECT_EQ(state.TermList[1]->number, "18");
    EXPECT_EQ(state.term.ed01->text(), "B");

    // Both indices lie past the two entries, so nothing is stored or shown and "A" keeps "17".
    SwitchThermometer(state, 5, 7);  // outside the list: nothing
    EXPECT_EQ(state.TermList[0]->number, "17");

    for (uint8_t kind = 1; kind <= 7; ++kind)
        m.AddCalibrator("", kind);
    SwitchCalibrator(state, 1, -1);
    // The combo index becomes calibrator 1's modification once the switch stores that entry.
    state.calibr.cb01->setCurrentIndex(1);
    SwitchCalibrator(state, 0, 1);
    EXPECT_EQ(state.CalibrList[1]->modification, 1);
    // Entry 0 was added with an empty name, yet the page shows "ДЛ-1" for it.
    EXPECT_EQ(state.calibr.ed01->text(), U("ДЛ-1"));
}

// ---- the settings file -----------------------------------------------------------------

TEST_F(SettingsTest, NoSettingsFileGivesNoThermometersAndTheSevenBuiltInCalibrators)
{
    // The pages start opposite to what the load must leave, so the test sees the load set both.
    state.term.page->show();
    state.calibr.page->hide();
    EXPECT_TRUE(LoadThermometers(state, SettingsFileName));
    EXPECT_TRUE(LoadCalibrators(state, SettingsFileName));

    EXPECT_TRUE(state.TermList.empty());
    EXPECT_EQ(state.clbTerm->count(), 0);
    EXPECT_TRUE(state.term.page->isHidden());
    const QStringList builtIn = {U("ДЛ-1"), U("ДЛ-2"), U("ДЛ-3"), U("ДЛ-4"), "TTB", "Ga",
                                 U("Нулевая точка")};
    EXPECT_EQ(Names(state.CalibrList), builtIn);
    EXPECT_EQ(EntryTexts(state.clbCalibr), builtIn);
    // Built-in i has kind i + 1 and four zero values.
    for (size_t i = 0; i < state.CalibrList.size(); ++i) {
        EXPECT_EQ(state.CalibrList[i]->kind, static_cast<uint8_t>(i + 1));
        EXPECT_EQ(state.CalibrList[i]->values, (std::array<long double, 4>{}));
    }
    EXPECT_FALSE(state.calibr.page->isHidden());
    EXPECT_FALSE(QFile::exists(Path())) << "loading writes nothing";
}

struct LoadCase {
    const char* name;
    // Windows-1251 is a single-byte encoding, so each Cyrillic letter here becomes one byte in the
    // file.
    const char* file;        // UTF-8 text, stored as Windows-1251
    QStringList thermometers;  // names after the load
    QStringList calibrators;
    KeyValues termKeys;        // keys written back by SaveThermometers (values unchecked when empty)
    // Keys of the calibrator section after the save, in file order.
    std::vector<const char*> calibratorKeys;
};

TEST_F(SettingsTest, ListsLoadByTheirKeysAndStoreBackRenumbered)
{
    const QStringList builtIn = {U("ДЛ-1"), U("ДЛ-2"), U("ДЛ-3"), U("ДЛ-4"), "TTB", "Ga",
                                 U("Нулевая точка")};
    // Keys of the seven built-ins, in list order. Every case expects all seven after a save, even
    // when the file held fewer.
    const char* const prescribed[] = {"Prescribed 1", "Prescribed 2", "Prescribed 3",
                                      "Prescribed 4", "Prescribed 5", "Prescribed 6",
                                      "Prescribed 7"};
    // Expected calibrator keys: the seven built-in keys followed by the user keys given.
    const auto builtInKeys = [&](std::vector<const char*> more) {
        std::vector<const char*> keys(std::begin(prescribed), std::end(prescribed));
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    // Traced: "Thermometer 5" and "Thermometer 2" load in number order, so "Эталон 2" comes first.
    // The save writes them as "Thermometer 0" and "Thermometer 1". "Calibrator 9" is saved as
    // "Calibrator 7", since user keys number on from 7 after the built-ins.
    const LoadCase cases[] = {
        // A key of another form is no thermometer: the start keeps it and tells it.
        {"keys in the order of their numbers, renumbered from 0",
         "[Exemplary Termometers]\r\nThermometer 5=|Эталон 1|0|8|\r\nThermometer 2=|Эталон 2|0|8|\r\n"
         "Termo X=|Эталон 3|0|9|\r\n",
         {U("Эталон 2"), U("Эталон 1")}, builtIn, {{"Thermometer 0", ""}, {"Thermometer 1", ""}}, builtInKeys({})},
        {"a line without \"|\" gives \"T\" and its position, and stays as it was",
         "[Exemplary Termometers]\r\nThermometer 0=|A|0|8|\r\nThermometer 1=broken\r\n",
         {"A", "T1"}, builtIn, {{"Thermometer 0", ""}, {"Thermometer 1", ""}}, builtInKeys({})},
        {"\"Calibrator 9\" and \"Prescribed 3\": seven built-ins and one user calibrator",
         "[Calibrators]\r\nCalibrator 9=|Мой КС|0|1|1;2;3;4|\r\nPrescribed 3=|ДЛ-3 №5|1|0|0.1;0;0;0|\r\n",
         {}, {U("ДЛ-1"), U("ДЛ-2"), U("ДЛ-3 №5"), U("ДЛ-4"), "TTB", "Ga", U("Нулевая точка"), U("Мой КС")},
         {}, builtInKeys({"Calibrator 7"})},
        {"an unparsable user line gives \"C\" and its position among the others",
         "[Calibrators]\r\nPrescribed 1=|ДЛ-1|0|0|0;0;0;0|\r\nCalibrator 7=|Мой|0|0|0;0;0;0|\r\n"
         "Calibrator 8=nothing\r\n",
         {}, builtIn + QStringList{U("Мой"), "C1"}, {}, builtInKeys({"Calibrator 7", "Calibrator 8"})},
        // The second is a copy, no calibrator: the start keeps it and tells it.
        {"a repeated \"Prescribed\" key: the first is the built-in",
         "[Calibrators]\r\nPrescribed 5=|TTB-1|0|0|0;0;0;0|\r\nPrescribed 5=|TTB-2|0|0|0;0;0;0|\r\n",
         {}, {U("ДЛ-1"), U("ДЛ-2"), U("ДЛ-3"), U("ДЛ-4"), "TTB-1", "Ga", U("Нулевая точка")},
         {}, builtInKeys({})},
        // A section that stands twice (two files joined by hand) is read once: of a key
        // both hold, the first; a key only the second holds is read too.
        {"a second \"Calibrators\"",
         "[Calibrators]\r\nPrescribed 1=|ДЛ-1 №5|0|0|0;0;0;0|\r\nPrescribed 2=|ДЛ-2|0|0|0;0;0;0|\r\n"
         "Calibrator 7=|Мой|0|0|0;0;0;0|\r\n\r\n[Exemplary Termometers]\r\nThermometer 0=|A|0|8|\r\n\r\n"
         "[Calibrators]\r\nPrescribed 1=|ДЛ-1 №5|0|0|0;0;0;0|\r\nPrescribed 2=|ДЛ-2|0|0|0;0;0;0|\r\n"
         "Calibrator 7=|Мой|0|0|0;0;0;0|\r\nCalibrator 8=|Новый|0|0|0;0;0;0|\r\n",
         {"A"}, {U("ДЛ-1 №5"), U("ДЛ-2"), U("ДЛ-3"), U("ДЛ-4"), "TTB", "Ga", U("Нулевая точка"), U("Мой"), U("Новый")},
         {{"Thermometer 0", ""}}, builtInKeys({"Calibrator 7", "Calibrator 8"})},
        {"a second \"Exemplary Termometers\"",
         "[Exemplary Termometers]\r\nThermometer 0=|A|0|8|\r\nThermometer 1=|B|0|8|\r\n\r\n"
         "[Exemplary Termometers]\r\nThermometer 0=|A|0|8|\r\nThermometer 1=|B|0|8|\r\nThermometer 2=|C|0|9|\r\n",
         {"A", "B", "C"}, builtIn, {{"Thermometer 0", ""}, {"Thermometer 1", ""}, {"Thermometer 2", ""}},
         builtInKeys({})},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(U(c.file));
        EXPECT_TRUE(LoadThermometers(state, SettingsFileName));
        EXPECT_TRUE(LoadCalibrators(state, SettingsFileName));
        EXPECT_EQ(Names(state.TermList), c.thermometers);
        EXPECT_EQ(EntryTexts(state.clbTerm), c.thermometers);
        EXPECT_EQ(Names(state.CalibrList), c.calibrators);
        EXPECT_EQ(EntryTexts(state.clbCalibr), c.calibrators);
        // The thermometer page is hidden exactly when the load gave no thermometers.
        EXPECT_EQ(state.term.page->isHidden(), c.thermometers.isEmpty());

        // Records nobody edited go back as the file held them, short ones too.
        const KeyValues read = IniFile(Path().toStdString()).ReadSectionValuesOnce(TermSection);
        // Saves straight after loading, with no edit between.
        EXPECT_TRUE(SaveThermometers(state, SettingsFileName));
        EXPECT_TRUE(SaveCalibrators(state, SettingsFileName));
        // The save leaves no section twice, even when the file that was loaded held one twice.
        EXPECT_EQ(IniFile(Path().toStdString()).RepeatedSections(), std::vector<std::string>{});
        const KeyValues terms = Section(TermSection);
        // ASSERT guards the indexing below.
        ASSERT_EQ(terms.size(), c.termKeys.size());
        for (size_t i = 0; i < terms.size(); ++i) {
            EXPECT_EQ(terms[i].first, c.termKeys[i].first);
            // Keys are renumbered, so values are matched by content. Each saved value must equal
            // some value read before the save, which keeps unparsed lines such as "broken" as they
            // were.
            EXPECT_TRUE(std::any_of(read.begin(), read.end(), [&](const auto& kv) { return kv.second == terms[i].second; }))
                << terms[i].second;
        }
        std::vector<std::string> keys;
        for (const auto& [key, value] : Section(CalibrSection))
            keys.push_back(key);
        // Compares key names only; calibrator values are not checked here.
        EXPECT_EQ(keys, std::vector<std::string>(c.calibratorKeys.begin(), c.calibratorKeys.end()));
    }
}

TEST_F(SettingsTest, LoadedEntriesAreUncheckedAndTheBuiltInsComeBack)
{
    // One thermometer record and one built-in calibrator record with a non-zero modification and
    // first value.
    WriteSettings(U("[Exemplary Termometers]\r\nThermometer 0=|A|1|8|2|ПТС|1|0|\r\n"
                    "[Calibrators]\r\nPrescribed 2=|ДЛ-2|1|1|0.5;0;0;0|\r\n"));
    LoadThermometers(state, SettingsFileName);
    LoadCalibrators(state, SettingsFileName);
    // The widget row is unchecked even though the parsed record is in use.
    EXPECT_EQ(state.clbTerm->item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(state.TermList[0]->inUse) << "the parsed mark stays until the page is read";
    for (int i = 0; i < state.clbCalibr->count(); ++i)
        EXPECT_EQ(state.clbCalibr->item(i)->checkState(), Qt::Unchecked);

    // Delete the second built-in and store: its key goes; the next load makes it again
    // with the values it has at creation.
    state.clbCalibr->setCurrentRow(1);
    // Removes "ДЛ-2", so the save writes only six built-in keys.
    DeleteCalibrator(state, 1);
    SaveCalibrators(state, SettingsFileName);
    // ASSERT stops the test if the key survived, since the reload check depends on its absence.
    ASSERT_EQ(Section(CalibrSection).size(), 6u);
    LoadCalibrators(state, SettingsFileName);
    ASSERT_EQ(state.CalibrList.size(), 7u);
    // The file no longer holds its key, so the reload makes "ДЛ-2" again with modification 0 and
    // value 0 rather than the file's 1 and 0.5.
    EXPECT_EQ(state.CalibrList[1]->name, U("ДЛ-2"));
    EXPECT_EQ(state.CalibrList[1]->modification, 0);
    EXPECT_EQ(state.CalibrList[1]->values[0], 0);
}

TEST_F(SettingsTest, StoresTakeTheSelectedEntryFromItsPageFirst)
{
    // Both entries are added with false, unlike the earlier tests.
    m.AddThermometer("A", TermResistance, false);
    m.AddThermometer("B", TermResistance, false);
    state.clbTerm->setCurrentRow(1);
    SwitchThermometer(state, 1, -1);
    // An unstored edit on B's page; the save must read it first.
    state.term.ed02->setText("1");
    LoadCalibrators(state, SettingsFileName);
    state.clbCalibr->setCurrentRow(0);
    SwitchCalibrator(state, 0, -1);
    // An unstored value on the page of calibrator 0.
    state.calibr.ned01->setValue(0.25);

    // Each save reads its list's selected entry from the page before writing.
    SaveThermometers(state, SettingsFileName);
    SaveCalibrators(state, SettingsFileName);
    EXPECT_EQ(state.TermList[1]->grade, "1");
    EXPECT_EQ(state.CalibrList[0]->values[0], 0.25L);
    const KeyValues terms = Section(TermSection);
    ASSERT_EQ(terms.size(), 2u);
    // The saved record is exactly the entry's own text form.
    EXPECT_EQ(QString::fromStdString(terms[1].second), state.TermList[1]->ToText());
    // The four values are written joined by ";", after the name and two numeric fields.
    EXPECT_EQ(Section(CalibrSection)[0],
              (std::pair<std::string, std::string>{"Prescribed 1", "|ДЛ-1|0|0|0.25;0;0;0|"}));
    // Neither store clears the modified marks: the callers do.
    EXPECT_TRUE(state.TermList[0]->modified);
}

// What the start tells of the settings file: each kind of damage counted and its first
// few named, in the same words as at a project's opening.
TEST(SettingsDamage, EachKindIsCountedAndNamedAsAProjectsAre)
{
    // Builds a DamageCount by adding each name in the order given.
    const auto counted = [](std::initializer_list<const char*> names) {
        DamageCount c;
        for (const char* name : names)
            c.Add(U(name));
        return c;
    };
    // Starts from a default SettingsDamage and lets the lambda set only the fields a case needs.
    const auto damage = [](const std::function<void(SettingsDamage&)>& fill) {
        SettingsDamage d;
        fill(d);
        return d;
    };
    // Traced: five records name the first three and count the other 5 - 3 = 2. Four repeated
    // sections name three and end with "…", as do four keys. Parts are joined by "; " in the order
    // the cases show. Empty damage gives empty text. Unheld characters alone change the opening
    // words.
    const struct {
        const char* name;
        SettingsDamage damage;
        const char* told;
    } cases[] = {
        {"nothing", {}, ""},
        {"a record", damage([&](SettingsDamage& d) { d.records = counted({"термометр «Эталон» - полином"}); }),
         "Файл настроек поврежден, не прочитано: термометр «Эталон» - полином (в файле записи остаются как были)"},
        {"five records", damage([&](SettingsDamage& d) { d.records = counted({"a", "b", "c", "d", "e"}); }),
         "Файл настроек поврежден, не прочитано: a; b; c; и еще записей - 2 (в файле записи остаются как были)"},
        {"a repeated section", damage([](SettingsDamage& d) { d.repeated = {"Calibrators"}; }),
         "Файл настроек поврежден: повторенных разделов - 1 ([Calibrators])"},
        {"four, a record and a character Windows-1251 lacks",
         damage([&](SettingsDamage& d) {
             d.repeated = {"A", "B", "C", "D"};
             d.records = counted({"термометр «Эталон» - полином"});
             // A count only; the text tells it with the Windows-1251 note.
             d.unheld = 1;
         }),
         "Файл настроек поврежден: повторенных разделов - 4 ([A], [B], [C], …); не прочитано: термометр «Эталон» - "
         "полином (в файле записи остаются как были); знаков, которых нет в кодировке Windows-1251, - 1 "
         "(прочитаны и будут записаны как «?»)"},
        {"a character Windows-1251 lacks alone", damage([](SettingsDamage& d) { d.unheld = 2; }),
         "Файл настроек: знаков, которых нет в кодировке Windows-1251, - 2 (прочитаны и будут записаны как «?»)"},
        {"a line, a section and keys",
         damage([&](SettingsDamage& d) {
             d.lines = 1;
             d.sections = counted({"[Exemplary Trmometers]"});
             d.keys = counted({"Prescribmd 3", "Thermoelement 3", "ППО №7", "X"});
         }),
         "Файл настроек поврежден: пропущено строк - 1; неизвестных разделов - 1 ([Exemplary Trmometers]); "
         "пропущено ключей - 4 (Prescribmd 3, Thermoelement 3, ППО №7, …)"},
        {"keys and a record",
         damage([&](SettingsDamage& d) {
             d.keys = counted({"Prescribmd 3"});
             d.records = counted({"термометр «Эталон» - полином"});
         }),
         "Файл настроек поврежден: пропущено ключей - 1 (Prescribmd 3); не прочитано: термометр «Эталон» - полином "
         "(в файле записи остаются как были)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same text is expected in the words used at a project's opening.
        EXPECT_EQ(SettingsDamageText(c.damage), U(c.told));
    }
}

// ---- the name of an entry ----------------------------------------------------------

struct NameRuleCase {
    // Passed as UTF-8 and converted with U below.
    const char* candidate;
    // The fault CheckListName must return for the candidate against the three names.
    ListNameFault fault;
};

// A list's numbered key is the one a lookup of "<prefix>N" finds: the prefix in any
// letter case, its blank a blank (a tab is another name), N in digits alone.
TEST(KeyNumber, TakesTheKeyALookupOfItsNumberFinds)
{
    // An empty number means the key is no numbered key of the list.
    const struct {
        const char* key;
        std::optional<int> number;
    } cases[] = {
        {"Thermometer 5", 5},    {"THERMOMETER 12", 12}, {"thermometer 007", 7}, {"Thermometer\t5", std::nullopt},
        {"Thermometer 5a", std::nullopt}, {"Thermometers5", std::nullopt}, {"Thermometer  5", std::nullopt},
        {"Thermometer 1234567", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Traced: "thermometer 007" gives 7, since the prefix matches in any case and leading
        // zeros pass. A tab, two blanks, a trailing letter, a missing blank or seven digits give
        // no number.
        EXPECT_EQ(KeyNumber(c.key, TermKeyPrefix), c.number);
    }
}

TEST(ListName, RefusesWhatARecordOrAnIniKeyCannotHoldAndCaseOnlyTwins)
{
    // The names a candidate is checked against for duplicates.
    const QStringList names = {U("Эталон"), U("Термометр 1"), "Pt100"};
    // An all-blank name is Empty, and a blank or tab at either edge is EdgeBlank. "|", "=", a line
    // break and Ω, which Windows-1251 lacks, are forbidden anywhere. "[" and ";" are forbidden
    // only at the start, so "a[1];b" passes. A case-only match of an existing name is a Duplicate.
    const NameRuleCase cases[] = {
        {"", ListNameFault::Empty},
        {"   ", ListNameFault::Empty},
        {"\t", ListNameFault::Empty},
        {" a", ListNameFault::EdgeBlank},
        {"a ", ListNameFault::EdgeBlank},
        {"a\t", ListNameFault::EdgeBlank},
        {"a|b", ListNameFault::ForbiddenCharacter},
        {"|", ListNameFault::ForbiddenCharacter},
        {"a=b", ListNameFault::ForbiddenCharacter},
        {"[a", ListNameFault::ForbiddenCharacter},
        {";a", ListNameFault::ForbiddenCharacter},
        {"a\nb", ListNameFault::ForbiddenCharacter},
        {"R = 100 Ω", ListNameFault::ForbiddenCharacter},
        {"Ω", ListNameFault::ForbiddenCharacter},
        {"ЭТАЛОН", ListNameFault::Duplicate},
        {"эталон", ListNameFault::Duplicate},
        {"PT100", ListNameFault::Duplicate},
        {"a[1];b", ListNameFault::None},
        {"Эталон ПТС-10 №123", ListNameFault::None},
        {"Эталон 2", ListNameFault::None},
        {"Термометр 2", ListNameFault::None},
    };
    for (const NameRuleCase& c : cases) {
        SCOPED_TRACE(c.candidate);
        EXPECT_EQ(CheckListName(names, U(c.candidate)), c.fault);
    }
    // The entry being renamed may keep its name or change its letter case.
    EXPECT_EQ(CheckListName(names, U("Эталон"), 0), ListNameFault::None);
    EXPECT_EQ(CheckListName(names, U("ЭТАЛОН"), 0), ListNameFault::None);
    // Index 1 is another entry, so "ЭТАЛОН" still clashes with entry 0.
    EXPECT_EQ(CheckListName(names, U("ЭТАЛОН"), 1), ListNameFault::Duplicate);
}

TEST_F(SettingsTest, NamesTheAddRoutinesGivePassTheRule)
{
    // Number 1 is taken in upper case, so the add at 1 must name its entry "Термометр 2".
    m.AddThermometer(U("ТЕРМОМЕТР 1"), TermResistance);
    AddThermometer(state, 1);
    // Passing the new entry's own index keeps it from clashing with itself.
    EXPECT_EQ(CheckListName(state.TermList, state.TermList[1]->name, 1), ListNameFault::None);
    EXPECT_TRUE(IsListName(state.TermList, U("Эталон")));
    // Refused as a case-only twin of the entry the add just made.
    EXPECT_FALSE(IsListName(state.TermList, U("термометр 2")));

    LoadCalibrators(state, SettingsFileName);
    AddCalibrator(state, 7);
    EXPECT_EQ(CheckListName(state.CalibrList, state.CalibrList[7]->name, 7), ListNameFault::None);
    // "ga" clashes with the built-in "Ga", letter case aside.
    EXPECT_EQ(CheckListName(state.CalibrList, "ga"), ListNameFault::Duplicate);
}

// ---- start and close without an edit -----------------------------------------------

// A start shows the first thermometer and a close stores the list from the editor:
// with no edit in between, a kind-10 reference keeps a cable the cable table lacks,
// and so do the channels bound to it, however many times the program runs.
TEST_F(SettingsTest, StartAndCloseKeepAReferenceCableTheTableLacks)
{
    const struct {
        const char* name;
        const char* cable;
    } cases[] = {{"cable 03 with cables 01 and 04", "03"}, {"no cable", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.TermList.clear();
        state.clbTerm->clear();
        // The text form of this entry is kept as the record the file must hold after every save.
        TTerm& made = m.AddThermometer("U", TermUnified, false);
        made.cable = c.cable;
        const QString record = made.ToText();
        // Emptied again, so only the file feeds the load below.
        state.TermList.clear();
        state.clbTerm->clear();
        // The cable table lacks "03"; the empty-cable case checks that the save writes nothing in
        // its place.
        m.SetCables({"01", "04"});
        {
            // The IniFile lives only in this block; the record is written to disk before the load
            // below.
            IniFile ini(Path().toStdString());
            ini.EraseSection(TermSection);
            ini.WriteString(TermSection, "Thermometer 0", record.toStdString());
            ini.UpdateFile();
        }
        // The second run loads what the first run saved.
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            LoadThermometers(state, SettingsFileName);
            state.clbTerm->setCurrentRow(0);
            SwitchThermometer(state, 0, -1);
            // Channel 4 gets a record naming the thermometer "U", then the case's cable.
            m.Channel(4).FromText("|0|||-1|0|0|0|0|-1|-1|-1|-1||||0|0|00|U|0|");
            m.Channel(4).cable = c.cable;
            SaveThermometers(state, SettingsFileName);
            // The saved record equals the one written, so showing and storing the entry keeps the
            // cable the table lacks.
            EXPECT_EQ(Section(TermSection), (KeyValues{{"Thermometer 0", record.toStdString()}}));
            // The channel bound to "U" keeps its cable too.
            EXPECT_EQ(m.Channel(4).cable, U(c.cable));
        }
    }
}

}  // namespace
}  // namespace kord4
