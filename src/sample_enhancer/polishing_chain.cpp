#include "sample_enhancer/polishing_chain.h"

#include <algorithm>
#include <cmath>

#include "sample_enhancer/biquad.h"
#include "sample_enhancer/numeric.h"

namespace tessaloom::enhancer {

namespace {

// 2Q for the two Q 0.707 filters, written as the chain has always computed it.
constexpr float butterworth_alpha_divisor = 1.414f;
constexpr float guard_alpha_divisor = 1.4142f;

float decibels_to_gain(float db, float divisor) { return std::pow(10.0f, db / divisor); }

void remove_dc(std::span<float> buffer) {
    double sum = 0.0;
    for (float sample : buffer) {
        sum += sample;
    }
    float mean = static_cast<float>(sum / static_cast<double>(buffer.size()));
    for (float& sample : buffer) {
        sample -= mean;
    }
}

void run_if_designed(const std::optional<BiquadCoefficients>& coefficients,
                     std::span<float> buffer) {
    // A stage whose frequency cannot be designed at this rate is skipped rather than run
    // with meaningless coefficients.
    if (coefficients) {
        run_biquad(*coefficients, buffer);
    }
}

void saturate(std::span<float> buffer, const EnhancerParams& params) {
    float g = decibels_to_gain(clamp_min_max(params.drive_db, 0.0f, 4.0f), 20.0f) *
              (1.0f + 0.8f * clamp_min_max(params.saturation_drive, 0.0f, 1.0f));
    float mix = clamp_min_max(params.saturation_mix, 0.0f, 1.0f);
    float h = clamp_min_max(params.harmonic_odd_even, -1.0f, 1.0f);
    float makeup = std::max(g, 1.0f);
    for (float& x : buffer) {
        float d = g * x;
        float s;
        if (h >= 0.0f) {
            d = d + 0.12f * h * std::min(d * d, 1.0f);
            s = d / (1.0f + std::fabs(d));
        } else {
            s = std::tanh(d);
        }
        x = (1.0f - mix) * x + mix * s / makeup;
    }
}

class EnvelopeFollower {
public:
    EnvelopeFollower(float attack_seconds, float release_seconds, float rate)
        : attack_(time_constant(attack_seconds, rate)),
          release_(time_constant(release_seconds, rate)) {}

