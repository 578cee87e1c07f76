/*
 * Puts one audio file at a destination path, either as a byte copy or decoded, cut, faded,
 * resampled and written as PCM. The header is read first, and the samples are decoded only when it
 * cannot settle the matter. A cut piece is faded at its source rate and resampled afterwards. If
 * writing the converted sound fails, the plain copy takes its place. The helpers work on
 * interleaved floats, where one frame holds one sample per channel.
 */
#include "mpc_exporter/sample_conversion.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <system_error>

#include <sys/stat.h>

#include "files/readable_file.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/file_write.h"
#include "wav_io/audio_headers.h"
#include "wav_io/wav_file.h"
#include "wav_io/wav_io.h"

namespace tessaloom::mpc {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t cd_rate = 44100;
constexpr std::uint32_t video_rate = 48000;
// A limit this short would cut every sample to a click; it means "no limit".
constexpr float shortest_limit_seconds = 0.05f;
// Overrun tolerated before a sample counts as too long (a sample 20 ms over is left whole).
constexpr float overrun_tolerance_seconds = 0.02f;
// A trimmed onset must remove at least this much quiet to be worth a cut.
constexpr float smallest_onset_trim_seconds = 0.015f;
constexpr float pre_roll_seconds = 0.002f;
constexpr float fade_in_seconds = 0.0015f;
constexpr float fade_out_seconds = 0.03f;
// Lower bounds in frames, which matter at low rates: at 1000 Hz the fade-in time is a single
// frame, so 4 are used instead.
constexpr std::size_t smallest_fade_in = 4;
constexpr std::size_t smallest_fade_out = 16;
// The smallest WAV header; a file shorter than header plus stated data cannot hold it all.
constexpr std::uintmax_t smallest_wav_header = 44;

bool is_kit_rate(std::uint32_t rate) { return rate == cd_rate || rate == video_rate; }
bool is_kit_depth(std::uint16_t bits) { return bits == 16 || bits == 24; }

// The file system's own text: the callers put their prefix in front.
std::string copy_failure_text(const std::error_code& error) { return error.message(); }

// The first frame to keep: 2 ms before the first frame that reaches the threshold, or 0.
std::size_t onset_start_frame(const std::vector<float>& samples, std::size_t channels, std::uint32_t rate,
                              bool trim_onset) {
    float peak = 0.0f;
    for (const float value : samples) peak = std::max(peak, std::fabs(value));
    // A nearly silent sample has no onset worth finding, so it is kept from its first frame.
    if (!(peak > 0.0001f)) return 0;
    // The threshold follows the sample's own peak: with a peak of 0.5 it is 0.06 when trimming the
    // onset and 0.025 otherwise. The lower value keeps more of a soft attack when the cut is made
    // only for length.
    const float threshold = (trim_onset ? 0.12f : 0.05f) * peak;
    const std::size_t frames = samples.size() / channels;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        float level = 0.0f;
        for (std::size_t channel = 0; channel < channels; ++channel) {
            // The loudest channel counts, so an onset on one side of a stereo sample is found.
            level = std::max(level, std::fabs(samples[frame * channels + channel]));
        }
        if (level >= threshold) {
            // At 44100 Hz the pre-roll is 88 frames: an onset at frame 1000 starts the cut at 912.
            // An onset at frame 50 starts it at 0, since the unsigned subtraction would wrap.
            const auto pre_roll = static_cast<std::size_t>(static_cast<float>(rate) * pre_roll_seconds);
            return frame > pre_roll ? frame - pre_roll : 0;
        }
    }
    return 0;
}

// Changes the piece in place. The fade-in is applied only when the front was cut off, so an
// untouched attack keeps its full level; the fade-out applies to any piece of at least 3 frames.
void apply_fades(std::vector<float>& cut, std::size_t channels, std::uint32_t rate, bool faded_start) {
    const std::size_t kept = cut.size() / channels;
    if (faded_start && kept >= 4) {
        // At 44100 Hz this is 66 frames, but at most a quarter of the piece: 100 kept frames get a
        // fade of 25. With 4 or more frames the length is at least 1.
        const std::size_t length = std::min(
            kept / 4,
            std::max(static_cast<std::size_t>(static_cast<float>(rate) * fade_in_seconds), smallest_fade_in));
        for (std::size_t i = 0; i < length; ++i) {
            const float gain = static_cast<float>(i) / static_cast<float>(length);
            for (std::size_t channel = 0; channel < channels; ++channel) cut[i * channels + channel] *= gain;
        }
    }
    if (kept >= 3) {
        const std::size_t length = std::min(
            kept / 3,
            std::max(static_cast<std::size_t>(static_cast<float>(rate) * fade_out_seconds), smallest_fade_out));
        for (std::size_t j = 0; j < length; ++j) {
            // A half cosine counted back from the end: j = 0 is the last frame and gets gain 0,
            // and the gain rises towards 1 as j nears the length. At most a third of the piece is
            // faded, so 90 frames get a fade of 30.
            const float angle = std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(length);
            const float gain = (1.0f - std::cos(angle)) / 2.0f;
            const std::size_t frame = kept - 1 - j;
            for (std::size_t channel = 0; channel < channels; ++channel) cut[frame * channels + channel] *= gain;
        }
    }
}

