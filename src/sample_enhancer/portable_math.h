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

#include "base/lanes.h"

// The lane versions pass 32-byte vectors between inlined functions; GCC notes that such a
// function's calling convention depends on AVX, which never matters for inlined code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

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
// A template so the lane version below runs exactly these operations.
template <class Real>
inline Real expm1_reduced(Real r) {
    // Estrin's scheme: the pairs are independent, which keeps the dependency chain short in
    // the per-sample saturation stage.
    const auto& c = inverse_factorials;
    const Real r2 = r * r;
    const Real r4 = r2 * r2;
    const Real r8 = r4 * r4;
    const Real a0 = c[1] + c[2] * r;
    const Real a1 = c[3] + c[4] * r;
    const Real a2 = c[5] + c[6] * r;
    const Real a3 = c[7] + c[8] * r;
    const Real a4 = c[9] + c[10] * r;
    const Real b0 = a0 + a1 * r2;
    const Real b1 = a2 + a3 * r2;
    const Real b2 = a4 + c[11] * r2;
    const Real q = (b0 + b1 * r4) + b2 * r8;
    return q * r;
}

// Round to nearest integer by the 1.5 * 2^52 trick: exact for |x| < 2^51, no library call.
inline constexpr double rounding_shifter = 6755399441055744.0;
inline double round_to_integer(double x) { return (x + rounding_shifter) - rounding_shifter; }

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

namespace detail {

// expm1 on a vector of doubles (two or four lanes) for the arguments tanhf hands it (0 to 19):
// the same operations as expm1, without its branches. There the range checks never fire and the
// k == 0 shortcut returns the value the general formula gives (small * 1 + 0, with small >= 0).
// `Int` is the matching vector of 64-bit integers.
template <class Double, class Int>
inline Double expm1_of_tanh_argument(Double argument) {
    const Double shifter = Double{} + rounding_shifter;
    const Double shifted = argument * inverse_ln2 + shifter;
    const Double rounded = shifted - shifter;
    const Double r = (argument - rounded * ln2_high) - rounded * ln2_low;
    const Double small = expm1_reduced(r);
    // k is the integer the shifter added to the mantissa; 2^k is built from it directly.
    Int shifted_bits;
    Int shifter_bits;
    std::memcpy(&shifted_bits, &shifted, sizeof shifted_bits);
    std::memcpy(&shifter_bits, &shifter, sizeof shifter_bits);
    const Int scale_bits = ((shifted_bits - shifter_bits) + 1023) << 52;
    Double scale;
    std::memcpy(&scale, &scale_bits, sizeof scale);
    return small * scale + (scale - 1.0);
}

// tanh of a magnitude (>= 0 or NaN) on every lane, before rounding to float.
template <class Double, class Int>
inline Double tanh_of_magnitude(Double magnitude) {
    // Past 9.5 the result is 1 whatever expm1 gives; the clamp keeps the scaling in range.
    // The clamp is std::min(magnitude, 9.5): NaN passes through.
    const Double limit = Double{} + 9.5;
    const Double clamped = limit < magnitude ? limit : magnitude;
    const Double em1 = expm1_of_tanh_argument<Double, Int>(2.0 * clamped);
    const Double t = em1 / (em1 + 2.0);
    return magnitude > limit ? Double{} + 1.0 : t;
}

}  // namespace detail

// tanhf on every lane of `x`, bit for bit (only the first two lanes when `Lanes` <= 2; the
// others are then undefined).
template <int Lanes>
inline lanes::Float4 tanhf_lanes(lanes::Float4 x) {
    lanes::Float4 rounded;
    if constexpr (Lanes > 2) {
        // All four in one vector of doubles (two halves where the processor has no wider one).
        const lanes::Double4 wide = lanes::abs(__builtin_convertvector(x, lanes::Double4));
        rounded = __builtin_convertvector(detail::tanh_of_magnitude<lanes::Double4, lanes::Int4x64>(wide),
                                          lanes::Float4);
    } else {
        const lanes::Double2 low =
            detail::tanh_of_magnitude<lanes::Double2, lanes::Int2>(lanes::abs(lanes::low_half_to_double(x)));
        rounded = lanes::to_float(low, low);
    }
    const lanes::Float4 result = lanes::negate_where(x < lanes::splat(0.0f), rounded);
    return lanes::select(x != x, x, result);
}

