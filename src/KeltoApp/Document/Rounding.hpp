#pragma once

#include <cmath>

namespace kelto::app {

// `value` to `places` decimal places, halves away from zero, so that a
// negative value rounds as its positive twin does (-7.55 to -7.6). What an
// edit stores is what the user sees in a field, not a binary fraction.
inline double roundedTo(double value, int places) {
    const double scale = std::pow(10.0, places);
    return std::round(value * scale) / scale;
}

}  // namespace kelto::app
