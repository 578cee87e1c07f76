#pragma once
// The 24 settings of the polishing chain and the eight built-in vibes.
#include <array>
#include <string>
#include <string_view>

namespace tessaloom::enhancer {

// Field order is the JSON key order. The four comp_* settings are carried and echoed but read
// by no stage: the chain has no compressor.
struct EnhancerParams {
    std::string vibe_name;
    float eq_200hz = 0.0f;            // dB, low shelf at 200 Hz
    float highpass_freq = 0.0f;       // Hz
    float lowpass_freq = 0.0f;        // Hz
    float drive_db = 0.0f;            // dB, saturation input gain
    float comp_threshold = 0.0f;      // carried only
    float comp_ratio = 0.0f;          // carried only
    float comp_attack_ms = 0.0f;      // carried only
    float comp_release_ms = 0.0f;     // carried only
    float clipper_threshold = 0.0f;   // dBFS, output ceiling
    float transient_attack_boost = 0.0f;  // dB
    float transient_sustain_db = 0.0f;    // dB, overall gain of the transient stage
    float saturation_drive = 0.0f;    // 0..1
    float saturation_mix = 0.0f;      // 0..1
    float harmonic_odd_even = 0.0f;   // -1..1
    float presence_boost_hz = 0.0f;   // Hz
    float presence_boost_db = 0.0f;   // dB
    float mud_freq = 0.0f;            // Hz
    float mud_cut_db = 0.0f;          // dB, magnitude only
    float mud_q = 0.0f;
    float harshness_freq = 3800.0f;   // Hz
    float harshness_cut_db = 1.5f;    // dB, magnitude only
    float wow_flutter = 0.0f;         // 0..1
    bool strict_mono_sub = false;     // mono bass guard for stereo buffers

    bool operator==(const EnhancerParams&) const = default;
};

inline constexpr std::string_view modern_trap_vibe = "Modern Trap";

// The vibe names in the order the vibes route lists them.
const std::array<std::string_view, 8>& vibe_names();

// The preset of a vibe, compared byte for byte; any other text gives "Modern Trap". The
// returned vibe_name is always the preset's own name, never the caller's text.
EnhancerParams get_preset_by_vibe(std::string_view vibe);

}  // namespace tessaloom::enhancer
