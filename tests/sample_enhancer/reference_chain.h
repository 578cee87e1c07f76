#pragma once
// The polishing chain written the plain way: one channel at a time, one sample at a time, every
// stage a small object. Tests compare the fast chain with it bit for bit; it is kept exactly as
// the chain was before it was rewritten for speed.
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "base/numeric.h"
#include "sample_enhancer/biquad.h"
#include "sample_enhancer/enhancer_params.h"
#include "sample_enhancer/polishing_chain.h"
#include "sample_enhancer/portable_math.h"

namespace tessaloom::enhancer::testing::reference {

// Internal linkage: include this header from one test file only.
namespace {

// 2Q for the two Q 0.707 filters, written as the chain has always computed it.
constexpr float butterworth_alpha_divisor = 1.414f;
constexpr float guard_alpha_divisor = 1.4142f;

float decibels_to_gain(float db, float divisor) { return portable::exp10f(db / divisor); }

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

// Stage 6: saturation with a choice of curve; mix 0 leaves the signal unchanged.
class Saturator {
public:
    explicit Saturator(const EnhancerParams& params)
        : gain_(decibels_to_gain(clamp_min_max(params.drive_db, 0.0f, 4.0f), 20.0f) *
                (1.0f + 0.8f * clamp_min_max(params.saturation_drive, 0.0f, 1.0f))),
          mix_(clamp_min_max(params.saturation_mix, 0.0f, 1.0f)),
          harmonic_(clamp_min_max(params.harmonic_odd_even, -1.0f, 1.0f)),
          makeup_(std::max(gain_, 1.0f)) {}

    float process(float x) const {
        float d = gain_ * x;
        float s;
        if (harmonic_ >= 0.0f) {
            // Even harmonics on top of the rational curve.
            d = d + 0.12f * harmonic_ * std::min(d * d, 1.0f);
            s = d / (1.0f + std::fabs(d));
        } else {
            s = portable::tanhf(d);
        }
        return (1.0f - mix_) * x + mix_ * s / makeup_;
    }

private:
    float gain_;
    float mix_;
    float harmonic_;
    float makeup_;
};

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
        return portable::expf(-1.0f / (seconds * rate));
    }
    float attack_;
    float release_;
    float envelope_ = 0.0f;
};

// Stage 9: a gain that rises where a fast envelope runs ahead of a slow one; the sustain gain
// scales the whole sound.
class TransientShaper {
public:
    TransientShaper(const EnhancerParams& params, float rate)
        : slow_(0.025f, 0.070f, rate),
          fast_(0.002f, 0.015f, rate),
          attack_gain_(std::max(
              decibels_to_gain(clamp_min_max(params.transient_attack_boost, 0.0f, 5.0f), 20.0f) -
                  1.0f,
              0.0f)),
          sustain_gain_(
              decibels_to_gain(clamp_min_max(params.transient_sustain_db, -4.0f, 2.0f), 20.0f)) {}

    float process(float x) {
        float magnitude = std::fabs(x);
        float slow = slow_.follow(magnitude);
        float fast = fast_.follow(magnitude);
        float t = std::min(std::max(fast - slow, 0.0f) / (slow + 0.05f), 1.5f);
        return x * (sustain_gain_ * (1.0f + attack_gain_ * t));
    }

private:
    EnvelopeFollower slow_;
    EnvelopeFollower fast_;
    float attack_gain_;
    float sustain_gain_;
};

// Stage 10: a 3 ms delay line read at a position wobbling with a 1.2 Hz sine. The line starts
// zero-filled, so the first samples blend with silence.
class WowFlutter {
public:
    WowFlutter(const EnhancerParams& params, float rate) : rate_(rate) {
        if (!(params.wow_flutter > 0.05f)) {
            return;
        }
        std::size_t delay_samples = saturating_floor<std::size_t>(0.003f * rate);
        depth_ = std::min(std::min(params.wow_flutter, 1.0f) * 8.0f,
                          static_cast<float>(delay_samples) - 2.0f);
        // Under 1 kHz the 3 ms line holds fewer than three samples and leaves no room to
        // wobble; the stage would only read stale samples, so it stays off.
        if (!(depth_ > 0.0f)) {
            return;
        }
        line_.assign(delay_samples + 4, 0.0f);
        line_length_f_ = static_cast<float>(line_.size());
    }

    bool active() const { return !line_.empty(); }

    float process(float x) {
        line_[write_index_] = x;
        // 2 pi * 1.2 Hz; the sine starts at half depth and rises.
        float delay =
            depth_ * (0.5f * portable::sinf(7.539822f * static_cast<float>(sample_number_) / rate_) +
                      0.5f);
        float position = static_cast<float>(write_index_) - delay;
        if (position < 0.0f) {
            position += line_length_f_;
        }
        position = std::fmod(position, line_length_f_);
        std::size_t i = saturating_floor<std::size_t>(position, 0, line_.size() - 1);
        float frac = position - static_cast<float>(i);
        float next = i + 1 == line_.size() ? line_[0] : line_[i + 1];
        write_index_ = write_index_ + 1 == line_.size() ? 0 : write_index_ + 1;
        ++sample_number_;
        return (1.0f - frac) * line_[i] + frac * next;
    }

private:
    std::vector<float> line_;
    float line_length_f_ = 0.0f;
    float depth_ = 0.0f;
    float rate_ = 0.0f;
    std::size_t write_index_ = 0;
    std::size_t sample_number_ = 0;
};

std::optional<BiquadFilter> filter_from(const std::optional<BiquadCoefficients>& coefficients) {
    if (!coefficients) {
        return std::nullopt;
    }
    return BiquadFilter(*coefficients);
}