// The sample count a WAV header states, when the file is long enough to hold it. Such a file
// decodes to exactly that many samples, so a byte copy needs no decoding to know its length.
std::optional<std::size_t> trusted_sample_count(const fs::path& path, const wav_io::WavReader& reader) {
    if (reader.from_memory()) return reader.len();
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size < smallest_wav_header) return std::nullopt;
    // Rounded up to whole bytes: 24 bits take 3 bytes and 12 bits take 2.
    const std::uintmax_t bytes_per_sample = (reader.format().bits_per_sample + 7u) / 8u;
    // 1000 samples of 16 bits need 2000 bytes, so the file must have at least 2044. The
    // subtraction cannot wrap because smaller files have already been turned away.
    if (std::uintmax_t{reader.len()} * bytes_per_sample > size - smallest_wav_header) return std::nullopt;
    return reader.len();
}

}  // namespace

// Equal paths count as the same file even when nothing exists there, and the caller relies on this
// to report a missing sample. Otherwise stat follows links, so a link and its target compare
// equal.
bool same_file(const fs::path& a, const fs::path& b) {
    if (same_path_components(a, b)) return true;
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    // Inode numbers are unique only within one device, so both values must match.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::vector<float> resample_interleaved_f32(std::span<const float> samples, std::uint16_t channels,
                                            std::uint32_t source_rate, std::uint32_t target_rate) {
    const std::size_t frames = channels == 0 ? 0 : samples.size() / channels;
    if (source_rate == target_rate || frames <= 1 || target_rate == 0) {
        return std::vector<float>(samples.begin(), samples.end());
    }
    const double ratio = static_cast<double>(source_rate) / static_cast<double>(target_rate);
    // The length in seconds is kept apart from rounding: 100 frames at 22050 Hz become 200 at
    // 44100 Hz. At least one frame comes out.
    const auto out_frames =
        std::max<std::size_t>(static_cast<std::size_t>(std::round(static_cast<double>(frames) / ratio)), 1);
    std::vector<float> out(out_frames * channels);
    for (std::size_t j = 0; j < out_frames; ++j) {
        const double position = ratio * static_cast<double>(j);
        // With a ratio of 0.5, output frame 3 lies at 1.5, halfway between source frames 1 and 2.
        // Output frame 199 of 200 lies at 99.5, past the last source frame, so both indices are
        // held at 99 and that frame repeats.
        const std::size_t i0 = std::min(static_cast<std::size_t>(std::floor(position)), frames - 1);
        const std::size_t i1 = std::min(i0 + 1, frames - 1);
        const auto t = static_cast<float>(position - static_cast<double>(i0));
        for (std::size_t channel = 0; channel < channels; ++channel) {
            const float a = samples[i0 * channels + channel];
            const float b = samples[i1 * channels + channel];
            out[j * channels + channel] = a + (b - a) * t;
        }
    }
    return out;
}

