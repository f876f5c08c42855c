// The reference-temperature tracker of one measurement run: the last two reference
// samples and the linear extrapolation to the time of each channel reading.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "data_u.h"
#include "entry_ref.h"
#include "forms.h"

namespace kord4 {

class AppState;

class TTermEx {
public:
    uint8_t referenceRow = 0;  // measurement-table row of the reference; 0 = manual
    EntryRef term;             // the reference thermometer; position -1 for the manual one
    uint8_t sampleCount = 0;
    std::array<double, 2> sampleTime{0.0, 0.0};  // days; slot 0 the older
    std::array<long double, 2> sampleTemp{NoValue, NoValue};

    // Takes the reference chosen in cbIzm1 (read on the main thread): a row 1..16
    // gives that row and the thermometer of that name in TermList (UnknownEntry when
    // none has it); anything else the manual temperature, which becomes the sample
    // at `now`. Reads TermList but no control.
    void Init(const AppState& state, const ReferenceChoice& chooser, long double manual, double now);
    void AddSample(long double temperature, double time);
    // The reference temperature at `time` and x minus it (NoValue where the rules say).
    void ReferenceAt(long double& reference, long double& deviation, long double x,
                     double time) const;

    // The thermometer's position in TermList now: -1 the manual reference,
    // DeletedEntry when it has been deleted since Init, UnknownEntry when Init found
    // none of its name.
    int TermIndex(const AppState& state) const { return TermPosition(state, term); }
    // The newer and the older sample temperature as a recorded point takes them:
    // with one sample that sample for both, with none NoValue for both.
    long double NewerTemperature() const;
    long double OlderTemperature() const;
};

}  // namespace kord4