// Stages 2 to 10 for one channel. Each stage is causal and keeps only its own history, so
// running them sample by sample gives exactly the bits of running each over the whole buffer
// in turn, while the processor overlaps the stages' dependency chains.
struct SampleStages {
    std::optional<BiquadFilter> high_pass;
    std::optional<BiquadFilter> mud_cut;
    std::optional<BiquadFilter> harshness_cut;
    std::optional<BiquadFilter> shelf_200hz;
    Saturator saturator;
    std::optional<BiquadFilter> presence;
    std::optional<BiquadFilter> low_pass;
    std::optional<TransientShaper> transient_shaper;
    WowFlutter wow_flutter;

    SampleStages(const EnhancerParams& params, float r)
        : saturator(params), wow_flutter(params, r) {
        const float upper = 0.49f * r;
        // A filter whose frequency cannot be designed at this rate stays off.
        if (params.highpass_freq > 15.0f) {
            float f = clamp_min_max(params.highpass_freq, 10.0f, upper);
            high_pass = filter_from(design_high_pass(f, r, butterworth_alpha_divisor));
        }
        if (std::fabs(params.mud_cut_db) > 0.1f) {
            float f = clamp_min_max(params.mud_freq, 20.0f, upper);
            float q = clamp_min_max(params.mud_q, 0.5f, 3.0f);
            mud_cut = filter_from(design_peaking(f, r, q, -std::fabs(params.mud_cut_db)));
        }
        if (std::fabs(params.harshness_cut_db) > 0.1f) {
            float f = clamp_min_max(clamp_min_max(params.harshness_freq, 2000.0f, 7000.0f), 20.0f,
                                    upper);
            harshness_cut =
                filter_from(design_peaking(f, r, 1.8f, -std::fabs(params.harshness_cut_db)));
        }
        if (std::fabs(params.eq_200hz) > 0.1f) {
            float f = std::min(200.0f, upper);
            shelf_200hz =
                filter_from(design_low_shelf(f, r, clamp_min_max(params.eq_200hz, -6.0f, 3.0f)));
        }
        if (std::fabs(params.presence_boost_db) > 0.1f) {
            float f = clamp_min_max(clamp_min_max(params.presence_boost_hz, 2000.0f, 18000.0f),
                                    20.0f, upper);
            float gain = clamp_min_max(params.presence_boost_db, 0.0f, 4.5f);
            presence = filter_from(design_peaking(f, r, 1.2f, gain));
        }
        if (params.lowpass_freq < 0.48f * r) {
            float f = clamp_min_max(clamp_min_max(params.lowpass_freq, 4000.0f, 0.48f * r), 100.0f,
                                    upper);
            low_pass = filter_from(design_low_pass(f, r, butterworth_alpha_divisor));
        }
        if (std::fabs(params.transient_attack_boost) > 0.1f ||
            std::fabs(params.transient_sustain_db) > 0.1f) {
            transient_shaper.emplace(params, r);
        }
    }

    float process(float x) {
        if (high_pass) x = high_pass->process(x);
        if (mud_cut) x = mud_cut->process(x);
        if (harshness_cut) x = harshness_cut->process(x);
        if (shelf_200hz) x = shelf_200hz->process(x);
        x = saturator.process(x);
        if (presence) x = presence->process(x);
        if (low_pass) x = low_pass->process(x);
        if (transient_shaper) x = transient_shaper->process(x);
        if (wow_flutter.active()) x = wow_flutter.process(x);
        return x;
    }
};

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
            float shaped = knee + range * portable::tanhf((magnitude - knee) / range);
            x = x < 0.0f ? -shaped : shaped;
        }
    }
}

}  // namespace

inline void apply_strict_mono_sub_guard(std::vector<float>& interleaved, std::uint16_t channels,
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

inline std::vector<float> process_channel(std::span<const float> samples, std::uint32_t sample_rate,
                                   const EnhancerParams& params) {
    if (samples.empty()) {
        return {};
    }
    std::vector<float> buffer(samples.begin(), samples.end());
    remove_dc(buffer);
    SampleStages stages(params, static_cast<float>(sample_rate));
    for (float& sample : buffer) {
        sample = stages.process(sample);
    }
    apply_ceiling(buffer, params);
    return buffer;
}

inline std::vector<float> process_audio_buffer_multichannel(std::span<const float> interleaved,
                                                     std::uint32_t sample_rate,
                                                     std::uint16_t channels,
                                                     const EnhancerParams& params) {
    if (interleaved.empty()) {
        return {};
    }
    if (channels < 2) {
        return reference::process_channel(interleaved, sample_rate, params);
    }
    const std::size_t channel_count = channels;
    const std::size_t frames = interleaved.size() / channel_count;
    std::vector<float> result(frames * channel_count);
    std::vector<float> channel_buffer(frames);
    for (std::size_t channel = 0; channel < channel_count; ++channel) {
        for (std::size_t frame = 0; frame < frames; ++frame) {
            channel_buffer[frame] = interleaved[frame * channel_count + channel];
        }
        std::vector<float> processed = reference::process_channel(channel_buffer, sample_rate, params);
        for (std::size_t frame = 0; frame < frames; ++frame) {
            result[frame * channel_count + channel] = processed[frame];
        }
    }
    if (channels == 2 && params.strict_mono_sub) {
        reference::apply_strict_mono_sub_guard(result, channels, sample_rate, 120.0f);
    }
    return result;
}

}  // namespace tessaloom::enhancer::testing::reference
