// read_wav_f32: every sample file the enhancer reads comes through the sample library's WAV
// opener, so damaged headers are rebuilt and refusals are worded the same way everywhere.
#include <algorithm>
#include <span>
#include <system_error>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "platform/large_pages.h"
#include "wav_io/audio_headers.h"
#include "wav_io/wav_file.h"
#include "wav_io/wav_io.h"

namespace tessaloom::wav_io {

namespace {

// An upper bound for the samples a file can hold, so that a header stating billions of samples
// over a short file does not make us reserve gigabytes. Unknown sizes give no bound.
std::size_t plausible_sample_count(const std::filesystem::path& path, const wav_io::WavReader& reader) {
    const std::size_t stated = reader.len();
    std::error_code error;
    const std::uintmax_t file_bytes = std::filesystem::file_size(path, error);
    if (error) {
        return stated;
    }
    const std::size_t smallest_sample_bytes = std::max<std::size_t>(reader.format().bits_per_sample / 8, 1);
    return std::min<std::size_t>(stated, static_cast<std::size_t>(file_bytes / smallest_sample_bytes));
}

bool is_end_of_data(const std::optional<wav_io::WavError>& error) {
    return error && error->kind == wav_io::WavError::Kind::io && error->detail == wav_io::short_read_text;
}

}  // namespace

Result<PcmAudio> read_wav_f32(const std::filesystem::path& path) {
    wav_io::WavResult<wav_io::WavReader> opened = wav_io::open(path);
    if (!opened.ok()) {
        const wav_io::AudioContainer container = wav_io::sniff_audio_file(path);
        // A valid FLAC or AIFF file is not damaged; it is a format the chain does not read yet.
        const std::string reason = container == wav_io::AudioContainer::flac || container == wav_io::AudioContainer::aiff
                                       ? std::string(flac_aiff_refusal_text)
                                       : wav_io::describe_error(opened.error());
        return fail("Can't read " + unicode::to_valid_utf8(path_text::last_component_text(path)) + ": " + reason);
    }
    wav_io::WavReader& reader = opened.value();
    PcmAudio audio;
    audio.sample_rate = reader.format().sample_rate;
    audio.bit_depth = reader.format().bits_per_sample;
    audio.channels = reader.format().channels;

    // Integer samples are divided by 2^(bits - 1) in single precision, float samples kept as
    // stored. Samples that fail to decode are skipped; a short read means the data has ended.
    std::vector<float>& samples = audio.samples;
    const std::size_t expected = plausible_sample_count(path, reader);
    // A long file's buffer is backed by large pages: it is written here for the first time, and
    // page by page that would cost a fault every 4 KB.
    constexpr std::size_t large_buffer_bytes = std::size_t{4} << 20;
    if (expected * sizeof(float) >= large_buffer_bytes) {
        samples.reserve(expected);
        platform::prefer_large_pages(samples.data(), expected * sizeof(float));
    }
    samples.resize(expected);
    std::size_t filled = 0;
    constexpr std::size_t growth_block = std::size_t{1} << 16;
    while (reader.samples_left() > 0) {
        if (filled == samples.size()) {
            // The file grew after we sized the buffer; keep reading in blocks.
            samples.resize(filled + std::min<std::size_t>(reader.samples_left(), growth_block));
        }
        const wav_io::SampleBlock block =
            reader.read_normalized(std::span<float>(samples.data() + filled, samples.size() - filled));
        filled += block.decoded;
        if (block.consumed == 0 || is_end_of_data(block.first_error)) {
            break;
        }
    }
    samples.resize(filled);
    return audio;
}

}  // namespace tessaloom::wav_io
