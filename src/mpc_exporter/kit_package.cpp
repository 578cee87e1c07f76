#include "mpc_exporter/kit_package.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "mpc_exporter/expansion_description.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/kit_cover.h"
#include "mpc_exporter/kit_folder_guard.h"
#include "mpc_exporter/legacy_program.h"
#include "mpc_exporter/output_folder.h"
#include "mpc_exporter/program_sample.h"
#include "mpc_exporter/sample_conversion.h"
#include "mpc_exporter/track_file.h"
#include "unicode_text.h"

namespace tessaloom::mpc {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t pad_limit = 16;
constexpr std::size_t zone_limit = 64;
constexpr std::size_t zones_per_pad = 4;

std::string failure_text(std::string_view what, const fs::path& path, const std::error_code& error) {
    return std::string(what) + " " + path.string() + ": " + error.message();
}

std::string path_text(const fs::path& path) { return unicode::to_valid_utf8(path.string()); }

// Samples are independent of each other: their copies wait on the disk and their conversions
// on the processor, so a few workers place them side by side. Bounded so that one kit never
// takes over the machine.
constexpr unsigned most_placement_workers = 8;

template <class Work>
void for_each_index_in_parallel(std::size_t count, Work work) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto workers = static_cast<unsigned>(std::min<std::size_t>(count, std::min(cores, most_placement_workers)));
    std::atomic<std::size_t> next{0};
    const auto drain = [&] {
        for (std::size_t i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::thread> helpers;
    for (unsigned w = 1; w < workers; ++w) helpers.emplace_back(drain);
    drain();
    for (std::thread& helper : helpers) helper.join();
}

// Creates the kit folder under `base`, refusing a folder that is not a kit.
struct KitFolder {
    fs::path path;
    std::optional<std::string> refusal;
    std::error_code error;
};

KitFolder create_kit_folder(const fs::path& base, const std::string& name) {
    KitFolder folder{base / name, std::nullopt, {}};
    folder.refusal = not_a_kit_folder_message(folder.path, name);
    if (folder.refusal) return folder;
    fs::create_directories(folder.path, folder.error);
    if (!folder.error && !fs::is_directory(folder.path, folder.error) && !folder.error) {
        folder.error = std::make_error_code(std::errc::not_a_directory);
    }
    return folder;
}

// Deletes the regular files directly in the sample folder that this export did not write.
void remove_stale_samples(const fs::path& sample_folder, const std::set<std::string>& exported_lower) {
    std::error_code error;
    fs::directory_iterator entries(sample_folder, error);
    if (error) return;
    std::vector<fs::path> stale;
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        std::error_code type_error;
        if (!fs::is_regular_file(it->path(), type_error)) continue;
        if (!exported_lower.count(unicode::to_lower(it->path().filename().string()))) stale.push_back(it->path());
    }
    for (const fs::path& path : stale) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

void remove_top_level_programs(const fs::path& kit_folder) {
    std::error_code error;
    fs::directory_iterator entries(kit_folder, error);
    if (error) return;
    std::vector<fs::path> programs;
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        if (unicode::ascii_lower(it->path().extension().string()) == ".xpm") programs.push_back(it->path());
    }
    for (const fs::path& path : programs) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

}  // namespace

bool is_legacy_target(std::string_view target_os) { return !target_os.empty() && target_os.front() == '2'; }

Result<KitPackageResult> build_kit_package_curated(std::string_view kit_name, std::vector<SampleInfo>& samples,
                                                   std::string_view output_dir, bool quadrant,
                                                   std::string_view target_os, std::optional<float> max_duration,
                                                   bool trim_onset) {
    const std::string name = safe_export_name(kit_name);
    const fs::path base =
        means_default_output_folder(output_dir) ? resolve_default_output_dir() : fs::path(std::string(output_dir));

    std::optional<KitFolderLock> lock;
    lock.emplace(base / name);
    KitFolder folder = create_kit_folder(base, name);
    if (folder.refusal) return fail(*folder.refusal);
    if (folder.error) {
        // The chosen folder is unusable (read-only, a file in the way): the default one serves.
        lock.reset();
        lock.emplace(resolve_default_output_dir() / name);
        folder = create_kit_folder(resolve_default_output_dir(), name);
        if (folder.refusal) return fail(*folder.refusal);
        if (folder.error) return fail(failure_text("Can't create the kit folder", folder.path, folder.error));
    }
    const fs::path& kit_folder = folder.path;

    const fs::path sample_folder = kit_folder / (name + "_[TrackData]");
    {
        std::error_code error;
        fs::create_directories(sample_folder, error);
        if (error) return fail(failure_text("Can't create the sample folder", sample_folder, error));
    }

    // Where each record's sample goes. A record without a usable file name writes nothing.
    const std::size_t count = std::min(quadrant ? zone_limit : pad_limit, samples.size());
    std::vector<fs::path> sources(count);
    std::vector<fs::path> destinations(count);
    std::vector<std::string> exported_names(count);
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path source(samples[i].filepath);
        const std::optional<std::string> file_name = last_path_component(source);
        if (!file_name || !unicode::is_valid_utf8(*file_name)) continue;
        exported_names[i] = sample_export_name(source, i);
        sources[i] = source;
        destinations[i] = sample_folder / exported_names[i];
    }

