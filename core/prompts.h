// Everything that asks the operator or tells him something goes through one
// prompts object: message boxes, questions, file choosers and the colour dialog.
// Tests put a scripted one in its place, so nothing blocks.
#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>

class QWidget;

namespace kord4 {

class Prompts {
public:
    virtual ~Prompts() = default;

    // A question under a caption; returns the button pressed (defaultButton is
    // preselected; closing the box gives Cancel where offered, else No).
    virtual QMessageBox::StandardButton Ask(QWidget* parent, const QString& caption,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton);
    // A message with an OK button.
    virtual void Tell(QWidget* parent, const QString& caption, const QString& text,
                      QMessageBox::Icon icon = QMessageBox::Information);
    // The chosen file, empty when cancelled. filter is in Qt's form ("Проект (*.prj)").
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter);
    // defaultSuffix is added when the name has none.
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter, const QString& defaultSuffix);
    // An invalid colour when cancelled.
    virtual QColor ChooseColor(QWidget* parent, const QColor& initial);
};

// The Windows filter form "name|patterns|name|patterns" as Qt's file dialogs take it.
QString QtFileFilter(const QString& windowsFilter);

}  // namespace kord4
