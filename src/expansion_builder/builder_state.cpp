/*
 * Converts the kits of a source folder one by one into MPC expansions in a target folder. A start
 * takes the single job slot; run_build then resolves the kits and leads each through copying,
 * repair, renaming, artwork, description, tidying and the move into place. A kit that can't be
 * copied or moved is logged and counted, and the loop goes on with the next one. A cancel ends the
 * loop between two kits or during a copy. Other threads see the job through the progress record,
 * changed under its mutex by update, and through two atomic flags.
 */
#include "expansion_builder/builder_state.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "expansion_builder/artwork_selection.h"
#include "expansion_builder/browser_naming.h"
#include "expansion_builder/builder_expansion.h"
#include "expansion_builder/kit_copy.h"
#include "expansion_builder/kit_discovery.h"
#include "expansion_builder/kit_tidy.h"
#include "expansion_builder/naming_themes.h"
#include "files/staged_file.h"
#include "files/staged_folder.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/kit_folder_guard.h"

namespace tessaloom {

namespace {

namespace fs = std::filesystem;
using namespace expansion_builder;

constexpr const char* source_missing_text = "Source kits folder does not exist.";
constexpr const char* no_kits_text = "No kits found in the specified source folder.";

// Every regular file of the folder as a path relative to it ("/"-separated, lossy text), in the
// walker's order; links are not followed and unreadable entries are skipped.
std::vector<std::string> kit_file_list(const fs::path& folder) {
    std::vector<std::string> files;
    std::error_code error;
    fs::recursive_directory_iterator walker(folder, fs::directory_options::skip_permission_denied, error);
    if (error) return files;
    for (auto it = fs::begin(walker); it != fs::end(walker); it.increment(error)) {
        if (error) {
            error.clear();
            continue;
        }
        std::error_code status_error;
        // symlink_status looks at the entry itself, so a link to a sample is not listed as a
        // regular file.
        if (!fs::is_regular_file(it->symlink_status(status_error))) continue;
        files.push_back(unicode::to_valid_utf8(it->path().lexically_relative(folder).generic_string()));
    }
    return files;
}

bool in_mpc_file_set(const fs::path& path) {
    static constexpr std::array<std::string_view, 13> extensions = {
        "xpm", "xty", "xtd", "wav", "aif", "aiff", "mp3", "ogg", "flac", "snd", "mid", "midi", "mpcpattern"};
    std::string extension = path.extension().string();
    // extension() gives an empty text for "README" and "." for a name ending in a dot; neither has
    // anything left to compare after the dot. For "Kick.WAV" the steps below turn ".WAV" into
    // "wav", which is in the set.
    if (extension.size() < 2 || !unicode::is_valid_utf8(extension)) return false;
    extension = unicode::to_lower(extension.substr(1));
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// The top of a converted kit keeps its description, its cover and what an MPC loads. Loose
// samples stay: a single-kit source is recognised by them and 2.x kits keep theirs at the top.
void tidy_top_level(const fs::path& kit_folder, const std::string& cover_name) {
    std::error_code error;
    fs::directory_iterator listing(kit_folder, error);
    if (error) return;
    // Collected first and removed after the walk, so the folder doesn't change while it is being
    // listed.
    std::vector<fs::path> doomed;
    for (auto it = fs::begin(listing); it != fs::end(listing); it.increment(error)) {
        if (error) break;
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) continue;
        const std::string name = it->path().filename().string();
        // The description is recognised in any letter case, but the cover must match its name
        // exactly: with the cover "a.jpg", a file "A.jpg" is removed.
        if (unicode::ascii_iequals(name, "Expansion.xml") || name == cover_name || in_mpc_file_set(it->path())) continue;
        doomed.push_back(it->path());
    }
    for (const fs::path& path : doomed) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

// Why an existing destination may not be replaced, or nothing when it may: replacing deletes
// it, so it must be a folder that is empty or an earlier expansion of this kit, and neither hold
// the kit nor lie inside it.
std::optional<std::string> replacement_refusal(const fs::path& destination, const KitSource& kit) {
    std::error_code error;
    // A link to a folder is refused here too, because symlink_status reports the link and not what
    // it points to.
    if (!fs::is_directory(fs::symlink_status(destination, error))) {
        return unicode::to_valid_utf8(destination.string()) + " exists and is not a folder; it was left untouched";
    }
    // Canonical paths have links and ".." resolved, so two spellings of one folder compare as
    // equal. If either path can't be resolved, the replacement is refused with the system's
    // reason, since the test below would prove nothing.
    const fs::path kit_folder = fs::canonical(fs::path(kit.path), error);
    const fs::path resolved = error ? fs::path() : fs::canonical(destination, error);
    if (error) return unicode::to_valid_utf8(destination.string()) + ": " + error.message();
    // Both directions matter: replacing a folder that holds the kit would delete the source, and
    // replacing one inside the kit would delete a part of it.
    if (path_text::is_inside(resolved, kit_folder) || path_text::is_inside(kit_folder, resolved)) {
        return "the folder " + unicode::to_valid_utf8(destination.string()) +
               " holds the kit or lies inside it; it was left untouched";
    }
    return mpc::not_a_kit_folder_message(destination, kit.name);
}

// The fallback "Custom" becomes the slug "custom", the same one make_identifier uses for a maker
// without ASCII letters or digits.
std::string manufacturer_of(const BuildOptions& options) {
    const std::string trimmed(options.manufacturer ? unicode::trim(*options.manufacturer) : std::string_view());
    return trimmed.empty() ? std::string("Custom") : trimmed;
}

}  // namespace

ExpansionBuilderState::JobClaim::~JobClaim() {
    // A claim that was moved from holds null, so only the last holder frees the slot and handing
    // the claim on doesn't release it early.
    if (state_) state_->job_active_.store(false);
}

BuildProgress ExpansionBuilderState::get_progress() const {
    std::lock_guard lock(progress_mutex_);
    return progress_;
}

void ExpansionBuilderState::cancel() {
    // The flag must be set before the record. If run_build resets the record between the two
    // steps, the update below sets `cancel_requested` again; if the reset comes after both, it
    // reads the flag. In the other order the reset could wipe the mark before the flag is there to
    // restore it.
    cancel_flag_.store(true, std::memory_order_relaxed);
    update([](BuildProgress& progress) { progress.cancel_requested = true; });
}

std::optional<ExpansionBuilderState::JobClaim> ExpansionBuilderState::try_claim_job() {
    bool idle = false;
    // Of several callers at once, one changes false to true. The others leave before touching the
    // flag or the record, so a second start can't undo a cancel meant for the running build.
    if (!job_active_.compare_exchange_strong(idle, true)) return std::nullopt;
    // Cleared here, before the job exists, so a cancel sent from now on is never lost.
    cancel_flag_.store(false, std::memory_order_relaxed);
    update([](BuildProgress& progress) {
        progress.is_running = true;
        progress.error.reset();
    });
    return JobClaim(*this);
}

// Changes the record only; the slot is freed when the caller's claim goes out of scope.
void ExpansionBuilderState::report_start_failure(const std::string& reason) {
    update([&](BuildProgress& progress) {
        progress.is_running = false;
        progress.error = reason;
    });
}

void ExpansionBuilderState::log(std::string line) {
    update([&](BuildProgress& progress) { progress.logs.push_back(std::move(line)); });
}

Result<BuildProgress> ExpansionBuilderState::run_build(const BuildOptions& options) {
    // Used before the record is reset, so the counters, logs and summaries of the previous build
    // stay readable beside the new error.
    const auto refuse = [&](const char* reason) -> Result<BuildProgress> {
        update([&](BuildProgress& progress) {
            progress.is_running = false;
            progress.error = reason;
        });
        return fail(reason);
    };
    const fs::path source(options.source);
    std::error_code error;
    (void)fs::status(source, error);
    // Any error of the query ends the build here, so a folder that exists but can't be queried is
    // refused with the same text.
    if (error) return refuse(source_missing_text);
    const std::vector<KitSource> kits = resolve_kits(source);
    if (kits.empty()) return refuse(no_kits_text);

    const std::uint64_t total = kits.size();
    update([&](BuildProgress& progress) {
        progress = BuildProgress{};
        progress.is_running = true;
        // A cancel may have arrived since the claim; the fresh record would hide it, so it is
        // taken over from the flag.
        progress.cancel_requested = cancelled();
        progress.total_kits = total;
        progress.target_folder = options.target;
        progress.logs.push_back("Resolved " + std::to_string(total) + " kits in source folder.");
    });

    const std::string manufacturer = manufacturer_of(options);
    const std::optional<fs::path> bundle_artwork = find_bundle_artwork(source);
    const ThemeInfo theme = match_theme(options.theme.value_or(""));
    std::vector<std::string> themed_names;
    if (options.themed_naming.value_or(false) && options.theme && !options.theme->empty()) {
        themed_names = themed_names_for_count(theme, kits.size());
    }
    const bool overwrite = options.overwrite.value_or(true);
    const bool browser_naming = options.browser_naming.value_or(true);
    // An absent choice differs from both texts, so a fallback cover may be drawn by default.
    const bool draw_fallback = options.artwork_choice != "none" && options.artwork_choice != "custom";
    const fs::path target(options.target);
    // Kept for the whole build, so that kits whose names give the same slug stay apart: "Kit A"
    // and "Kit-A" end in "kita" and "kita2".
    std::set<std::string> identifiers;
    std::uint64_t copy_failures = 0;

    for (std::size_t i = 0; i < kits.size(); ++i) {
        // The loop looks for a cancel only here and when a copy fails. A kit whose copy is
        // complete goes through all its remaining steps, so a cancel doesn't stop it half
        // converted.
        if (cancelled()) break;
        const KitSource& kit = kits[i];
        update([&](BuildProgress& progress) {
            progress.current_index = i + 1;
            progress.current_kit = kit.name;
            progress.logs.push_back("[" + std::to_string(i + 1) + "/" + std::to_string(total) +
                                    "] Processing kit: " + kit.name);
        });
        const fs::path destination = target / kit.name;
        // Asks about the entry itself, so a link whose target is gone still counts as an existing
        // destination.
        const bool exists = fs::exists(fs::symlink_status(destination, error));
        // Comes before the in-place test, so with overwriting off a kit that already lies in the
        // target folder is skipped as well, not converted.
        if (exists && !overwrite) {
            update([&](BuildProgress& progress) {
                ++progress.skipped_count;
                progress.logs.push_back("Skipping " + kit.name + " (already exists)");
            });
            continue;
        }
        const bool in_place = mpc::same_path_components(destination, fs::path(kit.path));
        const auto copy_failed = [&](const std::string& reason) {
            log("Error copying " + kit.name + ": " + reason);
            ++copy_failures;
        };
        // A converted copy is built in a staging folder beside its final place and moved there
        // only when complete, so a cancel, a failure or a kill never leaves half a kit (nor costs
        // the expansion it replaces). A kit converted in place is the user's own folder, reworked
        // where it stands.
        std::optional<StagedFolder> staged;
        // The steps below go through `work`: the kit's own folder when converting in place,
        // otherwise the staging folder set further down.
        fs::path work = destination;
        if (!in_place) {
            if (exists) {
                if (const std::optional<std::string> refusal = replacement_refusal(destination, kit)) {
                    copy_failed(*refusal);
                    continue;
                }
            } else if (const std::optional<std::string> refusal =
                           destination_inside_kit_refusal(fs::path(kit.path), destination)) {
                copy_failed(*refusal);
                continue;
            }
            // Created only after the refusals, so a target that lies inside the kit doesn't add a
            // folder to the source.
            fs::create_directories(target, error);
            Result<StagedFolder> staging = StagedFolder::create_for(destination);
            if (!staging.ok()) {
                copy_failed(staging.error());
                continue;
            }
            staged.emplace(std::move(staging.value()));
            work = staged->path();
            // A cancelled copy also comes back as a failure. Asking for the cancel first keeps it
            // out of the log and the failure count.
            if (const Result<Done> copied = copy_kit_folder(fs::path(kit.path), work, cancel_flag_); !copied) {
                if (cancelled()) break;  // the staging folder goes with `staged`
                copy_failed(copied.error());
                continue;
            }
        }

        // With themed naming off the list is empty and the folder name is used. A themed name
        // changes the title, while the folder and the identifier still come from `kit.name`.
        const std::string display_name = i < themed_names.size() ? themed_names[i] : kit.name;
        // Taken after the copy, so a kit refused or failing before this point uses up no
        // identifier.
        const std::string identifier = make_identifier(kit.name, manufacturer, identifiers);
        // The folder repair is idempotent, and each run re-reads every track file: browser naming
        // is told that the repair has just run, and naming off needs no second run.
        dedup_and_sync_xtd_in_kit_dir(work);
        std::uint64_t renamed = 0;
        if (browser_naming) renamed = apply_browser_naming(work, kit_file_list(work), true);
        // Listed again because renaming has made the earlier list stale. The counts in the summary
        // come from this list too, so it must be taken before they are.
        const std::vector<std::string> files = kit_file_list(work);

        ArtworkRequest artwork{work, files, display_name, identifier, bundle_artwork, options.custom_image_path,
                               draw_fallback};
        const Result<ArtworkOutcome> cover = ensure_artwork(artwork);
        // Missing artwork doesn't fail the kit: the status becomes "none" and the description
        // names "{identifier}.jpg".
        const ArtworkOutcome outcome = cover.ok() ? cover.value() : ArtworkOutcome{"none", identifier + ".jpg"};

        (void)write_file_staged(work / "Expansion.xml",
                                builder_expansion_xml(display_name, manufacturer, identifier, outcome.cover_file_name));
        if (outcome.cover_file_name != "Artwork.jpg" && fs::is_regular_file(work / "Artwork.jpg", error)) {
            fs::remove(work / "Artwork.jpg", error);
        }
        // If this entry is a link, remove_all deletes the link and leaves the folder it points to.
        if (fs::exists(fs::symlink_status(work / "[Previews]", error))) {
            fs::remove_all(work / "[Previews]", error);
        }
        // Needs the cover's final name, since it removes other pictures at the top, and so must
        // follow the artwork step. It also runs on a kit converted in place, whereas the purge of
        // the subfolders below is limited to copies.
        tidy_top_level(work, outcome.cover_file_name);
        if (!in_place) purge_non_mpc_files_in_subfolders(work);
        if (staged) {
            // The earlier expansion is replaced whole: nothing of it is carried over.
            std::optional<std::string> failure;
            if (exists) {
                const Result<Done> committed = staged->commit_replacing([](const fs::path&) { return false; });
                if (!committed) failure = committed.error();
            } else {
                const platform::RenameResult moved = staged->commit_new(destination);
                // Something may have appeared at the destination since it was checked at the start
                // of this kit; that is reported as a failure of this kit.
                if (moved.outcome == platform::RenameOutcome::target_exists) {
                    failure = unicode::to_valid_utf8(destination.string()) + ": " +
                              std::make_error_code(std::errc::file_exists).message();
                } else if (moved.outcome == platform::RenameOutcome::failed) {
                    failure = moved.error;
                }
            }
            // A failed move counts among the copy failures, so the closing sentence covers it, and
            // the kit gets no summary.
            if (failure) {
                copy_failed(*failure);
                continue;
            }
        }
        const MediaCounts counts = analyze_kit_files(files);

        KitBuildSummary summary{kit.name,
                                display_name == kit.name ? std::nullopt : std::optional<std::string>(display_name),
                                counts.programs,
                                counts.samples,
                                counts.midi,
                                renamed,
                                outcome.status};
        // Reached only once the kit stands at its destination, so `built_count` leaves out skipped
        // and failed kits.
        update([&](BuildProgress& progress) {
            ++progress.built_count;
            progress.renamed_count += renamed;
            progress.kit_summaries.push_back(std::move(summary));
        });
    }

    const fs::path instructions = target / "Instructions.md";
    // Also runs after a cancel. A link or a folder of this name is left alone.
    if (fs::is_regular_file(fs::symlink_status(instructions, error))) fs::remove(instructions, error);

    // Read once, so one answer decides the closing text. A cancel during the last kit still gives
    // the cancelled message, even if that kit was finished.
    const bool stopped = cancelled();
    BuildProgress final_progress;
    update([&](BuildProgress& progress) {
        progress.is_running = false;
        const std::string built = std::to_string(progress.built_count);
        if (stopped) {
            progress.message = "Build cancelled after converting " + built + " kits.";
        } else if (copy_failures > 0) {
            const std::string failed = std::to_string(copy_failures);
            progress.message = "Converted " + built + " of " + std::to_string(progress.total_kits) +
                               " kits into official MPC Expansions in " + options.target + "; " + failed +
                               " could not be copied.";
            progress.logs.push_back("Completed with " + failed + " kit(s) that could not be copied.");
        } else {
            progress.message = "Successfully converted " + built + " kits into official MPC Expansions in " + options.target;
            progress.logs.push_back("All expansion conversions completed successfully!");
        }
        // Copied within the closing update, so the returned record is exactly the one that ended
        // the build.
        final_progress = progress;
    });
    return final_progress;
}

}  // namespace tessaloom
