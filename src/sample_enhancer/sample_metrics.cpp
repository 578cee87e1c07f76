/*
 * Measures sample buffers and prepares the data for a waveform view. analyze_pcm_without_levels
 * runs strided peaking filters over the buffer to get band levels, derives the centroid from
 * those, and guesses the instrument from bands, centroid and duration, so these steps must keep
 * their order. Levels come separately from running totals through set_levels, which lets a caller
 * gather the totals while another thread is still producing samples. waveform_from_samples takes
 * its outline and onset markers from a mono mix, but its levels and mud frequency from analyze_pcm
 * on the interleaved buffer.
 */
#include "sample_enhancer/sample_metrics.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "sample_enhancer/biquad.h"
#include "sample_enhancer/portable_math.h"
#include "wav_io/wav_file.h"

namespace tessaloom::enhancer {

namespace {

constexpr float silence_db = -96.0f;
// Guards the logarithms as well as the divisions by the loudest band and by the band sum.
constexpr float level_floor = 0.000001f;
constexpr float measurement_gain_db = 6.0f;
constexpr std::array<float, 7> mud_candidates_hz{220, 260, 300, 340, 380, 420, 480};

// What a strided peaking section measures: the whole output for the mud search, or only what
// the +6 dB peak adds (output minus input) for the band levels. The unity pass-through of a
// peaking section would otherwise put every band at half the loudest one or more, the centroid
// above 4 kHz for any sound, and the kick, 808, snare and clap rules out of reach.
enum class PeakingMeasure { whole_output, added_content };

// Sum of squares over every stride-th sample of a fresh peaking section. The section is
// designed for the rate of the samples it sees (rate / stride): designed for the full rate, a
// long file's content would be measured an octave or more too high (a 50 Hz kick of one second
// at 44.1 kHz as 500 Hz). A section that cannot be designed at that rate measures nothing.
double strided_peaking_energy(std::span<const float> samples, std::size_t stride,
                              float centre_hz, float q, float rate, PeakingMeasure measure) {
    const float seen_rate = rate / static_cast<float>(stride);
    // The centre is limited to what the strided rate can carry. One second of mono at 44.1 kHz has
    // stride 10 and a seen rate of 4,410 Hz, so a centre of 5,500 Hz is measured at 2,160.9 Hz.
    std::optional<BiquadCoefficients> coefficients = design_peaking(
        clamp_min_max(centre_hz, 20.0f, 0.49f * seen_rate), seen_rate, q, measurement_gain_db);
    if (!coefficients) {
        return 0.0;
    }
    BiquadFilter filter(*coefficients);
    double energy = 0.0;
    for (std::size_t i = 0; i < samples.size(); i += stride) {
        float y = filter.process(samples[i]);
        if (measure == PeakingMeasure::added_content) {
            y -= samples[i];
        }
        energy += static_cast<double>(y) * static_cast<double>(y);
    }
    return energy;
}

// Takes log10 as ln(level) / ln(10): a level of 0.5 gives about -6.02 dB. The comparison is false
// for NaN, which therefore reads as silence too.
float to_decibels(double level) {
    constexpr double ln10 = 2.30258509299404568402;
    return level > static_cast<double>(level_floor)
               ? static_cast<float>(20.0 * (portable::log(level) / ln10))
               : silence_db;
}

}  // namespace

// The third number is the midpoint of the first two. The band filters compute that midpoint from
// the edges while the centroid reads the stored one, so change them together.
const std::array<SpectrumBand, 8>& spectrum_bands() {
    static const std::array<SpectrumBand, 8> bands{{
        {20, 60, 40},
        {60, 200, 130},
        {200, 500, 350},
        {500, 1000, 750},
        {1000, 3000, 2000},
        {3000, 8000, 5500},
        {8000, 15000, 11500},
        {15000, 20000, 17500},
    }};
    return bands;
}

// Reads up to bands[6] without a check, so the span needs at least seven entries. With a centroid
// of 2,000 Hz, bands[5] at 0.45 and bands[4] at 0.6, a 0.2 s sound is a "Clap" and a 0.3 s one a
// "Snare".
std::string guess_instrument(std::span<const float> bands, float centroid_hz, float duration_sec) {
    const float c = centroid_hz;
    const float d = duration_sec;
    if (c < 350.0f && std::max(bands[0], bands[1]) > 0.6f) {
        return d > 0.7f ? "808" : "Kick";
    }
    if (c > 4000.0f && bands[5] > 0.5f && bands[6] > 0.5f) {
        return "Hihat";
    }
    if (c >= 1200.0f && c <= 3500.0f && bands[5] > 0.4f) {
        return d < 0.25f && bands[4] > 0.5f ? "Clap" : "Snare";
    }
    // Only reached by sounds the rules above let through: a bright one with both bands[5] and
    // bands[6] over 0.5 is already a "Hihat", however long it lasts.
    if (d > 0.8f && bands[6] > 0.7f) {
        return "Cymbal";
    }
    return "Percussion";
}

wav_io::PcmTotals pcm_totals(std::span<const float> samples) {
    wav_io::PcmTotals totals;
    for (float x : samples) {
        totals.add(x);
    }
    return totals;
}

// The acquire load pairs with the producer's release, so samples below the returned count are
// visible to the caller. If the count moves between the load and the wait, the wait returns at
// once and no wake-up is lost. A change may still fall short of end, hence the loop. The call
// blocks for good if the producer stops before end.
std::size_t wait_for_samples(const std::atomic<std::size_t>& samples_done, std::size_t end) {
    std::size_t done = samples_done.load(std::memory_order_acquire);
    while (done < end) {
        samples_done.wait(done, std::memory_order_acquire);
        done = samples_done.load(std::memory_order_acquire);
    }
    return done;
}

wav_io::PcmTotals pcm_totals_following(std::span<const float> samples, const std::atomic<std::size_t>& samples_done) {
    wav_io::PcmTotals totals;
    std::size_t at = 0;
    while (at < samples.size()) {
        // Asks for just one sample more than already added, then takes everything that is
        // finished, so the adding keeps pace with the producer. The producer must reach
        // samples.size() even when it gives up early, or this never returns.
        const std::size_t done = wait_for_samples(samples_done, at + 1);
        // In buffer order, as pcm_totals adds them: the same sums to the bit.
        for (const std::size_t end = std::min(done, samples.size()); at < end; ++at) totals.add(samples[at]);
    }
    return totals;
}

// sample_count covers the samples of all channels, not frames, because the totals do too. A peak
// of 0.5 gives -6.02 dB and a true peak of -5.72 dB.
void set_levels(SampleMetrics& metrics, const wav_io::PcmTotals& totals, std::size_t sample_count) {
    if (sample_count == 0) {
        return;  // the empty record keeps its -96 dB levels and zero offset
    }
    const double n = static_cast<double>(sample_count);
    const double rms = std::sqrt(totals.sum_of_squares / n);
    metrics.dc_offset = static_cast<float>(totals.sum / n);
    metrics.peak_db = totals.peak > level_floor ? 20.0f * portable::log10f(totals.peak) : silence_db;
    metrics.rms_db = to_decibels(rms);
    metrics.true_peak_db = metrics.peak_db + 0.3f;
}

SampleMetrics analyze_pcm(std::span<const float> interleaved, std::uint32_t sample_rate,
                          std::uint16_t bit_depth, std::uint16_t channels) {
    SampleMetrics metrics = analyze_pcm_without_levels(interleaved, sample_rate, bit_depth, channels);
    set_levels(metrics, pcm_totals(interleaved), interleaved.size());
    return metrics;
}

SampleMetrics analyze_pcm_without_levels(std::span<const float> interleaved, std::uint32_t sample_rate,
                                         std::uint16_t bit_depth, std::uint16_t channels) {
    SampleMetrics metrics;
    metrics.sample_rate = sample_rate;
    metrics.bit_depth = bit_depth;
    metrics.channels = channels;
    const std::size_t n = interleaved.size();
    if (n == 0) {
        return metrics;
    }
    const float r = static_cast<float>(sample_rate);

    // Bands on at most ~4096-8192 strided samples, so long files cost about the same.
    const std::size_t stride = std::max<std::size_t>(n / 4096, 1);
    const std::size_t count = std::max<std::size_t>(n / stride, 1);
    std::array<float, 8> levels{};
    for (std::size_t b = 0; b < levels.size(); ++b) {
        const SpectrumBand& band = spectrum_bands()[b];
        const float centre = (band.low_hz + band.high_hz) / 2.0f;
        // Q is centre over bandwidth, so the peak is about as wide as its band: 60 to 200 Hz gives
        // 130 / 140, about 0.93. The lower limits keep a very narrow or very wide band within a
        // usable range.
        const float q = std::max(centre / std::max(band.high_hz - band.low_hz, 10.0f), 0.1f);
        const double energy = strided_peaking_energy(interleaved, stride, centre, q, r,
                                                     PeakingMeasure::added_content);
        // The same count divides every band, so it cancels in the ratios below and matters only
        // against level_floor.
        levels[b] = static_cast<float>(std::sqrt(energy / static_cast<double>(count)));
    }
    float loudest = 0.0f;
    for (float level : levels) {
        loudest = std::max(loudest, level);
    }
    // The loudest band becomes 1 and the others fractions of it. Silence leaves every band at 0,
    // which gives the 1,000 Hz fallback centroid, and the rules then end at "Percussion".
    for (std::size_t b = 0; b < levels.size(); ++b) {
        metrics.spectrum_8bands[b] =
            loudest > level_floor ? clamp_min_max(levels[b] / loudest, 0.0f, 1.0f) : 0.0f;
    }

    float weighted = 0.0f;
    float total = 0.0f;
    for (std::size_t b = 0; b < levels.size(); ++b) {
        weighted += metrics.spectrum_8bands[b] * spectrum_bands()[b].centre_hz;
        total += metrics.spectrum_8bands[b];
    }
    // Bands of 1.0 at 40 Hz and 0.5 at 130 Hz give (40 + 65) / 1.5 = 70 Hz.
    metrics.centroid_hz = total > level_floor ? weighted / total : 1000.0f;

    const std::size_t mud_stride = std::max<std::size_t>(n / 2048, 1);
    float best_hz = 300.0f;
    double best_energy = 0.0;
    for (float candidate : mud_candidates_hz) {
        const double energy = strided_peaking_energy(interleaved, mud_stride, candidate, 2.0f, r,
                                                     PeakingMeasure::whole_output);
        // Strictly greater, so equal energies keep the lower candidate and silence keeps 300 Hz.
        if (energy > best_energy) {
            best_energy = energy;
            best_hz = candidate;
        }
    }
    metrics.detected_mud_hz = best_hz;

    // A zero rate (a damaged header) would make the duration infinite; report 0 instead.
    const float frames_per_second = r * static_cast<float>(channels);
    metrics.duration_sec =
        frames_per_second > 0.0f ? static_cast<float>(n) / frames_per_second : 0.0f;

    metrics.instrument = guess_instrument(metrics.spectrum_8bands, metrics.centroid_hz,
                                          metrics.duration_sec);
    return metrics;
}

WaveformData waveform_from_samples(std::span<const float> interleaved, std::uint32_t sample_rate,
                                   std::uint16_t bit_depth, std::uint16_t channels,
                                   std::uint64_t wanted_points) {
    WaveformData data;
    data.sample_rate = sample_rate;
    data.channels = channels;

    const std::size_t k = std::max<std::size_t>(channels, 1);
    const std::size_t frames = interleaved.size() / k;
    std::vector<float> mono(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < k; ++c) {
            sum += interleaved[f * k + c];
        }
        // Averaging lets opposite channels cancel: 0.5 and -0.5 give 0 in the outline and the
        // onset search, while peak_db still sees 0.5.
        mono[f] = sum / static_cast<float>(k);
    }

