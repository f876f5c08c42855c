// Artefacts for a person to inspect, rewritten on every run under
// <build>/artifacts/model/: the record lines of a channel, two thermometers and a
// calibrator as the settings file holds them, and the channel table with a row of
// each sensor kind and a bound reference thermometer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include "model_fixture.h"

namespace kord4 {
namespace {

using test::ModelTest;

// Wraps a UTF-8 literal as QString, so the non-ASCII names and types compare and store as text
// rather than as raw bytes.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QString ArtifactDir()
{
    const QString dir = QStringLiteral(KORD4_BINARY_DIR) + "/artifacts/model";
    // mkpath creates every missing level and also succeeds when the directory already exists, so
    // repeated runs reuse it.
    QDir().mkpath(dir);
    return dir;
}

// The reference thermometer of the examples: a standard platinum thermometer.
void MakeReferencePts(TTerm& t)
{
    t.kind = TermResistance;
    t.grade = "2";
    t.type = U("ПТС-10");
    t.number = "123";
    t.polynomial[0] = 100;
    t.polynomial[1] = 0.0039083L;
    t.polynomial[2] = -5.775E-7L;
    t.unified = {4, 0, 20, 100};
    t.resistor = 1;
    t.current = 3;
    t.cable = "07";
    t.tcType = NotSet;
    t.ue = 0.02L;
    t.at = 0.005L;
}

TEST_F(ModelTest, RecordsFile)
{
    m.SetCables({"07"});
    TTerm& pts = m.AddThermometer(U("Эталон ПТС"), TermResistance, false);
    MakeReferencePts(pts);
    TCalibrat& dl1 = m.AddCalibrator("", 1);
    dl1.accuracyClass = 1;
    dl1.values = {0.03L, 0.0003L, 0.02L, 0};
    TTerm& unified = m.AddThermometer(U("Эталон ИП"), TermUnified, false);
    unified.unified = {4, 0, 20, 100};
    // A round trip through the form, so the record written below holds what the form gives back
    // rather than only the fields assigned above.
    unified.ShowInForm();
    unified.ReadFromForm();

    const QString path = ArtifactDir() + "/records.ini";
    // The old file is removed so the read-back below sees only the keys this run writes.
    QFile::remove(path);
    {
        IniFile ini(path.toStdString());
        // Channel 5 is not set anywhere in this test, so its line is the record of an untouched
        // channel.
        ini.WriteString("Records", "Channel", m.Channel(5).ToText().toStdString());
        ini.WriteString("Records", "Thermometer", pts.ToText().toStdString());
        ini.WriteString("Records", "Calibrator", dl1.ToText().toStdString());
        ini.WriteString("Records", "Thermometer10", unified.ToText().toStdString());
        ini.UpdateFile();
    }

    const IniFile back(path.toStdString());
    const auto read = [&back](const char* key) {
        return QString::fromStdString(back.ReadString("Records", key, ""));
    };
    EXPECT_EQ(read("Channel"), "|0|||-1|0|0|0|0|-1|-1|-1|-1||||-1|-1|00||0|");
    EXPECT_EQ(read("Thermometer"),
              U("|Эталон ПТС|0|8|2|ПТС-10|123|0|100;0.0039083;-5.775E-7;0;0;0;0;0;0;0;0;0|0;0;0;0;0;0|"
                "0;0;0;0;0;0|4;0;20;100|1|3|07|1|1|255|0;0;0;0;0;0;0;0;0;0;0;0;0;0;0|0.02|0.005|"));
    EXPECT_EQ(read("Calibrator"), U("|ДЛ-1|0|1|0.03;0.0003;0.02;0|"));

    // The unified thermometer is checked field by field after parsing, not against a fixed line.
    TTerm loaded(state, "");
    ASSERT_TRUE(loaded.FromText(read("Thermometer10")));
    EXPECT_EQ(loaded.name, U("Эталон ИП"));
    EXPECT_EQ(loaded.kind, TermUnified);
    EXPECT_EQ(loaded.unified, (std::array<long double, 4>{4, 0, 20, 100}));
    TTerm ptsBack(state, "");
    ASSERT_TRUE(ptsBack.FromText(read("Thermometer")));
    // Parsing the saved line and writing it again must reproduce the same text, so no field is
    // lost or reformatted.
    EXPECT_EQ(ptsBack.ToText(), pts.ToText());
}

TEST_F(ModelTest, ChannelTableScreenshot)
{
    m.SetCables({"01", "07"});
    TTerm& pts = m.AddThermometer(U("Эталон ПТС"), TermResistance, true);
    MakeReferencePts(pts);
    const char* rows[] = {
        "|3|ТС Pt100|0421|15|15|0|0|0|1|1|-1|-1|-50|450|160|1|3|00||100.01234|",
        "|4|ТП ХА|1187|0|0|0|0|0|1|-1|1|-1|0|1000|500|-1|-1|00||0|",
        "|6|ИП 4-20|77|1|0|0|1|0|1|-1|-1|1|0|150|100|-1|-1|07||0|",
        "|0|||-1|0|0|0|0|-1|-1|-1|-1||||1|3|00|Эталон ПТС|0|",
        "|7|U|9|0|0|0|0|0|-1|-1|-1|-1|0|300|0|-1|-1|00||0|",
    };
    for (int i = 0; i < 5; ++i) {
        // Channels 1 to 5 take rows 0 to 4 in order; each must both parse and reach the grid.
        ASSERT_TRUE(m.Channel(i + 1).FromText(U(rows[i])));
        ASSERT_TRUE(m.Channel(i + 1).ShowInGrid());
    }
    // Channel 4, the row with kind 0 and the thermometer's name, shows the bound reference
    // thermometer in its kind column.
    EXPECT_EQ(m.Chan().text(4, ColKind), U("Эталон ПТС (эталонный термометр - сопротивление)"));

    Grid& g = m.Chan();
    // The frame is counted on both sides, and every column and row is added, so the resized grid
    // shows the whole table in the screenshot.
    int width = 2 * g.frameWidth(), height = 2 * g.frameWidth();
    for (int c = 0; c < g.columnCount(); ++c)
        width += g.columnWidth(c);
    for (int r = 0; r < g.rowCount(); ++r)
        height += g.rowHeight(r);
    m.host->resize(width, height);
    g.setGeometry(0, 0, width, height);
    // No current cell, so no cell is drawn highlighted.
    g.setCurrentCell(-1, -1);
    m.host->show();
    // Lets the show and resize take effect before the grab.
    QApplication::processEvents();
    const QImage shot = g.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(ArtifactDir() + "/asgChan.png"));
}

}  // namespace
}  // namespace kord4
