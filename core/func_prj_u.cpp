#include "func_prj_u.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "func_term_u.h"
#include "grid.h"
#include "inifile.h"
#include "pointrez_u.h"
#include "text.h"

namespace kord4 {

namespace {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

std::string U8(const QString& s) { return s.toStdString(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

QString FileNameOnly(const QString& path) { return QFileInfo(path).fileName(); }

// A boolean as the ini file reads one: an integer other than 0 is true, anything
// that is no integer gives the default.
bool BoolOf(const std::string& value, bool defaultValue)
{
    long long v = 0;
    return ParseRecordInt(value, v) ? v != 0 : defaultValue;
}

// One key per entry of the check list, in list order: the entry's text and its tick.
// Entries whose names differ only in letter case each keep a line of their own.
KeyValues TickKeys(const QListWidget* list)
{
    KeyValues keys;
    if (list == nullptr)
        return keys;
    for (int i = 0; i < list->count(); ++i)
        keys.emplace_back(U8(list->item(i)->text()),
                          list->item(i)->checkState() == Qt::Checked ? "1" : "0");
    return keys;
}

// Each key, in file order, ticks or unticks the entry it names (letter case
// ignored); a second key of the same name goes to the second entry of that name.
// Keys that name no entry are ignored, entries without a key keep their tick. The
// list's tick handlers do not run: opening a project is no operator's tick.
void ApplyTicks(QListWidget* list, const KeyValues& keys)
{
    if (list == nullptr)
        return;
    const QSignalBlocker quiet(list);
    std::vector<bool> taken(static_cast<size_t>(list->count()), false);
    for (const auto& [key, value] : keys) {
        const QString name = Q(key);
        for (int i = 0; i < list->count(); ++i) {
            if (taken[static_cast<size_t>(i)] || !SameName(list->item(i)->text(), name))
                continue;
            taken[static_cast<size_t>(i)] = true;
            list->item(i)->setCheckState(BoolOf(value, false) ? Qt::Checked : Qt::Unchecked);
            break;
        }
    }
}

std::string ChannelKey(int n) { return "Channel " + std::to_string(n); }
std::string PointKey(int n) { return "Point" + std::to_string(n); }
std::string PointOnKey(int n) { return "Point" + std::to_string(n) + "On"; }

void WriteMeasuring(IniFile& ini, const IzmControls& izm)
{
    const std::string s = MeasuringSection;
    ini.WriteFloat(s, "Drift", izm.seIzm1 ? izm.seIzm1->value() : 0.5);
    ini.WriteInteger(s, "TimeWait", izm.seIzm2 ? izm.seIzm2->value() : 1);
    ini.WriteInteger(s, "Average", izm.seIzm3 ? izm.seIzm3->value() : 1);
    ini.WriteBool(s, "AverageOn", izm.chbxIzm1 && izm.chbxIzm1->isChecked());
    ini.WriteString(s, "Termometer", izm.cbIzm1 ? U8(izm.cbIzm1->currentText()) : "");
    ini.WriteString(s, "TemperConst", izm.edIzm01_ ? U8(izm.edIzm01_->text()) : "0.00000");
    ini.WriteString(s, "Calibrator", izm.cbIzm2 ? U8(izm.cbIzm2->currentText()) : "");
    int mode = 0;
    if (izm.rb02 && izm.rb02->isChecked())
        mode = 1;
    else if (izm.rb03 && izm.rb03->isChecked())
        mode = 2;
    ini.WriteInteger(s, "MeasureType", mode);
}

void WriteChannelsState(IniFile& ini, const IzmControls& izm)
{
    const std::string s = ChannelsStateSection;
    for (int n = 1; n <= ChanCount; ++n) {
        const bool ticked = izm.asgIzm != nullptr && n < izm.asgIzm->rowCount() &&
                            izm.asgIzm->isChecked(n, 1);
        ini.WriteBool(s, ChannelKey(n), ticked);
    }
}

void WriteResults(IniFile& ini, const AppState& state)
{
    const std::string s = ResultsSection;
    const RezControls& rez = state.rez;
    ini.WriteBool(s, "ProtocolKTPR", rez.chbxRezKTPR && rez.chbxRezKTPR->isChecked());
    // Every tick key comes before the first point text.
    if (rez.clbRez != nullptr)
        for (int n = 1; n <= rez.clbRez->count(); ++n)
            ini.WriteBool(s, PointOnKey(n), rez.clbRez->item(n - 1)->checkState() == Qt::Checked);
    for (int n = 1; n <= static_cast<int>(state.PointList.size()); ++n)
        ini.WriteString(s, PointKey(n), U8(state.PointList[static_cast<size_t>(n - 1)]->ToText()));
}

void ReadMeasuring(const IniFile& ini, AppState& state, ProjectForms& forms)
{
    const std::string s = MeasuringSection;
    IzmControls& izm = state.izm;
    if (izm.seIzm1)
        izm.seIzm1->setValue(ini.ReadFloat(s, "Drift", 0.5));
    if (izm.seIzm2)
        izm.seIzm2->setValue(ini.ReadInteger(s, "TimeWait", 1));
    if (izm.seIzm3)
        izm.seIzm3->setValue(ini.ReadInteger(s, "Average", 1));
    if (izm.chbxIzm1)
        izm.chbxIzm1->setChecked(ini.ReadBool(s, "AverageOn", false));
    if (izm.cbIzm1) {
        const QString wanted = Q(ini.ReadString(s, "Termometer", ""));
        int found = 0;
        for (int i = 0; i < izm.cbIzm1->count(); ++i)
            if (SameName(izm.cbIzm1->itemText(i), wanted)) {
                found = i;
                break;
            }
        izm.cbIzm1->setCurrentIndex(izm.cbIzm1->count() > 0 ? found : -1);
    }
    if (izm.edIzm01_)
        izm.edIzm01_->setValue(static_cast<double>(
            StrictNumberOr(ini.ReadString(s, "TemperConst", "0.00000"), 0)));
    if (izm.cbIzm2) {
        izm.cbIzm2->clear();
        izm.cbIzm2->addItems(state.lists.CalibratorItems);
    }
    const QString calibrator = Q(ini.ReadString(s, "Calibrator", ""));
    int position = 0;
    for (int i = 0; i < state.lists.CalibratorItems.size(); ++i)
        if (SameName(state.lists.CalibratorItems[i], calibrator)) {
            position = i;
            break;
        }
    forms.SetCalibratorChoice(position);

    // Another value changes nothing; a change of mode ticks the rows of that mode,
    // as the operator's click would.
    const int mode = ini.ReadInteger(s, "MeasureType", 0);
    QRadioButton* buttons[] = {izm.rb01, izm.rb02, izm.rb03};
    if (mode >= 0 && mode <= 2 && buttons[mode] != nullptr && !buttons[mode]->isChecked()) {
        buttons[mode]->setChecked(true);
        forms.ModeClicked();
    }
}

void ReadChannelsState(const IniFile& ini, IzmControls& izm)
{
    if (izm.asgIzm == nullptr)
        return;
    for (int n = 1; n <= ChanCount && n < izm.asgIzm->rowCount(); ++n)
        if (izm.asgIzm->hasCheckBox(n, 1))
            izm.asgIzm->setChecked(n, 1, ini.ReadBool(ChannelsStateSection, ChannelKey(n), false));
}

QListWidgetItem* PointItem(const QString& name)
{
    auto* item = new QListWidgetItem(name);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

void ReadPoints(const IniFile& ini, AppState& state)
{
    state.PointList.clear();
    QListWidget* lbIzm1 = state.izm.lbIzm1;
    QListWidget* clbRez = state.rez.clbRez;
    const QSignalBlocker quietIzm(lbIzm1);
    const QSignalBlocker quietRez(clbRez);
    if (lbIzm1 != nullptr && lbIzm1->count() == 0)
        lbIzm1->addItem(QString::fromUtf8(NewRecordText));

    // The point texts name thermometers and calibrators by their positions in the
    // lists this same file saved.
    const SavedEntryNames saved = ReadSavedEntryNames(ini);
    const QStringList texts = ReadPointTexts(ini);
    for (int n = 1; n <= texts.size(); ++n) {
        const QString name = QString::fromUtf8(PointNamePrefix) + QString::number(n);
        if (lbIzm1 != nullptr) {
            lbIzm1->item(lbIzm1->count() - 1)->setText(name);
            lbIzm1->addItem(QString::fromUtf8(NewRecordText));
            lbIzm1->setCurrentRow(lbIzm1->count() - 1);
        }
        if (clbRez != nullptr)
            clbRez->addItem(PointItem(name));
        auto point = std::make_unique<TPointRez>(state, name);
        point->Capture();
        point->FromText(texts[n - 1], &saved);
        state.PointList.push_back(std::move(point));
    }
    if (!state.PointList.empty()) {
        if (clbRez != nullptr)
            clbRez->setCurrentRow(0);
        state.PointList.front()->ShowInForm();
    }

    if (state.rez.chbxRezKTPR)
        state.rez.chbxRezKTPR->setChecked(ini.ReadBool(ResultsSection, "ProtocolKTPR", false));
    if (clbRez != nullptr)
        for (int n = 1; n <= clbRez->count(); ++n)
            clbRez->item(n - 1)->setCheckState(
                ini.ReadBool(ResultsSection, PointOnKey(n), false) ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

QString MainCaption(const QString& projectFile)
{
    const QString caption = QStringLiteral("КЛВ (версия 4.22)");
    return projectFile.isEmpty() ? caption : caption + " - " + FileNameOnly(projectFile);
}

bool IsNonameProject(const QString& fileName, const QString& projectFolder)
{
    const QString noname = QDir::cleanPath(projectFolder + "/" + QString::fromUtf8(NonameProject));
    return QDir::cleanPath(fileName).toLower() == noname.toLower();
}

bool SaveProject(AppState& state, ProjectForms& forms, const QString& fileName,
                 const QString& projectFolder)
{
    QString name = fileName;
    if (IsNonameProject(name, projectFolder)) {
        name = forms.ChooseProjectName();
        if (name.isEmpty())
            return false;
    }

    IniFile ini(std::filesystem::path(name.toStdString()));
    // Every section of the project goes to the end in the order below, whatever
    // order an older file had; sections this program does not know stay first.
    for (const char* section : {ProjectCommonSection, ProjectChannelsSection, ProjectGraphSection,
                                ProjectTermSection, ProjectCalibrSection, MeasuringSection,
                                ChannelsStateSection, ResultsSection})
        ini.EraseSection(section);
    forms.SaveCommon(ini);
    forms.SaveChannels(ini);
    forms.SaveGraph(ini);
    ini.WriteSectionValues(ProjectTermSection, TickKeys(state.clbTerm));
    ini.WriteSectionValues(ProjectCalibrSection, TickKeys(state.clbCalibr));
    WriteMeasuring(ini, state.izm);
    WriteChannelsState(ini, state.izm);
    WriteResults(ini, state);
    ini.UpdateFile();  // the one write; a failure leaves the old file and the state

    state.PrjFileName = name;
    if (state.set.edSet12)
        state.set.edSet12->setText(name);
    forms.ShowProjectCaption(name);
    state.ShowMessage(QStringLiteral("Текущий проект сохранен - ") + FileNameOnly(name));
    state.PrjState = 1;
    state.UpdateStatus();
    return true;
}

bool LoadProject(AppState& state, ProjectForms& forms, const QString& fileName)
{
    const IniFile ini(std::filesystem::path(fileName.toStdString()));

    forms.LoadCommon(ini);
    if (state.set.edSet12)
        state.set.edSet12->setText(fileName);
    forms.LoadChannels(ini);
    forms.RefreshRows();
    forms.LoadGraph(ini);

    ApplyTicks(state.clbTerm, ini.ReadSectionValues(ProjectTermSection));
    ApplyTicks(state.clbCalibr, ini.ReadSectionValues(ProjectCalibrSection));
    RebuildThermometerItems(state);
    RebuildCalibratorItems(state);

    ReadMeasuring(ini, state, forms);
    // After the mode, so that the stored choice of channels wins.
    ReadChannelsState(ini, state.izm);
    ReadPoints(ini, state);

    forms.SetResultsVisible(!state.PointList.empty());
    forms.RefreshRows();
    const int activePage = ini.ReadInteger(ProjectCommonSection, "ActivePage", 1);

    state.PrjFileName = fileName;
    forms.ShowProjectCaption(fileName);
    state.ShowMessage(QStringLiteral("Открыт проект - ") + FileNameOnly(fileName));
    state.PrjState = 1;
    state.UpdateStatus();
    forms.ShowPage(activePage);
    return true;
}

}  // namespace kord4