    const std::size_t point_count =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(wanted_points, 50, 1000));
    // At least one frame for each point. With 30 frames and 50 points, points 30 to 49 start past
    // the end and stay 0.
    const float width =
        std::max(static_cast<float>(frames) / static_cast<float>(point_count), 1.0f);
    data.points.assign(point_count, 0.0f);
    for (std::size_t i = 0; i < point_count; ++i) {
        const std::size_t start = saturating_floor<std::size_t>(width * static_cast<float>(i));
        if (start >= frames) {
            continue;
        }
        // One point's end is the next one's start, so no frame between them is skipped: 1,000
        // frames on 300 points give frames 0 to 2, then 3 to 5. start + 1 keeps a range from being
        // empty and stays within frames, since start is below it.
        const std::size_t end = std::max(
            std::min(frames, saturating_floor<std::size_t>(width * static_cast<float>(i + 1))),
            start + 1);
        float largest = 0.0f;
        for (std::size_t f = start; f < end; ++f) {
            largest = std::max(largest, std::fabs(mono[f]));
        }
        data.points[i] = largest;
    }
    float outline_peak = 0.0f;
    for (float value : data.points) {
        outline_peak = std::max(outline_peak, value);
    }
    // Stretches the outline to full height, so with a peak of 0.25 a point of 0.1 becomes 0.4;
    // peak_db carries the real level. Near silence is left alone so that faint noise does not fill
    // the view.
    if (outline_peak > 0.00001f) {
        for (float& value : data.points) {
            value = clamp_min_max(value / outline_peak, 0.0f, 1.0f);
        }
    }

    // Onsets on 5 ms windows (at least 16 frames): a window whose RMS rise is a local maximum.
    const std::size_t window = saturating_floor<std::size_t>(
        std::max(0.005f * static_cast<float>(sample_rate), 16.0f));
    const std::size_t window_count = frames / window;
    std::vector<float> strength(window_count, 0.0f);
    float previous_rms = 0.0f;
    for (std::size_t w = 0; w < window_count; ++w) {
        double sum_of_squares = 0.0;
        for (std::size_t f = w * window; f < (w + 1) * window; ++f) {
            sum_of_squares += static_cast<double>(mono[f]) * static_cast<double>(mono[f]);
        }
        const float rms =
            static_cast<float>(std::sqrt(sum_of_squares / static_cast<double>(window)));
        // Only rises count; a falling level gives 0. Window 0 is compared with silence, so its
        // strength is its whole RMS.
        strength[w] = std::max(rms - previous_rms, 0.0f);
        previous_rms = rms;
    }
    // Each marker needs a neighbour on both sides, so the first and last windows never get one.
    // Strict on the left and not on the right, the test marks a run of equal rises once, at its
    // start: 0, 0.2, 0.2, 0 marks window 1 only.
    for (std::size_t w = 1; w + 1 < window_count; ++w) {
        if (strength[w] > strength[w - 1] && strength[w] > 0.005f &&
            strength[w] >= strength[w + 1]) {
            data.transients.push_back(static_cast<float>(w * window) / static_cast<float>(frames));
        }
    }

    const SampleMetrics metrics = analyze_pcm(interleaved, sample_rate, bit_depth, channels);
    data.peak_db = metrics.peak_db;
    data.rms_db = metrics.rms_db;
    data.detected_mud_hz = metrics.detected_mud_hz;
    data.duration_sec =
        sample_rate > 0 ? static_cast<float>(frames) / static_cast<float>(sample_rate) : 0.0f;
    return data;
}

Result<WaveformData> get_waveform_data(const std::filesystem::path& path,
                                        std::uint64_t wanted_points) {
    Result<wav_io::PcmAudio> audio = wav_io::read_wav_f32(path);
    if (!audio.ok()) {
        return fail(audio.error());
    }
    const wav_io::PcmAudio& pcm = audio.value();
    // waveform_from_samples would accept an empty buffer and return a flat outline, so the error
    // has to be raised here.
    if (pcm.samples.empty()) {
        return fail("Audio file is empty");
    }
    return waveform_from_samples(
        pcm.samples, pcm.sample_rate, pcm.bit_depth, pcm.channels, wanted_points);
}

}  // namespace tessaloom::enhancer
