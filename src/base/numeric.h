#pragma once
// Small numeric helpers shared by the signal code (the polishing chain, the WAV writer).
#include <cmath>
#include <cstdint>
#include <limits>

namespace tessaloom {

// clamp as min(max(x, lo), hi). Unlike std::clamp this is defined when lo > hi (the result is
// hi), which happens for the frequency bounds at very low sample rates.
inline float clamp_min_max(float x, float lo, float hi) {
    float raised = x < lo ? lo : x;
    return hi < raised ? hi : raised;
}

// Float to integer that saturates at the bounds of the target range instead of invoking
// undefined behaviour: NaN becomes 0, ±infinity and out-of-range values the nearest bound.
// The fractional part is dropped (rounding toward zero), like a C++ cast of an in-range value.
template <class Int>
Int saturating_trunc(double value, Int lo = std::numeric_limits<Int>::min(),
                     Int hi = std::numeric_limits<Int>::max()) {
    if (std::isnan(value)) {
        return Int{0} < lo ? lo : (hi < Int{0} ? hi : Int{0});
    }
    double truncated = std::trunc(value);
    if (truncated <= static_cast<double>(lo)) {
        return lo;
    }
    if (truncated >= static_cast<double>(hi)) {
        return hi;
    }
    return static_cast<Int>(truncated);
}

// floor() to an index, saturating like saturating_trunc.
template <class Int>
Int saturating_floor(double value, Int lo = std::numeric_limits<Int>::min(),
                     Int hi = std::numeric_limits<Int>::max()) {
    if (std::isnan(value)) {
        return saturating_trunc<Int>(value, lo, hi);
    }
    return saturating_trunc<Int>(std::floor(value), lo, hi);
}

}  // namespace tessaloom
