// The real main window with all its pages, built offscreen on a settings file in a
// temporary configuration folder, a temporary documents folder, a scripted operator
// and a clock that moves only when told to.
#pragma once

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "chan_u.h"
#include "clock.h"
#include "cp1251.h"
#include "fchan_u.h"
#include "fgrafik_u.h"
#include "fizm_u.h"
#include "frez_u.h"
#include "fset_u.h"
#include "fterm_u.h"
#include "grid.h"
#include "inifile.h"
#include "look_u.h"
#include "main_u.h"
#include "pointrez_u.h"
#include "scripted_prompts.h"

// Texts in test messages as text, not as bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kord4::test {

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

inline QString ArtifactPath(const QString& name)
{
    const QString dir = QStringLiteral(KORD4_BINARY_DIR) + "/artifacts";
    QDir().mkpath(dir);
    return dir + "/" + name;
}

inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A file as earlier versions wrote it: the UTF-8 lines given, in Windows-1251 with
// CRLF line ends.
inline void WriteCp1251(const QString& path, const QString& text)
{
    QString crlf = text;
    crlf.replace("\r\n", "\n").replace("\n", "\r\n");
    WriteBytes(path, QByteArray::fromStdString(Cp1251(crlf.toStdString())));
}

// The scripted operator, with a look at the program at the moment of each question.
class HookedPrompts : public ScriptedPrompts {
public:
    QMessageBox::StandardButton Ask(QWidget* parent, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) override
    {
        if (onAsk)
            onAsk(text);
        return ScriptedPrompts::Ask(parent, caption, text, buttons, defaultButton);
    }
    std::function<void(const QString& text)> onAsk;
};

// Members are public: free helpers of the tests fill the window through them.
class MainTest : public ::testing::Test {
public:
    MainTest()
    {
        EXPECT_TRUE(root.isValid());
        configHome = root.path() + "/config";
        settingsDir = configHome + "/kord4";
        docs = root.path() + "/Документы";
        QDir().mkpath(settingsDir);
        QDir().mkpath(docs);
        setenv("XDG_CONFIG_HOME", configHome.toLocal8Bit().constData(), 1);
    }
    ~MainTest() override { main.reset(); }

    QString SettingsFile() const { return settingsDir + "/kord4.ini"; }
    // The settings file from lines in UTF-8.
    void WriteSettings(const QString& text) { WriteCp1251(SettingsFile(), text); }
    // The settings file of an installation: three thermometers, the seven built-in
    // calibrators with one of the user's, the ADC packs.
    void CopyInstallationSettings()
    {
        WriteBytes(SettingsFile(), FileBytes(QStringLiteral(KORD4_TEST_DATA_DIR) + "/settings/kord4.ini"));
    }

    // The installation's settings file with a start that opens no project.
    void InstallationWithoutProject()
    {
        CopyInstallationSettings();
        IniFile ini(SettingsFile().toStdString());
        ini.WriteString("Program", "AutoNew", "0");
        ini.WriteString("Program", "AutoLoadLast", "0");
        ini.UpdateFile();
    }

    TfrmMain& Start(const QStringList& arguments = {})
    {
        MainOptions o;
        o.arguments = arguments;
        o.settingsDir = settingsDir;
        o.documentsDir = docs;
        o.prompts = &prompts;
        o.clock = otherClock != nullptr ? otherClock : &clock;
        // The help topics and protocol templates of the build tree.
        o.programDir = QStringLiteral(KORD4_BINARY_DIR) + "/ui";
        o.progress = [this](int percent) { progress.push_back(percent); };
        main = std::make_unique<TfrmMain>(o);
        return *main;
    }

    AppState& State() { return main->State(); }
    TChan& Channel(int n) { return *State().ChanList[static_cast<size_t>(n - 1)]; }
    Grid& Izm() { return *main->frmIzmer->asgIzm; }
    QString Caption() const { return main->windowTitle(); }
    IniFile Settings() const { return IniFile(SettingsFile().toStdString()); }
    QString Program(const char* key) const
    {
        return QString::fromStdString(Settings().ReadString("Program", key, "<none>"));
    }

    // Ticks an entry of a check list (the tick handlers come later; the pick lists
    // are rebuilt as they would be).
    void Tick(QListWidget* list, int index, bool ticked = true)
    {
        list->item(index)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        RebuildThermometerItems(State());
        RebuildCalibratorItems(State());
    }
    // A channel from its record text, shown in the table.
    void SetChannel(int n, const QString& text)
    {
        Channel(n).FromText(text);
        Channel(n).ShowInGrid();
    }

    QTemporaryDir root;
    QString configHome, settingsDir, docs;
    HookedPrompts prompts;
    ManualClock clock;
    // A clock in place of the manual one (a measurement run needs one that moves).
    Clock* otherClock = nullptr;
    std::vector<int> progress;
    std::unique_ptr<TfrmMain> main;
};

}  // namespace kord4::test
