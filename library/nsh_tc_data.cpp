// Thermocouple data of the characteristic table.
#include "nsh_u.h"

namespace kord4 {

void FillThermocoupleRecords(NshTable&) {}

}  // namespace kord4
