// What a status of the library or of the serial layer beneath it means, in the
// operator's words, for every place that shows one.
#pragma once

#include <QString>
#include <cstdint>

namespace kord4 {

// The status as a number followed by its meaning in brackets, e.g.
// "8 (прибор не отвечает)"; 0 and codes nobody defines stay a bare number.
QString StatusText(int32_t status);

}  // namespace kord4
