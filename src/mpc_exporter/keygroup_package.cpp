/*
 * Builds a complete keygroup package in a staging folder and swaps it in for the real one as the
 * last step. The sample is checked first, then the target folder is chosen, locked and tested for
 * being one that may be rebuilt, and only then is anything staged. The copied sample, the program,
 * the cover and the description all take their names from one cleaned instrument name, so they
 * agree with each other.
 */
#include "mpc_exporter/keygroup_package.h"

#include <optional>
#include <string>
#include <system_error>

#include "base/unicode_text.h"
#include "files/output_path.h"
#include "files/readable_file.h"
#include "files/staged_folder.h"
#include "mpc_exporter/expansion_description.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/file_write.h"
#include "mpc_exporter/keygroup_program.h"
#include "mpc_exporter/kit_cover.h"
#include "mpc_exporter/kit_folder_guard.h"
#include "mpc_exporter/output_folder.h"
#include "mpc_exporter/sample_conversion.h"
#include "wav_io/audio_headers.h"

namespace tessaloom::mpc {

namespace {

namespace fs = std::filesystem;

std::string failure_text(std::string_view what, const fs::path& path, const std::error_code& error) {
    return std::string(what) + " " + path.string() + ": " + error.message();
}

}  // namespace

Result<fs::path> build_keygroup_package(std::string_view instrument_name, const fs::path& sample_path,
                                        std::uint8_t root_note, std::string_view output_dir, float glide_seconds) {
    // A text or an empty file under the sample's name would be a program that plays nothing.
    if (const ReadableFile readable = ReadableFile::open(sample_path); !readable) return fail(readable.error_text());
    // Comes after the open test so that an unreadable file is reported with its own error and not
    // as a wrong format.
    if (wav_io::sniff_audio_file(sample_path) == wav_io::AudioContainer::unknown) {
        return fail(sample_path.string() + " is not an audio file (WAV, AIFF, FLAC or MP3)");
    }
    // "My Bass!" becomes "My Bass", and the folder "My Bass_Keygroup". The description's
    // identifier is written unescaped, so it needs this cleaned form.
    const std::string name = safe_export_name(instrument_name);
    const std::string folder_name = name + "_Keygroup";
    fs::path root;
    if (means_default_output_folder(output_dir)) {
        root = resolve_default_output_dir();
    } else {
        Result<fs::path> given = absolute_output_path(output_dir);
        if (!given.ok()) return fail(given.error());
        root = std::move(given.value());
    }

    // Optional so that the lock can move to the fallback folder. Declared before the staged
    // folder, it is destroyed after it and still held during the commit.
    std::optional<KitFolderLock> lock;
    lock.emplace(root / folder_name);
    // The rebuild drops a track file, a sample folder, previews and Artwork.jpg from the folder:
    // never from one this system did not write.
    if (auto refusal = not_a_keygroup_folder_message(root / folder_name, name)) return fail(*refusal);
    StagedKitFolder staged = stage_kit_folder(root, folder_name, std::nullopt);
    // Only a failed staging leads to the default folder; a bad output path or a refused folder
    // returns at once. The first lock is released beforehand because the fallback may be the very
    // same folder.
    if (staged.error) {
        lock.reset();
        const fs::path fallback = resolve_default_output_dir();
        lock.emplace(fallback / folder_name);
        // The earlier check covered another folder, so the fallback needs its own.
        if (auto refusal = not_a_keygroup_folder_message(fallback / folder_name, name)) return fail(*refusal);
        staged = stage_kit_folder(fallback, folder_name, std::nullopt);
        if (staged.error) return fail(failure_text("Can't create the package folder", staged.path, staged.error));
    }
    // The package is written whole beside its folder and exchanged for it at the end.
    const fs::path folder = staged.path;
    // New files go to stage, error messages name folder, since the staging path means nothing to
    // the user, and existing is consulted only for an earlier cover.
    const fs::path& stage = staged.staging->path();
    const fs::path existing = staged.staging->final_path();

    const std::string exported = sample_export_name(sample_path, 0);
    if (const std::error_code copy_error = copy_file_replacing(sample_path, stage / exported)) {
        return fail(failure_text("Can't copy", sample_path, copy_error));
    }
    // The program refers to the sample both ways: for "Sub.wav" the file is "001_Sub.wav" and the
    // name "001_Sub".
    std::string sample_name = fs::path(exported).stem().string();
    if (sample_name.empty() || !unicode::is_valid_utf8(sample_name)) sample_name = "808";

    if (const std::error_code write_error =
            generate_keygroup_xpm(name, exported, sample_name, root_note, stage / (name + ".xpm"), glide_seconds)) {
        return fail(failure_text("Can't write the program", folder / (name + ".xpm"), write_error));
    }

    const std::string cover = expansion_identifier(name) + ".jpg";
    std::error_code error;
    // Looked up in the earlier package, not the stage. A cover found there isn't copied here; it
    // comes along at the commit because keep doesn't exclude it. A failed lookup counts as no
    // cover.
    if (!fs::is_regular_file(existing / cover, error)) {
        if (Result<Done> covered = create_procedural_cover(name, stage / cover); !covered) return fail(covered.error());
    }
    if (const std::error_code write_error =
            generate_expansion_xml(name, name + " Keygroup", stage / "Expansion.xml", "keygroup")) {
        return fail(failure_text("Can't write", folder / "Expansion.xml", write_error));
    }
    // What another kind of export may have left in a folder of this name does not come along;
    // everything else of an earlier package does.
    const auto keep = [&name](const fs::path& relative) {
        // Judged by the first component alone, so everything beneath "[Previews]" or the track
        // data folder is left behind with it.
        const std::string top = relative.begin()->string();
        return top != name + ".xtd" && top != name + "_[TrackData]" && top != "[Previews]" && top != "Artwork.jpg";
    };
    // Must stay last: every file of the new package has to be in the stage before the exchange.
    if (Result<Done> committed = staged.staging->commit_replacing(keep); !committed) {
        return fail("Can't put the package in place " + folder.string() + ": " + committed.error());
    }
    return folder;
}

}  // namespace tessaloom::mpc
