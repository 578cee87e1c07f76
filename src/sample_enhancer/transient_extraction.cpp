/*
 * Cuts one hit out of a loop and saves it as a WAV file of its own. `extract_and_tune_transient`
 * drives the work: it reads and analyses the loop, lets `choose_transient` pick an entry, copies
 * that segment, then fades, shifts and levels the copy before writing it. `semitones_to_key`
 * supplies the shift, which also feeds the reported note, the pitch and the file name. Positions
 * from the analysis count interleaved samples, while the cutting works in frames, so they are
 * divided by the channel count first.
 */
#include "sample_enhancer/transient_extraction.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "audio_engine/classification.h"
#include "base/numeric.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "sample_enhancer/loop_onsets.h"
#include "sample_enhancer/pitch_shift.h"
#include "sample_enhancer/sample_metrics.h"
#include "wav_io/wav_file.h"

namespace tessaloom::enhancer {

namespace {

constexpr float level_gain = 0.94406086f;  // −0.5 dB before the tanh

bool is_one_shot_request(std::string_view lowered) { return lowered == "one-shot" || lowered == "oneshot"; }

// Index of the best entry among those `eligible` accepts: `better(candidate, best)` replaces
// the best, so a strict comparison keeps the earliest of equals and a non-strict the latest.
template <class Eligible, class Better>
std::optional<std::size_t> best_index(std::span<const TransientCandidate> list, Eligible eligible, Better better) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!eligible(list[i])) continue;
        // The first eligible entry is taken without a comparison; `better` only runs once there is
        // a best to compare with.
        if (!best || better(list[i], list[*best])) best = i;
    }
    return best;
}

// Length range in seconds by drum type: a segment is cut to the upper bound, never lengthened.
std::pair<float, float> length_range(std::string_view detected_type) {
    if (detected_type == "Kick") return {0.45f, 2.0f};
    if (detected_type == "Snare") return {0.5f, 2.0f};
    if (detected_type == "Hihat") return {0.25f, 1.0f};
    return {0.8f, 4.0f};
}

// `channels` must not be zero. At 44.1 kHz the fade-in takes 66 frames and the fade-out 1102; the
// minimums of 4 and 16 frames matter only at very low rates. In a segment shorter than both, the
// fades overlap and their gains multiply.
void fade_segment(std::span<float> samples, std::size_t channels, float rate) {
    const std::size_t frames = samples.size() / channels;
    const std::size_t fade_in = frames_from(std::max(rate * 0.0015f, 4.0f));
    const std::size_t fade_out = frames_from(std::max(rate * 0.025f, 16.0f));
    for (std::size_t m = 0; m < std::min(frames, fade_in); ++m) {
        const float gain = static_cast<float>(m) / static_cast<float>(fade_in);
        for (std::size_t c = 0; c < channels; ++c) samples[m * channels + c] *= gain;
    }
    for (std::size_t k = 0; k < std::min(frames, fade_out); ++k) {
        // `k` counts back from the last frame, which becomes zero. The exponent bends the curve:
        // halfway through, the gain is 0.35 instead of 0.5.
        const float gain = std::pow(static_cast<float>(k) / static_cast<float>(fade_out), 1.5f);
        const std::size_t frame = frames - 1 - k;
        for (std::size_t c = 0; c < channels; ++c) samples[frame * channels + c] *= gain;
    }
}

void level(std::span<float> samples) {
    float peak = 0.0f;
    for (float x : samples) peak = std::max(peak, std::fabs(x));
    // Near-silence is left alone; dividing by so small a peak would blow noise up to full level.
    if (!(peak > 0.0001f)) return;
    // The loudest sample becomes tanh(0.944), about 0.74, whatever the input peak was. Quiet
    // samples stay almost linear: with a peak of 0.5, a sample of 0.05 becomes about 0.094.
    for (float& x : samples) x = std::tanh(x * level_gain / peak);
}

// 3 gives "_+3st", -2 gives "_-2st", and 0 adds nothing to the name.
std::string shift_suffix(int semitones) {
    if (semitones == 0) return {};
    return std::string("_") + (semitones > 0 ? "+" : "-") + std::to_string(std::abs(semitones)) + "st";
}

}  // namespace

const std::vector<std::string>& pitch_class_names() {
    static const std::vector<std::string> names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names;
}

