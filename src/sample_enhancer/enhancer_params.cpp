/*
 * Keeps the built-in vibes as a constant table and answers lookups from it. A request is compared
 * with the row names in order, and the matching row, or the first one when none matches, is copied
 * field by field into an EnhancerParams that the caller owns. The list of names is drawn from the
 * same table, so names and presets cannot drift apart.
 */
#include "sample_enhancer/enhancer_params.h"

namespace tessaloom::enhancer {

namespace {

// The rows below fill these fields by position, and nearly all are floats, so swapping two fields
// here without swapping the values in each row would still compile and give wrong settings. The
// name is a view of a string literal, which lets the table be constexpr.
struct PresetRow {
    std::string_view name;
    float eq_200hz, highpass_freq, lowpass_freq, drive_db;
    float comp_threshold, comp_ratio, comp_attack_ms, comp_release_ms;
    float clipper_threshold, transient_attack_boost, transient_sustain_db;
    float saturation_drive, saturation_mix, harmonic_odd_even;
    float presence_boost_hz, presence_boost_db;
    float mud_freq, mud_cut_db, mud_q;
    float harshness_freq, harshness_cut_db;
    float wow_flutter;
    bool strict_mono_sub;
};

// One row per vibe, in list order; "Modern Trap" first because it is also the fallback.
constexpr std::array<PresetRow, 8> preset_rows{{
    {"Modern Trap", -1.5f, 30, 19000, 1.5f, -12, 3.5f, 10, 80, -0.5f, 2.5f, 0.0f, 0.2f, 0.3f,
     -0.2f, 9500, 2.0f, 300, 3.0f, 1.2f, 3800, 1.5f, 0.0f, false},
    {"Lo-fi", -1.0f, 45, 8500, 2.0f, -14, 2.5f, 20, 180, -0.8f, 1.5f, -0.5f, 0.25f, 0.35f, 0.3f,
     5000, 1.0f, 350, 2.0f, 1.0f, 3200, 3.0f, 0.2f, false},
    {"Warm R&B", -1.0f, 25, 15000, 1.0f, -10, 2.5f, 18, 140, -0.5f, 2.0f, 0.0f, 0.15f, 0.25f, 0.4f,
     8000, 1.5f, 320, 2.5f, 1.1f, 4000, 2.0f, 0.0f, false},
    {"Gritty Hip-Hop", -2.0f, 35, 16000, 2.5f, -14, 4.0f, 10, 90, -0.5f, 3.0f, 0.0f, 0.3f, 0.4f,
     -0.3f, 7500, 2.0f, 280, 3.5f, 1.3f, 3500, 1.8f, 0.0f, false},
    {"Afrobeat", -1.5f, 40, 17500, 1.5f, -10, 3.0f, 8, 100, -0.5f, 2.5f, -0.5f, 0.2f, 0.3f, 0.2f,
     6000, 2.0f, 330, 2.5f, 1.3f, 4200, 2.0f, 0.0f, false},
    {"Dark", -0.5f, 25, 11000, 1.5f, -12, 3.5f, 12, 160, -0.5f, 2.0f, 0.5f, 0.2f, 0.3f, -0.2f,
     3500, 1.0f, 300, 2.0f, 1.2f, 3000, 3.0f, 0.0f, false},
    {"Pop", -2.0f, 40, 18500, 1.0f, -11, 3.0f, 8, 70, -0.3f, 2.5f, -0.5f, 0.15f, 0.2f, 0.2f,
     11000, 2.0f, 340, 3.0f, 1.3f, 4500, 1.5f, 0.0f, false},
    {"Club", -2.5f, 32, 19000, 1.8f, -11, 3.5f, 6, 80, -0.3f, 3.0f, -0.5f, 0.2f, 0.3f, -0.2f,
     10000, 2.5f, 310, 3.0f, 1.4f, 3800, 2.0f, 0.0f, true},
}};

// A setting added to EnhancerParams needs a field in PresetRow, a value in each row and an
// assignment here. Without the assignment the preset silently keeps the struct's default, such as
// 3800 Hz for harshness_freq.
EnhancerParams from_row(const PresetRow& row) {
    EnhancerParams params;
    params.vibe_name = std::string(row.name);
    params.eq_200hz = row.eq_200hz;
    params.highpass_freq = row.highpass_freq;
    params.lowpass_freq = row.lowpass_freq;
    params.drive_db = row.drive_db;
    params.comp_threshold = row.comp_threshold;
    params.comp_ratio = row.comp_ratio;
    params.comp_attack_ms = row.comp_attack_ms;
    params.comp_release_ms = row.comp_release_ms;
    params.clipper_threshold = row.clipper_threshold;
    params.transient_attack_boost = row.transient_attack_boost;
    params.transient_sustain_db = row.transient_sustain_db;
    params.saturation_drive = row.saturation_drive;
    params.saturation_mix = row.saturation_mix;
    params.harmonic_odd_even = row.harmonic_odd_even;
    params.presence_boost_hz = row.presence_boost_hz;
    params.presence_boost_db = row.presence_boost_db;
    params.mud_freq = row.mud_freq;
    params.mud_cut_db = row.mud_cut_db;
    params.mud_q = row.mud_q;
    params.harshness_freq = row.harshness_freq;
    params.harshness_cut_db = row.harshness_cut_db;
    params.wow_flutter = row.wow_flutter;
    params.strict_mono_sub = row.strict_mono_sub;
    return params;
}

}  // namespace

const std::array<std::string_view, 8>& vibe_names() {
    // Built once, on the first call, and kept until the program ends, so callers may hold the
    // reference; the views inside point at string literals.
    static const std::array<std::string_view, 8> names = [] {
        std::array<std::string_view, 8> list{};
        // The loop runs over the table but writes into a list of its own fixed size, so both
        // sizes, and the one in the header, have to change together.
        for (std::size_t i = 0; i < preset_rows.size(); ++i) {
            list[i] = preset_rows[i].name;
        }
        return list;
    }();
    return names;
}

EnhancerParams get_preset_by_vibe(std::string_view vibe) {
    for (const PresetRow& row : preset_rows) {
        if (row.name == vibe) {
            return from_row(row);
        }
    }
    // Reached by an empty text or a difference in case: "club" does not match "Club". A caller can
    // notice the fallback by comparing the returned vibe_name with what it asked for.
    return from_row(preset_rows[0]);
}

}  // namespace tessaloom::enhancer
