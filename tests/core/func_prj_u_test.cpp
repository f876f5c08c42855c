// Opening a project into the model without its pages: what the core reads of the
// project file itself.
#include <QFile>
#include <gtest/gtest.h>

#include "func_prj_u.h"
#include "model_fixture.h"

namespace kord4::test {
namespace {

// The pages of a project, absent: their sections are neither read nor written.
class NoPages : public ProjectForms {
public:
    void SaveCommon(IniFile&) override {}
    void SaveChannels(IniFile&) override {}
    void SaveGraph(IniFile&) override {}
    void LoadCommon(const IniFile&) override {}
    void LoadChannels(const IniFile&) override {}
    void LoadGraph(const IniFile&) override {}
    void RefreshRows() override {}
    void SetCalibratorChoice(int) override {}
    void ModeClicked() override {}
    void SetResultsVisible(bool) override {}
    void ShowProjectCaption(const QString&) override {}
    void ShowPage(int) override {}
    QString ChooseProjectName() override { return {}; }
};

// A thermometer's tick in a project is a boolean as the ini file reads one: what
// IniFile::ReadBool makes of the same key, with an unticked default.
TEST(LoadProject, TicksReadAsTheIniFileReadsABoolean)
{
    const char* values[] = {"1", "0", "-1", "+1", "7", "+-1", "4294967296", "2147483648", "1.0", "yes", ""};
    ModelStandIns m;
    std::string file = "[Exemplary Thermometers]\r\n";
    for (size_t i = 0; i < std::size(values); ++i) {
        const QString name = QString("T%1").arg(i);
        m.AddThermometer(name, TermResistance, true);
        file += name.toStdString() + "=" + values[i] + "\r\n";
    }
    const QString path = m.configHome.filePath("ticks.prj");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file.data(), static_cast<qint64>(file.size()));
    out.close();

    NoPages pages;
    ASSERT_TRUE(LoadProject(m.State(), pages, path));
    const IniFile ini(path.toStdString());
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(values[i]);
        const bool ticked = ini.ReadBool("Exemplary Thermometers", "T" + std::to_string(i), false);
        EXPECT_EQ(m.State().clbTerm->item(static_cast<int>(i))->checkState(),
                  ticked ? Qt::Checked : Qt::Unchecked);
    }
}

}  // namespace
}  // namespace kord4::test
