/*
 * Turns interleaved audio into a ranked list of attack positions. The mix down to mono comes
 * first; the detector then takes its window length from the rate, compares each window's level
 * with the one before, and returns positions in frames, not interleaved sample indexes. Nothing is
 * kept between calls.
 */
#include "sample_enhancer/loop_onsets.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace tessaloom::enhancer {

std::vector<float> mono_mix(std::span<const float> interleaved, std::uint16_t channels) {
    const std::size_t channel_count = std::max<std::size_t>(channels, 1);
    const std::size_t frames = interleaved.size() / channel_count;
    std::vector<float> mono(frames);
    const float divisor = static_cast<float>(channel_count);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const float* first = interleaved.data() + frame * channel_count;
        float sum = 0.0f;
        for (std::size_t c = 0; c < channel_count; ++c) sum += first[c];
        mono[frame] = sum / divisor;
    }
    return mono;
}

std::size_t frames_from(float product) { return saturating_trunc<std::size_t>(product); }

std::size_t onset_window_frames(std::uint32_t sample_rate) {
    // At 44100 Hz this is 220 frames. The floor of 16, in force below 3200 Hz, also keeps the
    // window from being zero, which the detector divides by.
    return frames_from(std::max(static_cast<float>(sample_rate) * 0.005f, 16.0f));
}

std::vector<OnsetCandidate> onset_candidates(std::span<const float> mono, std::uint32_t sample_rate) {
    const std::size_t window = onset_window_frames(sample_rate);
    const std::size_t windows = mono.size() / window;
    std::vector<float> rise(windows, 0.0f);
    float previous_rms = 0.0f;
    for (std::size_t w = 0; w < windows; ++w) {
        float sum = 0.0f;
        for (float x : mono.subspan(w * window, window)) sum += x * x;
        const float rms = std::sqrt(sum / static_cast<float>(window));
        rise[w] = rms > previous_rms ? rms - previous_rms : 0.0f;
        previous_rms = rms;
    }
    std::vector<OnsetCandidate> candidates;
    // A peak needs both neighbours, so the first and last windows can't be one and an attack at
    // frame 0 is not reported. Rises of 0, 0.1, 0.1, 0 give one candidate, the first 0.1.
    for (std::size_t w = 1; w + 1 < windows; ++w) {
        if (rise[w - 1] < rise[w] && rise[w] > 0.002f && rise[w] >= rise[w + 1]) {
            candidates.push_back({w * window, rise[w]});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const OnsetCandidate& a, const OnsetCandidate& b) { return a.strength > b.strength; });
    return candidates;
}

}  // namespace tessaloom::enhancer
