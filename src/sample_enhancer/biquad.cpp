/*
 * Computes the coefficients of four filter shapes. Each designer first checks the frequency with
 * is_designable, turns it into an angle w0 and a bandwidth term alpha, and passes six raw
 * coefficients to normalised, which divides them by a0 as BiquadFilter expects. The designers keep
 * no state. Regrouping the float arithmetic can change the last bits of a result.
 */
#include "sample_enhancer/biquad.h"

#include "sample_enhancer/portable_math.h"

#include <cmath>
#include <numbers>

namespace tessaloom::enhancer {

namespace {

// Radians per sample: 12000 Hz at a rate of 48000 gives pi / 2.
float omega(float frequency_hz, float sample_rate) {
    return 2.0f * std::numbers::pi_v<float> * frequency_hz / sample_rate;
}

BiquadCoefficients normalised(float b0, float b1, float b2, float a0, float a1, float a2) {
    return BiquadCoefficients{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

// The upper bound is strict: at a rate of 44100, 22050 Hz is refused, because sin(w0) and with it
// alpha would vanish there. A zero rate fails as well, which keeps omega from dividing by zero. An
// infinite rate would pass the comparisons, hence the finite checks.
bool is_designable(float frequency_hz, float sample_rate) {
    return std::isfinite(frequency_hz) && std::isfinite(sample_rate) && frequency_hz > 0.0f &&
           frequency_hz < sample_rate * 0.5f;
}

std::optional<BiquadCoefficients> design_high_pass(float frequency_hz, float sample_rate,
                                                   float alpha_divisor) {
    if (!is_designable(frequency_hz, sample_rate)) {
        return std::nullopt;
    }
    float w0 = omega(frequency_hz, sample_rate);
    float cos_w0 = portable::cosf(w0);
    float alpha = portable::sinf(w0) / alpha_divisor;
    // b0 + b1 + b0 is zero, so a constant offset in the input dies away.
    float b0 = (1.0f + cos_w0) / 2.0f;
    float b1 = -(1.0f + cos_w0);
    return normalised(b0, b1, b0, 1.0f + alpha, -2.0f * cos_w0, 1.0f - alpha);
}

std::optional<BiquadCoefficients> design_low_pass(float frequency_hz, float sample_rate,
                                                  float alpha_divisor) {
    if (!is_designable(frequency_hz, sample_rate)) {
        return std::nullopt;
    }
    float w0 = omega(frequency_hz, sample_rate);
    float cos_w0 = portable::cosf(w0);
    float alpha = portable::sinf(w0) / alpha_divisor;
    // Here the b terms sum to 2 - 2 cos(w0), the same as a0 + a1 + a2, so a constant input keeps
    // its level.
    float b0 = (1.0f - cos_w0) / 2.0f;
    float b1 = 1.0f - cos_w0;
    return normalised(b0, b1, b0, 1.0f + alpha, -2.0f * cos_w0, 1.0f - alpha);
}

std::optional<BiquadCoefficients> design_peaking(float frequency_hz, float sample_rate, float q,
                                                 float gain_db) {
    if (!is_designable(frequency_hz, sample_rate)) {
        return std::nullopt;
    }
    float w0 = omega(frequency_hz, sample_rate);
    float cos_w0 = portable::cosf(w0);
    float alpha = portable::sinf(w0) / (2.0f * q);
    // Dividing by 40 gives the square root of the amplitude gain, since a counts once above and
    // once below the fraction: 12 dB gives a of about 2 and a gain of about 4 at the centre. At 0
    // dB both halves are equal and the section changes nothing.
    float a = portable::exp10f(gain_db / 40.0f);
    return normalised(1.0f + alpha * a, -2.0f * cos_w0, 1.0f - alpha * a, 1.0f + alpha / a,
                      -2.0f * cos_w0, 1.0f - alpha / a);
}

std::optional<BiquadCoefficients> design_low_shelf(float frequency_hz, float sample_rate,
                                                   float gain_db) {
    if (!is_designable(frequency_hz, sample_rate)) {
        return std::nullopt;
    }
    float w0 = omega(frequency_hz, sample_rate);
    float cos_w0 = portable::cosf(w0);
    // Slope 1: alpha = sin(w0)/2 * sqrt((A + 1/A)(1/S - 1) + 2) = sin(w0)/2 * sqrt(2).
    float alpha = portable::sinf(w0) / 2.0f * std::sqrt(2.0f);
    float a = portable::exp10f(gain_db / 40.0f);
    float two_sqrt_a_alpha = 2.0f * std::sqrt(a) * alpha;
    // With these terms the gain at 0 Hz is a squared and at half the rate it is 1: -6 dB gives a
    // of about 0.71 and halves the lows.
    float b0 = a * ((a + 1.0f) - (a - 1.0f) * cos_w0 + two_sqrt_a_alpha);
    float b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cos_w0);
    float b2 = a * ((a + 1.0f) - (a - 1.0f) * cos_w0 - two_sqrt_a_alpha);
    float a0 = (a + 1.0f) + (a - 1.0f) * cos_w0 + two_sqrt_a_alpha;
    float a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * cos_w0);
    float a2 = (a + 1.0f) + (a - 1.0f) * cos_w0 - two_sqrt_a_alpha;
    return normalised(b0, b1, b2, a0, a1, a2);
}

}  // namespace tessaloom::enhancer
