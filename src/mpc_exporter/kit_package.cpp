#include "mpc_exporter/kit_package.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <iterator>
#include <set>
#include <string>
#include <system_error>

#include "base/parallel_each.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "files/output_path.h"
#include "files/staged_folder.h"
#include "mpc_exporter/expansion_description.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/kit_cover.h"
#include "mpc_exporter/kit_folder_guard.h"
#include "mpc_exporter/legacy_program.h"
#include "mpc_exporter/output_folder.h"
#include "mpc_exporter/program_sample.h"
#include "mpc_exporter/sample_conversion.h"
#include "mpc_exporter/track_file.h"

namespace tessaloom::mpc {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t pad_limit = 16;
constexpr std::size_t zone_limit = 64;
constexpr std::size_t zones_per_pad = 4;

std::string failure_text(std::string_view what, const fs::path& path, const std::error_code& error) {
    return std::string(what) + " " + path.string() + ": " + error.message();
}

// Samples are independent of each other: their copies wait on the disk and their conversions
// on the processor, so a few workers place them side by side. Bounded so that one kit never
// takes over the machine.
constexpr unsigned most_placement_workers = 8;

// What of the existing kit folder survives a rebuild: everything this builder does not write or
// clear away. Paths are relative to the kit folder.
struct RebuildRules {
    fs::path old_folder;
    std::string name;
    bool legacy = false;
    std::set<std::string> program_files;
    std::set<std::string> program_files_lower;

    bool keep(const fs::path& relative) const {
        const auto first = relative.begin();
        if (first == relative.end()) return true;
        const std::string top = first->string();
        const std::string sample_folder = name + "_[TrackData]";
        const bool at_top = std::next(first) == relative.end();
        std::error_code error;
        if (!at_top) {
            // Inside the sample folder (the 3.x layout keeps it): samples this export did not
            // write are stale; subfolders stay.
            const bool stale = top == sample_folder && std::next(std::next(first)) == relative.end() &&
                               fs::is_regular_file(old_folder / relative, error) &&
                               !program_files_lower.count(unicode::to_lower(relative.filename().string()));
            return !stale;
        }
        if (top == "Artwork.jpg" || top == "[Previews]") return false;
        if (legacy) return top != name + ".xtd" && top != sample_folder;
        if (program_files.count(top) && fs::is_regular_file(old_folder / relative, error)) return false;
        if (unicode::ascii_lower(relative.extension().string()) == ".xpm") {
            // Programs of the 2.x layout; a folder that happens to carry the extension and has
            // something in it stays.
            return fs::is_directory(old_folder / relative, error) && !fs::is_empty(old_folder / relative, error);
        }
        return true;
    }
};

}  // namespace

bool is_legacy_target(std::string_view target_os) { return !target_os.empty() && target_os.front() == '2'; }