    // Samples that another pad's file would replace are read from staged copies.
    SourceStaging staging(kit_folder);
    const std::vector<fs::path> readable = staging.protect(sources, destinations);

    std::vector<std::optional<Result<SamplePlacement>>> placements(count);
    for_each_index_in_parallel(count, [&](std::size_t i) {
        if (exported_names[i].empty()) return;
        try {
            placements[i] =
                copy_or_truncate_sample_to_track_data(readable[i], destinations[i], max_duration, trim_onset);
        } catch (const std::exception& error) {  // out of memory on a huge file, for instance
            placements[i] = fail("Can't place " + sources[i].string() + ": " + error.what());
        }
    });

    // In list order: the first failure ends the build (the samples placed stay).
    std::vector<ProgramSample> program;
    std::set<std::string> exported_lower;
    std::size_t truncated = 0;
    for (std::size_t i = 0; i < count; ++i) {
        SampleInfo& record = samples[i];
        if (exported_names[i].empty()) {
            // Keeps the pad positions of the records after it; the program leaves this pad empty.
            program.push_back({"", "", record.category_heuristic});
            continue;
        }
        const Result<SamplePlacement>& placed = *placements[i];
        if (!placed.ok()) return fail(placed.error());
        if (placed.value().truncated) {
            record.duration = placed.value().duration;
            record.filepath = path_text(destinations[i]);
            ++truncated;
        } else if (placed.value().duration > 0.0f && !(record.duration > 0.0f)) {
            record.duration = placed.value().duration;
        }
        const std::string stem = fs::path(exported_names[i]).stem().string();
        program.push_back({stem.empty() ? std::string("sample") : stem, exported_names[i], record.category_heuristic});
        exported_lower.insert(unicode::to_lower(exported_names[i]));
    }

    remove_stale_samples(sample_folder, exported_lower);

    // The cover: a picture already at the kit's cover path (the user's, or a generated one) is
    // the kit's cover; the procedural one only fills a gap.
    const fs::path cover = kit_folder / (expansion_identifier(name) + ".jpg");
    {
        std::error_code error;
        if (!fs::is_regular_file(cover, error)) {
            if (std::optional<std::string> failure = create_procedural_cover(name, cover)) return fail(*failure);
        }
        std::error_code ignored;
        fs::remove(kit_folder / "Artwork.jpg", ignored);
    }

    const fs::path track_file = kit_folder / (name + ".xtd");
    const fs::path legacy_program = kit_folder / (name + ".xpm");
    if (is_legacy_target(target_os)) {
        if (const std::error_code error = generate_legacy_xpm(name, program, legacy_program)) {
            return fail(failure_text("Can't write the program", legacy_program, error));
        }
        // The 2.x layout keeps the samples beside the program.
        for (const ProgramSample& entry : program) {
            if (entry.file.empty()) continue;
            const fs::path from = sample_folder / entry.file;
            std::error_code error;
            if (!fs::is_regular_file(from, error)) continue;
            fs::rename(from, kit_folder / entry.file, error);
            if (error) return fail(failure_text("Can't move the sample", from, error));
        }
        for (SampleInfo& record : samples) {
            const fs::path path(record.filepath);
            if (same_path_components(path.parent_path(), sample_folder)) {
                record.filepath = path_text(kit_folder / path.filename());
            }
        }
        std::error_code ignored;
        fs::remove(track_file, ignored);
        fs::remove_all(sample_folder, ignored);
    } else {
        if (const std::error_code error = generate_xtd(name, program, track_file, quadrant, target_os)) {
            return fail(failure_text("Can't write the track file", track_file, error));
        }
        // Samples and programs left at the top level by an earlier 2.x export.
        for (const ProgramSample& entry : program) {
            if (entry.file.empty()) continue;
            std::error_code error;
            if (fs::is_regular_file(kit_folder / entry.file, error)) fs::remove(kit_folder / entry.file, error);
        }
        std::error_code ignored;
        fs::remove(legacy_program, ignored);
        remove_top_level_programs(kit_folder);
    }
    {
        std::error_code ignored;
        fs::remove_all(kit_folder / "[Previews]", ignored);
    }

    const fs::path description = kit_folder / "Expansion.xml";
    if (const std::error_code error = generate_expansion_xml(name, kit_name, description, "drum")) {
        return fail(failure_text("Can't write", description, error));
    }
    return KitPackageResult{kit_folder, truncated};
}

Result<fs::path> build_kit_package(std::string_view kit_name, const std::vector<SampleInfo>& samples,
                                   std::string_view output_dir, bool quadrant, std::string_view target_os) {
    std::vector<SampleInfo> copy;
    if (quadrant && samples.size() >= pad_limit && samples.size() < zone_limit) {
        copy.reserve(zone_limit);
        for (std::size_t pad = 0; pad < pad_limit; ++pad) {
            for (std::size_t zone = 0; zone < zones_per_pad; ++zone) {
                SampleInfo record = samples[pad];
                record.pad_index = pad;
                record.quadrant_index = zone;
                copy.push_back(std::move(record));
            }
        }
    } else {
        copy = samples;
    }
    Result<KitPackageResult> built =
        build_kit_package_curated(kit_name, copy, output_dir, quadrant, target_os, std::nullopt, false);
    if (!built.ok()) return fail(built.error());
    return built.value().kit_folder;
}

}  // namespace tessaloom::mpc
