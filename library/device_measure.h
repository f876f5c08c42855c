// Helpers of the measurement (device_measure.cpp) that stand on their own.
#pragma once

#include <array>

#include "global_u.h"

namespace kord4 {

// The instrument's internal temperature from its three samples: the mean of the
// two left after dropping the one farthest from the mean of all three; of equally
// far samples the first is dropped (also when all three are equal).
Extended MeanWithoutOutlier(const std::array<Extended, 3>& samples);

}  // namespace kord4