    float follow(float magnitude) {
        float c = magnitude > envelope_ ? attack_ : release_;
        envelope_ = c * envelope_ + (1.0f - c) * magnitude;
        return envelope_;
    }

private:
    static float time_constant(float seconds, float rate) {
        return std::exp(-1.0f / (seconds * rate));
    }
    float attack_;
    float release_;
    float envelope_ = 0.0f;
};

void shape_transients(std::span<float> buffer, float rate, const EnhancerParams& params) {
    EnvelopeFollower slow(0.025f, 0.070f, rate);
    EnvelopeFollower fast(0.002f, 0.015f, rate);
    float attack_gain = std::max(
        decibels_to_gain(clamp_min_max(params.transient_attack_boost, 0.0f, 5.0f), 20.0f) - 1.0f,
        0.0f);
    float sustain_gain =
        decibels_to_gain(clamp_min_max(params.transient_sustain_db, -4.0f, 2.0f), 20.0f);
    for (float& x : buffer) {
        float magnitude = std::fabs(x);
        float slow_env = slow.follow(magnitude);
        float fast_env = fast.follow(magnitude);
        float t = std::min(std::max(fast_env - slow_env, 0.0f) / (slow_env + 0.05f), 1.5f);
        x = x * (sustain_gain * (1.0f + attack_gain * t));
    }
}

void wow_and_flutter(std::span<float> buffer, float rate, const EnhancerParams& params) {
    std::size_t delay_samples = saturating_floor<std::size_t>(0.003f * rate);
    float depth = std::min(std::min(params.wow_flutter, 1.0f) * 8.0f,
                           static_cast<float>(delay_samples) - 2.0f);
    // Under 1 kHz the 3 ms line holds fewer than three samples and leaves no room to wobble;
    // the stage would only read stale samples, so it is skipped.
    if (!(depth > 0.0f)) {
        return;
    }
    std::size_t line_length = delay_samples + 4;
    std::vector<float> line(line_length, 0.0f);
    float line_length_f = static_cast<float>(line_length);
    std::size_t write_index = 0;
    for (std::size_t j = 0; j < buffer.size(); ++j) {
        line[write_index] = buffer[j];
        // A 1.2 Hz sine (2 pi * 1.2) starting at half depth and rising.
        float delay =
            depth * (0.5f * std::sin(7.539822f * static_cast<float>(j) / rate) + 0.5f);
        float position = static_cast<float>(write_index) - delay;
        if (position < 0.0f) {
            position += line_length_f;
        }
        position = std::fmod(position, line_length_f);
        std::size_t i = saturating_floor<std::size_t>(position, 0, line_length - 1);
        float frac = position - static_cast<float>(i);
        float next = i + 1 == line_length ? line[0] : line[i + 1];
        buffer[j] = (1.0f - frac) * line[i] + frac * next;
        write_index = (write_index + 1) % line_length;
    }
}

void apply_ceiling(std::span<float> buffer, const EnhancerParams& params) {
    float peak = 0.0f;
    for (float x : buffer) {
        peak = std::max(peak, std::fabs(x));
    }
    if (!(peak > 0.000001f)) {
        return;
    }
    float ceiling = decibels_to_gain(clamp_min_max(params.clipper_threshold, -3.0f, -0.1f), 20.0f);
    if (peak > ceiling) {
        float scale = ceiling / peak;
        for (float& x : buffer) {
            x *= scale;
        }
    }
    float knee = 0.85f * ceiling;
    float range = ceiling - knee;
    for (float& x : buffer) {
        float magnitude = std::fabs(x);
        if (magnitude > knee) {
            float shaped = knee + range * std::tanh((magnitude - knee) / range);
            x = x < 0.0f ? -shaped : shaped;
        }
    }
}

}  // namespace

std::vector<float> process_channel(std::span<const float> samples, std::uint32_t sample_rate,
                                   const EnhancerParams& params) {
    if (samples.empty()) {
        return {};
    }
    std::vector<float> buffer(samples.begin(), samples.end());
    const float r = static_cast<float>(sample_rate);
    const float upper = 0.49f * r;

    remove_dc(buffer);

    if (params.highpass_freq > 15.0f) {
        float f = clamp_min_max(params.highpass_freq, 10.0f, upper);
        run_if_designed(design_high_pass(f, r, butterworth_alpha_divisor), buffer);
    }
    if (std::fabs(params.mud_cut_db) > 0.1f) {
        float f = clamp_min_max(params.mud_freq, 20.0f, upper);
        float q = clamp_min_max(params.mud_q, 0.5f, 3.0f);
        run_if_designed(design_peaking(f, r, q, -std::fabs(params.mud_cut_db)), buffer);
    }
    if (std::fabs(params.harshness_cut_db) > 0.1f) {
        float f = clamp_min_max(clamp_min_max(params.harshness_freq, 2000.0f, 7000.0f), 20.0f, upper);
        run_if_designed(design_peaking(f, r, 1.8f, -std::fabs(params.harshness_cut_db)), buffer);
    }
    if (std::fabs(params.eq_200hz) > 0.1f) {
        float f = std::min(200.0f, upper);
        run_if_designed(design_low_shelf(f, r, clamp_min_max(params.eq_200hz, -6.0f, 3.0f)),
                        buffer);
    }
    saturate(buffer, params);
    if (std::fabs(params.presence_boost_db) > 0.1f) {
        float f = clamp_min_max(clamp_min_max(params.presence_boost_hz, 2000.0f, 18000.0f), 20.0f,
                                upper);
        float gain = clamp_min_max(params.presence_boost_db, 0.0f, 4.5f);
        run_if_designed(design_peaking(f, r, 1.2f, gain), buffer);
    }
    if (params.lowpass_freq < 0.48f * r) {
        float f = clamp_min_max(clamp_min_max(params.lowpass_freq, 4000.0f, 0.48f * r), 100.0f,
                                upper);
        run_if_designed(design_low_pass(f, r, butterworth_alpha_divisor), buffer);
    }
    if (std::fabs(params.transient_attack_boost) > 0.1f ||
        std::fabs(params.transient_sustain_db) > 0.1f) {
        shape_transients(buffer, r, params);
    }
    if (params.wow_flutter > 0.05f) {
        wow_and_flutter(buffer, r, params);
    }
    apply_ceiling(buffer, params);
    return buffer;
}

std::vector<float> process_audio_buffer_multichannel(std::span<const float> interleaved,
                                                     std::uint32_t sample_rate,
                                                     std::uint16_t channels,
                                                     const EnhancerParams& params) {
    if (interleaved.empty()) {
        return {};
    }
    if (channels < 2) {
        return process_channel(interleaved, sample_rate, params);
    }
    const std::size_t channel_count = channels;
    const std::size_t frames = interleaved.size() / channel_count;
    std::vector<float> result(frames * channel_count);
    std::vector<float> channel_buffer(frames);
    for (std::size_t channel = 0; channel < channel_count; ++channel) {
        for (std::size_t frame = 0; frame < frames; ++frame) {
            channel_buffer[frame] = interleaved[frame * channel_count + channel];
        }
        std::vector<float> processed = process_channel(channel_buffer, sample_rate, params);
        for (std::size_t frame = 0; frame < frames; ++frame) {
            result[frame * channel_count + channel] = processed[frame];
        }
    }
    if (channels == 2 && params.strict_mono_sub) {
        apply_strict_mono_sub_guard(result, channels, sample_rate, 120.0f);
    }
    return result;
}

void apply_strict_mono_sub_guard(std::vector<float>& interleaved, std::uint16_t channels,
                                 std::uint32_t sample_rate, float cutoff_hz) {
    if (channels != 2 || interleaved.size() <= 1) {
        return;
    }
    const float r = static_cast<float>(sample_rate);
    float f = clamp_min_max(cutoff_hz, 10.0f, 0.49f * r);
    std::optional<BiquadCoefficients> coefficients = design_high_pass(f, r, guard_alpha_divisor);
    if (!coefficients) {
        return;
    }
    BiquadFilter first(*coefficients);
    BiquadFilter second(*coefficients);
    const std::size_t frames = interleaved.size() / 2;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        float left = interleaved[2 * frame];
        float right = interleaved[2 * frame + 1];
        float mid = (left + right) * 0.5f;
        float side = second.process(first.process((left - right) * 0.5f));
        interleaved[2 * frame] = mid + side;
        interleaved[2 * frame + 1] = mid - side;
    }
}

}  // namespace tessaloom::enhancer
