#pragma once
// Naming rules shared by every MPC kit writer: the cleaned kit or sample name, the exported
// sample file name, the bare file name of a stored sample reference, the kit's cover path and
// the removal of stray cover images. None of them fails.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaloom::mpc {

// Keeps letters and digits of any script, the space, "-" and "_"; collapses runs of spaces,
// trims, cuts to at most 80 bytes at a character boundary, trims again. Never empty: an empty
// result becomes "Untitled Kit".
std::string safe_export_name(std::string_view name);

// "{position+1:03}_{name}.{ext}": the source's stem without leading "NNN_" prefixes, made safe,
// and its extension reduced to at most 10 lower-cased ASCII letters and digits ("wav" when
// none). A missing or non-UTF-8 stem counts as "Sample". `position` counts from 0.
std::string sample_export_name(const std::filesystem::path& source, std::size_t position);

// The part of a sample reference after its last "/" or "\", or the whole text when it has
// neither ("dir/" gives an empty text).
std::string bare_sample_file_name(std::string_view reference);

// The kit's cover, existing or to be written: the image that the folder's Expansion.xml names
// in its <img> element (reduced to a bare file name; the description found in any letter
// case), else
// "com.tessaloom.kits.{slug of the folder name}.jpg" in the folder. Reads only.
std::filesystem::path kit_cover_path(const std::filesystem::path& kit_folder);
// The same for a kit being made in a staging folder: the description is read in `kit_folder`,
// the fallback name comes from `final_folder`, where the kit will be put.
std::filesystem::path kit_cover_path(const std::filesystem::path& kit_folder, const std::filesystem::path& final_folder);

// Deletes the top-level image files (jpg, jpeg, png, webp, bmp, gif, tif, tiff in any case) of
// the folder other than `keep` and `also_keep`. Unreadable folders and failed deletions are
// passed over; subfolders are never touched.
// True for a file name with one of those image extensions.
bool is_image_file_name(const std::string& name);

void remove_extra_cover_images_except(const std::filesystem::path& kit_folder, const std::filesystem::path& keep,
                                      const std::optional<std::filesystem::path>& also_keep = std::nullopt);

// ---- Path helpers shared by the kit writers ----

// The last component of a path as the kit rules see it: trailing separators are ignored, and
// a path ending in "." or ".." (or with no component at all) has none. Bytes as stored.
std::optional<std::string> last_path_component(const std::filesystem::path& path);

// Paths equal component by component: repeated and trailing separators and "." components do
// not make them differ; nothing else is normalised (no "..", no links).
bool same_path_components(const std::filesystem::path& a, const std::filesystem::path& b);

// True for the output-folder texts that mean "the default output folder": empty, "/" and "."
// (compared component by component, so "./" counts as ".").
bool means_default_output_folder(std::string_view output_dir);

}  // namespace tessaloom::mpc
