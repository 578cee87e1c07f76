#pragma once
// Transient analysis of a drum loop: where its attacks are, and for the stretch after each one
// its levels, sharpness, a rough brightness, a pitch and note, and a guess of the drum it holds.
// Reads the file, writes nothing; safe on any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "records/record_codec.h"

namespace tessaloom::enhancer {

struct TransientCandidate {
    std::size_t slice_index = 0;
    std::size_t start_sample = 0;  // first frame × channels (an interleaved index)
    std::size_t end_sample = 0;    // frame after the last × channels, exclusive
    float start_sec = 0.0f;
    float duration_sec = 0.0f;
    std::string detected_type;     // "Kick", "Hihat", "Snare" or "Percussion"
    std::string detected_note;     // with its octave when detected ("C#3"), else "A1", "A" or "C"
    float detected_pitch_hz = 0.0f;
    float peak_db = -80.0f;
    float rms_db = -80.0f;
    float punch = 0.1f;            // crest factor measure, 0.1 to 1
    float centroid_hz = 60.0f;     // from the zero-crossing rate, 60 to 16,000

    static auto fields() {
        using Self = TransientCandidate;
        return records::record<Self>(
            "TransientCandidate", records::field("slice_index", &Self::slice_index),
            records::field("start_sample", &Self::start_sample), records::field("end_sample", &Self::end_sample),
            records::field("start_sec", &Self::start_sec), records::field("duration_sec", &Self::duration_sec),
            records::field("detected_type", &Self::detected_type),
            records::field("detected_note", &Self::detected_note),
            records::field("detected_pitch_hz", &Self::detected_pitch_hz),
            records::field("peak_db", &Self::peak_db), records::field("rms_db", &Self::rms_db),
            records::field("punch", &Self::punch), records::field("centroid_hz", &Self::centroid_hz));
    }
};

// The loop's segments in order, contiguous from frame 0 to the end (1 to 32 of them; none only
// for a file without a whole frame). Fails with the reader's text, "Audio file is empty" or
// "Audio file is too short (minimum 10ms)".
Result<std::vector<TransientCandidate>> analyze_loop_transients(const std::filesystem::path& path);

// The same over samples already read.
Result<std::vector<TransientCandidate>> analyze_transients_of(std::span<const float> interleaved,
                                                              std::uint32_t sample_rate, std::uint16_t channels);

}  // namespace tessaloom::enhancer
