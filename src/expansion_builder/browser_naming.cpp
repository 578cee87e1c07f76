/*
 * Gives a kit's track and program files names of the form "Prefix-Category-Name" and moves their
 * sample folders and previews along. apply_browser_naming walks the caller's list, asks
 * browser_stem for a name, numbers it until it is free, and renames the program file before its
 * companions. If that first rename does not happen, the companions keep their old names too. Track
 * files are synced with their new stem, and a pass over the whole kit folder closes the run.
 */
#include "expansion_builder/browser_naming.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/unicode_text.h"
#include "platform/no_replace_rename.h"

namespace tessaloom::expansion_builder {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view sample_folder_suffix = "_[TrackData]";
constexpr std::string_view texture_prefix = "Kit-Texture-";

std::string lowered_text(const fs::path& path) { return unicode::to_lower(unicode::to_valid_utf8(path.string())); }

// The link itself is examined, not its target, so a dangling link also counts as occupying the
// name.
bool exists_at(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

std::size_t dash_count(std::string_view text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '-')); }

}  // namespace

// The table is built on the first call and lives until the program ends, so the returned span
// stays valid.
std::span<const KeywordRule> program_category_rules() {
    static const std::vector<KeywordRule> rules = {
        {"Drums",
         {"drum", "kit", "perc", "break", "shaker", "tamb", "conga", "bongo", "boom", "bap", "trap", "drill", "hiphop",
          "hip hop", "groove", "vibe", "beat", "analog"}},
        {"FX", {"fx", "impact", "riser", "sweep", "noise", "siren", "nuke", "tear", "scream"}},
        {"Keys", {"key", "piano", "rhodes", "organ", "epiano", "wurli", "wurlitz", "clav", "chord"}},
        {"Bells", {"bell", "chime", "glock", "mallet"}},
        {"Brass", {"brass", "horn", "trumpet", "sax"}},
        {"Vocal", {"choir", "vox", "vocal", "vowel", "chant"}},
        {"Pad", {"pad", "swell", "atmos", "drone", "wash", "bath", "nostalgia", "ambient"}},
        {"Pluck", {"pluck"}},
        {"Lead", {"lead", "acid", "saw", "signal"}},
        {"Bass", {"bass", "sub", "808", "glide", "slide", "wobb", "roll", "thump", "rumble", "low"}},
        {"Texture", {"tape", "dust", "rust", "vinyl", "lofi", "grit", "crackle"}},
    };
    return rules;
}

// Expects the extension in lower case and without its dot. With category "Drums", the track stem
// "Dusty__Kit-01" becomes "Kit-Drums-Dusty Kit 01". Dashes inside the name turn into spaces,
// leaving the two separators that apply_browser_naming later takes as the sign of a finished name.
std::string browser_stem(std::string_view stem, std::string_view extension) {
    const bool track_file = extension == "xtd";
    const std::string_view prefix = track_file ? "Kit" : extension == "xty" ? "Inst" : "Prog";
    std::string category = classify_by_rules(stem, program_category_rules(), track_file ? "Drums" : "Synth");
    if (track_file && category == "Texture") category = "Drums";

    std::string spaced(stem);
    for (char& c : spaced) {
        if (c == '-' || c == '_') c = ' ';
    }
    std::string cleaned;
    for (std::string_view word : unicode::split_white_space(spaced)) {
        if (!cleaned.empty()) cleaned += ' ';
        cleaned += word;
    }
    // A stem made only of dashes, underscores or white space would leave the name part empty, so
    // the original stem is used instead.
    if (cleaned.empty()) cleaned = std::string(stem);
    return std::string(prefix) + "-" + category + "-" + cleaned;
}

