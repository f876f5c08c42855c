// The calibrator: its names by kind, its record text and the calibrator page it is
// shown on and read from (offscreen stand-ins).
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "model_fixture.h"

namespace kord4 {
namespace {

using test::ModelTest;

// Builds a QString from a UTF-8 literal, so the Cyrillic names and captions below are read as
// UTF-8 whatever the local code page.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// For kinds 0 to 7 a new calibrator takes its name from its kind, and only kind 8 keeps the name
// it is given, so names[8] equals the name passed in. A new one starts marked modified, with zero
// modification, class and values.
TEST_F(ModelTest, CalibratorNamesByKind)
{
    // Indexed by kind: names[k] is the expected name of kind k.
    const char* names[] = {"-", "ДЛ-1", "ДЛ-2", "ДЛ-3", "ДЛ-4", "TTB", "Ga", "Нулевая точка", "Мой"};
    for (uint8_t kind = 0; kind <= 8; ++kind) {
        const TCalibrat c(state, U("Мой"), kind);
        EXPECT_EQ(c.name, U(names[kind])) << int(kind);
        EXPECT_EQ(c.kind, kind);
        EXPECT_TRUE(c.modified);
        EXPECT_EQ(c.ToText(), "|" + U(names[kind]) + "|0|0|0;0;0;0|");
    }
}

// One parse case: the kind the calibrator is built with, the record text, whether FromText should
// succeed, the record written afterwards and the captions reported as unread.
struct CalibParseCase {
    const char* name;
    uint8_t kind;
    const char* text;
    bool ok;
    const char* after;   // ToText afterwards
    const char* unread;  // the captions of the fields not read, joined by ", "
};

// A field that cannot be read keeps its value and is named; the others are taken.
TEST_F(ModelTest, CalibratorText)
{
    // Every case starts from name B, modification 5, class 5 and values 9;9;9;9, so a field that
    // was not read shows in the record afterwards as that preset. With no bar at all nothing is
    // read, the record stays "|B|5|5|9;9;9;9|" and all four captions are listed. With -1 and 257
    // the bytes wrap to 255 and 1.
    const CalibParseCase cases[] = {
        {"a user calibrator", 8, "|A|0|1|0.03;0.0003;0.02;0|", true, "|A|0|1|0.03;0.0003;0.02;0|", ""},
        {"a built-in one takes the stored name", 1, "|Другой=1; x|1|0|1;2;3;4|", true, "|Другой=1; x|1|0|1;2;3;4|",
         ""},
        {"three values: name, modification and class set", 8, "|A|1|1|1;2;3|", false, "|A|1|1|9;9;9;9|",
         "значения"},
        {"five values", 8, "|A|1|1|1;2;3;4;5|", false, "|A|1|1|9;9;9;9|", "значения"},
        {"a bad class: the values after it are taken", 8, "|A|1|x|1;2;3;4|", false, "|A|1|5|1;2;3;4|", "класс"},
        {"no closing bar after the values", 8, "|A|1|1|1;2;3;4", false, "|A|1|1|9;9;9;9|", "значения"},
        {"no bar at all", 8, "A", false, "|B|5|5|9;9;9;9|", "имя, модификация, класс, значения"},
        {"modulo 256, -1 as 255, text after the values ignored", 8, "x|A|-1|257|1E-6;-0;.5;2|more|", true,
         "|A|255|1|1E-6;0;0.5;2|", ""},
        {"decimal commas, as a Russian hand writes them", 8, "|A|0|1|0,03;0,0003;2,5E-2;0|", true,
         "|A|0|1|0.03;0.0003;0.025;0|", ""},
    };
    for (const CalibParseCase& c : cases) {
        // The constructor takes the name from the kind, so the name is set again to give every
        // kind the same preset.
        TCalibrat cal(state, "B", c.kind);
        cal.name = "B";
        cal.modification = 5;
        cal.accuracyClass = 5;
        cal.values = {9, 9, 9, 9};
        // Set so the test can check that FromText leaves the in-use mark alone.
        cal.inUse = true;
        QStringList unread;
        EXPECT_EQ(cal.FromText(U(c.text), &unread), c.ok) << c.name;
        EXPECT_EQ(cal.ToText(), U(c.after)) << c.name;
        EXPECT_EQ(unread.join(", "), U(c.unread)) << c.name;
        // A successful read clears the modified mark the constructor set. Any unread field leaves
        // it set.
        EXPECT_EQ(cal.modified, !c.ok) << c.name;
        EXPECT_EQ(cal.kind, c.kind) << "the kind is not in the text";
        EXPECT_TRUE(cal.inUse) << "nor the in-use mark";
    }
    TCalibrat a(state, "A", 8);
    // Checks the parsed numbers directly, because the comparisons above only compare printed text.
    ASSERT_TRUE(a.FromText("|A|0|1|0.03;0.0003;0.02;0|"));
    EXPECT_EQ(a.modification, 0);
    EXPECT_EQ(a.accuracyClass, 1);
    EXPECT_EQ(a.values, (std::array<long double, 4>{0.03L, 0.0003L, 0.02L, 0}));
}

// ---- the calibrator page --------------------------------------------------------

class CalibForm : public ModelTest {
protected:
    // Every test in this fixture starts with the calibrator page shown.
    void SetUp() override { state.calibr.page->show(); }

