#include "kit_generation/sample_sources.h"

#include <sys/stat.h>

#include "audio_engine/folder_scan.h"

namespace tessaloom::kit_generation {

namespace {

bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::vector<SampleInfo> pre_scanned_or_folders(const SampleSources& sources) {
    if (sources.pre_scanned_samples && sources.pre_scanned_samples->has_value()) return **sources.pre_scanned_samples;
    if (sources.folder_paths && sources.folder_paths->has_value()) return scan_folders(**sources.folder_paths);
    return {};
}

}  // namespace

std::vector<SampleInfo> drop_missing_files(std::vector<SampleInfo> samples) {
    std::erase_if(samples, [](const SampleInfo& sample) { return !file_exists(sample.filepath); });
    return samples;
}

std::vector<SampleInfo> library_sounds_on_disk(const DatabaseManager* database) {
    if (!database) return {};
    auto sounds = database->get_all_sounds();
    if (!sounds.ok()) return {};
    return drop_missing_files(std::move(sounds.value()));
}

std::vector<SampleInfo> scan_folders(const std::vector<std::string>& folders) {
    std::vector<SampleInfo> samples;
    for (const std::string& folder : folders) {
        auto scanned = audio_engine::scan_directory(folder);
        samples.insert(samples.end(), std::make_move_iterator(scanned.begin()), std::make_move_iterator(scanned.end()));
    }
    return samples;
}

std::vector<SampleInfo> gather_generation_samples(const DatabaseManager* database, const SampleSources& sources) {
    if (sources.use_library) return library_sounds_on_disk(database);
    return pre_scanned_or_folders(sources);
}

std::vector<SampleInfo> gather_swap_pool(const DatabaseManager* database, const SampleSources& sources) {
    auto pool = gather_generation_samples(database, sources);
    if (pool.empty() && !sources.use_library) pool = library_sounds_on_disk(database);
    return pool;
}

std::vector<SampleInfo> gather_curation_pool(const DatabaseManager* database, const SampleSources& sources) {
    if (sources.use_library) {
        auto library = library_sounds_on_disk(database);
        if (!library.empty()) return library;
    }
    return pre_scanned_or_folders(sources);
}

}  // namespace tessaloom::kit_generation
