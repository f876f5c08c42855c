#include "calibr_u.h"

#include "app_state.h"

namespace kord4 {

TCalibrat::TCalibrat(AppState& state, const QString& name, uint8_t kind)
    : name(name), kind(kind), state_(state)
{
}

}  // namespace kord4
