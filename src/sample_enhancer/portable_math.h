#pragma once
// Transcendental functions built only from IEEE basic operations (add, multiply, divide,
// rounding to float), so the chain gives the same bits on every machine and C library: the
// platform's sinf, tanhf or powf differ between systems in the last bit, and one bit in a
// filter coefficient changes every output sample. Each is computed in double precision and
// rounded once to float, which keeps it within one float step of the exact value.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tessaloom::enhancer::portable {

// The pieces of expm1 and tanh live here so the per-sample saturation stage can inline them:
// a call in that loop would make the compiler spill every filter's state around it.
namespace detail {

inline constexpr double ln2_high = 6.93147180369123816490e-01;  // k * ln2_high is exact
inline constexpr double ln2_low = 1.90821492927058770002e-10;
inline constexpr double inverse_ln2 = 1.44269504088896338700e+00;

// 1/n! for n = 0..20, evaluated by the compiler in IEEE double.
inline constexpr auto inverse_factorials = [] {
    std::array<double, 21> values{};
    double factorial = 1.0;
    for (std::size_t n = 0; n < values.size(); ++n) {
        if (n > 0) factorial *= static_cast<double>(n);
        values[n] = 1.0 / factorial;
    }
    return values;
}();

// e^r - 1 for |r| <= ln2 / 2 by its Taylor series to r^11 (relative error under 1e-13, far
// below a float step; the double results are only ever rounded to float).
inline double expm1_reduced(double r) {
    // Estrin's scheme: the pairs are independent, which keeps the dependency chain short in
    // the per-sample saturation stage.
    const auto& c = inverse_factorials;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const double a0 = c[1] + c[2] * r;
    const double a1 = c[3] + c[4] * r;
    const double a2 = c[5] + c[6] * r;
    const double a3 = c[7] + c[8] * r;
    const double a4 = c[9] + c[10] * r;
    const double b0 = a0 + a1 * r2;
    const double b1 = a2 + a3 * r2;
    const double b2 = a4 + c[11] * r2;
    const double q = (b0 + b1 * r4) + b2 * r8;
    return q * r;
}

// Round to nearest integer by the 1.5 * 2^52 trick: exact for |x| < 2^51, no library call.
inline double round_to_integer(double x) {
    constexpr double shifter = 6755399441055744.0;
    return (x + shifter) - shifter;
}

// 2^k for -1022 <= k <= 1023, built from its bits.
inline double power_of_two(int k) {
    const std::uint64_t bits = static_cast<std::uint64_t>(k + 1023) << 52;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Splits x into k * ln2 + r with |r| <= ln2 / 2 (about).
inline double reduce_by_ln2(double x, int& k) {
    double rounded = round_to_integer(x * inverse_ln2);
    k = static_cast<int>(rounded);
    return (x - rounded * ln2_high) - rounded * ln2_low;
}

}  // namespace detail

double exp(double x);
// e^x - 1, accurate for small x.
inline double expm1(double x) {
    if (std::isnan(x)) return x;
    if (x > 709.0) return std::numeric_limits<double>::infinity();
    if (x < -40.0) return -1.0;
    int k = 0;
    const double r = detail::reduce_by_ln2(x, k);
    const double small = detail::expm1_reduced(r);
    if (k == 0) return small;
    // 2^k (e^r - 1) + (2^k - 1); the scaling is exact.
    const double scale = detail::power_of_two(k);
    return small * scale + (scale - 1.0);
}
double log(double x);    // x > 0
double sin(double x);
double cos(double x);

float expf(float x);
inline float tanhf(float x) {
    if (std::isnan(x)) return x;
    const double magnitude = std::fabs(static_cast<double>(x));
    // Beyond this tanh rounds to 1 in float.
    if (magnitude > 9.5) return x < 0.0f ? -1.0f : 1.0f;
    const double em1 = expm1(2.0 * magnitude);
    const double t = em1 / (em1 + 2.0);
    return static_cast<float>(x < 0.0f ? -t : t);
}
float sinf(float x);
float cosf(float x);
float sqrtf(float x);  // IEEE square root is exact everywhere; here for symmetry
// 10^x for decibel conversions.
float exp10f(float x);
float log10f(float x);  // x > 0

}  // namespace tessaloom::enhancer::portable
