#pragma once
// Varispeed transposition: the sound is resampled by linear interpolation, so pitch and length
// change together (+12 semitones halves the length). Used by transient extraction, the
// round-robin layers and the duplicate tools' morphing. Pure function.
#include <cstdint>
#include <span>
#include <vector>

namespace tessaloom::enhancer {

// A new interleaved buffer of max(1, round(F / 2^(shift/12))) frames (F = whole input frames,
// rounded half away from zero). An unchanged copy when |shift| < 0.001, the shift is not a
// number or infinite, or the input holds fewer than 2 frames. The output length grows with
// 2^(−shift/12): callers keep the shift within a musical range.
std::vector<float> pitch_shift_samples(std::span<const float> interleaved, std::uint16_t channels, float semitones);

}  // namespace tessaloom::enhancer
