/*
 * Edits the start-up options and the project to load at start, stored in the settings file named
 * by the application state. Each time the dialog appears, showEvent runs FormShow, which reloads
 * every box and the path through LoadFromIni and then settles the two loading boxes. cbClick keeps
 * AutoLoad and AutoLoadLast from both being ticked, and it enables the file field and its button
 * only while AutoLoad is ticked. OK writes all five values back with SaveToIni to the same path,
 * reports the result through the main link and closes as accepted even when the write failed;
 * Отмена closes without writing.
 */
#include "fprset_u.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_state.h"
#include "inifile.h"
#include "look_u.h"
#include "main_link.h"
#include "prompts.h"

namespace kord4 {

TfrmPrSet::TfrmPrSet(MainLink& link, QWidget* parent) : QDialog(parent), link_(link)
{
    setWindowTitle(QString::fromUtf8("Настройки программы"));
    auto* column = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(panel);
    cb1 = new QCheckBox(QString::fromUtf8("Автоматическая загрузка проекта"), panel);
    ed1 = new QLineEdit;
    ed1Button = new QToolButton;
    // The grid takes the combined box returned here; the edit and its button are not placed in the
    // grid on their own.
    QWidget* ed1Box = MakeButtonEdit(ed1, ed1Button, panel);
    ed1Box->setMinimumWidth(220);
    cb3 = new QCheckBox(QString::fromUtf8("Автоматическая загрузка последнего открытого проекта"),
                        panel);
    cb4 = new QCheckBox(QString::fromUtf8("Создание нового проекта при запуске"), panel);
    cb2 = new QCheckBox(QString::fromUtf8("Автоматическое чтение EEPROM прибора при запуске"), panel);
    grid->addWidget(cb1, 0, 0);
    grid->addWidget(ed1Box, 0, 1);
    // Rows 1 to 3 span both columns; only AutoLoad shares its row with the file box.
    grid->addWidget(cb3, 1, 0, 1, 2);
    grid->addWidget(cb4, 2, 0, 1, 2);
    grid->addWidget(cb2, 3, 0, 1, 2);
    column->addWidget(panel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton("Ok", this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, [this] { btnClick(btnOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnClick(btnCancel); });
    // AutoRead is not connected: ticking it changes nothing else in the dialog.
    for (QCheckBox* box : {cb1, cb3, cb4})
        connect(box, &QCheckBox::clicked, this, [this, box] { cbClick(box); });
    connect(ed1Button, &QToolButton::clicked, this, [this] { ed1ButtonClick(); });
}

void TfrmPrSet::showEvent(QShowEvent* event)
{
    // The reload runs on every showing, so edits left by an earlier Отмена are not kept.
    QDialog::showEvent(event);
    FormShow();
}

bool TfrmPrSet::LoadFromIni(const QString& fileName)
{
    // A missing file reads as empty, with every default; one that exists but cannot be
    // read (a named pipe in its place included, never waited on) shows nothing ticked.
    const IniFile ini(fileName.toStdString());
    if (ini.Unreadable()) {
        for (QCheckBox* box : {cb1, cb2, cb3, cb4})
            box->setChecked(false);
        ed1->clear();
        return false;
    }
    const std::string s = ProgramSection;
    // If both keys are true, FormShow later unticks AutoLoad, so AutoLoadLast wins.
    cb3->setChecked(ini.ReadBool(s, "AutoLoadLast", false));
    cb1->setChecked(ini.ReadBool(s, "AutoLoad", false));
    // True here, while the start-up reads it as false: a file without the key
    // shows the box ticked and does not initialise at start.
    cb2->setChecked(ini.ReadBool(s, "AutoRead", true));
    cb4->setChecked(ini.ReadBool(s, "AutoNew", true));
    const QString project = QString::fromStdString(ini.ReadString(s, "PrjLoad", ""));
    // An empty path, a missing file or a folder all clear the field and untick AutoLoad, so the
    // next OK stores AutoLoad as false and PrjLoad as empty.
    if (!project.isEmpty() && QFileInfo(project).isFile()) {
        ed1->setText(project);
    } else {
        ed1->clear();
        cb1->setChecked(false);
        ed1->setEnabled(false);
    }
    return true;
}

bool TfrmPrSet::SaveToIni(const QString& fileName, QString* failure)
{
    // Only IniWriteError is caught; its message becomes "file name: reason" for the operator.
    try {
        IniFile ini(fileName.toStdString());
        const std::string s = ProgramSection;
        ini.WriteBool(s, "AutoLoadLast", cb3->isChecked());
        ini.WriteBool(s, "AutoLoad", cb1->isChecked());
        ini.WriteBool(s, "AutoRead", cb2->isChecked());
        ini.WriteBool(s, "AutoNew", cb4->isChecked());
        // The path is written even while AutoLoad is unticked, so it survives a switch to
        // AutoLoadLast.
        ini.WriteString(s, "PrjLoad", ed1->text().toStdString());
        ini.UpdateFile();
        return true;
    } catch (const IniWriteError& e) {
        if (failure != nullptr)
            *failure = QString::fromStdString(e.FileName().string()) + ": " + QString::fromStdString(e.Reason());
        return false;
    }
}

void TfrmPrSet::FormShow()
{
    LoadFromIni(link_.State().SettingsPath());
    // AutoLoadLast takes precedence when the file has both loading keys set.
    if (cb3->isChecked()) {
        cb1->setChecked(false);
        ed1->setEnabled(false);
    }
    if (cb1->isChecked())
        cb3->setChecked(false);
    // The file field serves the automatic loading only.
    ed1->setEnabled(cb1->isChecked());
    ed1Button->setEnabled(cb1->isChecked());
}

void TfrmPrSet::cbClick(QCheckBox* sender)
{
    // The two automatic loadings exclude each other.
    if (sender == cb1 && cb1->isChecked())
        cb3->setChecked(false);
    if (sender == cb3 && cb3->isChecked())
        cb1->setChecked(false);
    ed1->setEnabled(cb1->isChecked());
    ed1Button->setEnabled(cb1->isChecked());
}

void TfrmPrSet::ed1ButtonClick()
{
    // The browser starts in the folder of the current path; an empty field or a folder that is
    // gone starts it in the documents folder.
    QString folder = QFileInfo(ed1->text()).absolutePath();
    if (ed1->text().isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString chosen = link_.State().prompts->OpenFileName(
        this, QString::fromUtf8("Список проектов"), folder,
        QtFileFilter(QString::fromUtf8("Проект (*.prj)|*.prj")));
    // A cancelled browser gives an empty name and leaves the field as it was; a chosen file is
    // stored as an absolute path.
    if (!chosen.isEmpty())
        ed1->setText(QFileInfo(chosen).absoluteFilePath());
}

void TfrmPrSet::btnClick(QPushButton* sender)
{
    if (sender == btnOk) {
        QString failure;
        if (SaveToIni(link_.State().SettingsPath(), &failure))
            link_.ShowMessage(QString::fromUtf8("Настройки программы сохранены"));
        else
            link_.ShowMessage(QString::fromUtf8("Ошибка, не удалось сохранить настройки программы - ") + failure);
        // The dialog closes as accepted whether or not the save succeeded; the failure is only
        // reported.
        accept();
    } else {
        reject();
    }
}

}  // namespace kord4
