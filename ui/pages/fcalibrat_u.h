// The calibrator page: the calibrator selected in clbCalibr, its modification and
// accuracy class and the gradients of its block, or the temperature and
// uncertainty of a fixed-point cell. TCalibrat::ShowInForm and
// TCalibrat::ReadFromForm move a calibrator to and from its controls.
#pragma once

#include <QWidget>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kord4 {

class MainLink;
class NumericEdit;
class TCalibrat;

// The maker's gradients of a built-in dry block (kinds 1..4) by modification and
// class: false when the table lists no such combination.
struct PassportGradient {
    long double a = 0;
    long double b = 0;
};
bool PassportValues(uint8_t kind, uint8_t modification, uint8_t accuracyClass, bool vertical,
                    PassportGradient& gradient);

class TfrmCalibrat : public QWidget {
    Q_OBJECT
public:
    TfrmCalibrat(MainLink& link, QWidget* parentPanel);
    ~TfrmCalibrat() override;

    void SetEditable(bool enabled);
    // btnPasp01: the vertical gradient, btnPasp02: the horizontal one.
    void btnPaspClick(QObject* sender);
    // A new modification or class re-applies both gradients.
    void cbChange(QObject* sender);
    void edChange(QObject* sender);
    void ed01ButtonClick();

    QGroupBox* gb1 = nullptr;
    QLineEdit* ed01 = nullptr;
    QToolButton* ed01Button = nullptr;
    QLabel* lbl02 = nullptr;
    QComboBox* cb01 = nullptr;
    QLabel* lbl03 = nullptr;
    QComboBox* cb02 = nullptr;
    NumericEdit* ned05 = nullptr;
    NumericEdit* ned06 = nullptr;
    QGroupBox* gb2 = nullptr;
    NumericEdit* ned01 = nullptr;
    NumericEdit* ned02 = nullptr;
    QPushButton* btnPasp01 = nullptr;
    QGroupBox* gb3 = nullptr;
    NumericEdit* ned03 = nullptr;
    NumericEdit* ned04 = nullptr;
    QPushButton* btnPasp02 = nullptr;

private:
    void BuildControls();
    TCalibrat* Selected() const;
    // The page may be edited now (the gate: no exchange runs); its handlers refuse
    // the operator's changes otherwise, as its disabled groups do.
    bool Editable() const;

    MainLink& link_;
};

}  // namespace kord4
