/*
 * Turns a list of audio paths into polished files, one at a time. Each source is decoded and
 * analysed for its instrument label; that label, the file's stem and a running count fill the
 * naming template, and the mended name becomes the output path given to enhance_single_file. A
 * file that fails at one of these steps is passed over, so the results can be fewer than the paths
 * and must not be matched to them by position.
 */
#include "sample_enhancer/batch_polish.h"

#include <map>
#include <system_error>

#include "sample_enhancer/sample_metrics.h"
#include "sample_enhancer/sample_naming.h"
#include "wav_io/wav_file.h"

namespace tessaloom::enhancer {

std::optional<std::string> mend_file_name(std::string_view name) {
    std::string mended(name);
    for (char& c : mended) {
        if (c == '/' || c == '\\' || c == '\0') {
            c = '_';
        }
    }
    // Replacing separators already turns "../kick.wav" into the plain name ".._kick.wav"; just
    // these two exact names would still lead to a folder.
    if (mended == "." || mended == "..") {
        return std::nullopt;
    }
    return mended;
}

std::vector<ProcessedSampleResult> enhance_batch(const std::vector<std::string>& filepaths,
                                                 const std::filesystem::path& output_folder,
                                                 const BatchSettings& settings) {
    std::error_code ignored;
    std::filesystem::create_directories(output_folder, ignored);

    std::map<std::string, std::uint64_t> counts_by_instrument;
    std::vector<ProcessedSampleResult> results;
    for (const std::string& filepath : filepaths) {
        const std::filesystem::path source(filepath);
        std::error_code status_error;
        (void)std::filesystem::status(source, status_error);
        if (status_error) {
            continue;
        }
        // Read once here for the instrument label; enhance_single_file reads it again.
        Result<wav_io::PcmAudio> audio = wav_io::read_wav_f32(source);
        if (!audio.ok()) {
            continue;
        }
        const wav_io::PcmAudio& pcm = audio.value();
        const std::string instrument =
            analyze_pcm(pcm.samples, pcm.sample_rate, pcm.bit_depth, pcm.channels).instrument;
        // A new label starts at zero, so kick, snare, kick get the indices 0, 0 and 1. The
        // reference lets the increment below update the map directly, and it comes before the name
        // check, so a refused name uses up its number too.
        std::uint64_t& count = counts_by_instrument[instrument];
        const std::uint64_t index = count;
        std::string stem = source.stem().string();
        if (stem.empty()) {
            stem = "sample";
        }
        const std::string name =
            format_sample_name(settings.naming_template, settings.author, settings.kit_name,
                               instrument, stem, settings.vibe, index);
        ++count;
        // Request texts fill the template, so the name could hold a path; keep it one file
        // name inside the output folder.
        std::optional<std::string> file_name = mend_file_name(name + ".wav");
        if (!file_name) {
            continue;
        }
        Result<ProcessedSampleResult> result =
            enhance_single_file(source, output_folder / *file_name, settings.params);
        if (result.ok()) {
            results.push_back(std::move(result.value()));
        }
    }
    return results;
}

}  // namespace tessaloom::enhancer
