#pragma once
// Tweak vibes: eight named variations (12-bit grit, harder transient, tape wobble, pitch drop
// or lift, dark ghost layer, air lift, tube drive) that turn a duplicate sound into a variation
// of its own, and the rendering of one variation into a new WAV file. Plain functions; the
// rendering reads one file and writes one file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "records/record_codec.h"

namespace tessaloom::duplicate_detector {

struct TweakVibeInfo {
    std::string id;
    std::string name;
    std::string description;
    std::string badge;
    std::string icon;   // an icon name of the page's icon set
    std::string color;  // a colour name of the page's palette

    static auto fields() {
        using Self = TweakVibeInfo;
        return records::record<Self>("TweakVibeInfo", records::field("id", &Self::id),
                                     records::field("name", &Self::name),
                                     records::field("description", &Self::description),
                                     records::field("badge", &Self::badge), records::field("icon", &Self::icon),
                                     records::field("color", &Self::color));
    }
};

struct TweakDuplicateResult {
    std::string status = "ok";
    std::string original_path;  // as received
    std::string output_path;
    std::string filename;
    std::string tweak_vibe;     // as received
    std::string applied_notes;  // joined by " • "
    float peak_db = 0.0f;
    float rms_db = 0.0f;
    std::string note;
    float pitch_hz = 0.0f;
    float duration_sec = 0.0f;
    std::optional<std::uint64_t> target_pad;

    static auto fields() {
        using Self = TweakDuplicateResult;
        return records::record<Self>(
            "TweakDuplicateResult", records::field("status", &Self::status),
            records::field("original_path", &Self::original_path), records::field("output_path", &Self::output_path),
            records::field("filename", &Self::filename), records::field("tweak_vibe", &Self::tweak_vibe),
            records::field("applied_notes", &Self::applied_notes), records::field("peak_db", &Self::peak_db),
            records::field("rms_db", &Self::rms_db), records::field("note", &Self::note),
            records::field("pitch_hz", &Self::pitch_hz), records::field("duration_sec", &Self::duration_sec),
            records::optional_field("target_pad", &Self::target_pad));
    }
};

// The catalogue, in its fixed order ("vintage_12bit" … "tube_drive").
std::vector<TweakVibeInfo> all_tweak_vibes();

// The largest pitch change a variation accepts, in semitones either way: the varispeed length
// grows with 2^(−semitones/12).
inline constexpr float max_custom_semitones = 24.0f;

// "{stem}_Vibe_{id}.wav": spaces become "_" in both, and "/", "\" and NUL in the id too, so the
// file always lands inside the output folder.
std::string tweak_file_name(const std::string& input_path, const std::string& tweak_vibe);

// Reads the input, shifts its pitch (custom semitones, else −2 for "pitch_drop_sub" and +3 for
// "pitch_lift_snap"), polishes it with the tweak's settings, levels it through a soft
// saturation and writes it into `output_folder` (created when missing). Fails with the folder's
// text, "Audio file does not exist: {path}", the reader's text, "Audio file is empty", the
// writer's text, or "Custom semitones must be between -24 and 24" (nothing written).
Result<TweakDuplicateResult> tweak_and_morph_sound(const std::string& input_path, const std::string& tweak_vibe,
                                                   std::optional<float> custom_semitones,
                                                   std::optional<std::uint64_t> target_pad,
                                                   const std::string& output_folder);

}  // namespace tessaloom::duplicate_detector
