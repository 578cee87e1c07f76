#include "sample_enhancer/polishing_chain.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>

#include "base/lanes.h"
#include "base/numeric.h"
#include "sample_enhancer/biquad.h"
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
// count and rounded to float. Not inlined into the flattened chain, where the compiler kept the
// running sums in memory: a store and a reload in each frame's chain of additions.
template <int Lanes>
[[gnu::noinline]] Float4 channel_means(const float* in, std::size_t stride, std::size_t frames) {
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

// Writes x into the line and reads it back at `tap`.
[[gnu::always_inline]] inline Float4 wobble_at(WowLine& w, Float4 x, WowTap tap) {
    w.line[w.write_index] = x;
    const Float4 next = tap.index + 1 == w.line.size() ? w.line[0] : w.line[tap.index + 1];
    w.write_index = w.write_index + 1 == w.line.size() ? 0 : w.write_index + 1;
    return splat(1.0f - tap.fraction) * w.line[tap.index] + splat(tap.fraction) * next;
}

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
    return wobble_at(w, x, w.taps[sample_number - w.taps_first]);
}

// Stage 10's read positions for the `count` frames from `first` on, into `taps`: the same values
// wobble() computes for them.
inline void wow_taps(const ChainPlan& plan, std::size_t first, std::size_t count, WowTap* taps) {
    constexpr std::size_t chunk = 64;
    std::array<float, chunk> sines;
    for (std::size_t start = 0; start < count; start += chunk) {
        const std::size_t n = std::min(chunk, count - start);
        for (std::size_t k = 0; k < n; ++k) sines[k] = wow_phase(plan, first + start + k);
        portable::sinf_block(sines.data(), sines.data(), n);
        for (std::size_t k = 0; k < n; ++k) {
            // The line's write index is the frame number modulo the line length.
            taps[start + k] = wow_tap(plan, (first + start + k) % plan.wow_line_length, sines[k]);
        }
    }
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

// A hint to the processor that this thread is waiting in a loop.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The paired kernel runs in three passes over blocks of frames, each pass picking up where it
// stopped in the block before: stages 1 to 5 (front), stage 6 (saturation), stages 7 to 10
// (back). The front writes each frame's stage 5 result into `out`, the saturation replaces it
// there and the back reads it from there; every stage still sees every frame in order, with
// its own history, so the bits are those of one pass. Stage 6 keeps no history, so it runs on
// many samples at once, with whole vectors of independent work: its long double-precision
// curve no longer holds up the filters. The front and back are skewed as described above.
//
// run_steps with the steps that need no checks handed to `plain(first, last)`: a loop of its own
// over plain local values, which the compiler keeps in registers (histories reached through
// references stay in memory, and every step would wait on a store and a reload).
template <typename Step, typename Plain>
inline void run_steps_split(Step& step, Plain& plain, std::size_t first, std::size_t last, std::size_t lag,
                            std::size_t frames) {
    const std::size_t plain_first = std::min(std::max(first, lag), last);
    const std::size_t plain_last = std::max(std::min(last, frames), plain_first);
    std::size_t i = first;
    for (; i < plain_first; ++i) step(i, std::true_type{});
    plain(plain_first, plain_last);
    for (i = plain_last; i < last; ++i) step(i, std::true_type{});
}

// With `Gather`, the front also adds every input sample to *totals in buffer order (the group
// must be the whole buffer), for the measurement of the source: the sums ride along with the
// chain's own work instead of needing a pass of dependent additions.
template <int Lanes, bool TanhCurve, bool Wow, bool Gather>
struct PairedStages {
    // How many frames each stage of a pass runs behind the pass's first stage. The second stage
    // of a pair takes its input from what the first produced two steps before (the pair's older
    // history) rather than one: a value that enters a filter as its input passes through all
    // five of its operations, and through both of the pair's halves it would tie each step to
    // the last; two steps apart, each step waits only on the filters' own feedback.
    // Front: stages 1 to 5; stage 5 writes frame i - front_lag in step i.
    static constexpr std::size_t front_offsets[6] = {0, 0, 1, 3, 5, 7};
    static constexpr std::size_t front_lag = front_offsets[5];
    // Back: local stages 1 and 2 the filters of stages 7 and 8, 3 the transient shaper, 4 the
    // wobble; its last stage writes frame i - back_lag in step i.
    static constexpr std::size_t back_offsets[5] = {0, 0, 2, 3, 4};
    static constexpr std::size_t back_last = Wow ? 4 : 3;
    static constexpr std::size_t back_lag = back_offsets[back_last];

    const ChainPlan& plan;
    const float* in;
    float* out;
    std::size_t stride;
    std::size_t frames;
    Float4 mean;
    wav_io::PcmTotals* totals;

    BiquadLanes filters_2_3 = pair_of(*plan.high_pass, *plan.mud_cut);
    BiquadLanes filters_4_5 = pair_of(*plan.harshness_cut, *plan.shelf_200hz);
    BiquadLanes filters_7_8 = pair_of(*plan.presence, *plan.low_pass);
    Float4 attack = join_low_halves(plan.slow_attack, plan.fast_attack);
    Float4 attack_rest = join_low_halves(plan.slow_attack_rest, plan.fast_attack_rest);
    Float4 release = join_low_halves(plan.slow_release, plan.fast_release);
    Float4 release_rest = join_low_halves(plan.slow_release_rest, plan.fast_release_rest);
    BiquadHistory history_2_3, history_4_5, history_7_8;
    Float4 envelopes{};
    WowLine wow;
    Float4 peak{};
    Float4 from_1{}, from_9{}, from_10{};
    double sum = 0.0;
    double sum_of_squares = 0.0;
    Float4 input_peak{};

    PairedStages(const ChainPlan& p, const float* input, float* output, std::size_t s, std::size_t n, Float4 m,
                 wav_io::PcmTotals* t)
        : plan(p), in(input), out(output), stride(s), frames(n), mean(m), totals(t) {
        if constexpr (Wow) wow.line.assign(plan.wow_line_length, Float4{});
    }

    static auto run_pair(const BiquadLanes& c, BiquadHistory& h, Float4 x, auto checked, bool low, bool high) {
        if constexpr (decltype(checked)::value) {
            run_biquad_pair_checked(c, h, x, half_mask(low, high));
        } else {
            run_biquad(c, h, x);
        }
    }

    // A stage `offset` frames behind works on frame i - offset in step i; true when that frame
    // exists.
    template <bool Check>
    bool has_frame(std::size_t i, std::size_t offset) const {
        return !Check || (i >= offset && i - offset < frames);
    }

    // True once that stage has had its first frame. A filter half keeps its (empty) history
    // until then; after its last frame it runs on, unused, so that its older history still
    // moves on step by step for the stage reading it two steps later.
    template <bool Check>
    static bool started(std::size_t i, std::size_t offset) {
        return !Check || i >= offset;
    }

    // Adds one frame of the source to the level sums (its channels in order) and to its peak.
    // Always inlined, so that sums held in locals stay in registers.
    [[gnu::always_inline]] static inline void gather_frame(Float4 x, double& sum_in_order, double& squares_in_order,
                                                           Float4& peak_so_far) {
        const lanes::Double2 wide = lanes::low_half_to_double(x);
        const lanes::Double2 squares = wide * wide;
        sum_in_order += wide[0];
        squares_in_order += squares[0];
        if constexpr (Lanes == 2) {
            sum_in_order += wide[1];
            squares_in_order += squares[1];
        }
        peak_so_far = lanes::max(peak_so_far, lanes::abs(x));
    }

    // Steps [first, last) of stages 1 to 5, of frames + front_lag in all.
    // Not inlined into the dispatched chain (so built for the baseline processor: the filters
    // only use 4-float vectors either way): in a function of its own the compiler keeps the
    // filters' state in registers, where in the very large flattened chain it spills it.
    [[gnu::noinline]] void front(std::size_t first, std::size_t last) {
        // The state is copied into locals for the pass: stores through `out` could otherwise
        // alias the members, and every step would reload them from memory.
        const BiquadLanes c_2_3 = filters_2_3;
        const BiquadLanes c_4_5 = filters_4_5;
        BiquadHistory h_2_3 = history_2_3;
        BiquadHistory h_4_5 = history_4_5;
        Float4 x_1 = from_1;
        double s = sum;
        double s2 = sum_of_squares;
        Float4 in_peak = input_peak;
        const Float4 m = mean;
        const float* const input = in;
        float* const output = out;
        const std::size_t n = stride;
        auto step = [&](std::size_t i, auto checked) {
            constexpr bool check = decltype(checked)::value;
            constexpr const std::size_t* d = front_offsets;
            run_pair(c_4_5, h_4_5, join_high_low(h_2_3.y2, h_4_5.y2), checked, started<check>(i, d[4]),
                     started<check>(i, d[5]));
            if (has_frame<check>(i, d[5])) store<Lanes>(output + (i - front_lag) * n, high_half(h_4_5.y1));
            run_pair(c_2_3, h_2_3, join_low_halves(x_1, h_2_3.y2), checked, started<check>(i, d[2]),
                     started<check>(i, d[3]));
            if (has_frame<check>(i, d[1])) {
                const Float4 x = load<Lanes>(input + i * n);
                if constexpr (Gather) gather_frame(x, s, s2, in_peak);
                x_1 = x - m;
            }
        };
        auto plain = [&](std::size_t plain_first, std::size_t plain_last) {
            Float4 x23_1 = h_2_3.x1, x23_2 = h_2_3.x2, y23_1 = h_2_3.y1, y23_2 = h_2_3.y2;
            Float4 x45_1 = h_4_5.x1, x45_2 = h_4_5.x2, y45_1 = h_4_5.y1, y45_2 = h_4_5.y2;
            Float4 previous = x_1;
            double total = s;
            double total_of_squares = s2;
            Float4 largest = in_peak;
            for (std::size_t i = plain_first; i < plain_last; ++i) {
                // The same operations as step(): run_biquad on each pair, then stage 1.
                const Float4 x45 = join_high_low(y23_2, y45_2);
                const Float4 y45 =
                    c_4_5.b0 * x45 + c_4_5.b1 * x45_1 + c_4_5.b2 * x45_2 - c_4_5.a1 * y45_1 - c_4_5.a2 * y45_2;
                x45_2 = x45_1;
                x45_1 = x45;
                y45_2 = y45_1;
                y45_1 = y45;
                store<Lanes>(output + (i - front_lag) * n, high_half(y45));
                const Float4 x23 = join_low_halves(previous, y23_2);
                const Float4 y23 =
                    c_2_3.b0 * x23 + c_2_3.b1 * x23_1 + c_2_3.b2 * x23_2 - c_2_3.a1 * y23_1 - c_2_3.a2 * y23_2;
                x23_2 = x23_1;
                x23_1 = x23;
                y23_2 = y23_1;
                y23_1 = y23;
                const Float4 x = load<Lanes>(input + i * n);
                if constexpr (Gather) gather_frame(x, total, total_of_squares, largest);
                previous = x - m;
            }
            h_2_3 = BiquadHistory{x23_1, x23_2, y23_1, y23_2};
            h_4_5 = BiquadHistory{x45_1, x45_2, y45_1, y45_2};
            x_1 = previous;
            s = total;
            s2 = total_of_squares;
            in_peak = largest;
        };
        run_steps_split(step, plain, first, last, front_lag, frames);
        history_2_3 = h_2_3;
        history_4_5 = h_4_5;
        from_1 = x_1;
        sum = s;
        sum_of_squares = s2;
        input_peak = in_peak;
    }

    // Stage 6 on frames [first, last), in place in `out`.
    void saturation(std::size_t first, std::size_t last) {
        std::size_t f = first;
        if (stride == Lanes) {
            // The frames lie next to each other: four samples at a time, whatever their channel.
            float* p = out + f * Lanes;
            float* const end = out + last * Lanes;
            for (; p + 4 <= end; p += 4) {
                Float4 x;
                std::memcpy(&x, p, sizeof x);
                x = saturate<4, TanhCurve>(plan, x);
                std::memcpy(p, &x, sizeof x);
            }
            f = static_cast<std::size_t>(p - out) / Lanes;
        }
        for (; f < last; ++f) {
            float* frame = out + f * stride;
            store<Lanes>(frame, saturate<Lanes, TanhCurve>(plan, load<Lanes>(frame)));
        }
    }

    // Steps [first, last) of stages 7 to 10, of frames + back_lag in all.
    // Not inlined, for the same reason as front().
    [[gnu::noinline]] void back(std::size_t first, std::size_t last) {
        // Locals for the pass, as in front().
        const BiquadLanes c_7_8 = filters_7_8;
        BiquadHistory h_7_8 = history_7_8;
        Float4 e = envelopes;
        Float4 x_9 = from_9;
        Float4 x_10 = from_10;
        Float4 p = peak;
        const Float4 a = attack, a_rest = attack_rest, r = release, r_rest = release_rest;
        const Float4 sustain = plan.sustain_gain;
        const Float4 boost = plan.attack_gain;
        float* const output = out;
        const std::size_t n = stride;
        auto step = [&](std::size_t i, auto checked) {
            constexpr bool check = decltype(checked)::value;
            constexpr const std::size_t* d = back_offsets;
            if constexpr (Wow) {
                if (has_frame<check>(i, d[4])) x_10 = wobble(plan, wow, x_9, i - d[4]);
            }
            if (has_frame<check>(i, d[3])) {
                const Float4 x = high_half(h_7_8.y1);
                const Float4 magnitude = lanes::abs(x);
                const Float4 both = join_low_halves(magnitude, magnitude);
                const Mask4 rising = both > e;
                e = lanes::select(rising, a, r) * e + lanes::select(rising, a_rest, r_rest) * both;
                const Float4 slow = e;
                const Float4 fast = high_half(e);
                const Float4 t =
                    lanes::min(lanes::max(fast - slow, splat(0.0f)) / (slow + splat(0.05f)), splat(1.5f));
                x_9 = x * (sustain * (splat(1.0f) + boost * t));
            }
            const Float4 from_6 = has_frame<check>(i, d[1]) ? load<Lanes>(output + i * n) : Float4{};
            run_pair(c_7_8, h_7_8, join_low_halves(from_6, h_7_8.y2), checked, started<check>(i, d[1]),
                     started<check>(i, d[2]));
            if (has_frame<check>(i, d[back_last])) {
                const Float4 result = Wow ? x_10 : x_9;
                p = lanes::max(p, lanes::abs(result));
                store<Lanes>(output + (i - back_lag) * n, result);
            }
        };
        auto plain = [&](std::size_t plain_first, std::size_t plain_last) {
            Float4 x78_1 = h_7_8.x1, x78_2 = h_7_8.x2, y78_1 = h_7_8.y1, y78_2 = h_7_8.y2;
            Float4 env = e;
            Float4 shaped = x_9;
            Float4 wobbled = x_10;
            Float4 largest = p;
            for (std::size_t i = plain_first; i < plain_last; ++i) {
                // The same operations as step().
                if constexpr (Wow) wobbled = wobble(plan, wow, shaped, i - back_offsets[4]);
                const Float4 x = high_half(y78_1);
                const Float4 magnitude = lanes::abs(x);
                const Float4 both = join_low_halves(magnitude, magnitude);
                const Mask4 rising = both > env;
                env = lanes::select(rising, a, r) * env + lanes::select(rising, a_rest, r_rest) * both;
                const Float4 slow = env;
                const Float4 fast = high_half(env);
                const Float4 t =
                    lanes::min(lanes::max(fast - slow, splat(0.0f)) / (slow + splat(0.05f)), splat(1.5f));
                shaped = x * (sustain * (splat(1.0f) + boost * t));
                const Float4 x78 = join_low_halves(load<Lanes>(output + i * n), y78_2);
                const Float4 y78 =
                    c_7_8.b0 * x78 + c_7_8.b1 * x78_1 + c_7_8.b2 * x78_2 - c_7_8.a1 * y78_1 - c_7_8.a2 * y78_2;
                x78_2 = x78_1;
                x78_1 = x78;
                y78_2 = y78_1;
                y78_1 = y78;
                const Float4 result = Wow ? wobbled : shaped;
                largest = lanes::max(largest, lanes::abs(result));
                store<Lanes>(output + (i - back_lag) * n, result);
            }
            h_7_8 = BiquadHistory{x78_1, x78_2, y78_1, y78_2};
            e = env;
            x_9 = shaped;
            x_10 = wobbled;
            p = largest;
        };
        run_steps_split(step, plain, first, last, back_lag, frames);
        history_7_8 = h_7_8;
        envelopes = e;
        from_9 = x_9;
        from_10 = x_10;
        peak = p;
    }

    // The whole group on one thread: the three passes block by block. Returns the peak
    // magnitude per lane of the result, for stage 11.
    Float4 run() {
        const std::size_t front_steps = frames + front_lag;
        const std::size_t back_steps = frames + back_lag;
        std::size_t front_done = 0;
        std::size_t saturated = 0;
        std::size_t back_done = 0;
        while (back_done < back_steps) {
            const std::size_t front_next = std::min(front_done + block, front_steps);
            front(front_done, front_next);
            front_done = front_next;
            const std::size_t ready = frames_through_front(front_done);
            saturation(saturated, ready);
            saturated = ready;
            const std::size_t back_next = ready == frames ? back_steps : ready;
            back(back_done, back_next);
            back_done = back_next;
        }
        finish();
        return join_low_halves(peak, Float4{});
    }

    // The shares when the passes run on three threads, each following the one before block by
    // block: `to_5` and `to_6` count the frames through stage 5 and stage 6.
    void run_front(std::atomic<std::size_t>& to_5) {
        const std::size_t front_steps = frames + front_lag;
        for (std::size_t front_done = 0; front_done < front_steps;) {
            const std::size_t front_next = std::min(front_done + block, front_steps);
            front(front_done, front_next);
            front_done = front_next;
            publish(to_5, frames_through_front(front_done));
        }
        finish();
    }

    // Stage 6 keeps no history, so several threads can share it: with `count` of them, thread
    // `k` takes the blocks of saturation_block frames numbered k, k + count, ... and publishes in
    // `mine` where its next block starts; every frame before the smallest of those counters is
    // through stage 6. Alone, it takes whatever the front has finished.
    static constexpr std::size_t saturation_block = 2048;

    void run_saturation(std::atomic<std::size_t>& to_5, std::atomic<std::size_t>& mine, std::size_t k,
                        std::size_t count) {
        if (count == 1) {
            for (std::size_t saturated = 0; saturated < frames;) {
                const std::size_t available = wait_for_more(to_5, saturated);
                saturation(saturated, available);
                saturated = available;
                publish(mine, saturated);
            }
            return;
        }
        std::size_t available = 0;
        for (std::size_t first = k * saturation_block; first < frames; first += count * saturation_block) {
            const std::size_t last = std::min(frames, first + saturation_block);
            while (available < last) available = wait_for_more(to_5, available);
            saturation(first, last);
            publish(mine, std::min(frames, first + count * saturation_block));
        }
    }

    // Waits until more than `have` frames are through stage 6 (see run_saturation) and returns
    // how many are.
    std::size_t wait_for_saturated(std::atomic<std::size_t>* to_6, std::size_t count, std::size_t have) const {
        for (;;) {
            std::size_t lagging = 0;
            std::size_t through = frames;
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t next = to_6[k].load(std::memory_order_acquire);
                if (next < through) {
                    through = next;
                    lagging = k;
                }
            }
            if (through > have) return through;
            wait_for_more(to_6[lagging], through);
        }
    }

    // Returns the peak. `to_6`: the `count` counters of the saturation's threads.
    // With `done`, the frames through the back's last stage are published there after each block.
    Float4 run_back(std::atomic<std::size_t>* to_6, std::size_t count, std::atomic<std::size_t>* done = nullptr) {
        const std::size_t back_steps = frames + back_lag;
        for (std::size_t back_done = 0; back_done < back_steps;) {
            const std::size_t available = wait_for_saturated(to_6, count, std::min(back_done, frames));
            const std::size_t back_next = available == frames ? back_steps : available;
            back(back_done, back_next);
            back_done = back_next;
            if (done != nullptr) {
                publish(*done, back_done > back_lag ? std::min(back_done - back_lag, frames) : 0);
            }
        }
        return join_low_halves(peak, Float4{});
    }

    static void publish(std::atomic<std::size_t>& count, std::size_t value) {
        count.store(value, std::memory_order_release);
        count.notify_one();
    }

    // Waits until `count` is past `have`. The thread before is usually a block ahead: a short
    // wait is spent spinning, a long one (that thread held up by others) asleep.
    static std::size_t wait_for_more(std::atomic<std::size_t>& count, std::size_t have) {
        std::size_t available = count.load(std::memory_order_acquire);
        for (int spins = 0; available == have && spins < 4000; ++spins) {
            spin_pause();
            available = count.load(std::memory_order_acquire);
        }
        while (available == have) {
            count.wait(have, std::memory_order_acquire);
            available = count.load(std::memory_order_acquire);
        }
        return available;
    }

    static constexpr std::size_t block = 512;

    std::size_t frames_through_front(std::size_t front_done) const {
        return front_done > front_lag ? std::min(front_done - front_lag, frames) : 0;
    }

    void finish() {
        if constexpr (Gather) {
            totals->sum = sum;
            totals->sum_of_squares = sum_of_squares;
            // The largest magnitude does not depend on the order; NaN lanes were passed over.
            totals->peak = 0.0f;
            for (int c = 0; c < Lanes; ++c) totals->peak = std::max(totals->peak, input_peak[c]);
        }
    }
};

