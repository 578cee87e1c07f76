#pragma once
// Which folders of a source folder are drum kits, in which order a build converts them, and how
// many samples, programs and MIDI files each holds; also the media count of a finished kit.
//
// Walks never follow links inside the tree, skip what they cannot read and look only at
// regular files. Pure functions of the file system; safe on any thread.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_codec.h"

namespace tessaloom::expansion_builder {

struct KitSource {
    std::string name;  // the kit's folder name: destination folder and default expansion name
    std::string path;  // full path of the kit's folder
    std::uint64_t sample_count = 0;
    std::uint64_t patch_count = 0;  // programs and track files
    std::uint64_t midi_count = 0;   // MIDI files and patterns

    static auto fields() {
        using Self = KitSource;
        return records::record<Self>("KitSource", records::field("name", &Self::name),
                                     records::field("path", &Self::path),
                                     records::field("sample_count", &Self::sample_count),
                                     records::field("patch_count", &Self::patch_count),
                                     records::field("midi_count", &Self::midi_count));
    }
};

struct MediaCounts {
    std::uint64_t samples = 0;
    std::uint64_t programs = 0;
    std::uint64_t midi = 0;
};

// Operating-system debris: "__MACOSX", ".Trashes", ".Spotlight-V100", ".DS_Store",
// "Thumbs.db" (any letter case) and names beginning with "._".
bool is_ignored_name(std::string_view name);

// The kits of `source` in build order (possibly none): the source itself when a media file
// lies directly in it, else each subfolder holding media anywhere below, sorted by lower-cased
// name (stable). Never fails.
std::vector<KitSource> resolve_kits(const std::filesystem::path& source);

// The name of a source folder that is itself the one kit: its last component, or "Expansion"
// when it has none ("/", a path ending in "..") or it is not valid UTF-8.
std::string source_kit_name(const std::filesystem::path& source);

// True at the first regular media file in the tree (names are not filtered here).
bool contains_media(const std::filesystem::path& folder);

// The media files of the tree by class, ignored file names left out.
MediaCounts count_dir_media(const std::filesystem::path& folder);

// The media count of a kit for the build summary, from its file list (paths relative to the
// kit folder). Pure.
MediaCounts analyze_kit_files(const std::vector<std::string>& files);

}  // namespace tessaloom::expansion_builder
