#pragma once
// One hit out of a drum loop as a pad-ready one-shot: the loop's transient analysis, the segment
// that best fits the requested drum (or the one the user clicked), a length limit by drum type,
// short fades, a varispeed shift to the key's pitch class, levelling, and a WAV file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/record_codec.h"
#include "sample_enhancer/loop_transients.h"

namespace tessaloom::enhancer {

struct ExtractTransientResult {
    std::string status = "ok";
    std::string output_path;
    std::string filename;
    std::string transient_type;
    std::string detected_note;
    float detected_pitch_hz = 0.0f;
    std::string target_key;     // trimmed and upper-cased
    std::string tuned_note;     // a pitch-class name without octave after a shift, else detected_note
    float tuned_pitch_hz = 0.0f;
    float semitones_shifted = 0.0f;  // whole number, −6 to 6
    bool auto_tuned = true;          // the flag as passed in
    std::size_t target_pad = 0;
    float duration_sec = 0.0f;  // of the written samples
    float peak_db = 0.0f;
    float rms_db = 0.0f;
    std::vector<TransientCandidate> all_transients;

    static auto fields() {
        using Self = ExtractTransientResult;
        return records::record<Self>(
            "ExtractTransientResult", records::field("status", &Self::status),
            records::field("output_path", &Self::output_path), records::field("filename", &Self::filename),
            records::field("transient_type", &Self::transient_type),
            records::field("detected_note", &Self::detected_note),
            records::field("detected_pitch_hz", &Self::detected_pitch_hz),
            records::field("target_key", &Self::target_key), records::field("tuned_note", &Self::tuned_note),
            records::field("tuned_pitch_hz", &Self::tuned_pitch_hz),
            records::field("semitones_shifted", &Self::semitones_shifted),
            records::field("auto_tuned", &Self::auto_tuned), records::field("target_pad", &Self::target_pad),
            records::field("duration_sec", &Self::duration_sec), records::field("peak_db", &Self::peak_db),
            records::field("rms_db", &Self::rms_db), records::field("all_transients", &Self::all_transients));
    }
};

// Pitch-class names, index 0 (C) to 11 (B), sharps only.
const std::vector<std::string>& pitch_class_names();

// The entry of `transients` (not empty) the request chooses: by slice index when given (the
// first entry when none matches), else by drum type compared case-insensitively ("kick",
// "snare", "hihat"/"hat", "one-shot"/"oneshot", anything else: the punchiest).
const TransientCandidate& choose_transient(std::span<const TransientCandidate> transients,
                                           std::string_view transient_type, std::optional<std::size_t> slice_index);

// The shift from the note's pitch class to the key's, folded into −6…6 (±6 kept as computed), or
// nothing when either text names no pitch class.
std::optional<int> semitones_to_key(std::string_view detected_note, std::string_view key);

// Fails with the folder's, reader's, analysis's or writer's text, or "No transients detected in
// audio file". Nothing is written but the output folder and the output file.
Result<ExtractTransientResult> extract_and_tune_transient(const std::string& loop_path,
                                                          const std::string& transient_type,
                                                          std::optional<std::size_t> slice_index,
                                                          const std::optional<std::string>& target_key, bool auto_tune,
                                                          std::size_t target_pad, const std::string& output_folder);

}  // namespace tessaloom::enhancer
