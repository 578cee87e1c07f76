#pragma once
// The kit-folder tidying steps that the expansion build and kit delivery run on the folders
// they hand out:
//
// - dedup_and_sync_xtd_in_kit_dir: where a kit folder has track files (.xtd), removes the legacy
//   .xpm programs beside them and the stale "[Previews]" folder (with several track files only
//   its ".xpm.wav" files), renames a lone sample folder after a lone track file, and repairs
//   every track file (sync_xtd_internal_name_and_schema).
// - sync_xtd_internal_name_and_schema: one track file gets the kit's name, bare sample
//   references (outside samples copied into the kit) and, for an outdated program layout, a
//   complete rebuild through the kit writer; a file already in order is not written.
// - prune_kit_to_mpc_files: reduces a kit folder to what an MPC loads: Expansion.xml, the cover,
//   programs, track files, audio, MIDI and patterns; below the top level only MPC files survive,
//   and each sample folder keeps only the samples its track file references.
//
// Every failure inside the folder steps is ignored; none of them reports anything. Walks that
// delete never follow folder links, so a link inside a kit never costs a file outside it. Track
// files are rewritten through a temporary file and a rename, never truncated in place. No
// locks; no state between calls; two callers on one kit folder are not coordinated.
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace tessaloom::expansion_builder {

// A category and the keywords (lower case) that give it, tried in order.
struct KeywordRule {
    std::string_view label;
    std::vector<std::string_view> keywords;
};

// The thirteen sample category rules (808, Kick, Snare, … Melodic); fallback "Percussion".
std::span<const KeywordRule> sample_category_rules();
inline constexpr std::string_view sample_category_fallback = "Percussion";

// The label of the first rule with a keyword contained in the fully lower-cased text, else
// `fallback`. Pure.
std::string classify_by_rules(std::string_view text, std::span<const KeywordRule> rules, std::string_view fallback);

// Sample category of a name by the sample category rules.
std::string sample_category(std::string_view name);

// Turns every layer `sampleFile`/`sampleName` and every `data.samples` `path`/`name` of a track
// document into its bare file name, and switches on layers without a sample. A reference that
// names an absolute path to an existing regular audio file (wav, aif, aiff, mp3, ogg, flac,
// snd) is copied into `sample_folder` under its bare name when nothing is there yet; nothing
// else is ever read, so a track file cannot pull other files into the kit. Missing places on
// the way are added (objects, or null values), which the caller writes with the document.
// Returns true when a reference or an `active` flag changed.
bool localize_sample_references(Json& document, const std::optional<std::filesystem::path>& sample_folder);

// `synced_just_now`: track files that the caller has synced with their own stem a moment ago
// (browser naming after a rename); syncing them again would only re-read them.
void dedup_and_sync_xtd_in_kit_dir(const std::filesystem::path& kit_folder,
                                   const std::set<std::filesystem::path>& synced_just_now = {});

// `final_folder`: where the kit will be put when it is pruned in a staging folder (the cover's
// default name comes from the final folder's name); empty for a kit pruned where it lives.
void prune_kit_to_mpc_files(const std::filesystem::path& kit_folder, const std::filesystem::path& final_folder = {});

// Below the top level of the kit folder: deletes files outside the MPC set, "[Previews]"
// folders and folders left empty; top-level files are never touched.
void purge_non_mpc_files_in_subfolders(const std::filesystem::path& kit_folder);

// The bare file names a track file references (layer sample files and the kit's sample list),
// or nothing when the file cannot be read or has no instrument list.
std::optional<std::set<std::string>> xtd_sample_files(const std::filesystem::path& track_file);

// Repairs one track file for the kit `kit_name` (its sample folder "{kit_name}_[TrackData]"
// beside it):
// - references localised (localize_sample_references);
// - a program of an outdated layout is rebuilt from its samples with the kit writer (target
//   "3.10"); a program from which no sample at all can be recovered is left untouched;
// - otherwise data.name and data.program.name become `kit_name`, and an old-layout program
//   (program version absent, not an integer, negative or 2) written with a "3.6.0." header
//   gets the "0.1.0.956" header.
// Writes nothing when the file is in order, missing, or not a track file we can read (each of
// which is success). Fails when the file cannot be opened, compressed or written.
Result<Done> sync_xtd_internal_name_and_schema(const std::filesystem::path& track_file, std::string_view kit_name);

}  // namespace tessaloom::expansion_builder
