#include "kit_generation/sample_sources.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "audio_engine/folder_scan.h"

namespace tessaloom::kit_generation {

namespace {

// A library of tens of thousands of sounds costs as many file-system lookups; below this many
// they are cheap enough on one thread.
constexpr std::size_t parallel_check_threshold = 4096;
constexpr unsigned max_check_threads = 8;

bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// One flag per sample, looked up on several threads for a large library (the lookups wait on
// the file system, not on the processor).
std::vector<char> existence_flags(const std::vector<SampleInfo>& samples) {
    std::vector<char> exists(samples.size(), 0);
    auto check = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) exists[i] = file_exists(samples[i].filepath) ? 1 : 0;
    };
    const unsigned threads = samples.size() < parallel_check_threshold
                                 ? 1
                                 : std::clamp(std::thread::hardware_concurrency(), 1u, max_check_threads);
    if (threads == 1) {
        check(0, samples.size());
        return exists;
    }
    std::vector<std::thread> workers;
    const std::size_t chunk = (samples.size() + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t) {
        const std::size_t from = std::min(samples.size(), t * chunk);
        const std::size_t to = std::min(samples.size(), from + chunk);
        workers.emplace_back(check, from, to);
    }
    for (std::thread& worker : workers) worker.join();
    return exists;
}

std::vector<SampleInfo> pre_scanned_or_folders(const SampleSources& sources) {
    if (sources.pre_scanned_samples && sources.pre_scanned_samples->has_value()) return **sources.pre_scanned_samples;
    if (sources.folder_paths && sources.folder_paths->has_value()) return scan_folders(**sources.folder_paths);
    return {};
}

}  // namespace

std::vector<SampleInfo> drop_missing_files(std::vector<SampleInfo> samples) {
    const std::vector<char> exists = existence_flags(samples);
    std::vector<SampleInfo> kept;
    kept.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (exists[i]) kept.push_back(std::move(samples[i]));
    }
    return kept;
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