Result<KitPackageResult> build_kit_package_curated(std::string_view kit_name, std::vector<SampleInfo>& samples,
                                                   std::string_view output_dir, bool quadrant,
                                                   std::string_view target_os, std::optional<float> max_duration,
                                                   bool trim_onset) {
    const std::string name = safe_export_name(kit_name);
    fs::path base;
    if (means_default_output_folder(output_dir)) {
        base = resolve_default_output_dir();
    } else {
        Result<fs::path> given = absolute_output_path(output_dir);
        if (!given.ok()) return fail(given.error());
        base = std::move(given.value());
    }

    std::optional<KitFolderLock> lock;
    lock.emplace(base / name);
    StagedKitFolder folder = stage_kit_folder(base, name, name);
    if (folder.refusal) return fail(*folder.refusal);
    if (folder.error) {
        // The chosen folder is unusable (read-only, a file in the way): the default one serves.
        lock.reset();
        lock.emplace(resolve_default_output_dir() / name);
        folder = stage_kit_folder(resolve_default_output_dir(), name, name);
        if (folder.refusal) return fail(*folder.refusal);
        if (folder.error) return fail(failure_text("Can't create the kit folder", folder.path, folder.error));
    }
    // Everything is written into the staging folder; the kit folder itself (`kit_folder`, the
    // name records and replies carry) changes only at the final exchange, so a build that stops
    // part-way leaves the old kit whole.
    const fs::path& kit_folder = folder.path;
    StagedFolder& staging = *folder.staging;
    const fs::path& stage = staging.path();
    const fs::path existing = staging.final_path();

    const fs::path sample_folder = kit_folder / (name + "_[TrackData]");
    const fs::path staged_sample_folder = stage / (name + "_[TrackData]");
    const bool legacy = is_legacy_target(target_os);
    const auto is_own_sample = [&](const fs::path& source) {
        const fs::path parent = source.parent_path();
        return same_path_components(parent, sample_folder) || (legacy && same_path_components(parent, kit_folder));
    };
    {
        std::error_code error;
        fs::create_directories(staged_sample_folder, error);
        if (error) return fail(failure_text("Can't create the sample folder", sample_folder, error));
    }

    // Where each record's sample goes. A record without a usable file name writes nothing.
    // Sources are read where they are, the old kit folder included: nothing there changes
    // before the exchange.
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
        destinations[i] = staged_sample_folder / exported_names[i];
    }

    std::vector<std::optional<Result<SamplePlacement>>> placements(count);
    for_each_index_in_parallel(count, most_placement_workers, [&](std::size_t i) {
        if (exported_names[i].empty()) return;
        try {
            placements[i] =
                copy_or_truncate_sample_to_track_data(sources[i], destinations[i], max_duration, trim_onset);
        } catch (const std::exception& error) {  // out of memory on a huge file, for instance
            placements[i] = fail("Can't place " + sources[i].string() + ": " + error.what());
        }
    });

    // In list order: the first failure ends the build (the old kit stays as it was).
    std::vector<ProgramSample> program;
    RebuildRules rules{existing, name, legacy, {}, {}};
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
            record.filepath = path_text::lossy_text(sample_folder / exported_names[i]);
            ++truncated;
        } else {
            if (placed.value().duration > 0.0f && !(record.duration > 0.0f)) record.duration = placed.value().duration;
            // One of the kit's own copies (a cut one from an earlier build) is renamed when its
            // pad moves, and the old name is cleared away as stale: the record follows the file.
            if (is_own_sample(sources[i])) record.filepath = path_text::lossy_text(sample_folder / exported_names[i]);
        }
        const std::string stem = fs::path(exported_names[i]).stem().string();
        program.push_back({stem.empty() ? std::string("sample") : stem, exported_names[i], record.category_heuristic});
        rules.program_files.insert(exported_names[i]);
        rules.program_files_lower.insert(unicode::to_lower(exported_names[i]));
    }

    // The cover: a picture already at the kit's cover path (the user's, or a generated one) is
    // the kit's cover and is carried over; the procedural one only fills a gap.
    const std::string cover_name = expansion_identifier(name) + ".jpg";
    {
        std::error_code error;
        if (!fs::is_regular_file(existing / cover_name, error)) {
            if (Result<Done> covered = create_procedural_cover(name, stage / cover_name); !covered) {
                return fail(covered.error());
            }
        }
    }

    if (rules.legacy) {
        const fs::path legacy_program = stage / (name + ".xpm");
        if (const std::error_code error = generate_legacy_xpm(name, program, legacy_program)) {
            return fail(failure_text("Can't write the program", kit_folder / (name + ".xpm"), error));
        }
        // The 2.x layout keeps the samples beside the program.
        for (const ProgramSample& entry : program) {
            if (entry.file.empty()) continue;
            const fs::path from = staged_sample_folder / entry.file;
            std::error_code error;
            if (!fs::is_regular_file(from, error)) continue;
            fs::rename(from, stage / entry.file, error);
            if (error) return fail(failure_text("Can't move the sample", sample_folder / entry.file, error));
        }
        for (SampleInfo& record : samples) {
            const fs::path path(record.filepath);
            if (same_path_components(path.parent_path(), sample_folder)) {
                record.filepath = path_text::lossy_text(kit_folder / path.filename());
            }
        }
        std::error_code ignored;
        fs::remove_all(staged_sample_folder, ignored);
    } else {
        const fs::path track_file = stage / (name + ".xtd");
        if (const std::error_code error = generate_xtd(name, program, track_file, quadrant, target_os)) {
            return fail(failure_text("Can't write the track file", kit_folder / (name + ".xtd"), error));
        }
    }

    if (const std::error_code error = generate_expansion_xml(name, kit_name, stage / "Expansion.xml", "drum")) {
        return fail(failure_text("Can't write", kit_folder / "Expansion.xml", error));
    }
    const Result<Done> committed =
        staging.commit_replacing([&rules](const fs::path& relative) { return rules.keep(relative); });
    if (!committed) {
        return fail("Can't put the kit in place " + kit_folder.string() + ": " + committed.error());
    }
    return KitPackageResult{kit_folder, truncated};
}

Result<fs::path> build_kit_package(std::string_view kit_name, const std::vector<SampleInfo>& samples,
                                   std::string_view output_dir, bool quadrant, std::string_view target_os,
                                   std::vector<SampleInfo>* written) {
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
    if (written) *written = std::move(copy);
    return built.value().kit_folder;
}

}  // namespace tessaloom::mpc
