#include "sample_enhancer/polishing_chain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

#include "sample_enhancer/biquad.h"
#include "sample_enhancer/lanes.h"
#include "sample_enhancer/numeric.h"
#include "sample_enhancer/portable_math.h"

// The wobble's sines pass 32-byte vectors between inlined functions; GCC notes that the calling
// convention of such a function depends on AVX, which never matters for inlined code.
#pragma GCC diagnostic ignored "-Wpsabi"

// How this runs fast without changing a bit of the result:
// - Channels run side by side, one per vector lane (up to four at a time). Each lane performs the
//   same IEEE single-precision operations, in the same order, as the one-channel code would.
// - Stages 1 to 10 run in one loop, skewed one frame apart: in each step every stage works on a
//   different frame, using what the stage before produced in the previous step. Each stage is
//   causal and keeps only its own history, so every frame still meets the stages in order and
//   every stage sees its frames in order, while the processor overlaps the stages' work.
// - With one or two channels, two neighbouring stages share a vector (one per half), which
//   halves the work of the six filters and the two envelope followers.
// - Everything that depends only on the settings and the rate (filter coefficients, gains,
//   envelope coefficients) is computed once per call; the pitch wobble's read positions depend
//   only on the frame number and are computed once for all channels, a block ahead.
namespace tessaloom::enhancer {

namespace {

using lanes::Float4;
using lanes::Mask4;
using lanes::splat;

// 2Q for the two Q 0.707 filters, written as the chain has always computed it.
constexpr float butterworth_alpha_divisor = 1.414f;
constexpr float guard_alpha_divisor = 1.4142f;
constexpr std::size_t max_lanes = 4;

float decibels_to_gain(float db, float divisor) { return portable::exp10f(db / divisor); }

struct BiquadLanes {
    Float4 b0, b1, b2, a1, a2;
};

BiquadLanes broadcast(const BiquadCoefficients& c) {
    return BiquadLanes{splat(c.b0), splat(c.b1), splat(c.b2), splat(c.a1), splat(c.a2)};
}

// Direct form I history, one channel per lane.
struct BiquadHistory {
    Float4 x1{}, x2{}, y1{}, y2{};
};

// b0·x + b1·x1 + b2·x2 - a1·y1 - a2·y2, left to right, as BiquadFilter::process.
inline Float4 run_biquad(const BiquadLanes& c, BiquadHistory& h, Float4 x) {
    const Float4 y = c.b0 * x + c.b1 * h.x1 + c.b2 * h.x2 - c.a1 * h.y1 - c.a2 * h.y2;
    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = y;
    return y;
}

float time_constant(float seconds, float rate) { return portable::expf(-1.0f / (seconds * rate)); }

// Everything stages 2 to 11 need that depends only on the settings and the rate.
struct ChainPlan {
    std::optional<BiquadLanes> high_pass;      // stage 2
    std::optional<BiquadLanes> mud_cut;        // stage 3
    std::optional<BiquadLanes> harshness_cut;  // stage 4
    std::optional<BiquadLanes> shelf_200hz;    // stage 5
    std::optional<BiquadLanes> presence;       // stage 7
    std::optional<BiquadLanes> low_pass;       // stage 8

    // Stage 6: d = g·x; with h >= 0, d + 0.12·h·min(d², 1) then d / (1 + |d|); else tanh(d);
    // output (1 - m)·x + m·s / max(g, 1).
    bool tanh_curve = false;
    Float4 saturation_gain{};
    Float4 even_harmonic_amount{};  // 0.12·h
    Float4 dry{};                   // 1 - m
    Float4 mix{};
    Float4 makeup{};

    // Stage 9: envelope followers e = c·e + (1 - c)·|x|, c the attack coefficient while |x|
    // rises above e; both (1 - c) values are kept too.
    bool transient_shaper = false;
    Float4 slow_attack{}, slow_attack_rest{}, slow_release{}, slow_release_rest{};
    Float4 fast_attack{}, fast_attack_rest{}, fast_release{}, fast_release_rest{};
    Float4 attack_gain{};
    Float4 sustain_gain{};

    // Stage 10: a 3 ms delay line read at a position wobbling with a 1.2 Hz sine.
    bool wow_flutter = false;
    std::size_t wow_line_length = 0;
    float wow_line_length_f = 0.0f;
    float wow_depth = 0.0f;
    float rate = 0.0f;

    // Stage 11.
    float ceiling = 1.0f;

