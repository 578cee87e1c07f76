#include "sample_enhancer/single_file.h"

#include <atomic>
#include <system_error>
#include <thread>

#include "base/path_text.h"
#include "sample_enhancer/polishing_chain.h"
#include "sample_enhancer/sample_metrics.h"
#include "wav_io/wav_file.h"

namespace tessaloom::enhancer {

Result<ProcessedSampleResult> enhance_single_file(const std::filesystem::path& input_path,
                                                   const std::filesystem::path& output_path,
                                                   const EnhancerParams& params) {
    Result<wav_io::PcmAudio> audio = wav_io::read_wav_f32(input_path);
    if (!audio.ok()) {
        return fail(audio.error());
    }
    wav_io::PcmAudio& pcm = audio.value();
    ProcessedSampleResult result;
    // Each measurement takes its levels from totals that the chain (source) and the writer
    // (result) gather in their own passes; the rest is measured here, the source before it is
    // polished in place.
    const std::size_t source_count = pcm.samples.size();
    result.pre_metrics = analyze_pcm_without_levels(pcm.samples, pcm.sample_rate, pcm.bit_depth, pcm.channels);
    wav_io::PcmTotals source_totals;
    std::vector<float>& polished = pcm.samples;
    const bool guard_due = process_audio_buffer_multichannel_in_place_before_guard(
        polished, pcm.sample_rate, pcm.channels, params, &source_totals);
    set_levels(result.pre_metrics, source_totals, source_count);
    wav_io::PcmTotals polished_totals;
    // The levels of a long result are summed on a second thread while the file is encoded and
    // written: the sums are one long chain of dependent additions, which would hold the
    // encoder up; short results are measured by the writer on the way. When the mono bass guard
    // is due, it runs on a thread of its own (one long chain too), handing each stretch on as
    // soon as it is done: the sums and the writer follow it, each at its own pace.
    constexpr std::size_t measure_beside_from = std::size_t{1} << 18;
    const bool beside = polished.size() >= measure_beside_from;
    const bool guard_beside = beside && guard_due;
    std::atomic<std::size_t> guarded{0};
    // Each runs where it is started when no thread is to be had, the guard first, so whatever
    // waits on it finds it done.
    auto start_beside = [](std::thread& thread, auto work) {
        try {
            thread = std::thread(work);
        } catch (const std::system_error&) {
            work();
        }
    };
    std::thread guarding;
    std::thread measuring;
    if (guard_beside) {
        start_beside(guarding, [&] {
            apply_strict_mono_sub_guard_in_steps(polished, pcm.sample_rate, chain_mono_sub_cutoff_hz, guarded);
        });
        start_beside(measuring, [&] { polished_totals = pcm_totals_following(polished, guarded); });
    } else if (beside) {
        start_beside(measuring, [&] { polished_totals = pcm_totals(polished); });
    } else if (guard_due) {
        apply_strict_mono_sub_guard(polished, pcm.channels, pcm.sample_rate, chain_mono_sub_cutoff_hz);
    }
    wav_io::SamplesReady wait_for_guard;
    if (guard_beside) {
        wait_for_guard = [&guarded](std::size_t end) { wait_for_samples(guarded, end); };
    }
    const Result<Done> written = wav_io::write_wav_f32(output_path, polished, pcm.sample_rate, pcm.bit_depth,
                                                       pcm.channels, beside ? nullptr : &polished_totals, wait_for_guard);
    if (guarding.joinable()) guarding.join();
    if (measuring.joinable()) measuring.join();
    if (!written) {
        return fail(written.error());
    }
    result.post_metrics = analyze_pcm_without_levels(polished, pcm.sample_rate, pcm.bit_depth, pcm.channels);
    set_levels(result.post_metrics, polished_totals, polished.size());
    result.original_path = input_path.string();
    result.output_path = output_path.string();
    result.original_filename = path_text::last_component_text(input_path);
    result.new_filename = path_text::last_component_text(output_path);
    result.applied_params = params;
    return result;
}

}  // namespace tessaloom::enhancer
