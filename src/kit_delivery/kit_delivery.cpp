/*
 * Copies folders with a check on each file's size, and turns the slices of a loop into an MPC kit.
 * A chop kit is built under the kit folder's lock in a staging folder: samples, track file,
 * description and cover go in first, then one commit puts it in place, and the slices' old files
 * are removed last. Folder copies write to the destination directly, so a failure part-way leaves
 * what was already copied. The one piece of shared state is the test hook on the folder copies.
 */
#include "kit_delivery/kit_delivery.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <iterator>
#include <optional>
#include <set>
#include <thread>

#include <unistd.h>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "files/staged_folder.h"
#include "mpc_exporter/expansion_description.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/file_write.h"
#include "mpc_exporter/kit_cover.h"
#include "mpc_exporter/kit_folder_guard.h"
#include "mpc_exporter/program_sample.h"
#include "mpc_exporter/sample_conversion.h"
#include "mpc_exporter/track_file.h"
#include "sample_enhancer/loop_slicing.h"

namespace tessaloom::kit_delivery {

namespace {

namespace fs = std::filesystem;

// Counted after the first copy: at worst a file is copied four times, with a 50 ms pause before
// each of the three repeats.
constexpr int extra_copy_attempts = 3;

std::atomic<CopiedFileHook> copied_file_hook{nullptr};

// The hook runs after failed copies and repeats too, so a test can shorten the destination each
// time and drive the size check in verify_copied_size.
std::error_code copy_one_file(const fs::path& source, const fs::path& destination) {
    const std::error_code error = mpc::copy_file_replacing(source, destination);
    if (const CopiedFileHook hook = copied_file_hook.load()) hook(destination);
    return error;
}
constexpr auto copy_retry_pause = std::chrono::milliseconds(50);

std::string failure_text(std::string_view what, const fs::path& path, const std::error_code& error) {
    return std::string(what) + " " + path.string() + ": " + error.message();
}

// An error gives nothing instead of file_size's error value, which is itself a number; a missing
// destination therefore differs from any known source size.
std::optional<std::uintmax_t> size_of(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return std::nullopt;
    return size;
}

// True when `inner` lies strictly inside `outer` (both canonical where they exist).
bool lies_inside(const fs::path& outer, const fs::path& inner) {
    return path_text::is_inside(outer, inner) && !path_text::is_inside(inner, outer);
}

// Some removable drives silently cut files short: compare sizes and copy again when needed.
void verify_copied_size(const fs::path& source, const fs::path& destination, std::vector<fs::path>* incomplete) {
    const std::optional<std::uintmax_t> expected = size_of(source);
    if (!expected) return;
    if (size_of(destination) == expected) return;
    for (int attempt = 1; attempt <= extra_copy_attempts; ++attempt) {
        std::this_thread::sleep_for(copy_retry_pause);
        (void)copy_one_file(source, destination);
        if (attempt < extra_copy_attempts && size_of(destination) == expected) return;
    }
    std::fprintf(stderr, "[copy_dir_all] Warning: %s may be incomplete on destination\n",
                 unicode::to_valid_utf8(destination.string()).c_str());
    // The copy still reports success; a caller that passed a list decides what this means, as
    // copy_dir_completely does.
    if (incomplete != nullptr) incomplete->push_back(destination);
}

// Creates the destination before listing the source, so a source that can't be listed still leaves
// the destination folder behind. Subfolders go back through copy_dir_all, which repeats its
// same-folder and inside checks at each level.
Result<Done> copy_tree(const fs::path& source, const fs::path& destination, std::vector<fs::path>* incomplete) {
    std::error_code error;
    fs::create_directories(destination, error);
    if (error) return fail(failure_text("Can't create", destination, error));
    fs::directory_iterator entries(source, error);
    if (error) return fail(failure_text("Can't list", source, error));
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) return fail(failure_text("Can't read an entry of", source, error));
        const fs::path& from = it->path();
        const std::string name = unicode::to_valid_utf8(from.filename().string());
        // Leaves out the "._" companions that macOS writes on foreign drives, folders of such a
        // name included: "._kick.wav" is skipped, "kick.wav" copied.
        if (name.rfind("._", 0) == 0) continue;
        const fs::path to = destination / from.filename();
        // Asks for the link's own type, not its target's: a link to a folder is not descended
        // into, so a link back to a parent can't make the walk endless.
        const fs::file_status status = it->symlink_status(error);
        if (error) return fail(failure_text("Can't read the type of", from, error));
        if (fs::is_directory(status)) {
            if (Result<Done> copied = copy_dir_all(from, to, incomplete); !copied) return copied;
            continue;
        }
        if (mpc::same_path_components(from, to)) continue;
        if (const std::error_code copy_error = copy_one_file(from, to)) {
            return fail(failure_text("Can't copy", from, copy_error));
        }
        verify_copied_size(from, to, incomplete);
    }
    return Done{};
}

}  // namespace

