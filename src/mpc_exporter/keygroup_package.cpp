#include "mpc_exporter/keygroup_package.h"

#include <optional>
#include <string>
#include <system_error>

#include "mpc_exporter/expansion_description.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/file_write.h"
#include "mpc_exporter/keygroup_program.h"
#include "mpc_exporter/kit_cover.h"
#include "mpc_exporter/kit_folder_guard.h"
#include "mpc_exporter/output_folder.h"
#include "mpc_exporter/sample_conversion.h"
#include "unicode_text.h"

namespace tessaloom::mpc {

namespace {

namespace fs = std::filesystem;

std::string failure_text(std::string_view what, const fs::path& path, const std::error_code& error) {
    return std::string(what) + " " + path.string() + ": " + error.message();
}

}  // namespace

Result<fs::path> build_keygroup_package(std::string_view instrument_name, const fs::path& sample_path,
                                        std::uint8_t root_note, std::string_view output_dir, float glide_seconds) {
    const std::string name = safe_export_name(instrument_name);
    const std::string folder_name = name + "_Keygroup";
    const fs::path root =
        means_default_output_folder(output_dir) ? resolve_default_output_dir() : fs::path(std::string(output_dir));

    fs::path folder = root / folder_name;
    std::optional<KitFolderLock> lock;
    lock.emplace(folder);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error)) {
        folder = resolve_default_output_dir() / folder_name;
        lock.reset();
        lock.emplace(folder);
        error.clear();
        fs::create_directories(folder, error);
        if (error) return fail(failure_text("Can't create the package folder", folder, error));
    }

    const std::string exported = sample_export_name(sample_path, 0);
    const fs::path sample_copy = folder / exported;
    if (!same_file(sample_path, sample_copy)) {
        if (const std::error_code copy_error = copy_file_replacing(sample_path, sample_copy)) {
            return fail(failure_text("Can't copy", sample_path, copy_error));
        }
    }
    std::string sample_name = fs::path(exported).stem().string();
    if (sample_name.empty() || !unicode::is_valid_utf8(sample_name)) sample_name = "808";

    const fs::path program = folder / (name + ".xpm");
    if (const std::error_code write_error =
            generate_keygroup_xpm(name, exported, sample_name, root_note, program, glide_seconds)) {
        return fail(failure_text("Can't write the program", program, write_error));
    }

    // What another kind of export may have left in a folder of this name.
    fs::remove(folder / (name + ".xtd"), error);
    fs::remove_all(folder / (name + "_[TrackData]"), error);
    fs::remove_all(folder / "[Previews]", error);
    fs::remove(folder / "Artwork.jpg", error);

    const fs::path cover = folder / (expansion_identifier(name) + ".jpg");
    if (!fs::is_regular_file(cover, error)) {
        if (std::optional<std::string> failure = create_procedural_cover(name, cover)) return fail(*failure);
    }
    const fs::path description = folder / "Expansion.xml";
    if (const std::error_code write_error = generate_expansion_xml(name, name + " Keygroup", description, "keygroup")) {
        return fail(failure_text("Can't write", description, write_error));
    }
    return folder;
}

}  // namespace tessaloom::mpc
