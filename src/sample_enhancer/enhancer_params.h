#pragma once
// The 24 settings of the polishing chain and the eight built-in vibes.
#include <array>
#include <string>
#include <string_view>

#include "records/record_codec.h"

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

    // Every key required on input except the three with a default.
    static auto fields() {
        using Self = EnhancerParams;
        return records::record<Self>(
            "EnhancerParams",
            records::field("vibe_name", &Self::vibe_name),
            records::field("eq_200hz", &Self::eq_200hz),
            records::field("highpass_freq", &Self::highpass_freq),
            records::field("lowpass_freq", &Self::lowpass_freq),
            records::field("drive_db", &Self::drive_db),
            records::field("comp_threshold", &Self::comp_threshold),
            records::field("comp_ratio", &Self::comp_ratio),
            records::field("comp_attack_ms", &Self::comp_attack_ms),
            records::field("comp_release_ms", &Self::comp_release_ms),
            records::field("clipper_threshold", &Self::clipper_threshold),
            records::field("transient_attack_boost", &Self::transient_attack_boost),
            records::field("transient_sustain_db", &Self::transient_sustain_db),
            records::field("saturation_drive", &Self::saturation_drive),
            records::field("saturation_mix", &Self::saturation_mix),
            records::field("harmonic_odd_even", &Self::harmonic_odd_even),
            records::field("presence_boost_hz", &Self::presence_boost_hz),
            records::field("presence_boost_db", &Self::presence_boost_db),
            records::field("mud_freq", &Self::mud_freq),
            records::field("mud_cut_db", &Self::mud_cut_db),
            records::field("mud_q", &Self::mud_q),
            records::default_field("harshness_freq", &Self::harshness_freq, 3800.0f),
            records::default_field("harshness_cut_db", &Self::harshness_cut_db, 1.5f),
            records::field("wow_flutter", &Self::wow_flutter),
            records::default_field("strict_mono_sub", &Self::strict_mono_sub, false));
    }
};

inline constexpr std::string_view modern_trap_vibe = "Modern Trap";

// The vibe names in the order the vibes route lists them.
const std::array<std::string_view, 8>& vibe_names();

// The preset of a vibe, compared byte for byte; any other text gives "Modern Trap". The
// returned vibe_name is always the preset's own name, never the caller's text.
EnhancerParams get_preset_by_vibe(std::string_view vibe);

}  // namespace tessaloom::enhancer