std::uint64_t apply_browser_naming(const fs::path& kit_folder, const std::vector<std::string>& files,
                                   bool repaired_just_now) {
    if (!repaired_just_now) dedup_and_sync_xtd_in_kit_dir(kit_folder);
    // Keys are lower-cased paths relative to the kit, so names differing only in case collide. Old
    // names are not taken out after a rename, so a later file in the same run cannot pick one up.
    std::set<std::string> taken;
    for (const std::string& file : files) taken.insert(unicode::to_lower(unicode::to_valid_utf8(file)));
    std::uint64_t renamed = 0;
    std::set<fs::path> synced;  // renamed track files at the top, synced with their new stem

    for (const std::string& entry : files) {
        const fs::path relative(entry);
        const std::string raw_extension = relative.extension().string();
        if (raw_extension.size() < 2 || !unicode::is_valid_utf8(raw_extension)) continue;
        const std::string extension = unicode::to_lower(raw_extension.substr(1));
        if (extension != "xtd" && extension != "xpm" && extension != "xty") continue;
        if (entry.find(sample_folder_suffix) != std::string::npos) continue;
        const fs::path from = kit_folder / relative;
        std::error_code error;
        if (!fs::exists(from, error)) continue;
        const std::string stem = relative.stem().string();
        if (stem.empty() || !unicode::is_valid_utf8(stem)) continue;

        const bool texture = extension == "xtd" && stem.size() >= texture_prefix.size() && stem.starts_with(texture_prefix);
        // Two dashes mark a stem as already named, which makes a second run leave it alone:
        // "Kit-Drums-Foo" stays, "Kit-Foo" is renamed. "Kit-Texture-Foo" is the exception, since
        // browser_stem no longer gives track files that category; it is named afresh from "Foo".
        if (dash_count(stem) >= 2 && !texture) {
            if (extension == "xtd") (void)sync_xtd_internal_name_and_schema(from, stem);
            continue;
        }
        const fs::path folder = relative.parent_path();
        std::string_view base = stem;
        if (texture) {
            while (base.starts_with(texture_prefix)) base.remove_prefix(texture_prefix.size());
        }
        const std::string new_stem_base = browser_stem(base, extension);
        const fs::path own_sample_folder = kit_folder / folder / (stem + std::string(sample_folder_suffix));

        // A name is free when no file of the kit has it and its sample folder does not exist
        // yet (the folder of another program must never be replaced by this one's).
        std::string chosen;
        // The first try carries no number, so a taken "Kit-Drums-Foo" is followed by
        // "Kit-Drums-Foo 2", then "Kit-Drums-Foo 3".
        for (std::size_t number = 1;; ++number) {
            const std::string candidate_stem =
                number == 1 ? new_stem_base : new_stem_base + " " + std::to_string(number);
            const std::string candidate = candidate_stem + "." + extension;
            if (taken.count(lowered_text(folder / candidate))) continue;
            const fs::path candidate_samples = kit_folder / folder / (candidate_stem + std::string(sample_folder_suffix));
            if (candidate_samples != own_sample_folder && exists_at(candidate_samples)) continue;
            chosen = candidate;
            break;
        }
        const fs::path to = kit_folder / folder / chosen;
        // Never over a link or a file that appeared after the listing.
        if (platform::rename_no_replace(from, to).outcome != platform::RenameOutcome::renamed) continue;
        taken.insert(lowered_text(folder / chosen));

        // Only the last extension is cut, so dots within the name survive: "Kit-Drums-Vol.2.xtd"
        // gives "Kit-Drums-Vol.2".
        std::string new_stem = fs::path(chosen).stem().string();
        if (!unicode::is_valid_utf8(new_stem)) new_stem = new_stem_base;
        const fs::path new_sample_folder = kit_folder / folder / (new_stem + std::string(sample_folder_suffix));
        // The folder follows its program because its name is the program's stem plus the suffix. A
        // move that fails is ignored and the program keeps its new name.
        if (fs::is_directory(own_sample_folder, error) && !exists_at(new_sample_folder)) {
            (void)platform::rename_no_replace(own_sample_folder, new_sample_folder);
        }
        if (extension == "xtd") {
            (void)sync_xtd_internal_name_and_schema(to, new_stem);
            synced.insert(to.lexically_normal());
        }

        const fs::path previews = kit_folder / folder / "[Previews]";
        if (fs::is_directory(previews, error)) {
            // A preview's name includes the program's extension: "Foo.xtd.wav" becomes
            // "Kit-Drums-Foo.xtd.wav".
            const fs::path old_preview = previews / (stem + "." + extension + ".wav");
            const fs::path new_preview = previews / (chosen + ".wav");
            if (exists_at(old_preview) && old_preview != new_preview) {
                (void)platform::rename_no_replace(old_preview, new_preview);
            }
        }
        // Counts program files only; moved folders and previews add nothing.
        ++renamed;
    }

    // Runs after the loop, when all names are final, and is told which track files were already
    // synced.
    dedup_and_sync_xtd_in_kit_dir(kit_folder, synced);
    return renamed;
}

}  // namespace tessaloom::expansion_builder
