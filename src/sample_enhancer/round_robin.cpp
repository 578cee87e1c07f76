/*
 * Turns one WAV file into four WAV takes of the same hit. generate_round_robin_variations reads
 * the source once, makes the output folder, then has round_robin_layer build each layer and writes
 * it before it starts the next. Each layer starts from the samples as read, so detuning, filtering
 * and softening never pile up from one layer to another. The layer number ties together the
 * processing, the _RR suffix and the description, so a new layer needs a change in all of these
 * and in the loop bound.
 */
#include "sample_enhancer/round_robin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <system_error>

#include "base/numeric.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "sample_enhancer/pitch_shift.h"
#include "wav_io/wav_file.h"

namespace tessaloom::enhancer {

namespace {

// Layer n takes entry n - 1. \xC2\xA2 is the UTF-8 cent sign; the space behind it matters, because
// a hex digit there would be read as part of the escape.
constexpr std::array<const char*, 4> layer_descriptions{
    "Layer 1: Pristine Fundamental Anchor",
    "Layer 2: Micro-Shift +3\xC2\xA2 & High Sizzle Air",
    "Layer 3: Micro-Shift -3.5\xC2\xA2 & Low-Mid Warmth",
    "Layer 4: Soft-Attack Nuance & Dynamic Velocity Take",
};

// The design frequency at this rate, or nothing when the rate leaves no room for the designs
// (0.49 × rate under 20 Hz).
std::optional<float> limited_frequency(float design_hz, float sample_rate) {
    const float ceiling = 0.49f * sample_rate;
    // The negated test also turns away a NaN. At 8,000 Hz the ceiling is 3,920 Hz, so the shelf
    // moves down to it while the 450 Hz peak keeps its place.
    if (!(ceiling >= 20.0f)) return std::nullopt;
    return std::min(design_hz, ceiling);
}

// Dividing by a0 here lets process leave that term out. The history fields keep their zero
// defaults, so a new section starts from silence.
Biquad normalised(float b0, float b1, float b2, float a0, float a1, float a2) {
    Biquad filter;
    filter.b0 = b0 / a0;
    filter.b1 = b1 / a0;
    filter.b2 = b2 / a0;
    filter.a1 = a1 / a0;
    filter.a2 = a2 / a0;
    return filter;
}

// Each channel through its own copy of `design`.
void filter_channels(std::vector<float>& samples, std::size_t channels, const Biquad& design) {
    // Rounds down, so samples behind the last whole frame stay unfiltered. channels must not be
    // zero.
    const std::size_t frames = samples.size() / channels;
    for (std::size_t c = 0; c < channels; ++c) {
        // A fresh copy for each channel keeps one channel's history out of the next.
        Biquad filter = design;
        for (std::size_t f = 0; f < frames; ++f) {
            float& x = samples[f * channels + c];
            x = filter.process(x);
        }
    }
}

// Scales the first 1.5 ms by a rising power curve and everything after it by the constant soft
// gain. At 44,100 Hz the attack is 66 frames: frame 0 is silent, frame 33 gets 0.5^1.5 × 0.944,
// about 0.334, and from frame 66 on the gain is 0.944.
void soften_attack(std::vector<float>& samples, std::size_t channels, float sample_rate) {
    const std::size_t frames = samples.size() / channels;
    if (frames == 0) return;
    const std::size_t attack = saturating_trunc<std::size_t>(std::round(sample_rate * 0.0015f));
    // A sound shorter than the attack ramps over its own length instead. An attack that rounds to
    // 0 does no harm as a divisor, since no i is then below it.
    const std::size_t divisor = std::min(attack, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float gain =
            i < attack ? std::pow(static_cast<float>(i) / static_cast<float>(divisor), 1.5f) * round_robin_soft_gain
                       : round_robin_soft_gain;
        for (std::size_t c = 0; c < channels; ++c) samples[i * channels + c] *= gain;
    }
}

}  // namespace

Biquad Biquad::new_peak(float sample_rate) {
    const std::optional<float> f0 = limited_frequency(450.0f, sample_rate);
    if (!f0) return Biquad{};
    // The gain at the centre is a², about 1.0471 or +0.4 dB, hence the 40 in the exponent.
    const float a = 1.023293f;  // 10^(0.4/40)
    const float w0 = 2.0f * std::numbers::pi_v<float> * *f0 / sample_rate;
    const float alpha = std::sin(w0) / 2.0f;
    const float cos_w0 = std::cos(w0);
    return normalised(1.0f + alpha * a, -2.0f * cos_w0, 1.0f - alpha * a, 1.0f + alpha / a, -2.0f * cos_w0,
                      1.0f - alpha / a);
}

Biquad Biquad::new_high_shelf(float sample_rate) {
    const std::optional<float> f0 = limited_frequency(8500.0f, sample_rate);
    if (!f0) return Biquad{};
    const float a = 1.020352f;             // 10^(0.35/40)
    // Worked out from a by hand; the two must change together.
    const float two_sqrt_a = 2.0202496f;   // 2√A
    const float w0 = 2.0f * std::numbers::pi_v<float> * *f0 / sample_rate;
    const float alpha = std::sin(w0) / 2.0f * std::numbers::sqrt2_v<float>;
    const float cos_w0 = std::cos(w0);
    return normalised(a * ((a + 1.0f) + (a - 1.0f) * cos_w0 + two_sqrt_a * alpha),
                      -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cos_w0),
                      a * ((a + 1.0f) + (a - 1.0f) * cos_w0 - two_sqrt_a * alpha),
                      (a + 1.0f) - (a - 1.0f) * cos_w0 + two_sqrt_a * alpha,
                      2.0f * ((a - 1.0f) - (a + 1.0f) * cos_w0),
                      (a + 1.0f) - (a - 1.0f) * cos_w0 - two_sqrt_a * alpha);
}