    ChainPlan(const EnhancerParams& params, std::uint32_t sample_rate) {
        const float r = static_cast<float>(sample_rate);
        rate = r;
        const float upper = 0.49f * r;
        // A filter whose frequency cannot be designed at this rate stays off.
        auto filter = [](const std::optional<BiquadCoefficients>& coefficients) {
            return coefficients ? std::optional<BiquadLanes>(broadcast(*coefficients)) : std::nullopt;
        };
        if (params.highpass_freq > 15.0f) {
            float f = clamp_min_max(params.highpass_freq, 10.0f, upper);
            high_pass = filter(design_high_pass(f, r, butterworth_alpha_divisor));
        }
        if (std::fabs(params.mud_cut_db) > 0.1f) {
            float f = clamp_min_max(params.mud_freq, 20.0f, upper);
            float q = clamp_min_max(params.mud_q, 0.5f, 3.0f);
            mud_cut = filter(design_peaking(f, r, q, -std::fabs(params.mud_cut_db)));
        }
        if (std::fabs(params.harshness_cut_db) > 0.1f) {
            float f = clamp_min_max(clamp_min_max(params.harshness_freq, 2000.0f, 7000.0f), 20.0f, upper);
            harshness_cut = filter(design_peaking(f, r, 1.8f, -std::fabs(params.harshness_cut_db)));
        }
        if (std::fabs(params.eq_200hz) > 0.1f) {
            float f = std::min(200.0f, upper);
            shelf_200hz = filter(design_low_shelf(f, r, clamp_min_max(params.eq_200hz, -6.0f, 3.0f)));
        }
        if (std::fabs(params.presence_boost_db) > 0.1f) {
            float f = clamp_min_max(clamp_min_max(params.presence_boost_hz, 2000.0f, 18000.0f), 20.0f, upper);
            float gain = clamp_min_max(params.presence_boost_db, 0.0f, 4.5f);
            presence = filter(design_peaking(f, r, 1.2f, gain));
        }
        if (params.lowpass_freq < 0.48f * r) {
            float f = clamp_min_max(clamp_min_max(params.lowpass_freq, 4000.0f, 0.48f * r), 100.0f, upper);
            low_pass = filter(design_low_pass(f, r, butterworth_alpha_divisor));
        }

        const float gain = decibels_to_gain(clamp_min_max(params.drive_db, 0.0f, 4.0f), 20.0f) *
                           (1.0f + 0.8f * clamp_min_max(params.saturation_drive, 0.0f, 1.0f));
        const float m = clamp_min_max(params.saturation_mix, 0.0f, 1.0f);
        const float h = clamp_min_max(params.harmonic_odd_even, -1.0f, 1.0f);
        tanh_curve = !(h >= 0.0f);
        saturation_gain = splat(gain);
        even_harmonic_amount = splat(0.12f * h);
        dry = splat(1.0f - m);
        mix = splat(m);
        makeup = splat(std::max(gain, 1.0f));

        if (std::fabs(params.transient_attack_boost) > 0.1f ||
            std::fabs(params.transient_sustain_db) > 0.1f) {
            transient_shaper = true;
            const float slow_a = time_constant(0.025f, r);
            const float slow_r = time_constant(0.070f, r);
            const float fast_a = time_constant(0.002f, r);
            const float fast_r = time_constant(0.015f, r);
            slow_attack = splat(slow_a);
            slow_attack_rest = splat(1.0f - slow_a);
            slow_release = splat(slow_r);
            slow_release_rest = splat(1.0f - slow_r);
            fast_attack = splat(fast_a);
            fast_attack_rest = splat(1.0f - fast_a);
            fast_release = splat(fast_r);
            fast_release_rest = splat(1.0f - fast_r);
            attack_gain = splat(std::max(
                decibels_to_gain(clamp_min_max(params.transient_attack_boost, 0.0f, 5.0f), 20.0f) - 1.0f,
                0.0f));
            sustain_gain = splat(decibels_to_gain(clamp_min_max(params.transient_sustain_db, -4.0f, 2.0f), 20.0f));
        }

        if (params.wow_flutter > 0.05f) {
            const std::size_t delay_samples = saturating_floor<std::size_t>(0.003f * r);
            const float depth =
                std::min(std::min(params.wow_flutter, 1.0f) * 8.0f, static_cast<float>(delay_samples) - 2.0f);
            // Under 1 kHz the 3 ms line holds fewer than three samples and leaves no room to
            // wobble; the stage would only read stale samples, so it stays off.
            if (depth > 0.0f) {
                wow_flutter = true;
                wow_depth = depth;
                wow_line_length = delay_samples + 4;
                wow_line_length_f = static_cast<float>(wow_line_length);
            }
        }

        ceiling = decibels_to_gain(clamp_min_max(params.clipper_threshold, -3.0f, -0.1f), 20.0f);
    }
};

// One frame of `Lanes` channels, `stride` floats apart in memory; unused lanes read as 0.
template <int Lanes>
inline Float4 load(const float* p) {
    if constexpr (Lanes == 2) {
        lanes::Float2 pair;
        std::memcpy(&pair, p, sizeof pair);
        return __builtin_shufflevector(pair, lanes::Float2{}, 0, 1, 2, 3);
    } else if constexpr (Lanes == 4) {
        Float4 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        Float4 v{};
        for (int c = 0; c < Lanes; ++c) v[c] = p[c];
        return v;
    }
}

template <int Lanes>
inline void store(float* p, Float4 v) {
    if constexpr (Lanes == 2) {
        const lanes::Float2 pair{v[0], v[1]};
        std::memcpy(p, &pair, sizeof pair);
    } else if constexpr (Lanes == 4) {
        std::memcpy(p, &v, sizeof v);
    } else {
        for (int c = 0; c < Lanes; ++c) p[c] = v[c];
    }
}

// Stage 1's mean per channel: the double sum of the channel's samples in order, divided by the
// count and rounded to float.
template <int Lanes>
Float4 channel_means(const float* in, std::size_t stride, std::size_t frames) {
    lanes::Double2 low{};
    lanes::Double2 high{};
    for (std::size_t f = 0; f < frames; ++f) {
        const Float4 x = load<Lanes>(in + f * stride);
        low += lanes::low_half_to_double(x);
        if constexpr (Lanes > 2) high += lanes::high_half_to_double(x);
    }
    const lanes::Double2 count = lanes::splat2(static_cast<double>(frames));
    return lanes::to_float(low / count, high / count);
}

// The read position of the wobbling delay line for one sample number, shared by all channels.
struct WowTap {
    std::size_t index;
    float fraction;
};

// The wobble's phase for one sample number: 2 pi * 1.2 Hz; the sine starts at half depth and
// rises. Counts convert through signed 64 bits: the same values, and a single instruction.
inline float wow_phase(const ChainPlan& plan, std::size_t sample_number) {
    return 7.539822f * static_cast<float>(static_cast<std::int64_t>(sample_number)) / plan.rate;
}

// `sine`: portable::sinf of wow_phase for the sample number.
[[gnu::always_inline]] inline WowTap wow_tap(const ChainPlan& plan, std::size_t write_index, float sine) {
    const float line_length = plan.wow_line_length_f;
    const float delay = plan.wow_depth * (0.5f * sine + 0.5f);
    float position = static_cast<float>(static_cast<std::int64_t>(write_index)) - delay;
    if (position < 0.0f) {
        position += line_length;
    }
    // The remainder by the line length: position is already inside the line except when the
    // addition above rounded up to the length itself.
    std::size_t index;
    if (position >= 0.0f && position < line_length) {
        // Inside the line: truncation is the floor, and the index is at most length - 1.
        index = static_cast<std::size_t>(static_cast<std::int64_t>(position));
    } else {
        position = std::fmod(position, line_length);
        index = saturating_floor<std::size_t>(position, 0, plan.wow_line_length - 1);
    }
    return WowTap{index, position - static_cast<float>(static_cast<std::int64_t>(index))};
}

// Stage 6.
template <int Lanes, bool TanhCurve>
inline Float4 saturate(const ChainPlan& plan, Float4 x) {
    Float4 d = plan.saturation_gain * x;
    Float4 s;
    if constexpr (TanhCurve) {
        s = portable::tanhf_lanes<Lanes>(d);
    } else {
        // Even harmonics on top of the rational curve.
        d = d + plan.even_harmonic_amount * lanes::min(d * d, splat(1.0f));
        s = d / (splat(1.0f) + lanes::abs(d));
    }
    return plan.dry * x + plan.mix * s / plan.makeup;
}

// Stage 9's state: the two envelope followers.
struct Envelopes {
    Float4 slow{};
    Float4 fast{};
};

inline Float4 shape_transients(const ChainPlan& plan, Envelopes& e, Float4 x) {
    const Float4 magnitude = lanes::abs(x);
    const Mask4 slow_rising = magnitude > e.slow;
    e.slow = lanes::select(slow_rising, plan.slow_attack, plan.slow_release) * e.slow +
             lanes::select(slow_rising, plan.slow_attack_rest, plan.slow_release_rest) * magnitude;
    const Mask4 fast_rising = magnitude > e.fast;
    e.fast = lanes::select(fast_rising, plan.fast_attack, plan.fast_release) * e.fast +
             lanes::select(fast_rising, plan.fast_attack_rest, plan.fast_release_rest) * magnitude;
    const Float4 t =
        lanes::min(lanes::max(e.fast - e.slow, splat(0.0f)) / (e.slow + splat(0.05f)), splat(1.5f));
    return x * (plan.sustain_gain * (splat(1.0f) + plan.attack_gain * t));
}

// Stage 10's state.
struct WowLine {
    std::vector<Float4> line;
    std::size_t write_index = 0;
    // Read positions of the coming frames. They depend only on the frame number (the write index
    // is the frame number modulo the line length), so they are computed a block ahead: the sines
    // of a block do not depend on each other and overlap, where one per frame would hold up the
    // chain while its long run of dependent operations completes.
    std::array<WowTap, 64> taps{};
    std::size_t taps_first = 0;
    std::size_t taps_count = 0;
};

[[gnu::always_inline]] inline Float4 wobble(const ChainPlan& plan, WowLine& w, Float4 x, std::size_t sample_number) {
    if (sample_number - w.taps_first >= w.taps_count) {
        std::array<float, std::tuple_size_v<decltype(w.taps)>> sines;
        for (std::size_t k = 0; k < sines.size(); ++k) sines[k] = wow_phase(plan, sample_number + k);
        portable::sinf_block(sines.data(), sines.data(), sines.size());
        std::size_t write_index = w.write_index;
        for (std::size_t k = 0; k < w.taps.size(); ++k) {
            w.taps[k] = wow_tap(plan, write_index, sines[k]);
            write_index = write_index + 1 == w.line.size() ? 0 : write_index + 1;
        }
        w.taps_first = sample_number;
        w.taps_count = w.taps.size();
    }
    const WowTap tap = w.taps[sample_number - w.taps_first];
    w.line[w.write_index] = x;
    const Float4 next = tap.index + 1 == w.line.size() ? w.line[0] : w.line[tap.index + 1];
    w.write_index = w.write_index + 1 == w.line.size() ? 0 : w.write_index + 1;
    return splat(1.0f - tap.fraction) * w.line[tap.index] + splat(tap.fraction) * next;
}

// Stages 1 (the subtraction) to 10 for `frames` frames of up to four channels; returns the
// peak magnitude per lane for stage 11.
//
// The stages are skewed by one frame each: in step i stage s works on frame i - s, taking the
// value stage s - 1 produced in the step before. Within a step the stages therefore do not wait
// for each other, and only each stage's own history carries from step to step, so the processor
// runs them side by side; each frame still meets every stage in order, and each stage sees its
// frames in order, so the bits are unchanged. The first and last steps, where some stages have
// no frame yet or any more, check each stage's frame; the steps in between need no checks.
template <int Lanes, bool TanhCurve, bool Wow>
Float4 run_stages(const ChainPlan& plan, const float* in, float* out, std::size_t stride, std::size_t frames,
                  Float4 mean) {
    const BiquadLanes none{};
    const bool has_high_pass = plan.high_pass.has_value();
    const bool has_mud_cut = plan.mud_cut.has_value();
    const bool has_harshness_cut = plan.harshness_cut.has_value();
    const bool has_shelf = plan.shelf_200hz.has_value();
    const bool has_presence = plan.presence.has_value();
    const bool has_low_pass = plan.low_pass.has_value();
    const bool has_transient_shaper = plan.transient_shaper;
    const BiquadLanes high_pass = plan.high_pass.value_or(none);
    const BiquadLanes mud_cut = plan.mud_cut.value_or(none);
    const BiquadLanes harshness_cut = plan.harshness_cut.value_or(none);
    const BiquadLanes shelf = plan.shelf_200hz.value_or(none);
    const BiquadLanes presence = plan.presence.value_or(none);
    const BiquadLanes low_pass = plan.low_pass.value_or(none);
    BiquadHistory high_pass_history, mud_cut_history, harshness_cut_history, shelf_history, presence_history,
        low_pass_history;
    Envelopes envelopes;
    WowLine wow;
    if constexpr (Wow) wow.line.assign(plan.wow_line_length, Float4{});
    Float4 peak{};

    // What each stage produced in the previous step (stage numbers as in the chain).
    Float4 from_dc{}, from_high_pass{}, from_mud_cut{}, from_harshness_cut{}, from_shelf{}, from_saturation{},
        from_presence{}, from_low_pass{}, from_transient_shaper{}, from_wow{};
    constexpr std::size_t last_stage = Wow ? 10 : 9;  // the stage whose output is stored

    // One step. Stages run from last to first so that each reads its predecessor's previous value.
    auto step = [&](std::size_t i, auto checked) {
        constexpr bool check = decltype(checked)::value;
        // Stage s works on frame i - (s - 1); true when that frame exists.
        auto has_frame = [&](std::size_t stage) {
            return !check || (i + 1 >= stage && i + 1 - stage < frames);
        };
        if constexpr (Wow) {
            if (has_frame(10)) from_wow = wobble(plan, wow, from_transient_shaper, i + 1 - 10);
        }
        if (has_frame(9)) {
            from_transient_shaper =
                has_transient_shaper ? shape_transients(plan, envelopes, from_low_pass) : from_low_pass;
        }
        if (has_frame(8)) {
            from_low_pass = has_low_pass ? run_biquad(low_pass, low_pass_history, from_presence) : from_presence;
        }
        if (has_frame(7)) {
            from_presence =
                has_presence ? run_biquad(presence, presence_history, from_saturation) : from_saturation;
        }
        if (has_frame(6)) from_saturation = saturate<Lanes, TanhCurve>(plan, from_shelf);
        if (has_frame(5)) {
            from_shelf = has_shelf ? run_biquad(shelf, shelf_history, from_harshness_cut) : from_harshness_cut;
        }
        if (has_frame(4)) {
            from_harshness_cut = has_harshness_cut
                                     ? run_biquad(harshness_cut, harshness_cut_history, from_mud_cut)
                                     : from_mud_cut;
        }
        if (has_frame(3)) {
            from_mud_cut = has_mud_cut ? run_biquad(mud_cut, mud_cut_history, from_high_pass) : from_high_pass;
        }
        if (has_frame(2)) {
            from_high_pass =
                has_high_pass ? run_biquad(high_pass, high_pass_history, from_dc) : from_dc;
        }
        if (has_frame(1)) from_dc = load<Lanes>(in + i * stride) - mean;
        if (has_frame(last_stage)) {
            const Float4 result = Wow ? from_wow : from_transient_shaper;
            peak = lanes::max(peak, lanes::abs(result));
            store<Lanes>(out + (i + 1 - last_stage) * stride, result);
        }
    };

    const std::size_t steps = frames + last_stage - 1;
    const std::size_t ramp = last_stage - 1;  // steps at each end where some stage has no frame
    std::size_t i = 0;
    if (steps <= 2 * ramp) {
        for (; i < steps; ++i) step(i, std::true_type{});
        return peak;
    }
    for (; i < ramp; ++i) step(i, std::true_type{});
    for (; i < steps - ramp; ++i) step(i, std::false_type{});
    for (; i < steps; ++i) step(i, std::true_type{});
    return peak;
}

// ---- Two stages per vector ----
//
// With one or two channels, half of each vector would sit idle. When all six filters and the
// transient shaper are on (every preset at common rates), the kernel below puts two stages in
// one vector instead: the low half runs one stage, the high half the next, each with its own
// coefficients and history, one frame apart as in the skewed loop above. The envelope followers
// share a vector the same way (slow low, fast high). Each lane still performs exactly the scalar
// operations of its stage.

// Lanes 0-1 of `low` followed by lanes 0-1 of `high`.
inline Float4 join_low_halves(Float4 low, Float4 high) { return __builtin_shufflevector(low, high, 0, 1, 4, 5); }
// Lanes 2-3 of `low` followed by lanes 0-1 of `high`.
inline Float4 join_high_low(Float4 low, Float4 high) { return __builtin_shufflevector(low, high, 2, 3, 4, 5); }
// Lanes 2-3 moved down (the upper half repeats them; it is not used).
inline Float4 high_half(Float4 x) { return __builtin_shufflevector(x, x, 2, 3, 2, 3); }

BiquadLanes pair_of(const BiquadLanes& first, const BiquadLanes& second) {
    return BiquadLanes{join_low_halves(first.b0, second.b0), join_low_halves(first.b1, second.b1),
                       join_low_halves(first.b2, second.b2), join_low_halves(first.a1, second.a1),
                       join_low_halves(first.a2, second.a2)};
}

inline Mask4 half_mask(bool low, bool high) {
    const std::int32_t l = low ? -1 : 0;
    const std::int32_t h = high ? -1 : 0;
    return Mask4{l, l, h, h};
}

// A pair step in the first or last steps: a half whose stage has no frame keeps its history.
inline void run_biquad_pair_checked(const BiquadLanes& c, BiquadHistory& h, Float4 x, Mask4 active) {
    const BiquadHistory before = h;
    run_biquad(c, h, x);
    h.x1 = lanes::select(active, h.x1, before.x1);
    h.x2 = lanes::select(active, h.x2, before.x2);
    h.y1 = lanes::select(active, h.y1, before.y1);
    h.y2 = lanes::select(active, h.y2, before.y2);
}

bool can_pair_stages(const ChainPlan& plan) {
    return plan.high_pass && plan.mud_cut && plan.harshness_cut && plan.shelf_200hz && plan.presence &&
           plan.low_pass && plan.transient_shaper;
}

// Runs `step(i, checked)` for steps [first, last) of a pass that reads frame i and writes frame
// i - lag: steps before `lag` or from `frames` on have stages without a frame and are checked.
template <typename Step>
inline void run_steps(Step& step, std::size_t first, std::size_t last, std::size_t lag, std::size_t frames) {
    const std::size_t plain_first = std::min(std::max(first, lag), last);
    const std::size_t plain_last = std::max(std::min(last, frames), plain_first);
    std::size_t i = first;
    for (; i < plain_first; ++i) step(i, std::true_type{});
    for (; i < plain_last; ++i) step(i, std::false_type{});
    for (; i < last; ++i) step(i, std::true_type{});
}

// With `Gather`, also adds every input sample to *totals in buffer order (the group must be the
// whole buffer), for the measurement of the source: the sums ride along with the chain's own
// work instead of needing a pass of dependent additions.
template <int Lanes, bool TanhCurve, bool Wow, bool Gather>
Float4 run_paired_stages(const ChainPlan& plan, const float* in, float* out, std::size_t stride,
                         std::size_t frames, Float4 mean, PcmTotals* totals) {
    const BiquadLanes filters_2_3 = pair_of(*plan.high_pass, *plan.mud_cut);
    const BiquadLanes filters_4_5 = pair_of(*plan.harshness_cut, *plan.shelf_200hz);
    const BiquadLanes filters_7_8 = pair_of(*plan.presence, *plan.low_pass);
    const Float4 attack = join_low_halves(plan.slow_attack, plan.fast_attack);
    const Float4 attack_rest = join_low_halves(plan.slow_attack_rest, plan.fast_attack_rest);
    const Float4 release = join_low_halves(plan.slow_release, plan.fast_release);
    const Float4 release_rest = join_low_halves(plan.slow_release_rest, plan.fast_release_rest);
    BiquadHistory history_2_3, history_4_5, history_7_8;
    Float4 envelopes{};
    WowLine wow;
    if constexpr (Wow) wow.line.assign(plan.wow_line_length, Float4{});
    Float4 peak{};
    Float4 from_1{}, from_6{}, from_9{}, from_10{};
    double sum = 0.0;
    double sum_of_squares = 0.0;
    Float4 input_peak{};
    const Float4& from_2_3 = history_2_3.y1;
    const Float4& from_4_5 = history_4_5.y1;
    const Float4& from_7_8 = history_7_8.y1;
    constexpr std::size_t last_stage = Wow ? 10 : 9;
    auto run_pair = [](const BiquadLanes& c, BiquadHistory& h, Float4 x, auto checked, bool low, bool high) {
        if constexpr (decltype(checked)::value) {
            run_biquad_pair_checked(c, h, x, half_mask(low, high));
        } else {
            run_biquad(c, h, x);
        }
    };
    auto step = [&](std::size_t i, auto checked) {
        constexpr bool check = decltype(checked)::value;
        auto has_frame = [&](std::size_t stage) {
            return !check || (i + 1 >= stage && i + 1 - stage < frames);
        };
        if constexpr (Wow) {
            if (has_frame(10)) from_10 = wobble(plan, wow, from_9, i + 1 - 10);
        }
        if (has_frame(9)) {
            const Float4 x = high_half(from_7_8);
            const Float4 magnitude = lanes::abs(x);
            const Float4 both = join_low_halves(magnitude, magnitude);
            const Mask4 rising = both > envelopes;
            envelopes = lanes::select(rising, attack, release) * envelopes +
                                   lanes::select(rising, attack_rest, release_rest) * both;
            const Float4 slow = envelopes;
            const Float4 fast = high_half(envelopes);
            const Float4 t =
                lanes::min(lanes::max(fast - slow, splat(0.0f)) / (slow + splat(0.05f)), splat(1.5f));
            from_9 = x * (plan.sustain_gain * (splat(1.0f) + plan.attack_gain * t));
        }
        run_pair(filters_7_8, history_7_8, join_low_halves(from_6, from_7_8), checked, has_frame(7), has_frame(8));
        if (has_frame(6)) from_6 = saturate<Lanes, TanhCurve>(plan, high_half(from_4_5));
        run_pair(filters_4_5, history_4_5, join_high_low(from_2_3, from_4_5), checked, has_frame(4), has_frame(5));
        run_pair(filters_2_3, history_2_3, join_low_halves(from_1, from_2_3), checked, has_frame(2), has_frame(3));
        if (has_frame(1)) {
            const Float4 x = load<Lanes>(in + i * stride);
            if constexpr (Gather) {
                const lanes::Double2 wide = lanes::low_half_to_double(x);
                const lanes::Double2 squares = wide * wide;
                sum += wide[0];
                sum_of_squares += squares[0];
                if constexpr (Lanes == 2) {
                    sum += wide[1];
                    sum_of_squares += squares[1];
                }
                input_peak = lanes::max(input_peak, lanes::abs(x));
            }
            from_1 = x - mean;
        }
        if (has_frame(last_stage)) {
            const Float4 result = Wow ? from_10 : from_9;
            peak = lanes::max(peak, lanes::abs(result));
            store<Lanes>(out + (i + 1 - last_stage) * stride, result);
        }
    };
    run_steps(step, 0, frames + last_stage - 1, last_stage - 1, frames);
    if constexpr (Gather) {
        totals->sum = sum;
        totals->sum_of_squares = sum_of_squares;
        // The largest magnitude does not depend on the order; NaN lanes were passed over.
        totals->peak = 0.0f;
        for (int c = 0; c < Lanes; ++c) totals->peak = std::max(totals->peak, input_peak[c]);
    }
    return join_low_halves(peak, Float4{});
}

// Stage 11 for the channels of one group, given their peaks: scale down to the ceiling, then
// soft-clip above 0.85 of it. A channel whose peak is at most 0.000001 is left as it is.
template <int Lanes>
void apply_ceiling(const ChainPlan& plan, float* out, std::size_t stride, std::size_t frames, Float4 peak) {
    const Float4 ceiling = splat(plan.ceiling);
    const Mask4 active = peak > splat(0.000001f);
    if (!lanes::any(active)) {
        return;
    }
    Mask4 scaled = active & (peak > ceiling);
    Float4 scale = ceiling / peak;
    const float knee = 0.85f * plan.ceiling;
    const float range = plan.ceiling - knee;
    const Float4 knee_lanes = splat(knee);
    // One sample: scale down, then the soft knee (rare, so done lane by lane with tanhf).
    auto shape = [&](Float4 x, Mask4 is_active, Mask4 is_scaled, Float4 by, int lane_count) {
        x = lanes::select(is_scaled, x * by, x);
        const Mask4 above_knee = is_active & (lanes::abs(x) > knee_lanes);
        if (lanes::any(above_knee)) {
            for (int c = 0; c < lane_count; ++c) {
                if (above_knee[c] == 0) continue;
                const float magnitude = std::fabs(x[c]);
                const float shaped = knee + range * portable::tanhf((magnitude - knee) / range);
                x[c] = x[c] < 0.0f ? -shaped : shaped;
            }
        }
        return x;
    };
    std::size_t f = 0;
    if constexpr (Lanes <= 2) {
        if (stride == Lanes) {
            // The group is the whole interleaved buffer: four samples at a time, the channel
            // pattern repeated across the vector.
            constexpr int repeat = 4 / Lanes;
            const Mask4 active4 = Lanes == 1 ? __builtin_shufflevector(active, active, 0, 0, 0, 0)
                                             : __builtin_shufflevector(active, active, 0, 1, 0, 1);
            const Mask4 scaled4 = Lanes == 1 ? __builtin_shufflevector(scaled, scaled, 0, 0, 0, 0)
                                             : __builtin_shufflevector(scaled, scaled, 0, 1, 0, 1);
            const Float4 scale4 = Lanes == 1 ? __builtin_shufflevector(scale, scale, 0, 0, 0, 0)
                                             : __builtin_shufflevector(scale, scale, 0, 1, 0, 1);
            for (; f + repeat <= frames; f += repeat) {
                float* p = out + f * stride;
                Float4 x;
                std::memcpy(&x, p, sizeof x);
                x = shape(x, active4, scaled4, scale4, 4);
                std::memcpy(p, &x, sizeof x);
            }
        }
    }
    for (; f < frames; ++f) {
        float* frame = out + f * stride;
        store<Lanes>(frame, shape(load<Lanes>(frame), active, scaled, scale, Lanes));
    }
}

// `gather`: see run_paired_stages; only passed when the paired kernel runs over the whole buffer.
template <int Lanes>
void process_group(const ChainPlan& plan, const float* in, float* out, std::size_t stride, std::size_t frames,
                   PcmTotals* gather) {
    const Float4 mean = channel_means<Lanes>(in, stride, frames);
    Float4 peak;
    if constexpr (Lanes <= 2) {
        if (can_pair_stages(plan)) {
            auto run = [&](auto tanh_curve, auto wow, auto gathering) {
                return run_paired_stages<Lanes, decltype(tanh_curve)::value, decltype(wow)::value,
                                         decltype(gathering)::value>(plan, in, out, stride, frames, mean, gather);
            };
            auto with_gathering = [&](auto tanh_curve, auto wow) {
                return gather ? run(tanh_curve, wow, std::true_type{}) : run(tanh_curve, wow, std::false_type{});
            };
            auto with_wow = [&](auto tanh_curve) {
                return plan.wow_flutter ? with_gathering(tanh_curve, std::true_type{})
                                        : with_gathering(tanh_curve, std::false_type{});
            };
            peak = plan.tanh_curve ? with_wow(std::true_type{}) : with_wow(std::false_type{});
            apply_ceiling<Lanes>(plan, out, stride, frames, peak);
            return;
        }
    }
    if (plan.tanh_curve) {
        peak = plan.wow_flutter ? run_stages<Lanes, true, true>(plan, in, out, stride, frames, mean)
                                : run_stages<Lanes, true, false>(plan, in, out, stride, frames, mean);
    } else {
        peak = plan.wow_flutter ? run_stages<Lanes, false, true>(plan, in, out, stride, frames, mean)
                                : run_stages<Lanes, false, false>(plan, in, out, stride, frames, mean);
    }
    apply_ceiling<Lanes>(plan, out, stride, frames, peak);
}

// The whole chain for `lane_count` channels starting at `in`, `stride` floats per frame.
//
// Built twice, for the baseline processor and for one with AVX2, and chosen when the program
// starts: everything the chain runs is inlined here, so the second copy uses the wider set's
// three-operand forms and conversions throughout. The arithmetic is the same IEEE single and
// double operations either way (no fused multiply-add: the build forbids contraction and the
// target does not add FMA), so both give the same bits.
__attribute__((flatten, target_clones("avx2", "default")))
void process_channels(const ChainPlan& plan, const float* in, float* out, std::size_t stride, std::size_t frames,
                      std::size_t lane_count, PcmTotals* gather = nullptr) {
    switch (lane_count) {
        case 1: process_group<1>(plan, in, out, stride, frames, gather); break;
        case 2: process_group<2>(plan, in, out, stride, frames, gather); break;
        case 3: process_group<3>(plan, in, out, stride, frames, nullptr); break;
        default: process_group<4>(plan, in, out, stride, frames, nullptr); break;
    }
}

}  // namespace

std::vector<float> process_channel(std::span<const float> samples, std::uint32_t sample_rate,
                                   const EnhancerParams& params) {
    if (samples.empty()) {
        return {};
    }
    const ChainPlan plan(params, sample_rate);
    std::vector<float> buffer(samples.size());
    process_channels(plan, samples.data(), buffer.data(), 1, samples.size(), 1);
    return buffer;
}

namespace {

// The multichannel chain from `in` into `out` (which may be the same buffer: every step stores
// a frame that was read several steps before). Returns the number of samples produced. With
// `input_totals`, also sets the totals of all `size` input samples, gathered during the chain
// when one paired group covers the buffer, else by a pass before it.
std::size_t process_interleaved(const float* in, std::size_t size, float* out, std::uint32_t sample_rate,
                                std::uint16_t channels, const EnhancerParams& params, PcmTotals* input_totals) {
    const ChainPlan plan(params, sample_rate);
    const std::size_t channel_count = std::max<std::size_t>(channels, 1);
    const std::size_t frames = channels < 2 ? size : size / channel_count;
    PcmTotals* gather = nullptr;
    if (input_totals != nullptr) {
        if (channel_count <= 2 && frames > 0 && can_pair_stages(plan)) {
            gather = input_totals;
        } else {
            *input_totals = pcm_totals(std::span<const float>(in, size));
        }
    }
    if (frames == 0) {
        return 0;
    }
    if (channels < 2) {
        process_channels(plan, in, out, 1, size, 1, gather);
        return size;
    }
    for (std::size_t first = 0; first < channel_count; first += max_lanes) {
        process_channels(plan, in + first, out + first, channel_count, frames,
                         std::min(max_lanes, channel_count - first), first == 0 ? gather : nullptr);
    }
    if (gather != nullptr) {
        // The samples of an incomplete last frame: left alone by the chain, counted last.
        for (std::size_t i = frames * channel_count; i < size; ++i) gather->add(in[i]);
    }
    return frames * channel_count;
}

}  // namespace

std::vector<float> process_audio_buffer_multichannel(std::span<const float> interleaved,
                                                     std::uint32_t sample_rate,
                                                     std::uint16_t channels,
                                                     const EnhancerParams& params) {
    if (interleaved.empty()) {
        return {};
    }
    const std::size_t channel_count = std::max<std::size_t>(channels, 1);
    std::vector<float> result(interleaved.size() / channel_count * channel_count);
    result.resize(process_interleaved(interleaved.data(), interleaved.size(), result.data(), sample_rate,
                                      channels, params, nullptr));
    if (channels == 2 && params.strict_mono_sub) {
        apply_strict_mono_sub_guard(result, channels, sample_rate, 120.0f);
    }
    return result;
}

void process_audio_buffer_multichannel_in_place(std::vector<float>& interleaved, std::uint32_t sample_rate,
                                                std::uint16_t channels, const EnhancerParams& params,
                                                PcmTotals* input_totals) {
    if (interleaved.empty()) {
        if (input_totals != nullptr) *input_totals = PcmTotals{};
        return;
    }
    interleaved.resize(process_interleaved(interleaved.data(), interleaved.size(), interleaved.data(),
                                           sample_rate, channels, params, input_totals));
    if (channels == 2 && params.strict_mono_sub) {
        apply_strict_mono_sub_guard(interleaved, channels, sample_rate, 120.0f);
    }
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
