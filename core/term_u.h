// A reference (exemplary) thermometer of the installation: identity, individual
// characteristic, measuring parameters and its own ADC configuration.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "entry_ref.h"
#include "kord4.h"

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

    QString ToText() const;
    bool FromText(const QString& text);
    void ReadFromForm();
    void ShowInForm();

private:
    AppState& state_;
};

// The method tabs carry a plain (0) or marked (1) icon; the marked tab is the method.
int MethodIcon(const QTabWidget* pc, int page);
void SetMethodIcon(QTabWidget* pc, int page, int icon);
const QIcon& MethodIconImage(int icon);

}  // namespace kord4
