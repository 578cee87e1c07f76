/*
 * Judges a kit from its sample records: how well the tonal samples fit one root note, and how far
 * apart the kick and the 808 sit in the low end. The audit first counts categories and finds the
 * two anchors, then measures the tonal samples against a root taken from an anchor. When both
 * anchors exist, the pair is scored from pitch distance and note interval, by the same function
 * that serves scans over many candidates.
 */
#include "audio_engine/kit_quality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "audio_engine/classification.h"
#include "base/unicode_text.h"

namespace tessaloom::audio_engine {

namespace {

// Used for a sample without a pitch. The two lie 11.35 Hz apart, within the 12 Hz clash limit, so
// a pair with no pitches counts as clashing: with no notes either it scores 0.28 + 0.18 = 0.46.
constexpr float default_kick_hz = 55.0f;
constexpr float default_808_hz = 43.65f;

// Cohesion of two notes by their folded interval (0 to 6 semitones); unknown pitch class: 0.28.
constexpr float cohesion_by_interval[7] = {0.40f, 0.08f, 0.30f, 0.34f, 0.34f, 0.38f, 0.12f};
constexpr float neutral_cohesion = 0.28f;

constexpr const char* single_anchor_message = "Single low-end anchor present (clean mix headroom)";

std::optional<int> folded_interval(std::string_view a, std::string_view b) {
    const auto pa = note_to_pitch_class(a);
    const auto pb = note_to_pitch_class(b);
    if (!pa || !pb) return std::nullopt;
    // Pitch classes form a circle of twelve, so the shorter way round counts: classes 0 and 11
    // differ by 11 but fold to 1.
    const int d = std::abs(*pa - *pb);
    return std::min(d, 12 - d);
}

// Whole hertz or percent, rounded the way the messages always showed them.
std::string whole(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    return text;
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool is_tonal(std::string_view lower_category) {
    for (std::string_view word : {"808", "bass", "synth", "vocal", "lead", "pad"})
        if (contains(lower_category, word)) return true;
    return false;
}

}  // namespace

CollisionGuard compute_kick_808_collision_score(const SampleInfo& kick, const SampleInfo& bass) {
    return compute_kick_808_collision_score(kick.pitch_hz, note_to_pitch_class(kick.note), bass.pitch_hz,
                                            note_to_pitch_class(bass.note));
}

CollisionGuard compute_kick_808_collision_score(std::optional<float> kick_hz, std::optional<int> kick_pitch_class,
                                                std::optional<float> bass_hz, std::optional<int> bass_pitch_class) {
    const float k = kick_hz.value_or(default_kick_hz);
    const float b = bass_hz.value_or(default_808_hz);
    std::optional<int> interval;
    if (kick_pitch_class && bass_pitch_class) {
        // Both classes must lie in 0 to 11: only then does the fold stay within 0 to 6, the
        // table's range, which nothing checks.
        const int d = std::abs(*kick_pitch_class - *bass_pitch_class);
        interval = std::min(d, 12 - d);
    }
    const float base = interval ? cohesion_by_interval[*interval] : neutral_cohesion;

    // Scores are single-precision sums compared in single precision: 0.08f + 0.57f reaches the
    // 0.65f threshold exactly, which it would not in double.
    CollisionGuard guard;
    // Close low pitches fail whatever the notes: the best base gives 0.40 + 0.18 = 0.58, still
    // under the 0.65 threshold.
    if (std::fabs(k - b) < 12.0f && k < 80.0f && b < 80.0f) {
        guard.score = base + 0.18f;
        guard.decoupled = false;
        return guard;
    }
    // One sound at 62 Hz or more and the other at 48 Hz or less earns the larger bonus. Without
    // it, one semitone (0.08 + 0.48 = 0.56) and the tritone (0.60) miss the threshold, and the
    // other intervals pass.
    const bool wide = (k >= 62.0f && b <= 48.0f) || (k <= 48.0f && b >= 62.0f);
    guard.score = base + (wide ? 0.57f : 0.48f);
    guard.decoupled = guard.score >= 0.65f;
    return guard;
}

CollisionGuard compute_kick_808_collision_guard(const SampleInfo& kick, const SampleInfo& bass) {
    CollisionGuard guard = compute_kick_808_collision_score(kick, bass);
    const float k = kick.pitch_hz.value_or(default_kick_hz);
    const float b = bass.pitch_hz.value_or(default_808_hz);
    if (!guard.decoupled && std::fabs(k - b) < 12.0f && k < 80.0f && b < 80.0f) {
        guard.message = "Collision Warning: Kick (" + whole(k) + "Hz / " + kick.note + ") and 808 (" + whole(b) +
                        "Hz / " + bass.note + ") clash at same sub frequency.";
        return guard;
    }
    guard.message = "Decoupled: Kick (" + whole(k) + "Hz / " + kick.note + ") + 808 (" + whole(b) + "Hz / " +
                    bass.note + ") \u2022 Harmonic Cohesion: " + whole(guard.score * 100.0f) + "%";
    return guard;
}

KitQualityReport audit_kit_tonal_and_spectral_health(const std::vector<SampleInfo>& samples) {
    KitQualityReport report;
    const SampleInfo* anchor_808 = nullptr;
    const SampleInfo* anchor_kick = nullptr;
    std::vector<std::string> lower_categories;
    lower_categories.reserve(samples.size());
    for (const SampleInfo& s : samples) {
        report.category_counts[s.category_heuristic] += 1;
        lower_categories.push_back(unicode::to_lower(s.category_heuristic));
        // The first match in kit order takes each role. A category with both words fills the 808
        // first; a second such sample can then become the kick.
        const std::string& c = lower_categories.back();
        // A sample taken as the 808 is not also tested as the kick.
        if ((contains(c, "808") || contains(c, "bass")) && anchor_808 == nullptr) anchor_808 = &s;
        else if (contains(c, "kick") && anchor_kick == nullptr) anchor_kick = &s;
    }

    report.tonal_root_note = anchor_808 ? anchor_808->note : anchor_kick ? anchor_kick->note : "C";

    // Compares the exact spelling, unlike the lower-cased anchor search: a category "kick" can be
    // the anchor and still leave "Kick" missing.
    for (const char* core : {"Kick", "Snare", "Hihat"})
        if (!report.category_counts.contains(core)) report.missing_core_categories.emplace_back(core);

    std::uint64_t compatible = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!is_tonal(lower_categories[i])) continue;
        const SampleInfo& s = samples[i];
        report.tonal_total += 1;
        const auto interval = folded_interval(report.tonal_root_note, s.note);
        // One semitone and the tritone clash. A note without a pitch class counts as compatible,
        // and so does everything when the root has none.
        if (interval && (*interval == 1 || *interval == 6)) {
            report.tonal_clashes.push_back(s.filename + " (" + s.note + ") conflicts with Root " +
                                           report.tonal_root_note);
        } else {
            compatible += 1;
        }
    }
    report.tonal_compatibility_ratio =
        report.tonal_total == 0
            ? 1.0f
            : std::clamp(static_cast<float>(compatible) / static_cast<float>(report.tonal_total), 0.0f, 1.0f);

    // One clash among four tonal samples gives 0.75 and passes; one among three gives 0.67 and
    // fails.
    const bool tonal_ok = report.tonal_compatibility_ratio >= 0.75f;
    const bool core_ok = report.missing_core_categories.empty();
    if (anchor_kick && anchor_808) {
        CollisionGuard guard = compute_kick_808_collision_guard(*anchor_kick, *anchor_808);
        report.spectral_masking_score = guard.score;
        report.kick_808_decoupled = guard.decoupled;
        report.collision_guard_notes = std::move(guard.message);
        report.passes_strict_mode = tonal_ok && guard.decoupled && core_ok;
    } else {
        report.spectral_masking_score = 0.9f;
        report.kick_808_decoupled = true;
        report.collision_guard_notes = single_anchor_message;
        report.passes_strict_mode = tonal_ok && core_ok;
    }
    return report;
}

}  // namespace tessaloom::audio_engine
