#include "sample_enhancer/kit_polish.h"

#include <cstdio>
#include <iterator>
#include <set>
#include <system_error>

#include <sys/stat.h>

#include "base/unicode_text.h"
#include "files/staged_folder.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/file_write.h"
#include "mpc_exporter/kit_folder_guard.h"
#include "mpc_exporter/kit_package.h"
#include "mpc_exporter/legacy_program.h"
#include "mpc_exporter/program_sample.h"
#include "mpc_exporter/sample_conversion.h"
#include "mpc_exporter/track_file.h"
#include "sample_enhancer/single_file.h"
#include "wav_io/audio_headers.h"

namespace tessaloom::enhancer {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view polished_suffix = "_polished";
constexpr std::size_t quadrant_entry_threshold = 64;

bool can_stat(const fs::path& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::string file_stem_text(const fs::path& path) {
    const std::optional<std::string> name = mpc::last_path_component(path);
    if (!name) return "sample";
    const auto dot = name->rfind('.');
    return unicode::to_valid_utf8(dot == std::string::npos || dot == 0 ? *name : name->substr(0, dot));
}

struct PlannedEntry {
    PolishedSampleName names;
    fs::path source;
    fs::path output;   // where the sample will be once the kit is in place
    fs::path written;  // where it is written meanwhile: the staged kit
};

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> file_id(const fs::path& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

std::string container_extension(wav_io::AudioContainer container) {
    switch (container) {
        case wav_io::AudioContainer::aiff: return ".aif";
        case wav_io::AudioContainer::flac: return ".flac";
        case wav_io::AudioContainer::mp3: return ".mp3";
        default: return ".wav";
    }
}

class ListPolisher {
public:
    // Writes into `staged_folder`; `final_folder` is the same folder once the kit is in place.
    ListPolisher(const fs::path& staged_folder, const fs::path& final_folder, const EnhancerParams& params)
        : folder_(staged_folder), final_folder_(final_folder), params_(params) {}

    std::vector<PlannedEntry> plan(const std::vector<SampleInfo>& list) const {
        std::vector<PlannedEntry> planned;
        for (std::size_t i = 0; i < list.size(); ++i) {
            PlannedEntry entry;
            entry.names = polished_kit_sample_name(list[i].filepath, i);
            entry.source = list[i].filepath;
            entry.output = final_folder_ / entry.names.file_name;
            entry.written = folder_ / entry.names.file_name;
            planned.push_back(std::move(entry));
        }
        return planned;
    }

    // Polishes each entry from `readable` (the source, or its staged copy) and returns the
    // program entries, one per input entry.
    // Entries that were not polished, with the reason, land in `skipped` (when given).
    std::vector<mpc::ProgramSample> polish(std::vector<SampleInfo>& list, const std::vector<PlannedEntry>& planned,
                                           const std::vector<fs::path>& readable, bool pads,
                                           std::vector<std::string>* skipped) const {
        std::vector<mpc::ProgramSample> program;
        for (std::size_t i = 0; i < list.size(); ++i) {
            SampleInfo& sample = list[i];
            const PlannedEntry& entry = planned[i];
            mpc::ProgramSample named{entry.names.program_name, entry.names.file_name, sample.category_heuristic};
            const std::string shown = unicode::to_valid_utf8(mpc::last_path_component(entry.source).value_or(sample.filepath));
            if (!can_stat(entry.source)) {
                if (skipped) skipped->push_back(shown + " (file not found)");
                // The kit's own file of that name, when there is one, stays in the kit.
                std::error_code error;
                program.push_back(fs::is_regular_file(entry.output, error)
                                      ? named
                                      : mpc::ProgramSample{"", "", sample.category_heuristic});
                continue;
            }
            Result<ProcessedSampleResult> polished = enhance_single_file(readable[i], entry.written, params_);
            if (!polished.ok() && skipped) skipped->push_back(shown + " (" + polished.error() + ")");
            if (polished.ok()) {
                sample.filepath = unicode::to_valid_utf8(entry.output.string());
                sample.filename = entry.names.file_name;
                if (pads) sample.pad_index = i;
                sample.peak_db = polished.value().post_metrics.peak_db;
                sample.rms_db = polished.value().post_metrics.rms_db;
                sample.brightness = polished.value().post_metrics.centroid_hz;
            } else {
                if (pads) {
                    std::fprintf(stderr, "Failed to polish sample %s: %s\n", sample.filepath.c_str(),
                                 polished.error().c_str());
                }
                // The unpolished sound still belongs to the kit under its program name, with its
                // own extension when it is not a WAV: AIFF bytes under a ".wav" name are refused
                // by the MPC.
                fs::path copy = entry.written;
                const wav_io::AudioContainer container = wav_io::sniff_audio_file(readable[i]);
                if (container != wav_io::AudioContainer::wav && container != wav_io::AudioContainer::unknown) {
                    const std::string extension = unicode::ascii_lower(entry.source.extension().string());
                    named.file = entry.names.program_name + (extension.size() > 1 ? extension : container_extension(container));
                    copy = folder_ / named.file;
                }
                // Something that is not a sound at all (an empty or foreign file) is not copied.
                if (container != wav_io::AudioContainer::unknown && !mpc::same_file(copy, entry.source)) {
                    (void)mpc::copy_file_replacing(readable[i], copy);
                }
            }
            program.push_back(named);
        }
        return program;
    }

private:
    fs::path folder_;
    fs::path final_folder_;
    const EnhancerParams& params_;
};

// Deletes the regular files of the sample folder that the program does not name, except the
// files the request named as sources.
void prune_sample_folder(const fs::path& sample_folder, const std::vector<mpc::ProgramSample>& program,
                         const std::set<FileId>& protected_files) {
    std::set<std::string> named;
    for (const mpc::ProgramSample& entry : program) named.insert(entry.file);
    std::error_code error;
    fs::directory_iterator entries(sample_folder, error);
    if (error) return;
    std::vector<fs::path> doomed;
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        std::error_code type_error;
        if (!it->is_regular_file(type_error)) continue;
        if (named.count(unicode::to_valid_utf8(it->path().filename().string()))) continue;
        if (const std::optional<FileId> id = file_id(it->path()); id && protected_files.count(*id)) continue;
        doomed.push_back(it->path());
    }
    for (const fs::path& path : doomed) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

}  // namespace

PolishedSampleName polished_kit_sample_name(const fs::path& sample_path, std::size_t position) {
    std::string stem = file_stem_text(sample_path);
    while (stem.size() >= polished_suffix.size() && stem.ends_with(polished_suffix)) {
        stem.resize(stem.size() - polished_suffix.size());
    }
    PolishedSampleName names;
    if (stem.size() >= 5 && unicode::ascii_is_digit(stem[0]) && unicode::ascii_is_digit(stem[1]) &&
        unicode::ascii_is_digit(stem[2]) && stem[3] == '_') {
        names.program_name = stem;
    } else {
        char number[24];
        std::snprintf(number, sizeof number, "%03zu", position + 1);
        names.program_name = std::string(number) + "_" + mpc::safe_export_name(stem);
    }
    names.file_name = names.program_name + ".wav";
    return names;
}

Result<KitPolishResult> polish_kit(const fs::path& kit_dir, std::string_view kit_name,
                                   std::vector<SampleInfo> samples, std::vector<SampleInfo> quadrant_samples,
                                   const EnhancerParams& params, std::string_view target_os) {
    std::error_code error;
    const fs::file_status status = fs::status(kit_dir, error);
    if (error || !fs::exists(status)) return fail("Kit directory not found: " + kit_dir.string());
    if (!fs::is_directory(status)) return fail("Kit directory is not a folder: " + kit_dir.string());

    const mpc::KitFolderLock lock(kit_dir);
    const std::string safe_name = mpc::safe_export_name(kit_name);
    const std::string sample_folder_name = safe_name + "_[TrackData]";
    const fs::path sample_folder = kit_dir / sample_folder_name;
    const fs::path track_file = kit_dir / (safe_name + ".xtd");
    const fs::path legacy_program = kit_dir / (safe_name + ".xpm");
    const bool legacy = mpc::is_legacy_target(target_os);
    // Something other than a file where a program file goes is someone's own: left alone, and
    // the polish fails as writing over it would.
    const auto in_the_way = [&](const fs::path& path) {
        std::error_code ignored;
        const fs::file_status found = fs::symlink_status(path, ignored);
        return fs::exists(found) && !fs::is_regular_file(fs::status(path, ignored));
    };
    const std::string not_a_file = std::make_error_code(std::errc::is_a_directory).message();
    if (in_the_way(track_file)) {
        return fail("The kit's track file could not be written: " + track_file.string() + ": " + not_a_file);
    }
    if (legacy && in_the_way(legacy_program)) {
        return fail("The kit's program could not be written: " + legacy_program.string() + ": " + not_a_file);
    }

    // The polished kit is built beside the old one and exchanged with it at the end, so a kill or
    // a failure part-way leaves the old kit as it was. Sources are read where they are: the old
    // kit is untouched until the exchange.
    Result<StagedFolder> staging = StagedFolder::create_for(kit_dir);
    if (!staging.ok()) return fail(staging.error());
    StagedFolder& staged = staging.value();
    const fs::path staged_samples = staged.path() / sample_folder_name;
    fs::create_directories(staged_samples, error);
    if (error) return fail(staged_samples.string() + ": " + error.message());

    const ListPolisher polisher(staged_samples, sample_folder, params);
    const std::vector<PlannedEntry> pad_plan = polisher.plan(samples);
    const std::vector<PlannedEntry> zone_plan = polisher.plan(quadrant_samples);

    // The request's sources are never pruned (one may be the only copy of a sound).
    std::vector<fs::path> pad_readable;
    std::vector<fs::path> zone_readable;
    std::set<FileId> protected_files;
    for (const auto& [plan, readable] : {std::pair{&pad_plan, &pad_readable}, std::pair{&zone_plan, &zone_readable}}) {
        for (const PlannedEntry& entry : *plan) {
            readable->push_back(entry.source);
            if (const std::optional<FileId> id = file_id(entry.source)) protected_files.insert(*id);
        }
    }

    std::vector<std::string> skipped;
    const std::vector<mpc::ProgramSample> pad_program = polisher.polish(samples, pad_plan, pad_readable, true, &skipped);
    const std::vector<mpc::ProgramSample> zone_program =
        polisher.polish(quadrant_samples, zone_plan, zone_readable, false, nullptr);

    const bool quadrant = quadrant_samples.size() >= quadrant_entry_threshold;
    const std::vector<mpc::ProgramSample>& program = quadrant ? zone_program : pad_program;
    prune_sample_folder(staged_samples, program, {});

    if (const std::error_code write_error =
            mpc::generate_xtd(safe_name, program, staged.path() / track_file.filename(), quadrant, target_os)) {
        return fail("The samples were polished, but the kit's track file could not be written: " +
                    track_file.string() + ": " + write_error.message());
    }
    if (legacy) {
        if (const std::error_code write_error =
                mpc::generate_legacy_xpm(safe_name, program, staged.path() / legacy_program.filename())) {
            return fail("The samples were polished, but the kit's program could not be written: " +
                        legacy_program.string() + ": " + write_error.message());
        }
    }

    // What of the old kit survives: everything the polish does not own. Not kept: previews, the
    // legacy program (rewritten for 2.x targets, dropped otherwise) and the sample folder's
    // files that the new program does not name, except the request's own sources.
    std::set<std::string> named;
    for (const mpc::ProgramSample& entry : program) named.insert(entry.file);
    const auto keep = [&](const fs::path& relative) {
        const fs::path first = *relative.begin();
        if (first == "[Previews]" || relative == legacy_program.filename()) return false;
        if (first != sample_folder_name || std::distance(relative.begin(), relative.end()) != 2) return true;
        std::error_code ignored;
        const fs::path old = kit_dir / relative;
        if (!fs::is_regular_file(fs::symlink_status(old, ignored))) return true;
        if (named.count(unicode::to_valid_utf8(relative.filename().string()))) return true;
        const std::optional<FileId> id = file_id(old);
        return id && protected_files.count(*id) > 0;
    };
    if (Result<Done> committed = staged.commit_replacing(keep); !committed) {
        return fail("The samples were polished, but the kit could not be put in place: " + committed.error());
    }
    const std::size_t polished_count = samples.size() - skipped.size();
    return KitPolishResult{std::move(samples), std::move(quadrant_samples), polished_count, std::move(skipped)};
}

}  // namespace tessaloom::enhancer