// Positions count from 0 in slice order: 0 is Kick, 4 and 12 are Snare, 2 and 6 Hihat. The others,
// such as 8, 10 or a position past 15, are Percussion.
std::string chop_category(std::size_t position) {
    switch (position) {
        case 0: return "Kick";
        case 2:
        case 6: return "Hihat";
        case 4:
        case 12: return "Snare";
        default: return "Percussion";
    }
}

namespace {

// The chop kit's staging folder beside `kit_folder`, or the failure text.
Result<StagedFolder> stage_chop_kit(const fs::path& kit_folder) {
    const std::optional<std::string> folder_name = mpc::last_path_component(kit_folder);
    mpc::StagedKitFolder staged =
        mpc::stage_kit_folder(kit_folder.parent_path(), folder_name.value_or(std::string()), std::nullopt);
    // A path without a last component gives the kit no name, so it fails here even if staging
    // under the empty name succeeded.
    if (staged.error || !folder_name) {
        const std::error_code error = staged.error ? staged.error : std::make_error_code(std::errc::invalid_argument);
        return fail(failure_text("Can't create the kit folder", kit_folder, error));
    }
    return std::move(*staged.staging);
}

// Serves the final folder and the staged one alike: kit "Dusk" in /kits/Dusk gives
// /kits/Dusk/Dusk_[TrackData].
fs::path chop_sample_folder(const fs::path& kit_folder, std::string_view kit_name) {
    return kit_folder / (std::string(kit_name) + "_[TrackData]");
}

// Writes the chop kit in `staging` around the slices (linked in from where they are, unless the
// slicer wrote them into the staged sample folder already) and puts it in place. The caller
// holds the kit folder's lock.
Result<std::pair<fs::path, fs::path>> package_staged_chops(std::string_view kit_name, const fs::path& kit_folder,
                                                           StagedFolder& staging,
                                                           std::vector<enhancer::ProcessedSampleResult>& chops) {
    const std::string name(kit_name);
    const fs::path& stage = staging.path();
    const fs::path existing = staging.final_path();
    const fs::path sample_folder = chop_sample_folder(kit_folder, name);
    const fs::path staged_sample_folder = chop_sample_folder(stage, name);
    std::error_code error;
    fs::create_directories(staged_sample_folder, error);
    if (error) return fail(failure_text("Can't create the sample folder", sample_folder, error));

    std::vector<mpc::ProgramSample> program;
    std::vector<bool> sliced_in_place;  // per slice: written into the staged sample folder
    for (std::size_t i = 0; i < chops.size(); ++i) {
        const enhancer::ProcessedSampleResult& chop = chops[i];
        const fs::path destination = staged_sample_folder / chop.new_filename;
        sliced_in_place.push_back(mpc::same_path_components(chop.output_path, destination));
        // A hard link needs no second copy of the audio and leaves the slice's old name in place
        // until after the commit. Where linking fails, across file systems for one, the bytes are
        // copied.
        if (!sliced_in_place.back() && ::link(fs::path(chop.output_path).c_str(), destination.c_str()) != 0) {
            if (const std::error_code copy_error = mpc::copy_file_replacing(chop.output_path, destination)) {
                return fail(failure_text("Can't move the slice", chop.output_path, copy_error));
            }
        }
        std::string stem = fs::path(chop.new_filename).stem().string();
        // Only the stem falls back to "chop"; the file name is passed on unchanged. "Dusk_01.wav"
        // gives "Dusk_01".
        if (stem.empty() || !unicode::is_valid_utf8(stem)) stem = "chop";
        program.push_back({stem, chop.new_filename, chop_category(i)});
    }

    if (const std::error_code write_error = mpc::generate_xtd(name, program, stage / (name + ".xtd"), false, "3.10")) {
        return fail(failure_text("Can't write the track file", kit_folder / (name + ".xtd"), write_error));
    }
    if (const std::error_code write_error = mpc::generate_expansion_xml(name, name, stage / "Expansion.xml", "drum")) {
        return fail(failure_text("Can't write", kit_folder / "Expansion.xml", write_error));
    }
    // The cover the new description names; an existing picture of that name is kept.
    const std::string cover_name = mpc::kit_cover_path(stage).filename().string();
    // Looks in the kit now in place, not in the stage: with a picture there none is drawn, and
    // `keep` below brings the old one along.
    if (!fs::is_regular_file(existing / cover_name, error)) {
        if (Result<Done> covered = mpc::create_procedural_cover(name, stage / cover_name); !covered) {
            return fail(covered.error());
        }
    }
    // The slices' own files and the kit's other top-level images do not come along; everything
    // else does.
    const auto keep = [&](const fs::path& relative) {
        // Slices may already lie in the kit folder, reached by either of its two paths. They are
        // in the stage by now, so carrying the old files over as well could leave a sound in the
        // kit twice.
        for (const enhancer::ProcessedSampleResult& chop : chops) {
            if (mpc::same_path_components(kit_folder / relative, chop.output_path) ||
                mpc::same_path_components(existing / relative, chop.output_path)) {
                return false;
            }
        }
        const std::string top = relative.begin()->string();
        std::error_code type_error;
        // A second component means the entry lies below the top level and stays whatever its type:
        // "old.png" goes, "art/old.png" stays. A top-level folder named "old.png" stays too, as it
        // is no regular file.
        if (std::next(relative.begin()) != relative.end() || top == cover_name) return true;
        return !(mpc::is_image_file_name(top) && fs::is_regular_file(existing / relative, type_error));
    };
    // Until this succeeds, slices that came from elsewhere keep their old files and their
    // output_path, so a failure up to here loses none of them.
    if (Result<Done> committed = staging.commit_replacing(keep); !committed) {
        return fail("Can't put the kit in place " + kit_folder.string() + ": " + committed.error());
    }
    for (std::size_t i = 0; i < chops.size(); ++i) {
        enhancer::ProcessedSampleResult& chop = chops[i];
        const fs::path destination = sample_folder / chop.new_filename;
        // A slice that was already at its final path must not be removed, because that name now
        // belongs to the new kit. A failed removal is ignored, as it merely leaves a spare file.
        if (!sliced_in_place[i] && !mpc::same_path_components(chop.output_path, destination)) {
            std::error_code ignored;
            fs::remove(chop.output_path, ignored);
        }
        chop.output_path = unicode::to_valid_utf8(destination.string());
    }
    return std::pair<fs::path, fs::path>{kit_folder / (name + ".xtd"), kit_folder / cover_name};
}

}  // namespace

