// A recorded temperature point: the reference values and one result per channel.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "data_u.h"
#include "rez_u.h"

namespace kord4 {

class AppState;

class TPointRez {
public:
    TPointRez(AppState& state, const QString& name);
    ~TPointRez();

    QString name;
    long double refTemperature = NoValue;
    long double prevRefTemperature = 0;
    long double refValue = NoValue;
    long double refSdMean = NoValue;
    std::vector<std::unique_ptr<TChanRez>> results;  // channels 1..16

    // The point's reference thermometer and calibrator as positions in their lists
    // now: -1 none (the manual reference / no calibrator), -2 an entry since deleted.
    int TermIndex() const;
    int CalibratorIndex() const;

    void Capture();
    void ShowInForm() const;
    QString ToText() const;
    bool FromText(const QString& text);  // never fails

private:
    AppState& state_;
};

}  // namespace kord4
