#include "sample_enhancer/single_file.h"

#include <thread>

#include "sample_enhancer/polishing_chain.h"
#include "sample_enhancer/wav_file.h"

namespace tessaloom::enhancer {

std::string last_component_text(const std::filesystem::path& path) {
    std::filesystem::path name = path.filename();
    if (name == "." || name == "..") {
        return {};
    }
    return name.string();
}

Result<ProcessedSampleResult> enhance_single_file(const std::filesystem::path& input_path,
                                                   const std::filesystem::path& output_path,
                                                   const EnhancerParams& params) {
    Result<PcmAudio> audio = read_wav_f32(input_path);
    if (!audio.ok()) {
        return fail(audio.error());
    }
    PcmAudio& pcm = audio.value();
    ProcessedSampleResult result;
    // Each measurement takes its levels from totals that the chain (source) and the writer
    // (result) gather in their own passes; the rest is measured here, the source before it is
    // polished in place.
    const std::size_t source_count = pcm.samples.size();
    result.pre_metrics = analyze_pcm_without_levels(pcm.samples, pcm.sample_rate, pcm.bit_depth, pcm.channels);
    PcmTotals source_totals;
    std::vector<float>& polished = pcm.samples;
    process_audio_buffer_multichannel_in_place(polished, pcm.sample_rate, pcm.channels, params, &source_totals);
    set_levels(result.pre_metrics, source_totals, source_count);
    result.post_metrics = analyze_pcm_without_levels(polished, pcm.sample_rate, pcm.bit_depth, pcm.channels);
    PcmTotals polished_totals;
    // The levels of a long result are summed on a second thread while the file is encoded and
    // written: the sums are one long chain of dependent additions, which would hold the
    // encoder up; short results are measured by the writer on the way.
    constexpr std::size_t measure_beside_from = std::size_t{1} << 18;
    std::thread measuring;
    if (polished.size() >= measure_beside_from) {
        measuring = std::thread([&] { polished_totals = pcm_totals(polished); });
    }
    MaybeError error = write_wav_f32(output_path, polished, pcm.sample_rate, pcm.bit_depth, pcm.channels,
                                     measuring.joinable() ? nullptr : &polished_totals);
    if (measuring.joinable()) measuring.join();
    if (error) {
        return fail(*error);
    }
    set_levels(result.post_metrics, polished_totals, polished.size());
    result.original_path = input_path.string();
    result.output_path = output_path.string();
    result.original_filename = last_component_text(input_path);
    result.new_filename = last_component_text(output_path);
    result.applied_params = params;
    return result;
}

}  // namespace tessaloom::enhancer
