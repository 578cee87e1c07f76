/*
 * Steps through the output frames, maps each back to a fractional input position and blends the
 * two input frames around it, channel by channel.
 */
#include "sample_enhancer/pitch_shift.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace tessaloom::enhancer {

std::vector<float> pitch_shift_samples(std::span<const float> interleaved, std::uint16_t channels, float semitones) {
    const std::size_t channel_count = std::max<std::size_t>(channels, 1);
    const std::size_t frames = interleaved.size() / channel_count;
    if (!std::isfinite(semitones) || std::fabs(semitones) < 0.001f || frames < 2) {
        // This copy keeps the samples of an incomplete last frame, which the resampled path drops.
        return std::vector<float>(interleaved.begin(), interleaved.end());
    }
    const float ratio = std::pow(2.0f, semitones / 12.0f);
    // std::round rounds half away from zero; the conversion saturates (a ratio of 0 or infinity
    // gives an infinite or zero quotient).
    const std::size_t out_frames =
        std::max<std::size_t>(1, saturating_trunc<std::size_t>(std::round(static_cast<float>(frames) / ratio)));
    std::vector<float> out(out_frames * channel_count);
    const std::size_t last = frames - 1;
    for (std::size_t j = 0; j < out_frames; ++j) {
        // Computed afresh from j, so rounding errors do not build up from frame to frame.
        const float position = ratio * static_cast<float>(j);
        const std::size_t i0 = std::min(saturating_floor<std::size_t>(position), last);
        // Past the last frame both indices meet and its value is held: 3 frames at ratio 0.5 give
        // 6, and j = 5 reads position 2.5 with i0 = i1 = 2.
        const std::size_t i1 = std::min(i0 + 1, last);
        const float fraction = position - static_cast<float>(i0);
        const float* x0 = interleaved.data() + i0 * channel_count;
        const float* x1 = interleaved.data() + i1 * channel_count;
        float* y = out.data() + j * channel_count;
        for (std::size_t c = 0; c < channel_count; ++c) y[c] = x0[c] + fraction * (x1[c] - x0[c]);
    }
    return out;
}

}  // namespace tessaloom::enhancer
