/*
 * Finds the drum kits in a source folder and counts their media by file extension. The direct
 * entries are listed once: either the source itself is the kit, or each subfolder is probed for a
 * first media file and then walked in full for its counts. File system errors shorten the result
 * instead of being reported, so an empty list can also mean an unreadable source.
 */
#include "expansion_builder/kit_discovery.h"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

#include "base/unicode_text.h"
#include "mpc_exporter/export_naming.h"

namespace tessaloom::expansion_builder {

namespace {

namespace fs = std::filesystem;

enum class MediaClass { sample, program, midi };

// Judged by the extension alone, without opening the file: "Beat.WAV" is a sample. A file named
// just ".wav" has no extension in std::filesystem terms and gives nothing.
std::optional<MediaClass> media_class(const fs::path& path) {
    std::string extension = path.extension().string();
    // Covers an empty extension and a lone "."; substr(1) on an empty string would throw.
    if (extension.size() < 2 || !unicode::is_valid_utf8(extension)) return std::nullopt;
    extension = unicode::to_lower(extension.substr(1));
    static constexpr std::array<std::string_view, 7> samples = {"wav", "aif", "aiff", "flac", "mp3", "ogg", "snd"};
    static constexpr std::array<std::string_view, 3> programs = {"xpm", "xty", "xtd"};
    static constexpr std::array<std::string_view, 3> midi = {"mid", "midi", "mpcpattern"};
    if (std::find(samples.begin(), samples.end(), extension) != samples.end()) return MediaClass::sample;
    if (std::find(programs.begin(), programs.end(), extension) != programs.end()) return MediaClass::program;
    if (std::find(midi.begin(), midi.end(), extension) != midi.end()) return MediaClass::midi;
    return std::nullopt;
}

void add(MediaCounts& counts, MediaClass kind) {
    // There is no default branch, so compilers that check enum switches can point out a class
    // added later but not counted here.
    switch (kind) {
        case MediaClass::sample: ++counts.samples; break;
        case MediaClass::program: ++counts.programs; break;
        case MediaClass::midi: ++counts.midi; break;
    }
}

// Calls visit(path) for every regular file of the tree (links inside it not followed) until
// visit answers false.
template <class Visit>
void walk_regular_files(const fs::path& folder, Visit&& visit) {
    std::error_code error;
    fs::recursive_directory_iterator walker(folder, fs::directory_options::skip_permission_denied, error);
    if (error) return;
    for (auto it = fs::begin(walker); it != fs::end(walker); it.increment(error)) {
        if (error) {
            error.clear();
            continue;
        }
        std::error_code status_error;
        // When the status cannot be read it is not that of a regular file, so the entry is
        // skipped.
        if (!fs::is_regular_file(it->symlink_status(status_error))) continue;
        if (!visit(it->path())) return;
    }
}

// An unreadable folder gives an empty list, and a failure part way gives the entries read so far.
std::vector<fs::directory_entry> list_folder(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    if (error) return entries;
    for (auto it = fs::begin(iterator); it != fs::end(iterator); it.increment(error)) {
        if (error) break;
        entries.push_back(*it);
    }
    return entries;
}

KitSource kit_of(const fs::path& folder, std::string name) {
    const MediaCounts counts = count_dir_media(folder);
    return KitSource{std::move(name), unicode::to_valid_utf8(folder.string()), counts.samples, counts.programs,
                     counts.midi};
}

}  // namespace

bool is_ignored_name(std::string_view name) {
    const std::string lowered = unicode::to_lower(name);
    return lowered == "__macosx" || lowered == ".trashes" || lowered == ".spotlight-v100" || lowered == ".ds_store" ||
           lowered == "thumbs.db" || lowered.starts_with("._");
}

std::string source_kit_name(const fs::path& source) {
    const std::optional<std::string> name = mpc::last_path_component(source);
    if (!name || !unicode::is_valid_utf8(*name)) return "Expansion";
    return *name;
}

bool contains_media(const fs::path& folder) {
    bool found = false;
    walk_regular_files(folder, [&](const fs::path& path) {
        // Overwriting is harmless: the walk stops at the first true, so a later file cannot reset
        // it.
        found = media_class(path).has_value();
        return !found;
    });
    return found;
}

MediaCounts count_dir_media(const fs::path& folder) {
    MediaCounts counts;
    walk_regular_files(folder, [&](const fs::path& path) {
        // Tests the file's own name, not the folders above it. "._kick.wav" would otherwise count
        // as a sample.
        if (is_ignored_name(unicode::to_valid_utf8(path.filename().string()))) return true;
        if (const auto kind = media_class(path)) add(counts, *kind);
        return true;
    });
    return counts;
}

// Works on the strings alone: the files need not exist, and ignored names are not filtered, so the
// caller's list decides what is counted.
MediaCounts analyze_kit_files(const std::vector<std::string>& files) {
    MediaCounts counts;
    for (const std::string& file : files) {
        if (const auto kind = media_class(fs::path(file))) add(counts, *kind);
    }
    return counts;
}

std::vector<KitSource> resolve_kits(const fs::path& source) {
    std::error_code error;
    if (!fs::is_directory(source, error)) return {};
    const std::vector<fs::directory_entry> entries = list_folder(source);

    // A media file lying directly in the source makes the source itself the one kit.
    for (const fs::directory_entry& entry : entries) {
        std::error_code ignored;
        if (!entry.is_regular_file(ignored)) continue;
        const std::string name = unicode::to_valid_utf8(entry.path().filename().string());
        if (is_ignored_name(name) || !media_class(entry.path())) continue;
        // Returns before the subfolders are looked at. A source with one loose sample and three
        // sample folders is one kit, whose counts include those folders.
        return {kit_of(source, source_kit_name(source))};
    }

    std::vector<KitSource> kits;
    for (const fs::directory_entry& entry : entries) {
        std::error_code ignored;
        if (!entry.is_directory(ignored)) continue;
        std::string name = unicode::to_valid_utf8(entry.path().filename().string());
        if (is_ignored_name(name) || !contains_media(entry.path())) continue;
        kits.push_back(kit_of(entry.path(), std::move(name)));
    }
    // Lower-cased names are computed once and paired with the kit's index. They compare as text,
    // so "Kit 10" comes before "Kit 2", while "Drums" and "drums" have equal keys and keep their
    // listing order.
    std::vector<std::pair<std::string, std::size_t>> keys;
    for (std::size_t i = 0; i < kits.size(); ++i) keys.emplace_back(unicode::to_lower(kits[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<KitSource> sorted;
    sorted.reserve(kits.size());
    // Each index occurs once in the keys, so no kit is moved from twice.
    for (const auto& key : keys) sorted.push_back(std::move(kits[key.second]));
    return sorted;
}

}  // namespace tessaloom::expansion_builder
