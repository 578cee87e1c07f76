#pragma once
// The fixed-shape records of the MPC track file: envelopes, LFOs, filter settings, mixer channel
// settings, modulation links, empty macro scene tables and the sample layer. Every builder is
// pure: it returns a new object and cannot fail.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/json.h"

namespace tessaloom::mpc {

Json xtd_envelope(double decay, bool decay_from_end);
Json xtd_lfo(std::uint32_t version, bool reset);
Json xtd_filter_data(std::uint32_t filter_type, std::uint32_t version);
Json xtd_mixable(std::uint32_t destination);
Json quadrant_mod_link(std::uint32_t source, std::uint32_t target);
Json empty_macro_scene_data();

// One sample layer of a drum instrument: 37 keys, 40 in quadrant mode.
Json xtd_layer(const std::string& sample_name, const std::string& sample_file, std::uint64_t slice_end,
               std::int32_t fine_tune, std::uint64_t slice_seed, double pan, double gain,
               bool pad_has_samples, bool quadrant_mode);

// Slice end written when a sample cannot be measured (two seconds at 44.1 kHz, minus one).
inline constexpr std::uint64_t default_slice_end = 88199;

// The last frame of a sample file (frame count minus one), read from its header only; 88199
// when the file cannot be measured. Never fails.
std::uint64_t wav_end_frame_for_slice_info(const std::filesystem::path& path);

}  // namespace tessaloom::mpc
