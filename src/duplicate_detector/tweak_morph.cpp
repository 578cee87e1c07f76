/*
 * Renders an altered copy of one WAV file and reports what was done to it. The samples pass
 * through one buffer in a fixed order: optional pitch shift, the vibe's settings (one vibe also
 * rewrites the samples), the enhancer chain, then a level stage. The result is written under a
 * name built from the source and the vibe, then measured for the report. Failures come back as an
 * error Result, and no state is kept between calls.
 */
#include "duplicate_detector/tweak_morph.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "audio_engine/classification.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "sample_enhancer/enhancer_params.h"
#include "sample_enhancer/pitch_shift.h"
#include "sample_enhancer/polishing_chain.h"
#include "sample_enhancer/sample_metrics.h"
#include "wav_io/wav_file.h"

namespace tessaloom::duplicate_detector {

namespace {

// A linear target, 10^(-0.5/20), applied before the tanh in the level stage. A peak scaled to
// 0.944 therefore leaves that stage at tanh(0.944), about 0.737.
constexpr float level_gain = 0.94406086f;  // −0.5 dBFS

// The settings of a tweak vibe and the note that says what they do.
std::pair<enhancer::EnhancerParams, std::string> tweak_settings(const std::string& tweak_vibe,
                                                                std::vector<float>& samples) {
    // Named branches start from this preset and override a few fields, so whatever a branch
    // doesn't set follows the preset. The notes are literal text that repeats some of the numbers,
    // so change both together.
    enhancer::EnhancerParams p = enhancer::get_preset_by_vibe(enhancer::modern_trap_vibe);
    if (tweak_vibe == "max_punch") {
        p.highpass_freq = 32.0f;
        p.transient_attack_boost = 5.0f;
        p.transient_sustain_db = -1.5f;
        p.mud_freq = 280.0f;
        p.mud_cut_db = 3.5f;
        return {p, "Transient attack +5dB, tightened sustain, and 280Hz mud cut"};
    }
    if (tweak_vibe == "tube_drive") {
        p.drive_db = 4.0f;
        p.saturation_drive = 0.85f;
        p.saturation_mix = 0.95f;
        p.harmonic_odd_even = 0.8f;
        return {p, "Heavy asymmetric tube saturation with rich 2nd-order harmonics"};
    }
    if (tweak_vibe == "air_presence") {
        p.highpass_freq = 35.0f;
        p.presence_boost_hz = 8500.0f;
        p.presence_boost_db = 4.5f;
        p.mud_cut_db = 3.0f;
        return {p, "+4.5dB air presence boost at 8.5kHz and 300Hz boxiness scoop"};
    }
    // This branch edits the caller's samples as well as the settings, which is why the buffer is
    // taken by mutable reference. For example, 0.3 becomes 614.4 steps, rounds to 614 and returns
    // as about 0.2998; magnitudes below 1/4096 become zero.
    if (tweak_vibe == "vintage_12bit") {
        // 12-bit steps, rounding half away from zero.
        for (float& x : samples) x = std::round(x * 2048.0f) / 2048.0f;
        p.lowpass_freq = 11500.0f;
        p.drive_db = 2.0f;
        p.saturation_drive = 0.5f;
        p.harmonic_odd_even = -0.5f;
        return {p, "12-bit linear quantization with 11.5kHz analog roll-off and odd harmonics"};
    }
    if (tweak_vibe == "lofi_cassette") {
        p.lowpass_freq = 9500.0f;
        p.drive_db = 3.0f;
        p.saturation_drive = 0.7f;
        p.saturation_mix = 0.85f;
        p.harmonic_odd_even = 0.3f;
        p.mud_freq = 400.0f;
        p.mud_cut_db = 2.0f;
        p.wow_flutter = 0.65f;
        return {p, "Cassette tape saturation with pitch wow/flutter and 9.5kHz warmth filter"};
    }
    if (tweak_vibe == "dark_filtered") {
        p.eq_200hz = 2.5f;
        p.lowpass_freq = 2200.0f;
        p.transient_attack_boost = -1.0f;
        return {p, "Dark 2.2kHz lowpass filter with low-end body boost for ghost layer"};
    }
    // The two pitch vibes land here too, since their shift is done by the caller before this call,
    // as does any id without a branch above.
    return {enhancer::get_preset_by_vibe(tweak_vibe), "Applied " + tweak_vibe + " studio mastering DSP"};
}

// The sign is printed for positive values too: 3 gives "+3.0" and -2 gives "-2.0". Even the
// largest finite float fits in the buffer.
std::string signed_one_decimal(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%+.1f", static_cast<double>(value));
    return text;
}

}  // namespace

// The first string of each entry is the id that callers pass back as tweak_vibe. It must match the
// literals compared in tweak_settings and tweak_and_morph_sound exactly, or the vibe falls through
// to the generic preset lookup.
std::vector<TweakVibeInfo> all_tweak_vibes() {
    return {
        {"vintage_12bit", "Vintage 12-Bit MPC Grit",
         "Authentic SP-1200 / MPC 60 12-bit linear quantization, 11kHz low-pass roll-off, and warm harmonic drive.",
         "12-Bit Lo-Fi", "Disc", "purple"},
        {"max_punch", "Maximum Punch & Attack",
         "Sharper transient spike (+6dB attack), tightened decay, and 30Hz subsonic cleanup to cut through heavy 808s.",
         "Hard Transient", "Zap", "amber"},
        {"lofi_cassette", "Lo-Fi Tape & Cassette",
         "Warm analog tape saturation with subtle pitch wow & flutter modulation and 400Hz boxiness notch.",
         "Tape Cassette", "Radio", "emerald"},
        {"pitch_drop_sub", "Pitch Drop -2 Semitones (Deep Sub)",
         "Pitched down 2 semitones via clean resampling for deeper fundamental sub weight.", "Tuned Deep",
         "ArrowDown", "blue"},
        {"pitch_lift_snap", "Pitch Lift +3 Semitones (Crisp Snap)",
         "Pitched up 3 semitones for higher crack, snappy presence, and tighter duration.", "Tuned High", "ArrowUp",
         "cyan"},
        {"dark_filtered", "Dark & Muffled Filter (Ghost Layer)",
         "Smooth 2kHz low-pass filter roll-off with low-end boost, turning duplicate into an ambient background "
         "layer.",
         "Dark Filter", "Sliders", "neutral"},
        {"air_presence", "Air & Crisp Presence",
         "High-shelf boost (+4.5dB at 8kHz) with scooped mud at 300Hz for high-end sparkle.", "Air Presence",
         "Sparkles", "pink"},
        {"tube_drive", "Warm Tube Overdrive",
         "Asymmetric tube saturation with rich even-order harmonics, perfect for gritty boom bap drums.", "Warm Tube",
         "Flame", "red"},
    };
}

// "Big Kick.wav" with "max_punch" gives "Big_Kick_Vibe_max_punch.wav". The semitone amount is not
// part of the name, so renders of one source with the same vibe and folder share a path.
std::string tweak_file_name(const std::string& input_path, const std::string& tweak_vibe) {
    std::string stem = "sound";
    // A missing stem or one that is not valid UTF-8 leaves the fallback "sound" in place.
    if (const auto raw = path_text::file_stem(input_path); raw && unicode::is_valid_utf8(*raw)) stem = *raw;
    std::replace(stem.begin(), stem.end(), ' ', '_');
    std::string vibe = tweak_vibe;
    for (char& c : vibe) {
        // Separators are replaced because the name is later joined to the output folder, where a
        // slash in the vibe would point into another directory. A NUL would cut the path short at
        // the system call.
        if (c == ' ' || c == '/' || c == '\\' || c == '\0') c = '_';
    }
    return stem + "_Vibe_" + vibe + ".wav";
}

Result<TweakDuplicateResult> tweak_and_morph_sound(const std::string& input_path, const std::string& tweak_vibe,
                                                   std::optional<float> custom_semitones,
                                                   std::optional<std::uint64_t> target_pad,
                                                   const std::string& output_folder) {
    // The varispeed length follows the shift: beyond two octaves a slip of the hand asks for
    // absurd lengths (−1,000 would be ~10^25 frames).
    if (custom_semitones && !(std::fabs(*custom_semitones) <= max_custom_semitones)) {
        // The test is written as "not within the limit" so that NaN, which fails every ordered
        // comparison, is rejected here as well.
        return fail("Custom semitones must be between -24 and 24");
    }
    const std::filesystem::path folder(output_folder);
    std::error_code folder_error;
    // The error_code overload reports failure without throwing, and a folder that already exists
    // is not an error. This runs before the input is checked, so a missing input can still leave a
    // new folder behind.
    std::filesystem::create_directories(folder, folder_error);
    if (folder_error) return fail(folder_error.message());
    struct stat info {};
    if (::stat(input_path.c_str(), &info) != 0) return fail("Audio file does not exist: " + input_path);
    Result<wav_io::PcmAudio> audio = wav_io::read_wav_f32(input_path);
    if (!audio.ok()) return fail(audio.error());
    wav_io::PcmAudio& pcm = audio.value();
    if (pcm.samples.empty()) return fail("Audio file is empty");

    std::vector<std::string> notes;
    // Absent and zero mean the same from here on. With "pitch_drop_sub", an explicit 0 still
    // becomes -2, while an explicit 5 replaces the vibe's own shift.
    float semitones = custom_semitones.value_or(0.0f);
    if (tweak_vibe == "pitch_drop_sub" && semitones == 0.0f) semitones = -2.0f;
    if (tweak_vibe == "pitch_lift_snap" && semitones == 0.0f) semitones = 3.0f;
    if (std::fabs(semitones) > 0.01f) {
        pcm.samples = enhancer::pitch_shift_samples(pcm.samples, pcm.channels, semitones);
        notes.push_back("Pitch shifted " + signed_one_decimal(semitones) + " semitones");
    }
    // Must follow the pitch shift and precede the chain: the 12-bit vibe quantizes pcm.samples in
    // place, and resampling afterwards would blend its steps into in-between values.
    auto [settings, settings_note] = tweak_settings(tweak_vibe, pcm.samples);
    notes.push_back(std::move(settings_note));
    std::vector<float> samples =
        enhancer::process_audio_buffer_multichannel(pcm.samples, pcm.sample_rate, pcm.channels, settings);

    // One peak is taken across all channels, so they share a gain and keep their balance going
    // into the tanh.
    float peak = 0.0f;
    for (float x : samples) peak = std::max(peak, std::fabs(x));
    // Near-silent audio, at or below about -80 dBFS, is left as it is, which avoids dividing by
    // zero and lifting faint noise to full level. With a peak of 0.5 the gain is about 1.89, so a
    // 0.25 sample becomes 0.472 and then about 0.44 after tanh.
    if (peak > 0.0001f) {
        for (float& x : samples) x = std::tanh(level_gain / peak * x);
    }

    const std::string name = tweak_file_name(input_path, tweak_vibe);
    const std::filesystem::path path = folder / name;
    if (Result<Done> written = wav_io::write_wav_f32(path, samples, pcm.sample_rate, pcm.bit_depth, pcm.channels);
        !written) {
        return fail(written.error());
    }
    // Measured on the processed float buffer in memory, not on the source. The instrument found
    // here feeds the pitch lookup below, which also takes the path of the file just written.
    const enhancer::SampleMetrics metrics = enhancer::analyze_pcm(samples, pcm.sample_rate, pcm.bit_depth, pcm.channels);
    const audio_engine::PitchAndNote pitch = audio_engine::pitch_hz_and_note(path, name, metrics.instrument);

    TweakDuplicateResult result;
    result.original_path = input_path;
    // File system paths may hold arbitrary bytes, so the text placed in the result is made valid
    // UTF-8; the file itself keeps the native path.
    result.output_path = unicode::to_valid_utf8(path.native());
    result.filename = unicode::to_valid_utf8(name);
    result.tweak_vibe = tweak_vibe;
    // Notes are joined in processing order with a bullet, as in "Pitch shifted -2.0 semitones •
    // Applied pitch_drop_sub studio mastering DSP". The settings note is always present, so the
    // text has at least one part.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) result.applied_notes += " \xE2\x80\xA2 ";
        result.applied_notes += notes[i];
    }
    result.peak_db = metrics.peak_db;
    result.rms_db = metrics.rms_db;
    result.note = pitch.note;
    result.pitch_hz = pitch.hz;
    result.duration_sec = metrics.duration_sec;
    // Passed through from the caller unchanged; it has no effect on the rendering.
    result.target_pad = target_pad;
    return result;
}

}  // namespace tessaloom::duplicate_detector
