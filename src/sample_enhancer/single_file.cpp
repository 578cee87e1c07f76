#include "sample_enhancer/single_file.h"

#include <atomic>
#include <system_error>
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
    const bool guard_due = process_audio_buffer_multichannel_in_place_before_guard(
        polished, pcm.sample_rate, pcm.channels, params, &source_totals);
    set_levels(result.pre_metrics, source_totals, source_count);
    PcmTotals polished_totals;
    // The levels of a long result are summed on a second thread while the file is encoded and
    // written: the sums are one long chain of dependent additions, which would hold the
    // encoder up; short results are measured by the writer on the way. When the mono bass guard
    // is due, that thread runs the guard first (one long chain of its own) and sums the levels on
    // the way, and the writer encodes each stretch as soon as the guard has passed it.
    constexpr std::size_t measure_beside_from = std::size_t{1} << 18;
    const bool beside = polished.size() >= measure_beside_from;
    std::atomic<std::size_t> guarded{0};
    std::thread measuring;
    if (beside) {
        auto measure = [&] {
            if (guard_due) {
                apply_strict_mono_sub_guard_in_steps(polished, pcm.sample_rate, chain_mono_sub_cutoff_hz, guarded,
                                                     polished_totals);
            } else {
                polished_totals = pcm_totals(polished);
            }
        };
        try {
            measuring = std::thread(measure);
        } catch (const std::system_error&) {
            measure();  // no thread to be had: measured (and guarded) here, before the writing
        }
    } else if (guard_due) {
        apply_strict_mono_sub_guard(polished, pcm.channels, pcm.sample_rate, chain_mono_sub_cutoff_hz);
    }
    SamplesReady wait_for_guard;
    if (beside && guard_due) {
        wait_for_guard = [&guarded](std::size_t end) {
            std::size_t done = guarded.load(std::memory_order_acquire);
            while (done < end) {
                guarded.wait(done, std::memory_order_acquire);
                done = guarded.load(std::memory_order_acquire);
            }
        };
    }
    MaybeError error = write_wav_f32(output_path, polished, pcm.sample_rate, pcm.bit_depth, pcm.channels,
                                     beside ? nullptr : &polished_totals, wait_for_guard);
    if (measuring.joinable()) measuring.join();
    if (error) {
        return fail(*error);
    }
    result.post_metrics = analyze_pcm_without_levels(polished, pcm.sample_rate, pcm.bit_depth, pcm.channels);
    set_levels(result.post_metrics, polished_totals, polished.size());
    result.original_path = input_path.string();
    result.output_path = output_path.string();
    result.original_filename = last_component_text(input_path);
    result.new_filename = last_component_text(output_path);
    result.applied_params = params;
    return result;
}

}  // namespace tessaloom::enhancer
