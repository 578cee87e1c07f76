#pragma once
// The onset detector shared by loop slicing and transient analysis: a mono mix, a rising-RMS
// envelope over 5 ms windows and its local peaks, strongest first. Pure functions.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaloom::enhancer {

struct OnsetCandidate {
    std::size_t position = 0;  // frames
    float strength = 0.0f;     // rise of the window's RMS over the previous window's
};

// Per frame, the sum of the channel samples divided by the channel count (at least 1). A
// trailing incomplete frame is ignored.
std::vector<float> mono_mix(std::span<const float> interleaved, std::uint16_t channels);

// A frame count from a single-precision product such as rate × 0.005: truncated toward zero,
// saturating instead of overflowing (NaN gives 0).
std::size_t frames_from(float product);

// Window length of the envelope: max(rate × 0.005, 16) frames.
std::size_t onset_window_frames(std::uint32_t sample_rate);

// Windows w (1 ≤ w ≤ N−2 of the N whole windows) whose envelope rises above both neighbours'
// (strictly above the previous, at least the next) and above 0.002, at w × window frames;
// ordered by strength, strongest first, equal strengths in position order.
std::vector<OnsetCandidate> onset_candidates(std::span<const float> mono, std::uint32_t sample_rate);

}  // namespace tessaloom::enhancer
