/*
 * Writes a small set of drum sounds and multiplies it through hard links, cycling over the
 * originals and returning one record per link.
 */
#include "support/linked_library.h"

#include <string>

#include "support/drum_library.h"

namespace tessaloom::bench {

namespace fs = std::filesystem;

std::vector<SampleInfo> write_linked_drum_library(const fs::path& dir, std::size_t size) {
    test::DrumLibrarySpec spec;
    spec.per_kind = 5;
    const std::vector<SampleInfo> originals = test::write_drum_library(dir / "originals", spec);
    std::vector<SampleInfo> sounds;
    sounds.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const SampleInfo& original = originals[i % originals.size()];
        const fs::path folder = dir / ("Pack " + std::to_string(i % 20));
        fs::create_directories(folder);
        const fs::path link = folder / (fs::path(original.filename).stem().string() + "_v" + std::to_string(i) + ".wav");
        // Fails if the link already exists, so the target needs to be free of earlier links.
        // Originals and links share `dir` because hard links cannot cross file systems.
        fs::create_hard_link(original.filepath, link);
        // The other fields stay true because the link shares the original's content.
        SampleInfo sound = original;
        sound.filepath = link.string();
        sound.filename = link.filename().string();
        sound.folder_path = folder.string();
        sounds.push_back(std::move(sound));
    }
    return sounds;
}

}  // namespace tessaloom::bench