// Onset trimming takes effect only together with an active limit. An uncut sample reports the
// source's length, a cut one the length actually written.
Result<SamplePlacement> copy_or_truncate_sample_to_track_data(const fs::path& source, const fs::path& destination,
                                                               std::optional<float> max_duration, bool trim_onset) {
    const bool in_place = same_file(source, destination);
    // A copy onto itself is skipped and counts as success, so a missing file has to be caught
    // here.
    if (in_place) {
        std::error_code error;
        if (!fs::exists(source, error)) return fail("Sample file not found: " + source.string());
    }
    // The plain copy, which also stands in whenever a conversion or cut cannot be written.
    const auto place_copy = [&]() -> Result<Done> {
        if (in_place) return Done{};
        if (const std::error_code error = copy_file_replacing(source, destination)) {
            return fail(copy_failure_text(error));
        }
        return Done{};
    };
    const auto copied = [&](SamplePlacement placement) -> Result<SamplePlacement> {
        if (Result<Done> placed = place_copy(); !placed) return fail(placed.error());
        return placement;
    };

    const bool limit_active = max_duration && *max_duration > shortest_limit_seconds;
    // Kept outside the block because the choice of depth and conversion after decoding still needs
    // it.
    bool is_float = false;
    {
        wav_io::WavResult<wav_io::WavReader> opened = wav_io::open(source);
        if (!opened.ok()) {
            // Copied as it is only when it is a sound at all: a text file under a sample's name
            // would be a broken pad on the MPC.
            const ReadableFile readable = ReadableFile::open(source);
            if (!readable) return fail(readable.error_text());
            if (wav_io::sniff_audio_file(source) == wav_io::AudioContainer::unknown) {
                return fail(source.string() + " is not an audio file (WAV, AIFF, FLAC or MP3)");
            }
            return copied({});
        }
        const wav_io::WavFormat& format = opened->format();
        is_float = format.sample_format == wav_io::SampleFormat::floating;
        const std::uint16_t channels = std::max<std::uint16_t>(format.channels, 1);
        // Already an MPC format and nothing to cut: the bytes go over unchanged and the header
        // gives the length.
        if (!is_float && is_kit_rate(format.sample_rate) && is_kit_depth(format.bits_per_sample)) {
            // A count below one frame is not accepted here, so a header that states no samples
            // goes on to the decoder.
            if (const std::optional<std::size_t> count = trusted_sample_count(source, opened.value());
                count && *count >= channels) {
                const float duration =
                    static_cast<float>(*count / channels) / static_cast<float>(format.sample_rate);
                // Finding an onset needs the samples themselves, so with trimming and a limit the
                // header is not enough. Without trimming, a sample of 1.01 s passes a limit of 1 s
                // and is copied whole.
                if (!limit_active || (!trim_onset && duration <= *max_duration + overrun_tolerance_seconds)) {
                    return copied({duration, false});
                }
            }
        }
    }

    Result<wav_io::PcmAudio> decoded = wav_io::read_wav_f32(source);
    if (!decoded.ok()) return copied({});
    const wav_io::PcmAudio& audio = decoded.value();
    const std::uint16_t channels = std::max<std::uint16_t>(audio.channels, 1);
    const std::uint32_t rate = audio.sample_rate;
    // Guards the divisions by the rate below and rejects sounds shorter than one frame; the bytes
    // are copied and the duration is reported as 0.
    if (rate == 0 || audio.samples.size() < channels) return copied({});
    const std::size_t frames = audio.samples.size() / channels;
    const float duration = static_cast<float>(frames) / static_cast<float>(rate);

    // 48000 Hz is kept and every other rate becomes 44100, including 96000. Integer 24-bit sound
    // stays at 24 bits; the rest, floating point included, is written with 16.
    const std::uint32_t target_rate = rate == video_rate ? video_rate : cd_rate;
    const std::uint16_t target_depth = !is_float && audio.bit_depth == 24 ? 24 : 16;
    const bool needs_conversion = is_float || !is_kit_rate(rate) || !is_kit_depth(audio.bit_depth);

    const auto place_whole = [&]() -> Result<SamplePlacement> {
        if (!needs_conversion) return copied({duration, false});
        // The span ends at the last whole frame, so stray samples after it are left out of the
        // conversion.
        const std::span<const float> whole(audio.samples.data(), frames * channels);
        const std::vector<float> converted = resample_interleaved_f32(whole, channels, rate, target_rate);
        if (!wav_io::write_wav_f32(destination, converted, target_rate, target_depth, channels)) {
            return copied({duration, false});
        }
        return SamplePlacement{duration, false};
    };
    if (!limit_active) return place_whole();

    const float limit_seconds = *max_duration;
    std::size_t start = 0;
    // The start is also searched for samples over the limit but within the tolerance. Without
    // onset trimming these are not cut, so the start found is dropped and they are placed from
    // frame 0.
    if (trim_onset || duration > limit_seconds) start = onset_start_frame(audio.samples, channels, rate, trim_onset);
    // A quiet lead of 10 ms is too short to cause a cut by itself, while 20 ms is enough. Once a
    // sample is cut for its length, the start found applies however small it is.
    const bool cut = duration > limit_seconds + overrun_tolerance_seconds ||
                     (trim_onset && static_cast<float>(start) / static_cast<float>(rate) >= smallest_onset_trim_seconds);
    if (!cut) return place_whole();

    const auto limit = static_cast<std::size_t>(std::round(limit_seconds * static_cast<float>(rate)));
    // The start lies before the last frame's end, so the subtraction cannot wrap. With a limit of
    // 22050 frames, 60000 frames in all and a start at 50000, the remaining 10000 are kept.
    const std::size_t keep = std::max<std::size_t>(std::min(limit, frames - start), 1);
    const std::size_t end = std::min(start + keep, frames);
    std::vector<float> piece(audio.samples.begin() + static_cast<std::ptrdiff_t>(start * channels),
                             audio.samples.begin() + static_cast<std::ptrdiff_t>(end * channels));
    // Must run before resampling, because the fade lengths are worked out from the source rate.
    apply_fades(piece, channels, rate, start > 0);
    const std::vector<float> converted = resample_interleaved_f32(piece, channels, rate, target_rate);
    if (!wav_io::write_wav_f32(destination, converted, target_rate, target_depth, channels)) {
        // The fallback places the full source, so its whole duration is reported and the sample
        // counts as not cut.
        return copied({duration, false});
    }
    // Measured on the resampled frames at the target rate, so it matches the file just written.
    const float written = static_cast<float>(converted.size() / channels) / static_cast<float>(target_rate);
    return SamplePlacement{written, true};
}

}  // namespace tessaloom::mpc