// The lock is declared first and so released last, after the staging object is gone. On success,
// the paths in `chops` are rewritten to point into the kit.
Result<std::pair<fs::path, fs::path>> package_chops_as_kit(std::string_view kit_name, const fs::path& kit_folder,
                                                           std::vector<enhancer::ProcessedSampleResult>& chops) {
    const mpc::KitFolderLock lock(kit_folder);
    Result<StagedFolder> staging = stage_chop_kit(kit_folder);
    if (!staging.ok()) return fail(staging.error());
    return package_staged_chops(kit_name, kit_folder, staging.value(), chops);
}

// Holds the lock from before the slicing to the end, and calls package_staged_chops, not
// package_chops_as_kit, which would lock the same folder again.
Result<ChopKit> chop_loop_into_kit(const std::string& audio_path, std::string_view kit_name,
                                   const fs::path& kit_folder, const std::string& vibe) {
    const mpc::KitFolderLock lock(kit_folder);
    Result<StagedFolder> staging = stage_chop_kit(kit_folder);
    if (!staging.ok()) return fail(staging.error());
    const std::string name(kit_name);
    // The slicer is given the staged sample folder itself, so a slice written there is found in
    // place by the packaging and needs no link and no removal.
    auto chops = enhancer::chop_loop_to_16_slices(audio_path, chop_sample_folder(staging.value().path(), name).string(),
                                                  name, vibe);
    if (!chops.ok()) return fail(chops.error());
    ChopKit kit;
    kit.chops = std::move(chops.value());
    auto packaged = package_staged_chops(name, kit_folder, staging.value(), kit.chops);
    if (!packaged.ok()) return fail("Chops were written but the kit could not be packaged: " + packaged.error());
    kit.track_file = packaged.value().first;
    kit.cover = packaged.value().second;
    return kit;
}

