#pragma once
// The polishing chain: DC removal, corrective filters, saturation, presence lift, transient
// shaping, optional pitch wobble and a peak ceiling with soft clipping. Pure functions over
// 32-bit float samples (nominally -1..1); they touch no file and no shared state, so any number
// may run at once on different request workers.
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "sample_enhancer/enhancer_params.h"
#include "sample_enhancer/sample_metrics.h"

namespace tessaloom::enhancer {

// One channel through every stage; returns a new buffer of the input's length.
std::vector<float> process_channel(std::span<const float> samples, std::uint32_t sample_rate,
                                   const EnhancerParams& params);

// An interleaved buffer, each channel through its own chain. Samples of an incomplete last frame
// are dropped. Stereo buffers get the mono bass guard at 120 Hz when `strict_mono_sub` is set.
std::vector<float> process_audio_buffer_multichannel(std::span<const float> interleaved,
                                                     std::uint32_t sample_rate,
                                                     std::uint16_t channels,
                                                     const EnhancerParams& params);

// The same, replacing the buffer's content with the result (no second buffer of the whole
// sound); the buffer ends up as long as the result. With `input_totals`, also returns the
// totals that measuring the source needs (pcm_totals of the buffer as it was), gathered on the
// way where the chain allows.
void process_audio_buffer_multichannel_in_place(std::vector<float>& interleaved, std::uint32_t sample_rate,
                                                std::uint16_t channels, const EnhancerParams& params,
                                                wav_io::PcmTotals* input_totals = nullptr);

// Where the chain's mono bass guard starts.
inline constexpr float chain_mono_sub_cutoff_hz = 120.0f;

// process_audio_buffer_multichannel_in_place without the mono bass guard at its end. Returns
// whether the guard is due (a stereo buffer with `strict_mono_sub`): the caller then runs it,
// with apply_strict_mono_sub_guard or apply_strict_mono_sub_guard_in_steps at
// chain_mono_sub_cutoff_hz, to get the same result.
bool process_audio_buffer_multichannel_in_place_before_guard(std::vector<float>& interleaved,
                                                             std::uint32_t sample_rate, std::uint16_t channels,
                                                             const EnhancerParams& params,
                                                             wav_io::PcmTotals* input_totals = nullptr);

// Makes the content of a stereo buffer below `cutoff_hz` mono (side signal high-passed at
// 24 dB per octave), in place. Does nothing for other channel counts.
void apply_strict_mono_sub_guard(std::vector<float>& interleaved, std::uint16_t channels,
                                 std::uint32_t sample_rate, float cutoff_hz);

// apply_strict_mono_sub_guard on a stereo buffer, for callers that hand each finished stretch
// on while the rest is still being guarded (other threads): after each stretch, the number of
// samples from the start that are final is stored in `samples_done` (release) and its waiters
// are woken; it ends at the buffer's size.
void apply_strict_mono_sub_guard_in_steps(std::span<float> interleaved, std::uint32_t sample_rate,
                                          float cutoff_hz, std::atomic<std::size_t>& samples_done);

}  // namespace tessaloom::enhancer
