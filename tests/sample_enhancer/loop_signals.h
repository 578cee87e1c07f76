#pragma once
// Drum-loop fixtures built from whole onset windows (5 ms: 220 frames at 44.1 kHz). Every window
// holds whole periods of one tone at one amplitude, so a window's RMS depends on its amplitude
// alone: the onset envelope rises exactly where the amplitude rises and is flat elsewhere.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tessaloom::enhancer::testing {

inline constexpr std::size_t window_44k = 220;

// Periods that divide the window: 220 frames (200 Hz, a "kick"), 20 frames (2,205 Hz, a
// "snare" or "percussion" body) and 4 frames (11,025 Hz, a "hat").
struct ToneWindow {
    std::size_t period = 20;
    double amplitude = 0.0;
};

// One tone sample; the quarter-sample phase keeps every value away from zero, so a period holds
// exactly two sign changes.
inline double tone_value(std::size_t index_in_window, std::size_t period, double amplitude) {
    const double phase = (static_cast<double>(index_in_window % period) + 0.25) / static_cast<double>(period);
    return amplitude * std::sin(2.0 * std::numbers::pi * phase);
}

// Interleaved samples of the windows in order; `channels` copies of the mono value per frame,
// or the mono value on channel 0 and silence elsewhere when `silent_others`.
inline std::vector<double> window_loop(const std::vector<ToneWindow>& windows, std::uint16_t channels = 1,
                                       bool silent_others = false, std::size_t window = window_44k) {
    std::vector<double> out;
    out.reserve(windows.size() * window * channels);
    for (const ToneWindow& w : windows) {
        for (std::size_t i = 0; i < window; ++i) {
            const double value = tone_value(i, w.period, w.amplitude);
            for (std::uint16_t c = 0; c < channels; ++c) out.push_back(c == 0 || !silent_others ? value : 0.0);
        }
    }
    return out;
}

// `count` windows of a steady background tone.
inline std::vector<ToneWindow> steady(std::size_t count, std::size_t period = 20, double amplitude = 0.05) {
    return std::vector<ToneWindow>(count, ToneWindow{period, amplitude});
}

// A hit: window `at` raised to `amplitude`; the envelope rises there and nowhere after it.
inline void hit(std::vector<ToneWindow>& windows, std::size_t at, double amplitude) {
    windows.at(at).amplitude = amplitude;
}

// Windows [first, first + count) of one tone whose amplitude falls by `decay` per window.
inline void decaying(std::vector<ToneWindow>& windows, std::size_t first, std::size_t count, std::size_t period,
                     double amplitude, double decay = 0.9) {
    for (std::size_t i = 0; i < count; ++i) {
        windows.at(first + i) = ToneWindow{period, amplitude * std::pow(decay, static_cast<double>(i))};
    }
}

}  // namespace tessaloom::enhancer::testing