const TransientCandidate& choose_transient(std::span<const TransientCandidate> list, std::string_view transient_type,
                                           std::optional<std::size_t> slice_index) {
    // A slice index overrides the drum type. It is matched against the entry's own `slice_index`,
    // not its position in the list.
    if (slice_index) {
        for (const TransientCandidate& entry : list) {
            if (entry.slice_index == *slice_index) return entry;
        }
        return list.front();
    }
    if (list.size() == 1) return list.front();
    const std::string kind = unicode::to_lower(transient_type);
    if (is_one_shot_request(kind)) return list.front();

    auto lower_centroid = [](const TransientCandidate& a, const TransientCandidate& b) {
        return a.centroid_hz < b.centroid_hz;
    };
    // Accepts equal values too, so the latest of equals wins.
    auto not_lower_centroid = [](const TransientCandidate& a, const TransientCandidate& b) {
        return !(a.centroid_hz < b.centroid_hz);
    };
    auto not_lower_punch = [](const TransientCandidate& a, const TransientCandidate& b) {
        return !(a.punch < b.punch);
    };
    std::optional<std::size_t> chosen;
    // The label or a low centroid is enough, and then only the centroid counts: an entry labelled
    // "Snare" at 300 Hz beats one labelled "Kick" at 400 Hz.
    if (kind == "kick") {
        chosen = best_index(
            list, [](const TransientCandidate& e) { return e.detected_type == "Kick" || e.centroid_hz < 450.0f; },
            lower_centroid);
    } else if (kind == "snare") {
        chosen = best_index(list, [](const TransientCandidate& e) { return e.detected_type == "Snare"; },
                            not_lower_punch);
        // Without a labelled snare, the first entry in the middle band is taken: the comparison is
        // constantly false, so nothing replaces it.
        if (!chosen) {
            chosen = best_index(
                list, [](const TransientCandidate& e) { return e.centroid_hz >= 600.0f && e.centroid_hz <= 3500.0f; },
                [](const TransientCandidate&, const TransientCandidate&) { return false; });
        }
    } else if (kind == "hihat" || kind == "hat") {
        chosen = best_index(
            list, [](const TransientCandidate& e) { return e.detected_type == "Hihat" || e.centroid_hz > 3500.0f; },
            not_lower_centroid);
    } else {
        chosen = best_index(list, [](const TransientCandidate&) { return true; }, not_lower_punch);
    }
    // With no eligible entry, for instance a hihat request on a loop of low hits, the first one
    // stands in.
    return chosen ? list[*chosen] : list.front();
}

std::optional<int> semitones_to_key(std::string_view detected_note, std::string_view key) {
    const std::optional<int> key_class = audio_engine::note_to_pitch_class(key);
    const std::optional<int> note_class = audio_engine::note_to_pitch_class(detected_note);
    if (!key_class || !note_class) return std::nullopt;
    // The folding takes the shorter way round the octave: A (9) to C (0) gives -9, which becomes
    // +3, and C to B gives 11, which becomes -1. At exactly 6 or -6 both ways are equally long, so
    // neither test touches it.
    int shift = *key_class - *note_class;
    if (shift > 6) shift -= 12;
    if (shift < -6) shift += 12;
    return shift;
}

