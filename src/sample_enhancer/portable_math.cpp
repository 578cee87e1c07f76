#include "sample_enhancer/portable_math.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tessaloom::enhancer::portable {

namespace {

using detail::inverse_factorials;
using detail::power_of_two;
using detail::reduce_by_ln2;
using detail::expm1_reduced;
using detail::round_to_integer;
using detail::ln2_high;
using detail::ln2_low;

constexpr double ln10 = 2.30258509299404568402;
constexpr double pi_over_2_high = 1.57079632673412561417e+00;  // 33 bits, exact in k * value
constexpr double pi_over_2_low = 6.07710050650619224932e-11;
constexpr double two_over_pi = 6.36619772367581382433e-01;

// sin and cos on |r| <= pi / 4 by their Taylor series to r^19 and r^18.
double sin_reduced(double r) {
    const double r2 = r * r;
    double sum = -inverse_factorials[19];
    for (int n = 17; n >= 3; n -= 2) {
        sum = sum * r2 + ((n / 2) % 2 == 0 ? inverse_factorials[n] : -inverse_factorials[n]);
    }
    return r + r * r2 * sum;
}

double cos_reduced(double r) {
    const double r2 = r * r;
    double sum = -inverse_factorials[18];
    for (int n = 16; n >= 2; n -= 2) {
        sum = sum * r2 + ((n / 2) % 2 == 0 ? inverse_factorials[n] : -inverse_factorials[n]);
    }
    return 1.0 + r2 * sum;
}

// x = k * pi/2 + r with |r| <= pi/4 (about); quadrant = k mod 4. Accurate for the arguments
// the chain uses (|x| up to about 10^6).
double reduce_by_half_pi(double x, int& quadrant) {
    double rounded = round_to_integer(x * two_over_pi);
    quadrant = static_cast<int>(std::fmod(rounded, 4.0));
    if (quadrant < 0) quadrant += 4;
    return (x - rounded * pi_over_2_high) - rounded * pi_over_2_low;
}

}  // namespace

double exp(double x) {
    if (std::isnan(x)) return x;
    if (x > 709.0) return std::numeric_limits<double>::infinity();
    if (x < -708.0) return 0.0;  // below the normal range; no float result is affected
    int k = 0;
    const double r = reduce_by_ln2(x, k);
    return (1.0 + expm1_reduced(r)) * power_of_two(k);
}

double log(double x) {
    if (std::isnan(x) || x < 0.0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0) return -std::numeric_limits<double>::infinity();
    if (std::isinf(x)) return x;
    int exponent = 0;
    double mantissa = std::frexp(x, &exponent);  // [0.5, 1)
    if (mantissa < 0.70710678118654752440) {
        mantissa *= 2.0;
        exponent -= 1;
    }
    // log(m) = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172.
    const double s = (mantissa - 1.0) / (mantissa + 1.0);
    const double s2 = s * s;
    double sum = 1.0 / 31.0;
    for (int n = 29; n >= 1; n -= 2) {
        sum = sum * s2 + 1.0 / n;
    }
    sum = sum * s;
    return (2.0 * sum + exponent * ln2_low) + exponent * ln2_high;
}

double sin(double x) {
    if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
    int quadrant = 0;
    const double r = reduce_by_half_pi(x, quadrant);
    switch (quadrant) {
        case 0: return sin_reduced(r);
        case 1: return cos_reduced(r);
        case 2: return -sin_reduced(r);
        default: return -cos_reduced(r);
    }
}

double cos(double x) {
    if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
    int quadrant = 0;
    const double r = reduce_by_half_pi(x, quadrant);
    switch (quadrant) {
        case 0: return cos_reduced(r);
        case 1: return -sin_reduced(r);
        case 2: return -cos_reduced(r);
        default: return sin_reduced(r);
    }
}

float expf(float x) { return static_cast<float>(exp(x)); }

float sinf(float x) { return static_cast<float>(sin(x)); }
float cosf(float x) { return static_cast<float>(cos(x)); }
float sqrtf(float x) { return std::sqrt(x); }
float exp10f(float x) { return static_cast<float>(exp(static_cast<double>(x) * ln10)); }
float log10f(float x) { return static_cast<float>(log(static_cast<double>(x)) / ln10); }

}  // namespace tessaloom::enhancer::portable
