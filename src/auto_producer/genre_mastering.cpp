/*
 * Picks polishing settings for a sample from its category text and applies them to a WAV file. The
 * category is reduced to a class, the class selects a column of fixed settings, and for kicks
 * alone the catalog's style then replaces four of those values within limits. The resulting
 * parameters serve both polish_sample_file, which reads, processes and writes the audio, and
 * mastering_notes, which describes them in words. Passing the same parameters to both keeps the
 * notes true to the sound. No state is kept between calls.
 */
#include "auto_producer/genre_mastering.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "auto_producer/genre_catalog.h"
#include "base/unicode_text.h"
#include "sample_enhancer/polishing_chain.h"
#include "wav_io/wav_file.h"

namespace tessaloom::auto_producer {

namespace {

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// One column of the settings table; the kick's four kick-style fields hold their defaults.
struct ClassColumn {
    // Becomes the end of vibe_name, as in "trap_Kick".
    const char* suffix;
    float eq_200hz;
    float highpass_freq;
    float lowpass_freq;
    float drive_db;
    float comp_threshold;
    float comp_ratio;
    float comp_attack_ms;
    float comp_release_ms;
    float clipper_threshold;
    float transient_attack_boost;
    float transient_sustain_db;
    float saturation_drive;
    float saturation_mix;
    float harmonic_odd_even;
    float presence_boost_hz;
    float presence_boost_db;
    float mud_freq;
    float mud_cut_db;
    float mud_q;
    float harshness_freq;
    float harshness_cut_db;
    float wow_flutter;
    bool strict_mono_sub;
};

// In MasteringClass order.
constexpr ClassColumn columns[] = {
    {"Kick", -1.5f, 30.0f, 18000.0f, 1.5f, -10.0f, 3.5f, 15.0f, 60.0f, -0.8f, 5.0f, 0.0f, 0.2f, 0.3f, 0.2f, 4500.0f,
     1.8f, 320.0f, 3.5f, 1.4f, 3800.0f, 1.5f, 0.0f, true},
    {"808", -1.0f, 26.0f, 6000.0f, 1.5f, -8.0f, 3.5f, 25.0f, 120.0f, -0.8f, 1.5f, 1.5f, 0.25f, 0.35f, 0.2f, 2000.0f,
     1.0f, 220.0f, 2.5f, 1.3f, 3200.0f, 0.0f, 0.0f, true},
    {"Snare", -3.0f, 95.0f, 19000.0f, 2.5f, -12.0f, 3.0f, 8.0f, 80.0f, -1.0f, 5.5f, -0.5f, 0.3f, 0.35f, -0.2f, 4200.0f,
     3.5f, 390.0f, 4.5f, 1.6f, 3600.0f, 2.5f, 0.0f, false},
    {"Clap", -3.5f, 120.0f, 18500.0f, 2.0f, -12.0f, 3.0f, 4.0f, 60.0f, -1.0f, 6.0f, -1.0f, 0.25f, 0.3f, 0.1f, 3500.0f,
     4.0f, 440.0f, 4.0f, 1.5f, 4000.0f, 2.0f, 0.0f, false},
    {"HiHat", -6.0f, 380.0f, 20000.0f, 1.0f, -14.0f, 2.5f, 2.0f, 40.0f, -1.2f, 3.5f, -1.5f, 0.2f, 0.25f, 0.4f,
     12000.0f, 3.5f, 480.0f, 3.0f, 1.2f, 5500.0f, 2.0f, 0.0f, false},
    {"Cymbal", -6.0f, 450.0f, 20000.0f, 0.5f, -15.0f, 2.0f, 10.0f, 300.0f, -1.5f, 2.5f, 0.0f, 0.15f, 0.2f, 0.3f,
     14000.0f, 3.0f, 550.0f, 2.5f, 1.0f, 4800.0f, 1.5f, 0.0f, false},
    {"Perc", -3.0f, 180.0f, 18000.0f, 2.0f, -12.0f, 3.0f, 5.0f, 70.0f, -1.0f, 4.5f, -0.5f, 0.3f, 0.35f, 0.2f, 5000.0f,
     3.0f, 360.0f, 3.5f, 1.5f, 4200.0f, 1.8f, 0.0f, false},
    {"General", -2.0f, 120.0f, 17000.0f, 1.5f, -12.0f, 2.5f, 10.0f, 100.0f, -1.0f, 2.5f, 0.0f, 0.25f, 0.3f, 0.2f,
     3000.0f, 2.0f, 320.0f, 3.0f, 1.2f, 3500.0f, 2.0f, 0.0f, false},
};

// Limits a value to low and high, both included. A NaN fails both comparisons and comes back
// unchanged.
float hold(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

// The largest finite float needs 39 digits before the point, so 64 characters hold any value with
// its sign and decimal.
std::string one_decimal(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    return text;
}

// to_chars writes no terminating zero, so the string is cut at the returned end pointer. It gives
// the fewest digits that read back as the same float: 320.0f becomes "320" and 222.5f stays
// "222.5".
std::string shortest(float value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

// Words match anywhere in the text, and the first test that succeeds decides, so the order of the
// tests settles mixed names: "808 Snare" is bass_808 and "Snare Clap" is snare.
MasteringClass mastering_class(std::string_view category) {
    const std::string c = unicode::to_lower(category);
    // Tested before the bass words so that "808 Kick" or "Sub Kick" gets the kick settings and,
    // with them, the chosen kick style.
    if (contains(c, "kick")) return MasteringClass::kick;
    if (contains(c, "808") || contains(c, "bass") || contains(c, "sub")) return MasteringClass::bass_808;
    if (contains(c, "snare")) return MasteringClass::snare;
    if (contains(c, "clap") || contains(c, "snap")) return MasteringClass::clap;
    if (contains(c, "hat") || contains(c, "hihat")) return MasteringClass::hihat;
    if (contains(c, "cymbal") || contains(c, "crash") || contains(c, "ride")) return MasteringClass::cymbal;
    for (std::string_view word : {"perc", "shaker", "rim", "tom", "bongo", "conga"}) {
        if (contains(c, word)) return MasteringClass::perc;
    }
    return MasteringClass::general;
}

enhancer::EnhancerParams get_mastering_dsp_params(std::string_view genre_id, std::string_view kick_style_id,
                                                  std::string_view category) {
    const MasteringClass kind = mastering_class(category);
    // The enum value is the index, so a new class needs its column at the same position in the
    // table.
    const ClassColumn& column = columns[static_cast<std::size_t>(kind)];
    enhancer::EnhancerParams params;
    // The genre id goes in as received, even when the catalog does not know it; an empty id with a
    // kick gives "_Kick".
    params.vibe_name = std::string(genre_id) + "_" + column.suffix;
    params.eq_200hz = column.eq_200hz;
    params.highpass_freq = column.highpass_freq;
    params.lowpass_freq = column.lowpass_freq;
    params.drive_db = column.drive_db;
    params.comp_threshold = column.comp_threshold;
    params.comp_ratio = column.comp_ratio;
    params.comp_attack_ms = column.comp_attack_ms;
    params.comp_release_ms = column.comp_release_ms;
    params.clipper_threshold = column.clipper_threshold;
    params.transient_attack_boost = column.transient_attack_boost;
    params.transient_sustain_db = column.transient_sustain_db;
    params.saturation_drive = column.saturation_drive;
    params.saturation_mix = column.saturation_mix;
    params.harmonic_odd_even = column.harmonic_odd_even;
    params.presence_boost_hz = column.presence_boost_hz;
    params.presence_boost_db = column.presence_boost_db;
    params.mud_freq = column.mud_freq;
    params.mud_cut_db = column.mud_cut_db;
    params.mud_q = column.mud_q;
    params.harshness_freq = column.harshness_freq;
    params.harshness_cut_db = column.harshness_cut_db;
    params.wow_flutter = column.wow_flutter;
    params.strict_mono_sub = column.strict_mono_sub;

    if (kind == MasteringClass::kick) {
        // Only the exact genre is searched: a kick style of another genre leaves the defaults.
        const std::vector<GenreInfo> catalog = get_genre_catalog();
        if (const auto genre = find_genre(catalog, genre_id)) {
            // Both ids must match before anything is replaced, so the four values below change
            // together or not at all.
            if (const auto style = find_kick_style(genre->kick_styles, kick_style_id)) {
                // Half the kick's sub frequency, kept within 25 to 35 Hz: 60 gives 30, 48 gives 24
                // and is raised to 25, 75 gives 37.5 and is lowered to 35.
                params.highpass_freq = hold(style->sub_freq_hz * 0.5f, 25.0f, 35.0f);
                // A style's 8 dB is applied as 5, while 2 dB stays 2.
                params.transient_attack_boost = hold(style->attack_boost_db, 1.5f, 5.0f);
                params.mud_freq = style->mud_cut_hz;
                // Only the depth has an upper limit; the frequency above is taken as it is. A 5.5
                // dB cut becomes 3.5, a 2.5 dB cut stays.
                params.mud_cut_db = std::min(style->mud_cut_db, 3.5f);
            }
        }
    }
    return params;
}

// The minus before the cut and the plus before the attack are fixed text, so both values are
// expected to be positive; the ceiling brings its own sign. The default kick column reads "Notched
// @ 320Hz (-3.5dB), Att +5.0dB, Drive 1.5dB, Ceiling -0.8dBFS".
std::string mastering_notes(const enhancer::EnhancerParams& params) {
    return "Notched @ " + shortest(params.mud_freq) + "Hz (-" + one_decimal(params.mud_cut_db) + "dB), Att +" +
           one_decimal(params.transient_attack_boost) + "dB, Drive " + one_decimal(params.drive_db) +
           "dB, Ceiling " + one_decimal(params.clipper_threshold) + "dBFS";
}

Result<Done> polish_sample_file(const std::filesystem::path& source, const std::filesystem::path& target,
                                const enhancer::EnhancerParams& params) {
    Result<wav_io::PcmAudio> read = wav_io::read_wav_f32(source);
    if (!read.ok()) return fail(read.error());
    wav_io::PcmAudio& audio = read.value();
    // Checked before the chain and the writer run, so a source without audio creates no target.
    if (audio.samples.empty()) return fail("Sample is empty");
    // Overwrites the samples just read; the sample rate and channel count passed here are also the
    // ones written below.
    enhancer::process_audio_buffer_multichannel_in_place(audio.samples, audio.sample_rate, audio.channels, params);
    // The writer keeps 16 bits for sources of 16 bits or fewer and writes 24 bits for deeper ones
    // (float sources included).
    const std::uint16_t depth = audio.bit_depth <= 16 ? 16 : audio.bit_depth;
    return wav_io::write_wav_f32(target, audio.samples, audio.sample_rate, depth, audio.channels);
}

}  // namespace tessaloom::auto_producer
