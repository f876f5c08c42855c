#include "chan_u.h"

#include "app_state.h"

namespace kord4 {

TChan::TChan(AppState& state, uint8_t number) : number(number), state_(state)
{
    adcCfg = KORD_ADCCfg_Create();
}

TChan::~TChan()
{
    if (adcCfg != nullptr)
        KORD_ADCCfg_Free(&adcCfg);
}

}  // namespace kord4
