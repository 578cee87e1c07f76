#pragma once
// Browser naming: a kit's programs are renamed so that the MPC browser lists them by kind and
// category ("boom_bap_kit.xtd" becomes "Kit-Drums-boom bap kit.xtd", "Deep Sub Bass.xpm"
// becomes "Prog-Bass-Deep Sub Bass.xpm"). Sample folders and previews follow their program;
// renamed track files get the new kit name inside; samples keep their names.
//
// Runs on the build job's thread, touching only the given kit folder; every file-system failure
// inside is skipped.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expansion_builder/kit_tidy.h"

namespace tessaloom::expansion_builder {

// The eleven program category rules (Drums, FX, Keys, … Texture).
std::span<const KeywordRule> program_category_rules();

// "{Kit|Inst|Prog}-{category}-{cleaned stem}" for a stem and its lower-cased extension
// ("xtd", "xty", "xpm"). Pure.
std::string browser_stem(std::string_view stem, std::string_view extension);

// Renames the programs among `files` (regular files of the kit as paths relative to it) and
// returns how many it renamed. A program whose stem already holds two or more "-" keeps its name
// (except "Kit-Texture-…" track files). A new name is never one that is taken: a file of the kit
// (letter case aside) or a name whose sample folder already exists; "… 2", "… 3" are tried
// instead, so nothing already in the kit is ever replaced or deleted. Runs the kit folder repair
// before (unless the caller says it has just run it: a second run would change nothing) and after.
std::uint64_t apply_browser_naming(const std::filesystem::path& kit_folder, const std::vector<std::string>& files,
                                   bool repaired_just_now = false);

}  // namespace tessaloom::expansion_builder
