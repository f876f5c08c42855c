// A reference (exemplary) thermometer of the installation: identity, individual
// characteristic, measuring parameters and its own ADC configuration.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "entry_ref.h"
#include "kord4.h"
#include "record_text.h"

class QComboBox;
class QIcon;
class QTabWidget;

namespace kord4 {

class AppState;

// Kinds of reference thermometer, also the measurement scheme of their readings.
enum TermKind : uint8_t { TermResistance = 8, TermThermocouple = 9, TermUnified = 10 };
// Methods of the individual characteristic (the method tabs in page order).
enum TermMethod : uint8_t { MethodPolynomial = 0, MethodDeviation = 1, MethodThreePoints = 2, MethodTable = 3 };

class TTerm {
public:
    TTerm(AppState& state, const QString& name);
    ~TTerm();
    TTerm(const TTerm&) = delete;
    TTerm& operator=(const TTerm&) = delete;

    QString name;
    bool inUse = false;
    uint8_t kind = 0;
    QString grade;
    QString type;
    QString number;
    uint8_t method = MethodPolynomial;
    std::array<long double, 12> polynomial{};  // R0, A, B, … or A0 … A11
    std::array<long double, 6> deviation{};    // Rтт, a1, b1, c1, a2, b2
    std::array<long double, 6> threePoints{};  // EMF1, T1, EMF2, T2, EMF3, T3
    std::array<long double, 4> unified{};      // record order: Imin, Tmin, Imax, Tmax
    std::array<long double, 15> table{};       // EMF / temperature pairs, 7 rows used
    uint8_t resistor = 0;
    uint8_t current = 0;
    QString cable = "00";
    bool defaultAdc = true;
    bool coldJunction = true;
    uint8_t tcType = 0;
    long double ue = 0;  // Uэ, °C
    long double at = 0;  // aт, °C
    bool modified = true;
    AdcCfgHandle adcCfg = nullptr;
    // Identity of the entry for the points and the reference tracker (kept by a rename).
    const uint64_t entryId = NewEntryId();

    // The unified-output coefficients in the order the library reads them for its
    // two-point line: Imin, Imax, Tmin, Tmax.
    std::array<long double, 4> UnifiedCoefficients() const;

    // The thermometer's position in TermList (and clbTerm), -1 when not in it.
    int Position() const;

    // The record line: 20 "|"-terminated fields, byte codes unsigned ("255"), reals
    // with 15 significant digits, arrays joined by ";".
    QString ToText() const;
    // Reads every field it can (true when all 20 read, which clears `modified`). A
    // field that cannot be read, or that the text lacks, keeps the thermometer's value
    // and its caption goes into `unread`; the fields around it are taken all the same,
    // so a settings file edited by hand loses no more than the field it spoiled. An
    // array field is taken whole or not at all: a characteristic with one coefficient
    // in place of another would convert without a sign that it is wrong.
    bool FromText(const QString& text, QStringList* unread = nullptr);
    // The caption of record field 1..20 as the operator knows it ("полином", "Uэ").
    static QString FieldCaption(int field);

    // A record is written back as the settings file held it until the operator edits
    // the thermometer: a store never replaces values it could not read by those of a
    // new thermometer, nor rounds what the editor shows with fewer digits.
    // KeepStoredText keeps the line read and marks the thermometer unedited;
    // StoreText gives the line a store writes: the kept one while the thermometer is
    // unedited (modified clear, its name unchanged), else ToText, and then the kept
    // line is dropped for good.
    void KeepStoredText(const QString& text);
    QString StoreText();
    // The editor page into the object, then the measuring parameters into every
    // channel bound to this name (their rows redrawn). Reads the limits of the
    // unified output (asgMinMax) only for a kind-10 thermometer, the one kind the page
    // shows them for; table rows 1..7 give values 0..13 as (EMF, temperature) pairs.
    // A grid cell that holds no number keeps the value; a row the grid lacks gives 0.
    void ReadFromForm();
    // The object onto the editor page (coefficients with 12 significant digits), then
    // the page's view for the kind (cb01Change). The page's change signals stay
    // quiet: showing a thermometer is no edit of it.
    void ShowInForm();

private:
    // A chooser as ShowInForm left it. A stored code or cable that the chooser
    // cannot show (a cable the table lacks, a code beyond the list) is kept by
    // ReadFromForm while the operator has not changed that chooser.
    struct ShownChoice {
        int index = -2;  // -2: not shown since creation
        QString text;
    };
    static ShownChoice Shown(const QComboBox* chooser);
    static bool Unchanged(const QComboBox* chooser, const ShownChoice& shown);

    AppState& state_;
    StoredLine stored_;
    ShownChoice shownCable_, shownResistor_, shownCurrent_, shownTcType_;
};

// The method tabs carry a plain (0) or marked (1) icon; the marked tab is the method.
int MethodIcon(const QTabWidget* pc, int page);
void SetMethodIcon(QTabWidget* pc, int page, int icon);
// The picture of the plain (0) or marked (1) icon, 14 × 14 pixels.
QIcon MethodIconImage(int icon);

}  // namespace kord4