void set_copied_file_hook_for_testing(CopiedFileHook hook) { copied_file_hook.store(hook); }

// Follows links, so a link to a folder passes. It lets a caller refuse a bad source before
// copy_dir_all has created a destination for it.
Result<Done> check_folder_to_copy(const fs::path& source) {
    std::error_code error;
    const fs::file_status status = fs::status(source, error);
    if (fs::is_directory(status)) return Done{};
    // An existing path that is not a folder sets no error, so one is supplied for the text.
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    return fail(failure_text("Can't list", source, error));
}

Result<Done> copy_dir_all(const fs::path& source, const fs::path& destination, std::vector<fs::path>* incomplete) {
    if (mpc::same_path_components(source, destination)) return Done{};
    std::error_code source_error;
    std::error_code destination_error;
    const fs::path canonical_source = fs::canonical(source, source_error);
    const fs::path canonical_destination = fs::canonical(destination, destination_error);
    // canonical needs an existing path, so a destination still to be created fails it and skips
    // this comparison. When both exist, it catches one folder reached by two spellings or through
    // a link.
    if (!source_error && !destination_error && canonical_source == canonical_destination) return Done{};
    if (!source_error) {
        std::error_code error;
        // Resolves the part that exists and appends the rest, so it works for a destination still
        // to be created. Copying /kits/Dusk to /kits/Dusk/backup is refused below, since the walk
        // could meet its own output and copy it into itself.
        const fs::path resolved_destination = fs::weakly_canonical(fs::absolute(destination, error), error);
        if (!error && lies_inside(canonical_source, resolved_destination)) {
            return fail("Can't copy " + source.string() + " into " + destination.string() +
                        ": the destination lies inside the folder being copied");
        }
    }
    return copy_tree(source, destination, incomplete);
}

// The strict form of copy_dir_all: files listed as incomplete become a failure that names the
// first of them. What was copied stays where it is.
Result<Done> copy_dir_completely(const fs::path& source, const fs::path& destination) {
    std::vector<fs::path> incomplete;
    if (Result<Done> copied = copy_dir_all(source, destination, &incomplete); !copied) return copied;
    if (!incomplete.empty()) {
        return fail(unicode::to_valid_utf8(incomplete.front().string()) + " may be incomplete on destination");
    }
    return Done{};
}

// Both must exist: a missing folder gives false, even compared with itself.
bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code a_error;
    std::error_code b_error;
    const fs::path canonical_a = fs::canonical(a, a_error);
    const fs::path canonical_b = fs::canonical(b, b_error);
    return !a_error && !b_error && canonical_a == canonical_b;
}

// Looks at the top level only and ignores case, so "Dusk.XTD" counts and a program in a subfolder
// does not. A folder that is missing or can't be opened counts as holding none.
bool holds_kit_files(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return false;
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) return false;
        const std::string name = unicode::to_lower(it->path().filename().string());
        if (name == "expansion.xml" || name.ends_with(".xtd") || name.ends_with(".xpm")) return true;
    }
    return false;
}

// Gives two chances: a folder that not_a_kit_folder_message objects to still passes if it holds
// kit files. That function's own message is used only as a yes or no; the text below replaces it.
Result<Done> check_kit_destination(const fs::path& destination, const std::string& kit_name) {
    if (!mpc::not_a_kit_folder_message(destination, kit_name)) return Done{};
    if (holds_kit_files(destination)) return Done{};
    return fail("The folder " + unicode::to_valid_utf8(destination.string()) +
                " already exists and is not an MPC kit (no Expansion.xml, .xtd or .xpm); it was left untouched.");
}

}  // namespace tessaloom::kit_delivery
