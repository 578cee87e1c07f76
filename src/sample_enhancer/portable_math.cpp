/*
 * Computes exp and log in double by splitting off a power of two and summing a short series on
 * what remains; the float exponentials and logarithms call these two and round once at the end.
 */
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

}  // namespace

double exp(double x) {
    if (std::isnan(x)) return x;
    // These two limits keep k within power_of_two's range: 709 gives k = 1023, -708 gives k =
    // -1021.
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
    // Centres the mantissa around 1 so that s stays small: x = 1 arrives as 0.5 * 2^1, becomes 1.0
    // * 2^0 and yields exactly 0.
    if (mantissa < 0.70710678118654752440) {
        mantissa *= 2.0;
        exponent -= 1;
    }
    // log(m) = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172.
    const double s = (mantissa - 1.0) / (mantissa + 1.0);
    const double s2 = s * s;
    double sum = 1.0 / 31.0;
    // Horner's rule in s^2 over the odd reciprocals, ending at the constant 1.
    for (int n = 29; n >= 1; n -= 2) {
        sum = sum * s2 + 1.0 / n;
    }
    sum = sum * s;
    // The small terms are summed first, so ln2_low is not lost against the large exact product.
    return (2.0 * sum + exponent * ln2_low) + exponent * ln2_high;
}

float expf(float x) { return static_cast<float>(exp(x)); }

float sqrtf(float x) { return std::sqrt(x); }
float exp10f(float x) { return static_cast<float>(exp(static_cast<double>(x) * ln10)); }
float log10f(float x) { return static_cast<float>(log(static_cast<double>(x)) / ln10); }

}  // namespace tessaloom::enhancer::portable