    // Checks against the control's own top-level window, so a control counts as shown when neither
    // it nor any parent up to that window is hidden.
    static bool Shown(QWidget* w) { return w->isVisibleTo(w->window()); }
};

// Expected state of the page after ShowInForm for one kind and modification. An empty label text
// means that label must be hidden.
struct ViewCase {
    uint8_t kind, modification;
    bool rename, modificationChooser, classChooser, cell, gradients, passport;
    const char* lbl02;  // when shown
    const char* lbl03;
    const char* ed01;
};

TEST_F(CalibForm, ShownControlsByKind)
{
    // The class chooser depends on the modification as well as the kind: kind 2 shows it at
    // modification 0 and hides it at 1, and kind 3 does the reverse. Only kind 8 offers renaming.
    // Kinds 5 and 6 show the cell fields with temperature captions instead of the gradient groups,
    // and kinds 1 to 4 show the passport buttons.
    const ViewCase cases[] = {
        {0, 0, false, false, false, false, false, false, "", "", "-"},
        {1, 0, false, false, true, false, true, true, "", "Класс точности", "ДЛ-1"},
        {2, 0, false, true, true, false, true, true, "Модификация", "Класс точности", "ДЛ-2"},
        {2, 1, false, true, false, false, true, true, "Модификация", "", "ДЛ-2"},
        {3, 0, false, true, false, false, true, true, "Модификация", "", "ДЛ-3"},
        {3, 1, false, true, true, false, true, true, "Модификация", "Класс точности", "ДЛ-3"},
        {4, 0, false, false, false, false, true, true, "", "", "ДЛ-4"},
        {5, 0, false, false, false, true, false, false, "Темпер.,°C", "Расш.неопр.,°C", "TTB - тройная точка воды"},
        {6, 0, false, false, false, true, false, false, "Темпер.,°C", "Расш.неопр.,°C",
         "Ga - точка плавления галлия"},
        {7, 0, false, false, false, false, false, false, "", "", "Нулевая точка"},
        {8, 0, true, false, false, false, true, false, "", "", "Мой"},
    };
    const CalibratControls& p = state.calibr;
    // Shown after one another on the one page, as the operator moves through the list.
    for (const ViewCase& c : cases) {
        TCalibrat cal(state, U("Мой"), c.kind);
        // Set before ShowInForm, because the class chooser's visibility is decided from it.
        cal.modification = c.modification;
        cal.ShowInForm();
        const int k = c.kind;
        EXPECT_EQ(p.ed01->text(), U(c.ed01)) << k;
        EXPECT_EQ(Shown(p.ed01Button), c.rename) << k;
        EXPECT_EQ(Shown(p.cb01), c.modificationChooser) << k;
        EXPECT_EQ(Shown(p.cb02), c.classChooser) << k << "/" << int(c.modification);
        EXPECT_EQ(Shown(p.ned05), c.cell) << k;
        EXPECT_EQ(Shown(p.ned06), c.cell) << k;
        EXPECT_EQ(Shown(p.gb2), c.gradients) << k;
        EXPECT_EQ(Shown(p.gb3), c.gradients) << k;
        EXPECT_EQ(Shown(p.btnPasp01), c.passport) << k;
        EXPECT_EQ(Shown(p.btnPasp02), c.passport) << k;
        // The first character of the expected text decides: an empty string means the label must
        // be hidden.
        EXPECT_EQ(Shown(p.lbl02), *c.lbl02 != 0) << k;
        EXPECT_EQ(Shown(p.lbl03), *c.lbl03 != 0) << k;
        if (*c.lbl02) {
            EXPECT_EQ(p.lbl02->text(), U(c.lbl02)) << k;
        }
        if (*c.lbl03) {
            EXPECT_EQ(p.lbl03->text(), U(c.lbl03)) << k;
        }
    }
}

// What a calibrator holds after ReadFromForm when every control has been changed after its
// ShowInForm.
struct ReadCase {
    uint8_t kind;
    const char* name;  // after ReadFromForm
    uint8_t modification, accuracyClass;
    std::array<long double, 4> values;
};

// Whatever the page's controls hold, a calibrator takes back only what its own
// ShowInForm put there.
TEST_F(CalibForm, ReadFromFormTakesWhatTheKindShows)
{
    // Kinds 0 and 8 take the edited name. Kinds 2 and 3 take modification 1 from their chooser.
    // Kinds 1 to 4 and 8 take the four gradient fields, 11 to 14. Kinds 5 and 6 take only the cell
    // fields, 15 and 16, into the first two values and keep the last two. Kind 7 keeps its values
    // 1 to 4.
    const ReadCase cases[] = {
        {0, "Новое", 0, 1, {1, 2, 3, 4}},
        {1, "ДЛ-1", 0, 1, {11, 12, 13, 14}},
        {2, "ДЛ-2", 1, 1, {11, 12, 13, 14}},
        {3, "ДЛ-3", 1, 1, {11, 12, 13, 14}},
        {4, "ДЛ-4", 0, 1, {11, 12, 13, 14}},
        {5, "TTB", 0, 1, {15, 16, 3, 4}},
        {6, "Ga", 0, 1, {15, 16, 3, 4}},
        {7, "Нулевая точка", 0, 1, {1, 2, 3, 4}},
        {8, "Новое", 0, 1, {11, 12, 13, 14}},
    };
    const CalibratControls& p = state.calibr;
    for (const ReadCase& c : cases) {
        TCalibrat cal(state, U("Мой"), c.kind);
        cal.modification = 0;
        cal.accuracyClass = 1;
        cal.values = {1, 2, 3, 4};
        cal.ShowInForm();
        // The operator (or the previous calibrator) leaves every control changed.
        p.ed01->setText(U("Новое"));
        p.cb01->setCurrentIndex(1);
        p.cb02->setCurrentIndex(1);
        QDoubleSpinBox* neds[] = {p.ned01, p.ned02, p.ned03, p.ned04, p.ned05, p.ned06};
        // The six fields get 11 to 16 in order, so each expected value shows which field it came
        // from.
        for (int i = 0; i < 6; ++i)
            neds[i]->setValue(11 + i);
        cal.ReadFromForm();
        EXPECT_EQ(cal.name, U(c.name)) << int(c.kind);
        EXPECT_EQ(cal.modification, c.modification) << int(c.kind);
        EXPECT_EQ(cal.accuracyClass, c.accuracyClass) << int(c.kind);
        EXPECT_EQ(cal.values, c.values) << int(c.kind);
    }
}

// The dry block leaves its values in the gradient fields. The zero point does not show them, so
// reading it back must keep its own values rather than take the dry block's.
TEST_F(CalibForm, ZeroPointShownAfterADryBlockKeepsItsValues)
{
    TCalibrat& dl1 = m.AddCalibrator("", 1);
    dl1.accuracyClass = 0;
    dl1.values = {0.03L, 0.0003L, 0.02L, 0};
    TCalibrat& zero = m.AddCalibrator("", 7);
    // These differ from the dry block's values, so any value taken from the page would show.
    zero.values = {0.1L, 0.2L, 0.3L, 0.4L};
    dl1.ShowInForm();
    zero.ShowInForm();
    zero.ReadFromForm();
    EXPECT_EQ(zero.values, (std::array<long double, 4>{0.1L, 0.2L, 0.3L, 0.4L}));
    EXPECT_EQ(zero.accuracyClass, 0);
}

TEST_F(CalibForm, ShowAndReadBackIsUnchanged)
{
    const CalibratControls& p = state.calibr;
    // The spies watch the modification chooser, the class chooser and the first gradient field.
    // ShowInForm must fill them without emitting these signals.
    QSignalSpy modification(p.cb01, &QComboBox::currentIndexChanged);
    QSignalSpy accuracy(p.cb02, &QComboBox::currentIndexChanged);
    QSignalSpy gradient(p.ned01, &QDoubleSpinBox::valueChanged);
    for (uint8_t kind = 0; kind <= 8; ++kind) {
        // Even kinds are in use with modification 0 and odd kinds are not in use with modification
        // 1, so both values of each mark pass through showing and reading.
        TCalibrat& cal = m.AddCalibrator(U("Мой"), kind, kind % 2 == 0);
        cal.inUse = kind % 2 == 0;
        cal.modification = kind % 2;
        cal.accuracyClass = 1;
        // The first value differs per kind and one value is negative, so a value read from the
        // wrong field or one that lost its sign changes the record.
        cal.values = {0.01L * kind, 0.0002L, -0.5L, 12.25L};
        const QString before = cal.ToText();
        cal.ShowInForm();
        cal.ReadFromForm();
        // Comparing records means each value must survive the trip through the page to the
        // precision ToText writes.
        EXPECT_EQ(cal.ToText(), before) << int(kind);
        EXPECT_EQ(cal.inUse, kind % 2 == 0) << int(kind);
    }
    EXPECT_EQ(modification.count() + accuracy.count() + gradient.count(), 0) << "showing is no edit";
}

TEST_F(CalibForm, NoSelectionIsStoredAs255)
{
    TCalibrat cal(state, "", 2);
    cal.modification = NotSet;
    // Class 7 has no item in the class chooser, so, like the unset modification, it shows as no
    // current item.
    cal.accuracyClass = 7;
    cal.ShowInForm();
    EXPECT_EQ(state.calibr.cb01->currentIndex(), -1);
    EXPECT_EQ(state.calibr.cb02->currentIndex(), -1);
    // Index -1 in either chooser reads back as NotSet, so class 7 is replaced rather than kept.
    cal.ReadFromForm();
    EXPECT_EQ(cal.modification, NotSet);
    EXPECT_EQ(cal.accuracyClass, NotSet);
}

}  // namespace
}  // namespace kord4
