// The parameters of a matched-pair protocol as the matched-pair dialog edits them:
// the sensors' roles, the cable resistance, and the permitted error of the pair by
// one of two formulas or by a table of points; kept in the settings file's section
// "KTPR Protocol".
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "settings_sections.h"

namespace kord4 {

// Formulas of the permitted error.
enum KtprFormula : uint8_t {
    FormulaTable = 0,    // "Таблица, %"
    FormulaLinear = 1,   // "x0 + x1*dT, °C"
    FormulaInverse = 2,  // "x0/dT + x1, %"
};

struct KtprParams {
    bool ColdHot = false;  // sensor 1 is the hot one, sensor 2 the cold one
    long double X0 = 0;
    long double X1 = 0;
    long double R = 0;  // cable resistance, ohms
    uint8_t Formula = FormulaTable;
    // One entry per table row, equal lengths: hot-end temperature, difference,
    // permitted error.
    std::vector<long double> Tx;
    std::vector<long double> dT;
    std::vector<long double> Deviation;
};

// The permitted error at a difference dT; 0 for formula 2 at dT = 0 and for any
// formula but 1 and 2.
long double CalcDeviation(uint8_t formula, long double x0, long double x1, long double dT);

// Reads the section (a missing key gives its default: roles cold/hot, 0, formula
// 0; the table ends at the first index whose Tx is missing or 9999). True once the
// file was read; a missing file reads as empty.
bool LoadKtprParams(const QString& fileName, KtprParams& params);
// Writes the section anew, keys in order, 80-bit values in the general format with
// 15 digits. IniWriteError reaches the caller with the file untouched.
void SaveKtprParams(const QString& fileName, const KtprParams& params);

}  // namespace kord4
