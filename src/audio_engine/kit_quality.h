#pragma once
// The tonal and spectral audit of a kit's samples: do the tonal samples agree with one root
// note, are Kick, Snare and Hihat all there, and are the kick and the 808 (or bass) kept apart
// in the low end. Judged from the sample records only (category, note, pitch, file name); no
// audio is read. Kit generation and quick build return the report with their kits.
//
// Plain functions without shared state; safe on any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/record_codec.h"
#include "records/sample_info.h"

namespace tessaloom::audio_engine {

struct KitQualityReport {
    std::string tonal_root_note;
    std::uint64_t tonal_total = 0;
    float tonal_compatibility_ratio = 1.0f;
    std::vector<std::string> tonal_clashes;
    // Readers look values up by key; the order of the keys is not part of the answer.
    std::map<std::string, std::uint64_t> category_counts;
    std::vector<std::string> missing_core_categories;
    float spectral_masking_score = 0.9f;
    bool kick_808_decoupled = true;
    std::string collision_guard_notes;
    bool passes_strict_mode = false;

    bool operator==(const KitQualityReport&) const = default;

    static auto fields() {
        using Self = KitQualityReport;
        return records::record<Self>(
            "KitQualityReport", records::field("tonal_root_note", &Self::tonal_root_note),
            records::field("tonal_total", &Self::tonal_total),
            records::field("tonal_compatibility_ratio", &Self::tonal_compatibility_ratio),
            records::field("tonal_clashes", &Self::tonal_clashes),
            records::field("category_counts", &Self::category_counts),
            records::field("missing_core_categories", &Self::missing_core_categories),
            records::field("spectral_masking_score", &Self::spectral_masking_score),
            records::field("kick_808_decoupled", &Self::kick_808_decoupled),
            records::field("collision_guard_notes", &Self::collision_guard_notes),
            records::field("passes_strict_mode", &Self::passes_strict_mode));
    }
};

struct CollisionGuard {
    float score = 0.0f;
    bool decoupled = false;
    std::string message;
};

// Scores one kick against one 808 or bass sample (in this order).
CollisionGuard compute_kick_808_collision_guard(const SampleInfo& kick, const SampleInfo& bass);
// The same score and verdict without the message, for scans over many candidates.
CollisionGuard compute_kick_808_collision_score(const SampleInfo& kick, const SampleInfo& bass);
// The same from what the score reads of the two samples: their pitches and their notes' pitch
// classes (none for a note without one).
CollisionGuard compute_kick_808_collision_score(std::optional<float> kick_hz, std::optional<int> kick_pitch_class,
                                                std::optional<float> bass_hz, std::optional<int> bass_pitch_class);

// Audits the kit's samples in kit order; the list may be empty.
KitQualityReport audit_kit_tonal_and_spectral_health(const std::vector<SampleInfo>& samples);

}  // namespace tessaloom::audio_engine
