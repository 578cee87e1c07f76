/*
 * Fills one record from a path, and later steps build on earlier ones: the names give the
 * category, which sets the brightness of a WAV file and decides whether its samples are searched
 * for a pitch. Format and length come from the first source that works: the WAV reader, a FLAC or
 * AIFF header, then a guess from the file size. Tags are made from the values gathered by then, so
 * they follow every branch.
 */
#include "audio_engine/file_probe.h"

#include <sys/stat.h>

#include <algorithm>

#include "audio_engine/acoustic_tags.h"
#include "audio_engine/classification.h"
#include "audio_engine/pitch_from_reader.h"
#include "base/unicode_text.h"
#include "wav_io/audio_headers.h"
#include "wav_io/wav_io.h"

namespace tessaloom::audio_engine {

namespace {

// 44.1 kHz stereo 16-bit: bytes per second, used to guess the length of a file we cannot decode.
constexpr float estimated_bytes_per_second = 176400.0f;

// 882,000 bytes give 5 s; 10,000 bytes give about 0.06 s, raised to 0.2. A path that cannot be
// looked up gets 0.5.
float estimated_duration(const std::filesystem::path& path) {
    struct stat info {};
    // c_str() ends at an embedded NUL, so stat would measure a different, shorter path.
    if (path.native().find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return 0.5f;
    const float seconds = static_cast<float>(static_cast<std::uint64_t>(info.st_size)) / estimated_bytes_per_second;
    return std::clamp(seconds, 0.2f, 10.0f);
}

bool is_pitched(std::string_view category) {
    return category == category_kick || category == category_bass || category == category_synth ||
           category == category_vocal;
}

}  // namespace

float category_brightness(std::string_view category) {
    if (category == category_kick) return 450.0f;
    if (category == category_bass) return 350.0f;
    if (category == category_loop) return 2500.0f;
    if (category == category_snare) return 2800.0f;
    if (category == category_hihat) return 6800.0f;
    if (category == category_vocal) return 1800.0f;
    if (category == category_synth) return 2200.0f;
    return 3200.0f;
}

SampleInfo inspect_audio_file(const std::filesystem::path& path) {
    SampleInfo info;
    info.filename = sample_file_name(path);
    const std::string folder = sample_folder_name(path);
    info.category_heuristic = infer_category(info.filename, folder);
    info.perc_type = infer_perc_type(info.filename);

    // A note in the name wins: detection and the category fallback run only while this is empty.
    std::optional<PitchAndNote> pitch = parse_note_from_filename(info.filename);
    auto reader = wav_io::open(path);
    if (reader) {
        const wav_io::WavFormat& format = reader->format();
        info.channels = format.channels;
        info.sample_rate = format.sample_rate;
        info.bit_depth = format.bits_per_sample;
        // A header with sample rate 0 gives a duration of 0, not infinity.
        info.duration = format.sample_rate == 0
                             ? 0.0f
                             : static_cast<float>(reader->frames()) / static_cast<float>(format.sample_rate);
        info.brightness = category_brightness(info.category_heuristic);
        // The reader still stands at the first sample: detect from it instead of opening the
        // file a second time (same samples, same result).
        if (!pitch && is_pitched(info.category_heuristic)) pitch = detect_pitch_from_reader(reader.value());
    } else if (const std::optional<wav_io::StreamHeader> header = wav_io::read_flac_or_aiff_header(path)) {
        // FLAC and AIFF headers state the exact length: curation limits depend on it.
        info.channels = header->channels;
        info.sample_rate = header->sample_rate;
        info.bit_depth = header->bits_per_sample;
        info.duration = static_cast<float>(header->duration());
        info.brightness = 2400.0f;
    } else {
        info.duration = estimated_duration(path);
        info.channels = 2;
        info.sample_rate = 44100;
        info.bit_depth = 16;
        info.brightness = 2400.0f;
    }
    // The pitch is dereferenced unchecked below, so it must hold a value from here on.
    if (!pitch) pitch = category_fallback_pitch(info.category_heuristic);

    info.note = pitch->note;
    info.pitch_hz = pitch->hz;
    // The 120 is the tempo stored in bpm further down, which is not set yet; change both together.
    info.tags = generate_acoustic_tags(info.filename, info.category_heuristic, info.note, pitch->hz, info.duration,
                                       info.brightness, 120, info.sample_rate, info.bit_depth);
    // The condition groups as (longer than 2 s or loop category). Exactly 2 s stays a one-shot,
    // while an undecodable file of 400,000 bytes, estimated at about 2.27 s, counts as a loop.
    info.sample_type = info.duration > 2.0f || info.category_heuristic == category_loop ? "loop" : "one_shot";
    info.filepath = unicode::to_valid_utf8(path.native());
    info.bpm = 120;
    info.peak_db = -0.5f;
    info.rms_db = -12.0f;
    info.rating = 0;
    return info;
}

}  // namespace tessaloom::audio_engine