namespace detail {

inline constexpr double pi_over_2_high = 1.57079632673412561417e+00;  // 33 bits, exact in k * value
inline constexpr double pi_over_2_low = 6.07710050650619224932e-11;
inline constexpr double two_over_pi = 6.36619772367581382433e-01;

// The Taylor coefficients of sin (odd n) and cos (even n) with their signs: (-1)^(n/2) / n!.
inline constexpr auto signed_inverse_factorials = [] {
    std::array<double, 21> values{};
    for (std::size_t n = 0; n < values.size(); ++n) {
        values[n] = (n / 2) % 2 == 0 ? inverse_factorials[n] : -inverse_factorials[n];
    }
    return values;
}();

// sin and cos on |r| <= pi / 4 by their Taylor series to r^19 and r^18, by Horner's rule
// (written out: the chain calls sin once per sample while it wobbles). Templates so that the
// lane version below runs exactly these operations.
template <class Real>
inline Real sin_reduced(Real r) {
    const auto& c = signed_inverse_factorials;
    const Real r2 = r * r;
    Real sum = r2 * c[19] + c[17];
    sum = sum * r2 + c[15];
    sum = sum * r2 + c[13];
    sum = sum * r2 + c[11];
    sum = sum * r2 + c[9];
    sum = sum * r2 + c[7];
    sum = sum * r2 + c[5];
    sum = sum * r2 + c[3];
    return r + r * r2 * sum;
}

template <class Real>
inline Real cos_reduced(Real r) {
    const auto& c = signed_inverse_factorials;
    const Real r2 = r * r;
    Real sum = r2 * c[18] + c[16];
    sum = sum * r2 + c[14];
    sum = sum * r2 + c[12];
    sum = sum * r2 + c[10];
    sum = sum * r2 + c[8];
    sum = sum * r2 + c[6];
    sum = sum * r2 + c[4];
    sum = sum * r2 + c[2];
    return 1.0 + r2 * sum;
}

// x = k * pi/2 + r with |r| <= pi/4 (about); quadrant = k mod 4. Accurate for the arguments
// the chain uses (|x| up to about 10^6).
inline double reduce_by_half_pi(double x, int& quadrant) {
    const double rounded = round_to_integer(x * two_over_pi);
    if (std::fabs(rounded) < 0x1p52) {
        // An integer in this range converts exactly; its two low bits are the remainder by 4
        // (also for negative k, in two's complement), as fmod and the correction below give.
        quadrant = static_cast<int>(static_cast<std::int64_t>(rounded) & 3);
    } else {
        quadrant = static_cast<int>(std::fmod(rounded, 4.0));
        if (quadrant < 0) quadrant += 4;
    }
    return (x - rounded * pi_over_2_high) - rounded * pi_over_2_low;
}

}  // namespace detail

[[gnu::always_inline]] inline double sin(double x) {
    if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
    int quadrant = 0;
    const double r = detail::reduce_by_half_pi(x, quadrant);
    switch (quadrant) {
        case 0: return detail::sin_reduced(r);
        case 1: return detail::cos_reduced(r);
        case 2: return -detail::sin_reduced(r);
        default: return -detail::cos_reduced(r);
    }
}

inline double cos(double x) {
    if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
    int quadrant = 0;
    const double r = detail::reduce_by_half_pi(x, quadrant);
    switch (quadrant) {
        case 0: return detail::cos_reduced(r);
        case 1: return -detail::sin_reduced(r);
        case 2: return -detail::cos_reduced(r);
        default: return detail::sin_reduced(r);
    }
}

[[gnu::always_inline]] inline float sinf(float x) { return static_cast<float>(sin(x)); }

// sinf of `count` arguments, bit for bit, four at a time: both series are evaluated for every
// lane and the quadrant picks one (the same operations sin runs for that lane). Lanes outside
// the plain range go through sinf itself.
inline void sinf_block(const float* x, float* out, std::size_t count) {
    typedef double Double4 __attribute__((vector_size(32)));
    typedef std::int64_t Int4 __attribute__((vector_size(32)));
    typedef float Float4 __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Float4 narrow;
        std::memcpy(&narrow, x + i, sizeof narrow);
        const Double4 wide = __builtin_convertvector(narrow, Double4);
        // round_to_integer(x * 2/pi), as reduce_by_half_pi does it.
        const Double4 shifted = wide * detail::two_over_pi + detail::rounding_shifter;
        const Double4 rounded = shifted - detail::rounding_shifter;
        bool plain = true;
        for (int lane = 0; lane < 4; ++lane) {
            // Within 2^51 the shifted value keeps the integer in its low mantissa bits.
            plain = plain && std::isfinite(wide[lane]) && std::fabs(rounded[lane]) < 0x1p51;
        }
        if (!plain) {
            for (std::size_t k = i; k < i + 4; ++k) out[k] = sinf(x[k]);
            continue;
        }
        const Double4 r = (wide - rounded * detail::pi_over_2_high) - rounded * detail::pi_over_2_low;
        Int4 shifted_bits;
        std::memcpy(&shifted_bits, &shifted, sizeof shifted_bits);
        const double shifter = detail::rounding_shifter;
        std::int64_t shifter_bits;
        std::memcpy(&shifter_bits, &shifter, sizeof shifter_bits);
        const Int4 quadrant = (shifted_bits - shifter_bits) & 3;
        const Double4 s = detail::sin_reduced(r);
        const Double4 c = detail::cos_reduced(r);
        for (int lane = 0; lane < 4; ++lane) {
            double value;
            switch (quadrant[lane]) {
                case 0: value = s[lane]; break;
                case 1: value = c[lane]; break;
                case 2: value = -s[lane]; break;
                default: value = -c[lane]; break;
            }
            out[i + static_cast<std::size_t>(lane)] = static_cast<float>(value);
        }
    }
    for (; i < count; ++i) out[i] = sinf(x[i]);
}

#pragma GCC diagnostic pop
inline float cosf(float x) { return static_cast<float>(cos(x)); }
float sqrtf(float x);  // IEEE square root is exact everywhere; here for symmetry
// 10^x for decibel conversions.
float exp10f(float x);
float log10f(float x);  // x > 0

}  // namespace tessaloom::enhancer::portable