std::vector<float> round_robin_layer(int layer, std::span<const float> source, std::uint32_t sample_rate,
                                     std::uint16_t channels) {
    // A channel count of 0 is treated as 1, because the helpers divide by it.
    const std::size_t channel_count = std::max<std::size_t>(channels, 1);
    const float rate = static_cast<float>(sample_rate);
    switch (layer) {
        case 2: {
            std::vector<float> out = pitch_shift_samples(source, channels, 0.03f);
            filter_channels(out, channel_count, Biquad::new_high_shelf(rate));
            return out;
        }
        case 3: {
            std::vector<float> out = pitch_shift_samples(source, channels, -0.035f);
            filter_channels(out, channel_count, Biquad::new_peak(rate));
            return out;
        }
        case 4: {
            std::vector<float> out(source.begin(), source.end());
            soften_attack(out, channel_count, rate);
            return out;
        }
        // Layer 1, and any number without a case of its own, is a plain copy.
        default:
            return std::vector<float>(source.begin(), source.end());
    }
}

// Invalid UTF-8 is replaced before escaping, so the text is valid whatever bytes the path holds.
// C:\kit comes out as "C:\\kit", quotes included.
std::string quoted_path_text(std::string_view path) {
    std::string quoted = "\"";
    for (char c : unicode::to_valid_utf8(path)) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

Result<RoundRobinResult> generate_round_robin_variations(const std::string& source_path,
                                                         const std::string& output_folder) {
    std::error_code status_error;
    (void)std::filesystem::status(source_path, status_error);
    // Asked before the read, so that a path without a status gets this text and not the reader's.
    if (status_error) return fail("Source sample not found: " + quoted_path_text(source_path));
    Result<wav_io::PcmAudio> audio = wav_io::read_wav_f32(source_path);
    if (!audio.ok()) return fail(audio.error());
    const wav_io::PcmAudio& pcm = audio.value();
    const std::filesystem::path folder(output_folder);
    std::error_code folder_error;
    // Comes after the read, so an unreadable source leaves no new folder behind. A folder that
    // already exists is not an error.
    std::filesystem::create_directories(folder, folder_error);
    if (folder_error) return fail(folder_error.message());

    std::string stem = "sample";
    if (const auto raw = path_text::file_stem(source_path); raw && unicode::is_valid_utf8(*raw)) stem = *raw;

    RoundRobinResult result;
    result.original_file = unicode::to_valid_utf8(source_path);
    for (int layer = 1; layer <= 4; ++layer) {
        const std::vector<float> samples = round_robin_layer(layer, pcm.samples, pcm.sample_rate, pcm.channels);
        const std::string name = stem + "_RR" + std::to_string(layer);
        const std::filesystem::path path = folder / (name + ".wav");
        if (Result<Done> written = wav_io::write_wav_f32(path, samples, pcm.sample_rate, pcm.bit_depth, pcm.channels);
            !written) {
            return fail(written.error());
        }
        // The three lists grow together and only after a successful write, so the same index in
        // each means the same layer.
        result.variation_files.push_back(unicode::to_valid_utf8(path.native()));
        result.variation_names.push_back(name);
        result.variation_descriptions.push_back(layer_descriptions[static_cast<std::size_t>(layer - 1)]);
    }
    return result;
}

}  // namespace tessaloom::enhancer
