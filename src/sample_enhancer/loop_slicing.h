#pragma once
// Cuts a drum loop into at most 16 polished one-shots at its own attacks, filling up with an
// even sixteenth grid where it has too few clear ones. The quick build's loop-chop kits call it.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "sample_enhancer/loop_onsets.h"
#include "sample_enhancer/single_file.h"

namespace tessaloom::enhancer {

inline constexpr std::size_t loop_slice_count = 16;

// The 17 slice boundaries of a loop of `frames` frames: 0, the 15 cuts in ascending order and
// `frames`. The cuts are the strongest attacks at least 60 ms apart and more than 20 ms from
// either end, then grid points frames/16 × j that no cut already taken lies within frames/32 of.
std::vector<std::size_t> loop_slice_boundaries(std::span<const OnsetCandidate> ordered_candidates,
                                               std::size_t frames, std::uint32_t sample_rate);

// The slice fades, in place: frame m of the first rate × 0.002 frames × m/Fi, then frame n−1−k
// of the last rate × 0.004 frames × k/Fo, so at 500 Hz and above the first and the last frame
// are silent.
void fade_slice_edges(std::span<float> interleaved, std::uint16_t channels, std::uint32_t sample_rate);

// Writes "{base}_Chop_01.wav" … "_16.wav" (spaces in `base_name` become "_"; the caller has made
// it safe as a file name otherwise) into `output_folder`, created when missing, each slice faded
// (2 ms in, 4 ms out) and polished with the vibe's preset (an unknown vibe polishes with the
// fallback preset). Empty slices are skipped. Fails with "Input audio loop is empty", "Audio file
// is too short to chop into 16 slices (minimum 250ms)", or the folder's, reader's or writer's
// text; slices written before a failure stay, and no list is returned then.
Result<std::vector<ProcessedSampleResult>> chop_loop_to_16_slices(const std::string& input_path,
                                                                   const std::string& output_folder,
                                                                   const std::string& base_name,
                                                                   const std::string& vibe_name);

}  // namespace tessaloom::enhancer