template <int Lanes, bool TanhCurve, bool Wow, bool Gather>
Float4 run_paired_stages(const ChainPlan& plan, const float* in, float* out, std::size_t stride,
                         std::size_t frames, Float4 mean, wav_io::PcmTotals* totals) {
    PairedStages<Lanes, TanhCurve, Wow, Gather> stages(plan, in, out, stride, frames, mean, totals);
    return stages.run();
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

// How the work of one group is shared out: all of it on one thread, or stages 1 to 5 (front),
// stage 6 (saturation) and stages 7 to 11 (back) on three threads, each following the one
// before. With the wobble on, the back ends at stage 9 (back_to_9); stage 10 and 11 follow on a
// fourth thread (wobble), and two more compute the wobble's read positions ahead of it (taps),
// which depend only on the frame number. `wobble_alone` is stage 10 and 11 computing their own
// read positions, for when no taps' thread could be started. With the tanh curve (and no
// wobble), stage 6 is the slowest share: two threads share it (saturation, saturation_second).
enum class Share { whole, front, saturation, saturation_second, back, back_to_9, taps, wobble, wobble_alone };

constexpr std::size_t tap_ring_frames = std::size_t{1} << 16;
constexpr std::size_t taps_block = 1024;
constexpr std::size_t tap_ring_blocks = tap_ring_frames / taps_block;

// What the shares of one group hand each other: frames through stage 5, 6 and 9, and the read
// positions: a ring of `tap_ring_frames`, filled block by block by the taps' threads (each
// takes the next block not yet taken: `taps_taken`), and per block of the ring the number of
// the block last written there plus one (`taps_written`); `taps_used` counts the frames the
// wobble is done with.
struct Handover {
    std::atomic<std::size_t> through_5{0};
    // One counter per saturation thread (see PairedStages::run_saturation).
    std::array<std::atomic<std::size_t>, 2> through_6{};
    std::size_t saturation_threads = 1;
    std::atomic<std::size_t> through_9{0};
    std::atomic<std::size_t> taps_taken{0};
    std::array<std::atomic<std::size_t>, tap_ring_blocks> taps_written{};
    std::atomic<std::size_t> taps_used{0};
    std::vector<WowTap> tap_ring;
};

// A taps share: read positions for the blocks it takes, at most a ring ahead of the wobble.
inline void run_taps_share(const ChainPlan& plan, std::size_t frames, Handover& handover) {
    using Waiting = PairedStages<1, false, false, false>;
    std::size_t used = handover.taps_used.load(std::memory_order_acquire);
    for (;;) {
        const std::size_t block = handover.taps_taken.fetch_add(1, std::memory_order_relaxed);
        const std::size_t first = block * taps_block;
        if (first >= frames) return;
        const std::size_t end = std::min(frames, first + taps_block);
        // The slot is free once the wobble is done with the block a ring before.
        while (end > used + tap_ring_frames) used = Waiting::wait_for_more(handover.taps_used, used);
        wow_taps(plan, first, end - first, handover.tap_ring.data() + first % tap_ring_frames);
        Waiting::publish(handover.taps_written[block % tap_ring_blocks], block + 1);
    }
}

// Stage 10 alone, in place, on frames that are through stage 9, following the thread before;
// with `taps_ahead`, the read positions come from the taps share. Returns the peak magnitude
// per lane of the result.
template <int Lanes>
Float4 run_wobble_share(const ChainPlan& plan, float* out, std::size_t stride, std::size_t frames,
                        Handover& handover, bool taps_ahead) {
    using Waiting = PairedStages<Lanes, false, false, false>;
    WowLine wow;
    wow.line.assign(plan.wow_line_length, Float4{});
    Float4 peak{};
    std::size_t taps_made = 0;
    for (std::size_t done = 0; done < frames;) {
        std::size_t available = Waiting::wait_for_more(handover.through_9, done);
        if (taps_ahead) {
            // The blocks written so far, in order; the one holding `done` waited for.
            for (;;) {
                const std::size_t block = taps_made / taps_block;
                if (taps_made >= frames || taps_made >= done + tap_ring_frames) break;
                std::atomic<std::size_t>& written = handover.taps_written[block % tap_ring_blocks];
                std::size_t mark = written.load(std::memory_order_acquire);
                if (mark != block + 1) {
                    if (taps_made > done) break;
                    while (mark != block + 1) mark = Waiting::wait_for_more(written, mark);
                }
                taps_made = std::min(frames, (block + 1) * taps_block);
            }
            available = std::min(available, taps_made);
        }
        for (std::size_t f = done; f < available; ++f) {
            float* frame = out + f * stride;
            const Float4 x = load<Lanes>(frame);
            const Float4 result = taps_ahead ? wobble_at(wow, x, handover.tap_ring[f % tap_ring_frames])
                                             : wobble(plan, wow, x, f);
            peak = lanes::max(peak, lanes::abs(result));
            store<Lanes>(frame, result);
        }
        done = available;
        if (taps_ahead) {
            // Both taps' threads may be waiting for room.
            handover.taps_used.store(done, std::memory_order_release);
            handover.taps_used.notify_all();
        }
    }
    return peak;
}

// `gather`: see PairedStages; only passed when the paired kernel runs over the whole buffer.
// `handover`: what the shares hand each other (not used for the whole).
template <int Lanes>
void process_group(const ChainPlan& plan, const float* in, float* out, std::size_t stride, std::size_t frames,
                   wav_io::PcmTotals* gather, Share share, Handover* handover) {
    // Only the front reads the input.
    const bool reads_input = share == Share::whole || share == Share::front;
    const Float4 mean = reads_input ? channel_means<Lanes>(in, stride, frames) : Float4{};
    Float4 peak;
    if constexpr (Lanes <= 2) {
        if (can_pair_stages(plan)) {
            // Each share only instantiates the kernel for the settings it depends on.
            switch (share) {
                case Share::taps: run_taps_share(plan, frames, *handover); return;
                case Share::wobble:
                case Share::wobble_alone:
                    apply_ceiling<Lanes>(plan, out, stride, frames,
                                         run_wobble_share<Lanes>(plan, out, stride, frames, *handover,
                                                                 share == Share::wobble));
                    return;
                default: break;
            }
            auto run = [&](auto tanh_curve) {
                constexpr bool tanh = decltype(tanh_curve)::value;
                if (share == Share::whole) {
                    auto whole = [&](auto wow, auto gathering) {
                        PairedStages<Lanes, tanh, decltype(wow)::value, decltype(gathering)::value> stages(
                            plan, in, out, stride, frames, mean, gather);
                        apply_ceiling<Lanes>(plan, out, stride, frames, stages.run());
                    };
                    auto with_gathering = [&](auto wow) {
                        gather ? whole(wow, std::true_type{}) : whole(wow, std::false_type{});
                    };
                    plan.wow_flutter ? with_gathering(std::true_type{}) : with_gathering(std::false_type{});
                } else if (share == Share::front) {
                    // The front does not depend on the wobble.
                    auto front = [&](auto gathering) {
                        PairedStages<Lanes, tanh, false, decltype(gathering)::value> stages(plan, in, out, stride,
                                                                                           frames, mean, gather);
                        stages.run_front(handover->through_5);
                    };
                    gather ? front(std::true_type{}) : front(std::false_type{});
                } else {
                    // The saturation and the back up to stage 9 do not depend on the wobble either.
                    PairedStages<Lanes, tanh, false, false> stages(plan, in, out, stride, frames, mean, nullptr);
                    if (share == Share::saturation || share == Share::saturation_second) {
                        const std::size_t k = share == Share::saturation ? 0 : 1;
                        stages.run_saturation(handover->through_5, handover->through_6[k], k,
                                              handover->saturation_threads);
                    } else if (share == Share::back_to_9) {
                        stages.run_back(handover->through_6.data(), handover->saturation_threads,
                                        &handover->through_9);
                    } else {
                        apply_ceiling<Lanes>(
                            plan, out, stride, frames,
                            stages.run_back(handover->through_6.data(), handover->saturation_threads));
                    }
                }
            };
            plan.tanh_curve ? run(std::true_type{}) : run(std::false_type{});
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

// The whole chain for `lane_count` channels starting at `in`, `stride` floats per frame, or
// one share of it (paired groups only).
//
// Built twice, for the baseline processor and for one with AVX2, and chosen when the program
// starts: everything the chain runs is inlined here, so the second copy uses the wider set's
// three-operand forms and conversions throughout. The arithmetic is the same IEEE single and
// double operations either way (no fused multiply-add: the build forbids contraction and the
// target does not add FMA), so both give the same bits.
//
// Sanitizer builds leave out the flattening: instrumenting the one enormous function takes the
// compiler over twenty minutes, and those builds look for memory faults, not speed (the bits are
// the same either way).
#if defined(__SANITIZE_ADDRESS__)
#define TESSALOOM_CHAIN_FLATTEN
#else
#define TESSALOOM_CHAIN_FLATTEN flatten,
#endif
__attribute__((TESSALOOM_CHAIN_FLATTEN target_clones("avx2", "default")))
void process_channels(const ChainPlan& plan, const float* in, float* out, std::size_t stride, std::size_t frames,
                      std::size_t lane_count, wav_io::PcmTotals* gather = nullptr, Share share = Share::whole,
                      Handover* handover = nullptr) {
    switch (lane_count) {
        case 1: process_group<1>(plan, in, out, stride, frames, gather, share, handover); break;
        case 2: process_group<2>(plan, in, out, stride, frames, gather, share, handover); break;
        case 3: process_group<3>(plan, in, out, stride, frames, nullptr, Share::whole, nullptr); break;
        default: process_group<4>(plan, in, out, stride, frames, nullptr, Share::whole, nullptr); break;
    }
}

// Groups at least this long run on several threads: long enough that starting the threads is
// lost in the work.
constexpr std::size_t shared_group_frames = std::size_t{1} << 16;

// One group, shared out over three to six threads when it is long and the paired kernel runs
// it (see Share); all on the calling thread when not.
void process_group_shared(const ChainPlan& plan, const float* in, float* out, std::size_t stride,
                          std::size_t frames, std::size_t lane_count, wav_io::PcmTotals* gather) {
    const std::vector<Share> helpers =
        plan.wow_flutter ? std::vector<Share>{Share::saturation, Share::back_to_9, Share::taps, Share::taps,
                                              Share::wobble}
        : plan.tanh_curve ? std::vector<Share>{Share::saturation, Share::saturation_second, Share::back}
                          : std::vector<Share>{Share::saturation, Share::back};
    if (lane_count <= 2 && frames >= shared_group_frames && can_pair_stages(plan) &&
        std::thread::hardware_concurrency() > helpers.size()) {
        Handover handover;
        if (plan.wow_flutter) handover.tap_ring.resize(tap_ring_frames);
        handover.saturation_threads = plan.tanh_curve && !plan.wow_flutter ? 2 : 1;
        using Blocks = PairedStages<1, false, false, false>;
        if (handover.saturation_threads == 2) handover.through_6[1] = Blocks::saturation_block;
        std::vector<std::thread> threads;
        threads.reserve(helpers.size());
        try {
            for (Share share : helpers) {
                threads.emplace_back([&, share] {
                    process_channels(plan, in, out, stride, frames, lane_count, nullptr, share, &handover);
                });
            }
        } catch (const std::system_error&) {
            // No more threads to be had: the shares that did not start run here below.
        }
        process_channels(plan, in, out, stride, frames, lane_count, gather, Share::front, &handover);
        // Each share only waits for the ones before it, so running the missing ones here, in
        // order, always finishes; without a taps' thread the wobble computes its own.
        for (std::size_t h = threads.size(); h < helpers.size(); ++h) {
            if (helpers[h] == Share::taps) continue;
            const bool taps_running = threads.size() > 2;
            const Share share = helpers[h] == Share::wobble && !taps_running ? Share::wobble_alone : helpers[h];
            process_channels(plan, in, out, stride, frames, lane_count, nullptr, share, &handover);
        }
        for (std::thread& thread : threads) thread.join();
        return;
    }
    process_channels(plan, in, out, stride, frames, lane_count, gather);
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
                                std::uint16_t channels, const EnhancerParams& params, wav_io::PcmTotals* input_totals) {
    const ChainPlan plan(params, sample_rate);
    const std::size_t channel_count = std::max<std::size_t>(channels, 1);
    const std::size_t frames = channels < 2 ? size : size / channel_count;
    wav_io::PcmTotals* gather = nullptr;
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
        process_group_shared(plan, in, out, 1, size, 1, gather);
        return size;
    }
    for (std::size_t first = 0; first < channel_count; first += max_lanes) {
        process_group_shared(plan, in + first, out + first, channel_count, frames,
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
        apply_strict_mono_sub_guard(result, channels, sample_rate, chain_mono_sub_cutoff_hz);
    }
    return result;
}

bool process_audio_buffer_multichannel_in_place_before_guard(std::vector<float>& interleaved,
                                                             std::uint32_t sample_rate, std::uint16_t channels,
                                                             const EnhancerParams& params,
                                                             wav_io::PcmTotals* input_totals) {
    if (interleaved.empty()) {
        if (input_totals != nullptr) *input_totals = wav_io::PcmTotals{};
        return false;
    }
    interleaved.resize(process_interleaved(interleaved.data(), interleaved.size(), interleaved.data(),
                                           sample_rate, channels, params, input_totals));
    return channels == 2 && params.strict_mono_sub;
}

void process_audio_buffer_multichannel_in_place(std::vector<float>& interleaved, std::uint32_t sample_rate,
                                                std::uint16_t channels, const EnhancerParams& params,
                                                wav_io::PcmTotals* input_totals) {
    if (process_audio_buffer_multichannel_in_place_before_guard(interleaved, sample_rate, channels, params,
                                                                input_totals)) {
        apply_strict_mono_sub_guard(interleaved, channels, sample_rate, chain_mono_sub_cutoff_hz);
    }
}

namespace {

std::optional<BiquadCoefficients> mono_sub_guard_filter(std::uint32_t sample_rate, float cutoff_hz) {
    const float r = static_cast<float>(sample_rate);
    const float f = clamp_min_max(cutoff_hz, 10.0f, 0.49f * r);
    return design_high_pass(f, r, guard_alpha_divisor);
}

// The guard over the `frames` stereo frames at `samples`, in stretches; `stretch_done(end)`
// after each, with the number of frames done.
template <typename StretchDone>
void run_mono_sub_guard(float* const samples, std::size_t frames, const BiquadCoefficients& c,
                        StretchDone stretch_done) {
    // Two BiquadFilter::process in a row, their histories in locals: the stores into the buffer
    // could alias a filter's members, which would then wait on memory in every frame.
    float first_x1 = 0.0f, first_x2 = 0.0f, first_y1 = 0.0f, first_y2 = 0.0f;
    float second_x1 = 0.0f, second_x2 = 0.0f, second_y1 = 0.0f, second_y2 = 0.0f;
    constexpr std::size_t stretch = std::size_t{1} << 14;
    for (std::size_t start = 0; start < frames; start += stretch) {
        const std::size_t end = std::min(frames, start + stretch);
        for (std::size_t frame = start; frame < end; ++frame) {
            const float left = samples[2 * frame];
            const float right = samples[2 * frame + 1];
            const float mid = (left + right) * 0.5f;
            const float x = (left - right) * 0.5f;
            const float first = c.b0 * x + c.b1 * first_x1 + c.b2 * first_x2 - c.a1 * first_y1 - c.a2 * first_y2;
            first_x2 = first_x1;
            first_x1 = x;
            first_y2 = first_y1;
            first_y1 = first;
            const float side =
                c.b0 * first + c.b1 * second_x1 + c.b2 * second_x2 - c.a1 * second_y1 - c.a2 * second_y2;
            second_x2 = second_x1;
            second_x1 = first;
            second_y2 = second_y1;
            second_y1 = side;
            samples[2 * frame] = mid + side;
            samples[2 * frame + 1] = mid - side;
        }
        stretch_done(end);
    }
}

}  // namespace

void apply_strict_mono_sub_guard(std::vector<float>& interleaved, std::uint16_t channels,
                                 std::uint32_t sample_rate, float cutoff_hz) {
    if (channels != 2 || interleaved.size() <= 1) {
        return;
    }
    if (const std::optional<BiquadCoefficients> c = mono_sub_guard_filter(sample_rate, cutoff_hz)) {
        run_mono_sub_guard(interleaved.data(), interleaved.size() / 2, *c, [](std::size_t) {});
    }
}

void apply_strict_mono_sub_guard_in_steps(std::span<float> interleaved, std::uint32_t sample_rate,
                                          float cutoff_hz, std::atomic<std::size_t>& samples_done) {
    auto publish = [&](std::size_t samples) {
        samples_done.store(samples, std::memory_order_release);
        samples_done.notify_all();
    };
    const std::optional<BiquadCoefficients> c =
        interleaved.size() > 1 ? mono_sub_guard_filter(sample_rate, cutoff_hz) : std::nullopt;
    if (c) {
        run_mono_sub_guard(interleaved.data(), interleaved.size() / 2, *c,
                           [&](std::size_t frames_done) { publish(2 * frames_done); });
    }
    // A sample of an incomplete last frame is left as it is.
    publish(interleaved.size());
}

}  // namespace tessaloom::enhancer
