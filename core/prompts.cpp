/*
 * Default Prompts that shows modal Qt dialogs and blocks until the operator answers, plus a
 * converter from the Windows filter form to Qt's.
 */
#include "prompts.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace kord4 {

QMessageBox::StandardButton Prompts::Ask(QWidget* parent, const QString& caption,
                                         const QString& text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QMessageBox::Question, caption, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    const int answer = box.exec();
    // A box closed without one of the offered buttons (Escape or the title-bar close) gives
    // NoButton or a button outside the set; that maps to Cancel when offered, else No.
    if (answer == QMessageBox::NoButton || !(buttons & QMessageBox::StandardButton(answer)))
        return (buttons & QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No;
    return QMessageBox::StandardButton(answer);
}

void Prompts::Tell(QWidget* parent, const QString& caption, const QString& text,
                   QMessageBox::Icon icon)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

QString Prompts::OpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString Prompts::SaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // Overwriting is asked by the callers that must ask; the others never ask.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // A cancelled dialog, or one accepted with no file selected, returns an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QColor Prompts::ChooseColor(QWidget* parent, const QColor& initial)
{
    return QColorDialog::getColor(initial, parent);
}

QString QtFileFilter(const QString& windowsFilter)
{
    const QStringList parts = windowsFilter.split('|');
    QStringList names;
    // Keeps only the even positions, the names: "Project (*.prj)|*.prj|All (*.*)|*.*" gives
    // "Project (*.prj);;All (*.*)". With an odd count the last name is kept without its patterns.
    for (qsizetype i = 0; i < parts.size(); i += 2)
        names << parts[i];
    return names.join(";;");
}

}  // namespace kord4
