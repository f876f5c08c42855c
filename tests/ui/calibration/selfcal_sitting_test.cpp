// One sitting at the three self-calibration dialogs, as an operator goes through
// them, and the settings file it leaves (kept as artifacts/selfcal-kord4.ini).
#include <QDir>
#include <QTest>

#include "calib_fixture.h"

namespace kord4::test {
namespace {

// Plays one operator sitting through the cable, resistor and voltage calibration dialogs in turn,
// then checks the settings file they leave, byte by byte and key by key. Choose sets a combo index
// and emits activated, as a user pick would, since setCurrentIndex alone does not emit that
// signal. Type focuses a line edit, types over its whole text and emits editingFinished. Each
// dialog is closed before the next one opens, which writes their sections in that order and fixes
// the section order checked at the end.
class SittingTest : public CalibTest {
protected:
    static void Choose(QComboBox* combo, int index)
    {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        emit edit->editingFinished();
    }
};

TEST_F(SittingTest, TheSettingsFileItLeaves)
{
    SetCableValues({{"01", "0.5"}, {"04", "0.25"}});

    // Current cables: add 02, calibrate 01 against resistor № 2 (150 Ω, coefficient
    // 0) at the ratio 1/250 with N = 4, write it, close with 01 chosen.
    TfrmCalibK& k = K();
    Show(k);
    // The new-cable dialog adds cable 02 with the value 0.00000. Its key is appended after 01 and
    // 04, which gives the key order checked below.
    cableAdd->show();
    QCoreApplication::processEvents();
    cableAdd->Edit1->setText("2");
    cableAdd->btnOk->click();
    ASSERT_EQ(k.CableNumbers, QStringList({"01", "02", "04"}));
    Choose(k.cb1, 0);
    Choose(k.cb3, 1);
    k.spin2->setValue(4);
    m.SetSums({5, 1001, 1, 1, 0, 0});
    Calibrate(k);
    // The dialog shows 0.6, which is later stored as 0.600000000000364.
    ASSERT_EQ(k.edit2->text(), "0.6");
    Write(k);
    ASSERT_EQ(k.spCalib->text(), U8("Параметр успешно сохранен   "));
    EXPECT_EQ(k.asgCalib->text(1, 1), "0.60000");
    ASSERT_TRUE(k.close());

    // Reference resistors: exemplary value 100, N = 3.
    TfrmCalibR& r = R();
    Show(r);
    Type(r.edit1, "100");
    r.spin2->setValue(3);
    ASSERT_TRUE(r.close());

    // Reference voltages: 300, N = 2.
    TfrmCalibU& u = V();
    Show(u);
    Type(u.edit1, "300");
    u.spin2->setValue(2);
    ASSERT_TRUE(u.close());

    const QString dir = QString(KORD4_BINARY_DIR) + "/artifacts";
    QDir().mkpath(dir);
    const QString kept = dir + "/selfcal-kord4.ini";
    QFile::remove(kept);
    // The old copy is removed first because QFile::copy does not overwrite an existing file.
    ASSERT_TRUE(QFile::copy(state.SettingsPath(), kept));

    // What a checker of the file expects.
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_FALSE(bytes.isEmpty());
    // The file must have no UTF-8 byte order mark, and every line must end in CR LF.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "LF without CR at " << i;
        }
        if (bytes[i] == '\r') {
            EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "CR without LF at " << i;
        }
    }
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const std::string raw(bytes.constData(), static_cast<size_t>(bytes.size()));
    // A round trip through both code-page conversions must return the same bytes.
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(raw)), raw);

    const IniFile ini(kept.toStdString());
    const auto value = [&](const char* section, const char* key) {
        return ini.ReadString(section, key, "<none>");
    };
    // The value reads back close to 0.6 even though its text is the Real6's 15-digit form.
    EXPECT_NEAR(ini.ReadFloat(CableSection, "01", 0), 0.6, 1e-9);
    EXPECT_EQ(value(CableSection, "01"), "0.600000000000364");
    EXPECT_EQ(value(CableSection, "02"), "0.00000");
    EXPECT_EQ(value(CableSection, "04"), "0.25");
    EXPECT_EQ(ini.ReadSection(CableSection), (std::vector<std::string>{"01", "04", "02"}));
    // CurrentCableActive is 0 because cable 01, index 0, was chosen at close. Average 4 comes from
    // spin2.
    EXPECT_EQ(value("Calibration Current Cable", "CurrentCableActive"), "0");
    EXPECT_EQ(value("Calibration Current Cable", "Average"), "4");
    EXPECT_EQ(value("Calibration Resistor", "ExemplaryResValue"), "100");
    EXPECT_EQ(value("Calibration Resistor", "Average"), "3");
    EXPECT_EQ(value("Calibration Voltage", "ExemplaryVoltageValue"), "300");
    EXPECT_EQ(value("Calibration Voltage", "Average"), "2");
    EXPECT_EQ(ini.ReadSections(),
              (std::vector<std::string>{"Current Cable Values", "Calibration Current Cable",
                                        "Calibration Resistor", "Calibration Voltage"}));
}

}  // namespace
}  // namespace kord4::test
