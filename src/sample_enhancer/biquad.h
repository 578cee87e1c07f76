#pragma once
// Second-order filter sections with the Audio EQ Cookbook formulas, in 32-bit floats, run in
// direct form I. Every stage of the polishing chain and of the measurement is one section whose
// history starts at zero for each run, so the same input always gives the same output bits.
#include <cstddef>
#include <optional>
#include <span>

namespace tessaloom::enhancer {

// Coefficients already divided by a0.
struct BiquadCoefficients {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

// A section can only be designed for 0 < frequency < rate / 2; below that (very low or zero
// sample rates) the designers return nothing and the caller skips the stage.
bool is_designable(float frequency_hz, float sample_rate);

// `alpha_divisor` is 2Q; the chain's Q 0.707 stages pass 1.414 exactly (and the mono-sub guard
// 1.4142) rather than 2 * 0.707f, which differs in the last bit.
std::optional<BiquadCoefficients> design_high_pass(float frequency_hz, float sample_rate,
                                                   float alpha_divisor);
std::optional<BiquadCoefficients> design_low_pass(float frequency_hz, float sample_rate,
                                                  float alpha_divisor);
std::optional<BiquadCoefficients> design_peaking(float frequency_hz, float sample_rate, float q,
                                                 float gain_db);
// Low shelf with slope 1.
std::optional<BiquadCoefficients> design_low_shelf(float frequency_hz, float sample_rate,
                                                   float gain_db);

// Direct form I state: the last two inputs and outputs.
class BiquadFilter {
public:
    explicit BiquadFilter(const BiquadCoefficients& coefficients) : c_(coefficients) {}

    float process(float x) {
        float y = c_.b0 * x + c_.b1 * x1_ + c_.b2 * x2_ - c_.a1 * y1_ - c_.a2 * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

    // Filters the buffer in place with this filter's history.
    void process_in_place(std::span<float> samples) {
        for (float& sample : samples) {
            sample = process(sample);
        }
    }

private:
    BiquadCoefficients c_;
    float x1_ = 0.0f;
    float x2_ = 0.0f;
    float y1_ = 0.0f;
    float y2_ = 0.0f;
};

// Runs one fresh section over the buffer in place (history zeroed).
inline void run_biquad(const BiquadCoefficients& coefficients, std::span<float> samples) {
    BiquadFilter filter(coefficients);
    filter.process_in_place(samples);
}

}  // namespace tessaloom::enhancer
