// The controls of the pages that the core's binding routines read and write, by
// the names the pages give them. A page fills its struct when it is built (tests
// fill it with bare widgets of the same types); a pointer stays nil until then.
#pragma once

#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;

namespace kord4 {

class Grid;

// The reference-thermometer editor page.
struct TermometrControls {
    QWidget* page = nullptr;  // shown while the thermometer list has entries
    QLineEdit* ed01 = nullptr;  // name (read-only; its button renames)
    QComboBox* cb01 = nullptr;  // kind: resistance, thermocouple, unified current output
    QLineEdit* ed02 = nullptr;  // grade
    QLineEdit* ed03 = nullptr;  // type
    QLineEdit* ed04 = nullptr;  // number
    QDoubleSpinBox* ed05 = nullptr;  // Uэ, °C
    QDoubleSpinBox* ed06 = nullptr;  // aт, °C
    QComboBox* cb02 = nullptr;  // current cable (CableTitleItems)
    QComboBox* cb03 = nullptr;  // reference resistor
    QComboBox* cb04 = nullptr;  // current
    QComboBox* cb05 = nullptr;  // thermocouple type
    QCheckBox* chbx02 = nullptr;  // cold-junction compensation
    QCheckBox* ChBx01 = nullptr;  // default ADC settings
    // Method tabs "Полином", "dW", "3 точки", "Таблица"; the marked method is the tab
    // whose icon is the marked one (MethodIcon/SetMethodIcon in term_u).
    QTabWidget* pc = nullptr;
    Grid* asgPolinom = nullptr;  // 2 × 13
    Grid* asgMTS90 = nullptr;    // 2 × 7
    Grid* asg3Points = nullptr;  // 3 × 4
    Grid* asgTable = nullptr;    // 3 × 16
    Grid* asgMinMax = nullptr;   // 3 × 3
    // The page's view for the kind shown in cb01 (nothing stored, no mark set).
    std::function<void()> cb01Change;
};

// The calibrator page.
struct CalibratControls {
    QWidget* page = nullptr;
    QLineEdit* ed01 = nullptr;              // name (read-only)
    QAbstractButton* ed01Button = nullptr;  // rename, kind 8 only
    QComboBox* cb01 = nullptr;              // modification "M1", "M2"
    QComboBox* cb02 = nullptr;              // accuracy class "Класс A", "Класс B"
    QLabel* lbl02 = nullptr;
    QLabel* lbl03 = nullptr;
    QGroupBox* gb2 = nullptr;  // vertical gradient
    QGroupBox* gb3 = nullptr;  // horizontal gradient
    QDoubleSpinBox* ned01 = nullptr;
    QDoubleSpinBox* ned02 = nullptr;
    QDoubleSpinBox* ned03 = nullptr;
    QDoubleSpinBox* ned04 = nullptr;
    QDoubleSpinBox* ned05 = nullptr;  // cell temperature
    QDoubleSpinBox* ned06 = nullptr;  // cell expanded uncertainty
    QAbstractButton* btnPasp01 = nullptr;
    QAbstractButton* btnPasp02 = nullptr;
};

}  // namespace kord4
