#include "term_u.h"

#include "app_state.h"

namespace kord4 {

TTerm::TTerm(AppState& state, const QString& name) : name(name), state_(state)
{
    adcCfg = KORD_ADCCfg_Create();
}

TTerm::~TTerm()
{
    if (adcCfg != nullptr)
        KORD_ADCCfg_Free(&adcCfg);
}

}  // namespace kord4