Result<ExtractTransientResult> extract_and_tune_transient(const std::string& loop_path,
                                                          const std::string& transient_type,
                                                          std::optional<std::size_t> slice_index,
                                                          const std::optional<std::string>& target_key, bool auto_tune,
                                                          std::size_t target_pad, const std::string& output_folder) {
    const std::filesystem::path folder(output_folder);
    std::error_code folder_error;
    // Done before the loop is read, so the folder exists even when a later step fails.
    std::filesystem::create_directories(folder, folder_error);
    if (folder_error) return fail(folder_error.message());
    Result<wav_io::PcmAudio> audio = wav_io::read_wav_f32(loop_path);
    if (!audio.ok()) return fail(audio.error());
    const wav_io::PcmAudio& pcm = audio.value();
    const std::size_t channels = std::max<std::size_t>(pcm.channels, 1);
    Result<std::vector<TransientCandidate>> analysis = analyze_loop_transients(loop_path);
    if (!analysis.ok()) return fail(analysis.error());
    std::vector<TransientCandidate>& transients = analysis.value();
    if (transients.empty()) return fail("No transients detected in audio file");

    const TransientCandidate& entry = choose_transient(transients, transient_type, slice_index);
    const bool one_shot = is_one_shot_request(unicode::to_lower(transient_type));
    const std::size_t frames = pcm.samples.size() / channels;
    const float rate = static_cast<float>(pcm.sample_rate);
    // Clamped to the frames actually read, so the copy below cannot run past the buffer.
    const std::size_t start = std::min(entry.start_sample / channels, frames);
    std::size_t end = std::min(entry.end_sample / channels, frames);
    // A lone transient and a one-shot request keep the full segment from the analysis, with no
    // limit by drum type.
    if (transients.size() != 1 && !one_shot) {
        const auto [shortest, longest] = length_range(entry.detected_type);
        // In single precision, as the segment's own duration is: 22,000 frames at 44.1 kHz stay
        // 22,000 (in double the product falls just short and truncates to 21,999).
        const std::size_t limit = frames_from(clamp_min_max(entry.duration_sec, shortest, longest) * rate);
        // A kick of 3 s is cut to 2 s. One of 0.2 s gets a limit of 0.45 s, but the outer minimum
        // keeps its own end.
        end = std::min(end, start + std::min(limit, frames - start));
    }
    // An end before the start would make an invalid iterator range; this turns it into an empty
    // segment.
    end = std::max(end, start);

    std::vector<float> samples(pcm.samples.begin() + static_cast<std::ptrdiff_t>(start * channels),
                               pcm.samples.begin() + static_cast<std::ptrdiff_t>(end * channels));
    // Fading comes before the shift, so the varispeed scales the fades along with the audio.
    // Levelling follows both and works on the peak they leave.
    fade_segment(samples, channels, rate);

    ExtractTransientResult result;
    result.target_key = unicode::to_upper(unicode::trim(target_key.value_or("C")));
    result.tuned_note = entry.detected_note;
    result.tuned_pitch_hz = entry.detected_pitch_hz;
    int shift = 0;
    if (auto_tune) {
        // A note or key that names no pitch class leaves the shift at zero, which is not an error.
        if (const std::optional<int> to_key = semitones_to_key(entry.detected_note, result.target_key)) {
            shift = *to_key;
        }
    }
    if (shift != 0) {
        samples = pitch_shift_samples(samples, static_cast<std::uint16_t>(channels), static_cast<float>(shift));
        // Dereferenced without a test because a nonzero shift is only possible when
        // `semitones_to_key` could read this note.
        const int note_class = *audio_engine::note_to_pitch_class(entry.detected_note);
        // Adding 12 keeps the index from going negative: C (0) shifted by -1 gives 11, "B".
        result.tuned_note = pitch_class_names()[static_cast<std::size_t>((note_class + shift + 12) % 12)];
        // Twelve semitones double the frequency: 220 Hz shifted by +3 gives about 261.6 Hz.
        result.tuned_pitch_hz = entry.detected_pitch_hz * std::pow(2.0f, static_cast<float>(shift) / 12.0f);
    }
    level(samples);

    std::string stem;
    // A stem that is missing or not valid UTF-8 is replaced, so the output name is built from
    // readable text.
    if (const auto raw = path_text::file_stem(loop_path); raw && unicode::is_valid_utf8(*raw)) {
        stem = *raw;
    } else {
        stem = "Loop";
    }
    std::replace(stem.begin(), stem.end(), ' ', '_');
    // "My Loop.wav" with a kick moved from A to C becomes "My_Loop_Kick_C_+3st.wav".
    const std::string name = stem + "_" + entry.detected_type + "_" + result.tuned_note + shift_suffix(shift) + ".wav";
    const std::filesystem::path path = folder / name;
    if (Result<Done> saved = wav_io::write_wav_f32(path, samples, pcm.sample_rate, pcm.bit_depth, pcm.channels);
        !saved) {
        return fail(saved.error());
    }
    // Measured on the final samples, so duration and levels include the cut, the shift and the
    // levelling.
    const SampleMetrics written = analyze_pcm(samples, pcm.sample_rate, pcm.bit_depth, pcm.channels);

    result.output_path = unicode::to_valid_utf8(path.native());
    result.filename = unicode::to_valid_utf8(name);
    result.transient_type = entry.detected_type;
    result.detected_note = entry.detected_note;
    result.detected_pitch_hz = entry.detected_pitch_hz;
    result.semitones_shifted = static_cast<float>(shift);
    result.auto_tuned = auto_tune;
    result.target_pad = target_pad;
    result.duration_sec = written.duration_sec;
    result.peak_db = written.peak_db;
    result.rms_db = written.rms_db;
    // Moved rather than copied, as nothing reads the list afterwards.
    result.all_transients = std::move(transients);
    return result;
}

}  // namespace tessaloom::enhancer
