// The rename dialog of the selected reference thermometer (mode 0) or calibrator
// (mode 1). Names identify thermometers everywhere (check list, channel bindings,
// ADC pack keys, project file), so the dialog refuses a name its list rule refuses
// and, for a thermometer, releases the channels bound to the old name.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>

class QLineEdit;
class QPushButton;

namespace kord4 {

class MainLink;

// What in a name neither a record field nor an ini key can hold, as the operator
// is told it: each character once, in the order met ("«|»", "«Ω»", "перевод
// строки", "«[» в начале").
QStringList ForbiddenNameParts(const QString& name);

class TfrmTermRename : public QDialog {
    Q_OBJECT
public:
    enum : uint8_t { ModeThermometer = 0, ModeCalibrator = 1 };

    explicit TfrmTermRename(MainLink& link, QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    // OK applies the new name (or refuses it and stays open); Отмена closes.
    void btnClick(QPushButton* sender);

    uint8_t Mode = ModeThermometer;
    QLineEdit* Edit1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The name refused for this reason, under "Ошибка!", the focus back on Edit1.
    void Refuse(const QString& text);
    void Apply(const QString& name);

    MainLink& link_;
};

}  // namespace kord4
