/*
 * Cuts a loop file into faded, polished slices and writes them as separate WAV files. The loop is
 * read whole and mixed to mono for the onset detector, whose ranked attacks become slice
 * boundaries. Each slice is then copied out, faded, measured, polished, measured again and written
 * to a staged file whose sync runs on another thread. Only after that stage are the files
 * committed, in slice order, and the folder synced once. The result list is returned only if
 * staging, syncing and committing all succeeded.
 */
#include "sample_enhancer/loop_slicing.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <system_error>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "files/staged_file.h"
#include "sample_enhancer/enhancer_params.h"
#include "sample_enhancer/polishing_chain.h"
#include "sample_enhancer/sample_metrics.h"
#include "wav_io/wav_file.h"

namespace tessaloom::enhancer {

namespace {

// The loop's start and end are boundaries too, so 16 slices need 15 cuts between them.
constexpr std::size_t cut_count = loop_slice_count - 1;

// Subtracts the smaller from the larger, since an unsigned difference would wrap around.
std::size_t distance(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

// The comparison is strict: a position exactly `radius` away is free, and a radius of 0 blocks
// nothing, not even an equal position.
bool any_within(const std::vector<std::size_t>& cuts, std::size_t position, std::size_t radius) {
    return std::any_of(cuts.begin(), cuts.end(),
                       [&](std::size_t cut) { return distance(cut, position) < radius; });
}

// "Lo Fi" and 3 give "Lo_Fi_Chop_03.wav". The buffer holds the suffix even for the longest 64-bit
// number.
std::string slice_file_name(const std::string& base_name, std::size_t number) {
    std::string base = base_name;
    std::replace(base.begin(), base.end(), ' ', '_');
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, "_Chop_%02zu.wav", number);
    return base + suffix;
}

}  // namespace

std::vector<std::size_t> loop_slice_boundaries(std::span<const OnsetCandidate> ordered_candidates,
                                               std::size_t frames, std::uint32_t sample_rate) {
    // At 44100 Hz the spacing is 2646 frames and the margin 882.
    const std::size_t spacing = frames_from(static_cast<float>(sample_rate) * 0.06f);
    const std::size_t margin = sample_rate / 50;
    std::vector<std::size_t> cuts;
    // Relies on the candidates coming strongest first: a stronger attack claims its surroundings,
    // and weaker ones inside the spacing are passed over.
    for (const OnsetCandidate& candidate : ordered_candidates) {
        if (cuts.size() >= cut_count) break;
        if (any_within(cuts, candidate.position, spacing)) continue;
        // The margin is added to the position, not subtracted from `frames`, which could wrap for
        // a very short loop.
        if (margin < candidate.position && candidate.position + margin < frames) cuts.push_back(candidate.position);
    }
    // Every cut can block at most one grid point, so the grid always completes the list.
    const std::size_t step = frames / loop_slice_count;
    // Twice the radius is never more than the step, which is why one cut can't block two grid
    // points. For 88200 frames the step is 5512 and the radius 2756: a cut at 5000 blocks point
    // 5512 but not 11024, so the other 14 points complete the list.
    const std::size_t radius = frames / (2 * loop_slice_count);
    for (std::size_t j = 1; j <= cut_count && cuts.size() < cut_count; ++j) {
        const std::size_t point = j * step;
        if (!any_within(cuts, point, radius)) cuts.push_back(point);
    }
    // Attacks were added by strength and grid points after them, so the cuts must be sorted before
    // neighbours can serve as a slice's start and end.
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::size_t> boundaries{0};
    boundaries.insert(boundaries.end(), cuts.begin(), cuts.end());
    boundaries.push_back(frames);
    return boundaries;
}

void fade_slice_edges(std::span<float> samples, std::uint16_t channels, std::uint32_t sample_rate) {
    const std::size_t channel_count = std::max<std::size_t>(channels, 1);
    const std::size_t frames = samples.size() / channel_count;
    const float rate = static_cast<float>(sample_rate);
    // At 44100 Hz the fades are 88 and 176 frames long. A length of 0 skips its loop, so the gain
    // never divides by zero.
    const std::size_t fade_in = frames_from(rate * 0.002f);
    const std::size_t fade_out = frames_from(rate * 0.004f);
    for (std::size_t m = 0; m < std::min(frames, fade_in); ++m) {
        const float gain = static_cast<float>(m) / static_cast<float>(fade_in);
        for (std::size_t c = 0; c < channel_count; ++c) samples[m * channel_count + c] *= gain;
    }
    // Runs backwards from the last frame. In a slice shorter than both fades together the two
    // overlap and their gains multiply.
    for (std::size_t k = 0; k < std::min(frames, fade_out); ++k) {
        const float gain = static_cast<float>(k) / static_cast<float>(fade_out);
        const std::size_t frame = frames - 1 - k;
        for (std::size_t c = 0; c < channel_count; ++c) samples[frame * channel_count + c] *= gain;
    }
}

Result<std::vector<ProcessedSampleResult>> chop_loop_to_16_slices(const std::string& input_path,
                                                                   const std::string& output_folder,
                                                                   const std::string& base_name,
                                                                   const std::string& vibe_name) {
    const std::filesystem::path folder(output_folder);
    std::error_code folder_error;
    std::filesystem::create_directories(folder, folder_error);
    if (folder_error) return fail(folder_error.message());

    Result<wav_io::PcmAudio> audio = wav_io::read_wav_f32(input_path);
    if (!audio.ok()) return fail(audio.error());
    const wav_io::PcmAudio& pcm = audio.value();
    if (pcm.samples.empty()) return fail("Input audio loop is empty");
    const std::size_t channels = std::max<std::size_t>(pcm.channels, 1);
    const std::uint16_t channel_count = static_cast<std::uint16_t>(channels);
    const std::size_t frames = pcm.samples.size() / channels;
    // At 44100 Hz, 11025 frames are enough and 11024 are not.
    if (frames < pcm.sample_rate / 4) return fail("Audio file is too short to chop into 16 slices (minimum 250ms)");

    // Attacks are found on the loop as read, before any fade or polish changes its levels.
    const std::vector<OnsetCandidate> candidates = onset_candidates(mono_mix(pcm.samples, channel_count), pcm.sample_rate);
    const std::vector<std::size_t> boundaries = loop_slice_boundaries(candidates, frames, pcm.sample_rate);
    const EnhancerParams preset = get_preset_by_vibe(vibe_name);

    const std::string original_path = unicode::to_valid_utf8(input_path);
    const std::optional<std::string> input_name = path_text::file_name(input_path);
    // The path is converted to valid UTF-8, but a name that is missing or not valid UTF-8 is
    // replaced as a whole.
    const std::string original_filename =
        input_name && unicode::is_valid_utf8(*input_name) ? *input_name : std::string("loop.wav");

    // Slices are made one at a time (one slice's samples in memory besides the loop) and staged
    // complete; their syncs to disk run side by side, since sixteen syncs one after another cost
    // more than the signal work. They are put in place in slice order, so a failure still leaves
    // exactly the slices before it.
    struct StagedSlice {
        StagedFile file;
        std::string name;
        std::future<Result<Done>> synced;  // declared last: waited for before the file goes
    };
    std::vector<StagedSlice> staged;
    // The sync threads hold references to the `file` member of these entries, so the vector must
    // not reallocate while they run. There are at most 16 slices, so this reservation is enough.
    staged.reserve(loop_slice_count);
    std::vector<ProcessedSampleResult> results;
    std::optional<std::string> failure;
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
        const std::size_t start = boundaries[i];
        const std::size_t end = std::min(boundaries[i + 1], frames);
        // Only at rates so low that the grid step is zero.
        if (end <= start) continue;

        // Works on a copy, so the loop itself stays unchanged for the slices still to come.
        std::vector<float> slice(pcm.samples.begin() + static_cast<std::ptrdiff_t>(start * channels),
                                 pcm.samples.begin() + static_cast<std::ptrdiff_t>(end * channels));
        fade_slice_edges(slice, channel_count, pcm.sample_rate);
        ProcessedSampleResult result;
        // The count is taken before the chain gets the slice, so the levels before polishing are
        // set from the sample count that went in.
        const std::size_t faded_count = slice.size();
        // Must come before the in-place processing overwrites the slice. These metrics describe
        // the faded slice, not the raw loop, and get their levels from the totals the processing
        // call fills in.
        result.pre_metrics = analyze_pcm_without_levels(slice, pcm.sample_rate, pcm.bit_depth, channel_count);
        wav_io::PcmTotals faded_totals;
        process_audio_buffer_multichannel_in_place(slice, pcm.sample_rate, channel_count, preset, &faded_totals);
        set_levels(result.pre_metrics, faded_totals, faded_count);
        result.post_metrics = analyze_pcm_without_levels(slice, pcm.sample_rate, pcm.bit_depth, channel_count);

        // Numbered by boundary, not by slices written, so a skipped empty slice leaves a gap in
        // the numbers.
        const std::string name = slice_file_name(base_name, i + 1);
        const std::filesystem::path path = folder / name;
        wav_io::PcmTotals polished_totals;
        Result<StagedFile> file =
            wav_io::stage_wav_f32(path, slice, pcm.sample_rate, pcm.bit_depth, channel_count, &polished_totals);
        if (!file.ok()) {
            // Stops making slices, but those already staged are still committed below before the
            // error is returned.
            failure = file.error();
            break;
        }
        set_levels(result.post_metrics, polished_totals, slice.size());
        result.original_path = original_path;
        result.output_path = unicode::to_valid_utf8(path.native());
        result.original_filename = original_filename;
        result.new_filename = unicode::to_valid_utf8(name);
        result.applied_params = preset;
        results.push_back(std::move(result));
        StagedSlice& entry = staged.emplace_back(StagedSlice{std::move(file.value()), name, {}});
        try {
            entry.synced = std::async(std::launch::async, [&file = entry.file] { return file.sync(); });
        } catch (const std::system_error&) {
            // No thread to spare: sync it here.
            std::promise<Result<Done>> done;
            done.set_value(entry.file.sync());
            // Wraps the finished result in a future, so the commit loop handles both cases alike.
            entry.synced = done.get_future();
        }
    }
    for (StagedSlice& entry : staged) {
        // Blocks until this slice's sync is done; a file is committed only after its sync
        // succeeded. A failure here replaces an earlier staging error, as it concerns an earlier
        // slice.
        Result<Done> written = entry.synced.get();
        if (written) written = entry.file.commit(StagedFile::FolderSync::by_caller);
        if (!written) {
            failure = "Can't write " + entry.name + ": " + written.error();
            break;
        }
    }
    // The slices behind a failure are dropped here: their syncs are waited for and their
    // temporaries removed.
    staged.clear();
    // The commits left the folder sync to this call, so one covers them all. It runs before the
    // failure check so that slices kept after a failure are covered too.
    sync_folder(folder);
    if (failure) return fail(*failure);
    return results;
}

}  // namespace tessaloom::enhancer
