/*
 * Splits a loop at its attacks and describes each segment by level, punch, rough frequency, pitch
 * and a guessed drum type. The file entry point only reads the audio and passes it on to the
 * analysis of samples in memory. That one mixes to mono, picks onsets from the ranked candidates,
 * sorts them and measures the stretch from each onset to the next, the last one running to the end
 * of the audio.
 */
#include "sample_enhancer/loop_transients.h"

#include <algorithm>
#include <cmath>

#include "audio_engine/classification.h"
#include "base/numeric.h"
#include "sample_enhancer/loop_onsets.h"
#include "wav_io/wav_file.h"

namespace tessaloom::enhancer {

namespace {

constexpr std::size_t max_onsets = 32;  // frame 0 and 31 attacks

float level_db(float level) {
    // The inner floor keeps log10 away from zero. A level of 0.5 gives about -6 dB, 0.0001 or less
    // gives -80, and anything above full scale gives 0.
    return clamp_min_max(20.0f * std::log10(std::max(level, 0.00001f)), -80.0f, 0.0f);
}

// Measures frames [start, end) of the mono mix; n = end − start > 0.
TransientCandidate measure_segment(std::span<const float> mono, std::size_t start, std::size_t end,
                                   std::uint32_t sample_rate) {
    const std::span<const float> segment = mono.subspan(start, end - start);
    const std::size_t n = segment.size();
    float peak = 0.0f;
    // Summed in double, so small squares aren't lost against a large running sum in long segments.
    double sum_of_squares = 0.0;
    std::size_t crossings = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = segment[i];
        peak = std::max(peak, std::fabs(x));
        sum_of_squares += static_cast<double>(x) * static_cast<double>(x);
        // Zero counts as positive, so digital silence has no crossings.
        if (i > 0 && ((segment[i - 1] < 0.0f) != (x < 0.0f))) ++crossings;
    }
    const float rate = static_cast<float>(sample_rate);
    const float rms = static_cast<float>(std::sqrt(sum_of_squares / static_cast<double>(n)));
    const float zero_crossing_rate = static_cast<float>(crossings) / static_cast<float>(n);

    TransientCandidate entry;
    entry.peak_db = level_db(peak);
    entry.rms_db = level_db(rms);
    // Peak over RMS on a scale of 20 dB: a 12 dB difference gives 0.6. Silence has both levels at
    // -80 and gets the minimum of 0.1.
    entry.punch = clamp_min_max(std::max(entry.peak_db - entry.rms_db, 0.0f) / 20.0f, 0.1f, 1.0f);
    // Estimated from crossings, not from a spectrum. A 1000 Hz tone crosses zero 2000 times a
    // second, and half of that gives 1000 again.
    entry.centroid_hz = clamp_min_max(zero_crossing_rate * rate * 0.5f, 60.0f, 16000.0f);

    // Without a detected pitch, a fixed pitch and note are chosen by the frequency estimate, so
    // these fields are filled either way.
    if (auto pitch = audio_engine::detect_pitch_autocorrelation(segment, sample_rate)) {
        entry.detected_pitch_hz = pitch->hz;
        entry.detected_note = pitch->note;
    } else if (entry.centroid_hz < 300.0f) {
        entry.detected_pitch_hz = 55.0f;
        entry.detected_note = "A1";
    } else if (entry.centroid_hz > 3500.0f) {
        entry.detected_pitch_hz = 8000.0f;
        entry.detected_note = "C";
    } else {
        entry.detected_pitch_hz = 220.0f;
        entry.detected_note = "A";
    }

    // The order matters, as the first match wins. At 44100 Hz a crossing rate of 0.1 means 2205
    // Hz, which is neither Kick nor Hihat; a punch of 0.6 then makes it Snare, and 0.35 makes it
    // Percussion.
    if (zero_crossing_rate < 0.08f && entry.centroid_hz < 300.0f) {
        entry.detected_type = "Kick";
    } else if (zero_crossing_rate > 0.22f || entry.centroid_hz > 3500.0f) {
        entry.detected_type = "Hihat";
    } else if (entry.centroid_hz >= 300.0f && entry.centroid_hz <= 3500.0f && entry.punch > 0.4f) {
        entry.detected_type = "Snare";
    } else {
        entry.detected_type = "Percussion";
    }
    return entry;
}

}  // namespace

Result<std::vector<TransientCandidate>> analyze_transients_of(std::span<const float> interleaved,
                                                              std::uint32_t sample_rate, std::uint16_t channels) {
    if (interleaved.empty()) return fail("Audio file is empty");
    const std::size_t channel_count = std::max<std::size_t>(channels, 1);
    const std::size_t frames = interleaved.size() / channel_count;
    if (frames < sample_rate / 100) return fail("Audio file is too short (minimum 10ms)");
    const std::vector<float> mono = mono_mix(interleaved, channels);

    // Attacks at least 50 ms from every onset already taken (frame 0 included) and more than
    // 10 ms from either end, strongest first.
    const std::size_t spacing = frames_from(static_cast<float>(sample_rate) * 0.05f);
    const std::size_t margin = sample_rate / 100;
    // Frame 0 is always an onset, so the audio before the first attack gets a segment too.
    std::vector<std::size_t> onsets{0};
    for (const OnsetCandidate& candidate : onset_candidates(mono, sample_rate)) {
        // Candidates arrive strongest first, so the limit drops the weakest.
        if (onsets.size() >= max_onsets) break;
        const std::size_t position = candidate.position;
        const bool too_close = std::any_of(onsets.begin(), onsets.end(), [&](std::size_t onset) {
            const std::size_t distance = position > onset ? position - onset : onset - position;
            return distance < spacing;
        });
        if (too_close) continue;
        if (margin < position && position + margin < frames) onsets.push_back(position);
    }
    // Each segment ends where the next onset starts, so the onsets must be in time order, not
    // strength order.
    std::sort(onsets.begin(), onsets.end());
    onsets.erase(std::unique(onsets.begin(), onsets.end()), onsets.end());

    const float rate = static_cast<float>(sample_rate);
    std::vector<TransientCandidate> entries;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const std::size_t start = onsets[i];
        const std::size_t end = i + 1 < onsets.size() ? onsets[i + 1] : frames;
        // An empty segment (a file without a whole frame) has nothing to measure.
        if (end <= start || end - start < margin) continue;
        TransientCandidate entry = measure_segment(mono, start, end, sample_rate);
        // Counts the entries kept, so the indexes stay consecutive when a segment is skipped.
        entry.slice_index = entries.size();
        // These two index the interleaved buffer, while the times below are based on frames: in
        // stereo, frame 100 becomes sample 200.
        entry.start_sample = start * channel_count;
        entry.end_sample = end * channel_count;
        // Over a rate of 0 these are not numbers and reach the reply as null.
        entry.start_sec = static_cast<float>(start) / rate;
        entry.duration_sec = static_cast<float>(end - start) / rate;
        entries.push_back(std::move(entry));
    }
    return entries;
}

Result<std::vector<TransientCandidate>> analyze_loop_transients(const std::filesystem::path& path) {
    Result<wav_io::PcmAudio> audio = wav_io::read_wav_f32(path);
    // The reader's error text is passed on unchanged.
    if (!audio.ok()) return fail(audio.error());
    const wav_io::PcmAudio& pcm = audio.value();
    return analyze_transients_of(pcm.samples, pcm.sample_rate, pcm.channels);
}

}  // namespace tessaloom::enhancer
