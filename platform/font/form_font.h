// The face the forms were drawn in, for the program's windows and the library's ADC
// dialog alike.
#pragma once

#include <QFont>

namespace kord4 {

// Tahoma at `pixels`; where it is missing, faces of similar width, condensed, so
// captions still fit the places they were drawn for.
QFont TahomaFont(int pixels, bool bold = false);

}  // namespace kord4
