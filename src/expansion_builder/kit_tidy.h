#pragma once
// The two kit-folder tidying steps that kit delivery runs on the folders it hands out:
//
// - dedup_and_sync_xtd_in_kit_dir: where a kit folder has track files (.xtd), removes the legacy
//   .xpm programs beside them and the stale "[Previews]" folder (with several track files only
//   its ".xpm.wav" files), renames a lone sample folder after a lone track file, and brings
//   each track file's internal kit name (and, for old-layout programs, its header version) in
//   line with the file's name.
// - prune_kit_to_mpc_files: reduces a kit folder to what an MPC loads: Expansion.xml, the cover,
//   programs, track files, audio, MIDI and patterns; below the top level only MPC files survive,
//   and each sample folder keeps only the samples its track file references.
//
// Not here yet (they belong with the expansion builder): rebuilding track files of an outdated
// program layout and localising absolute sample references.
//
// Every failure inside is ignored; neither reports anything. Track files are rewritten through
// a temporary file and a rename, never truncated in place. No locks; no state between calls.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessaloom::expansion_builder {

void dedup_and_sync_xtd_in_kit_dir(const std::filesystem::path& kit_folder);

void prune_kit_to_mpc_files(const std::filesystem::path& kit_folder);

// Below the top level of the kit folder: deletes files outside the MPC set, "[Previews]"
// folders and folders left empty; top-level files are never touched.
void purge_non_mpc_files_in_subfolders(const std::filesystem::path& kit_folder);

// The bare file names a track file references (layer sample files and the kit's sample list),
// or nothing when the file cannot be read or has no instrument list.
std::optional<std::set<std::string>> xtd_sample_files(const std::filesystem::path& track_file);

// Sets the track file's kit name (data.name and data.program.name) to `kit_name` and gives an
// old-layout program (program version absent or 2) written with a "3.6.0." header the
// "0.1.0.956" header. Writes nothing when the file is in order or cannot be parsed. Returns the
// failure of reading or writing, if any.
std::optional<std::string> sync_xtd_internal_name_and_schema(const std::filesystem::path& track_file,
                                                             std::string_view kit_name);

}  // namespace tessaloom::expansion_builder
