// Portable kit export: validation, the staging folder, the package writer and the final rename.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "audio_engine/classification.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "files/output_path.h"
#include "files/staged_file.h"
#include "files/staged_folder.h"
#include "kit_formats/export_names.h"
#include "kit_formats/kit_formats.h"
#include "kit_formats/mpc_kit_bridge.h"
#include "kit_formats/sample_conversion.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/output_folder.h"
#include "platform/no_replace_rename.h"
#include "records/json_text.h"

namespace tessaloom {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_sounds = 128;
constexpr std::size_t max_native_sounds = 16;
// Compared with the summed file sizes before anything is decoded; the limit in seconds below can
// be checked only as the sounds are decoded.
constexpr std::uint64_t max_total_source_bytes = 536'870'912;  // 512 MiB
constexpr double max_total_seconds = 600.0;
constexpr std::uint32_t package_bit_depth = 16;

// stat follows links, so a linked source counts with the size of the file it points to. errno is
// read at once, before another call can change it.
Result<std::uint64_t> file_size_following_links(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(path_text::system_error_text(errno));
    return static_cast<std::uint64_t>(info.st_size);
}

Result<Done> write_text_file(const fs::path& path, std::string_view text) {
    return write_file_staged(path, text);
}

// Expects the pads as write_package fills them, with all five fields present. The seventeenth
// sound, named "Snare", gives the row 17,2,1,36,"Samples/017_Snare.wav" in a WAV package.
std::string pad_map_csv(const Json& pads) {
    std::string csv = "slot,bank,pad,suggested_midi_note,file\n";
    for (const Json& pad : pads) {
        // Sound names cannot hold quotes or commas, so the file needs no escaping.
        csv += std::to_string(pad.at("slot").get<std::uint64_t>()) + "," +
               std::to_string(pad.at("bank").get<std::uint64_t>()) + "," +
               std::to_string(pad.at("pad").get<std::uint64_t>()) + "," +
               std::to_string(pad.at("suggested_midi_note").get<std::uint64_t>()) + ",\"" +
               pad.at("file").get<std::string>() + "\"\n";
    }
    return csv;
}

std::string import_text(const std::string& kit_name, const KitFormat& format) {
    // The same test on the kind picks the writer in write_package, so the format named in the text
    // matches the files.
    const bool aiff = format.kind == kit_formats::kind_aiff;
    return kit_name + " \u2014 " + format.name + "\n" + format.delivery + "\n\n" + format.instructions + "\n\n" +
           "44.1 kHz / 16-bit " + (aiff ? "mono AIFF" : "WAV") +
           ". Numbered samples preserve selection order. Banks in pad-map.csv are organizational groups of 16, "
           "not automatic device bank assignments. Suggested MIDI notes are a guide; configure the target "
           "instrument as needed.\n\n" +
           format.reference + "\n";
}

// Holds references to the format, the source list and the staging folder; export_kit keeps all
// three alive until write_package returns.
struct PackageJob {
    const KitFormat& format;
    const std::vector<std::string>& sources;
    std::string kit_name;
    fs::path output_folder;
    StagedFolder& staging;
};

// Checks that the MPC kit writer copied every converted sound whole and wrote a program, and
// points each pad at its copy in the track-data folder.
Result<Done> adopt_mpc_kit(const PackageJob& job, const kit_formats::MpcKitFolder& kit,
                           const std::vector<SampleInfo>& records, Json& pads) {
    const std::string track_data = job.kit_name + "_[TrackData]";
    // This count check must come first: the loop uses one index for the records, the copied names
    // and the pads.
    if (kit.sample_file_names.size() != records.size()) return fail("MPC sample copy was incomplete.");
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto copied = file_size_following_links(kit.folder / track_data / kit.sample_file_names[i]);
        if (!copied) return fail(copied.error());
        auto converted = file_size_following_links(records[i].filepath);
        if (!converted) return fail(converted.error());
        // Only the sizes are compared, which catches a copy cut short without reading the audio
        // again.
        if (copied.value() != converted.value()) return fail("MPC sample copy was incomplete.");
        // The path is relative to the kit folder, which becomes the root of the delivered package.
        pads[i]["file"] = track_data + "/" + kit.sample_file_names[i];
    }
    auto program = file_size_following_links(kit.folder / (job.kit_name + ".xtd"));
    if (!program) return fail(program.error());
    if (program.value() == 0) return fail("MPC xtd program is empty.");
    return Done{};
}

// Converts the sounds one by one into the staging folder, lets the MPC writer build its kit from
// them for the native kind, adds the manifest, pad map and import text, and renames the result
// into place. Nothing stands under the final name until that rename, so an earlier failure leaves
// no half-written package there.
Result<Json> write_package(const PackageJob& job) {
    const fs::path& staging = job.staging.path();
    const KitFormat& format = job.format;
    const bool native = format.kind == kit_formats::kind_native;
    const bool aiff = format.kind == kit_formats::kind_aiff;

    const fs::path samples_folder = staging / "Samples";
    if (::mkdir(samples_folder.c_str(), 0777) != 0) return fail(path_text::system_error_text(errno));

    Json pads = Json::array();
    std::vector<SampleInfo> records;
    double total_seconds = 0.0;
    for (std::size_t i = 0; i < job.sources.size(); ++i) {
        const std::string& source = job.sources[i];
        auto decoded = kit_formats::decode(source);
        if (!decoded) return fail(decoded.error());
        if (Result<Done> usable = kit_formats::check_content(decoded.value()); !usable) return fail(usable.error());

        const double seconds = decoded.value().duration_seconds();
        // A sound of exactly the allowed length passes. The check uses the decoded length and
        // precedes the conversion, so no file is written for a refused sound.
        if (seconds > static_cast<double>(format.max_sample_seconds)) {
            return fail(source + " exceeds the " + std::to_string(format.max_sample_seconds) + "-second limit for " +
                        format.name + ". Trim it before export; source audio was preserved.");
        }
        // A running total stops the export at the first sound that passes 600 seconds, before the
        // remaining sources are decoded; exactly 600 is accepted.
        total_seconds += seconds;
        if (total_seconds > max_total_seconds)
            return fail("A kit may contain at most 10 minutes of audio. Split this collection into kits.");

        // Read, like the duration above, before the decoded samples are dropped; the steps below
        // use only the converted sound and these saved values.
        const std::uint16_t source_channels = decoded.value().channels;
        const kit_formats::ConvertedSound converted = kit_formats::convert(decoded.value(), aiff);
        decoded.value().samples = {};  // one sound in memory at a time

        const std::string sound = kit_formats::sound_name(source);
        // The slot number keeps names apart when sources share a stem: two files called "Kick"
        // become "001_Kick.wav" and "002_Kick.wav".
        const std::string file_name = kit_formats::sample_file_name(i + 1, sound, aiff);
        const fs::path written = samples_folder / file_name;
        const Result<Done> saved =
            aiff ? kit_formats::write_aiff(written, converted) : kit_formats::write_wav(written, converted);
        if (!saved) return fail(saved.error());

        const std::string category = audio_engine::infer_category(sound, "");
        Json pad = Json::object();
        // Slots count from 1 while i counts from 0. For i = 17 this gives slot 18, bank 2, pad 2
        // and note 37; the notes run from 36 to 51 and start again in each bank.
        pad["slot"] = i + 1;
        pad["bank"] = i / 16 + 1;
        pad["pad"] = i % 16 + 1;
        pad["suggested_midi_note"] = 36 + i % 16;
        pad["name"] = sound;
        pad["category"] = category;
        pad["file"] = "Samples/" + file_name;
        pad["duration_seconds"] = seconds;
        pads.push_back(std::move(pad));

        // records[i] describes the file that pads[i] names. adopt_mpc_kit relies on this shared
        // order, so a sound must be added to both or to neither.
        SampleInfo record;
        record.filepath = path_text::lossy_text(written);
        record.filename = file_name;
        record.category_heuristic = category;
        record.duration = static_cast<float>(seconds);
        record.sample_rate = kit_formats::output_rate;
        record.channels = source_channels;
        record.bit_depth = package_bit_depth;
        records.push_back(std::move(record));
    }

    // The folder that will be renamed into place: the whole staging folder, or for the native kind
    // only the kit folder the MPC writer made. The converted files in "Samples" are then just its
    // input and are not delivered.
    fs::path package = staging;
    if (native) {
        // The MPC writer gets a folder of its own, so that a kit named "Samples" cannot land on
        // top of the converted sounds.
        const fs::path mpc_output = staging / ".mpc-kit";
        if (::mkdir(mpc_output.c_str(), 0777) != 0) return fail(path_text::system_error_text(errno));
        auto kit = kit_formats::write_mpc_kit_into(mpc_output, job.kit_name, records);
        if (!kit) return fail(kit.error());
        if (Result<Done> adopted = adopt_mpc_kit(job, kit.value(), records, pads); !adopted)
            return fail(adopted.error());
        package = kit.value().folder;
    }

    // Built only after adopt_mpc_kit has rewritten the pads' "file" entries, so that kit.json and
    // pad-map.csv name the track-data copies in a native package.
    Json manifest = Json::object();
    manifest["schema_version"] = 1;
    manifest["kit_name"] = job.kit_name;
    manifest["format_id"] = format.id;
    manifest["delivery"] = format.delivery;
    manifest["sample_rate"] = kit_formats::output_rate;
    manifest["bit_depth"] = package_bit_depth;
    manifest["pads"] = pads;
    manifest["instructions"] = format.instructions;
    manifest["reference"] = format.reference;
    manifest["native_preset"] = native;
    if (Result<Done> saved = write_text_file(package / "kit.json", records::dump_pretty(manifest)); !saved)
        return fail(saved.error());
    if (Result<Done> saved = write_text_file(package / "pad-map.csv", pad_map_csv(pads)); !saved)
        return fail(saved.error());
    if (Result<Done> saved = write_text_file(package / "IMPORT.txt", import_text(job.kit_name, format)); !saved)
        return fail(saved.error());

    // Never replace an existing package: the plain name when it is free, else the name with the
    // staging suffix; a package that appears under either name meanwhile is left alone.
    const std::string base_name = job.kit_name + " - " + format.id;
    // A kit "Dusk" for a format id "x" is first tried as "Dusk - x", then as "Dusk - x - "
    // followed by the staging suffix.
    fs::path final_folder = job.output_folder / base_name;
    // An empty part stands for the whole staging folder; otherwise it is the kit folder's path
    // below it, starting with ".mpc-kit".
    const fs::path part = package == staging ? fs::path() : package.lexically_relative(staging);
    auto moved = job.staging.commit_new(final_folder, part);
    // Only a taken name earns a second try. Another kind of failure, or a second taken name, ends
    // the export with the rename's error.
    if (moved.outcome == platform::RenameOutcome::target_exists) {
        final_folder = job.output_folder / (base_name + " - " + job.staging.suffix());
        moved = job.staging.commit_new(final_folder, part);
    }
    if (moved.outcome != platform::RenameOutcome::renamed) return fail(moved.error);

    Json result = Json::object();
    result["status"] = "success";
    // Reports the name that was really used, which may carry the suffix.
    result["output_folder"] = path_text::lossy_text(final_folder);
    result["format_id"] = format.id;
    result["delivery"] = format.delivery;
    result["native_preset"] = native;
    result["sample_count"] = job.sources.size();
    result["instructions"] = format.instructions;
    return result;
}

}  // namespace

// Checks the format, the number of sounds and their total size before creating the output folder,
// so a request refused on these grounds leaves nothing on disk. The limits on playing time need
// decoded audio and are left to write_package.
Result<Json> export_kit(const ExportRequest& request) {
    const auto format = kit_formats::find_format(request.format_id);
    if (!format) return fail("Unknown kit format.");
    const std::size_t count = request.sample_paths.size();
    if (count == 0 || count > max_sounds) return fail("Select 1\u2013128 sounds. Split larger collections into kits.");
    if (format->kind == kit_formats::kind_native && count > max_native_sounds)
        return fail("For MPCe quadrants, use the existing MPC builder. This portable kit builder supports up to 16 MPC pads.");

    // A source chosen twice counts twice, as it is also written twice. A missing source fails
    // here, before a sound is converted.
    std::uint64_t total_bytes = 0;
    for (const std::string& source : request.sample_paths) {
        auto size = file_size_following_links(source);
        if (!size) return fail(size.error());
        total_bytes += size.value();
    }
    if (total_bytes > max_total_source_bytes) return fail("Selected source audio exceeds the 512 MB kit limit.");

    // "Format Exports" is added only to the default folder; a folder given by the caller is used
    // as it is, and one of blanks alone counts as not given.
    fs::path output_folder = resolve_default_output_dir() / "Format Exports";
    if (!unicode::trim(request.output_dir).empty()) {
        Result<fs::path> given = absolute_output_path(request.output_dir);
        if (!given.ok()) return fail(given.error());
        output_folder = std::move(given.value());
    }
    std::error_code error;
    fs::create_directories(output_folder, error);
    if (error) return fail(error.message());

    // Staging is made inside the output folder because the final step is a rename, which cannot
    // cross from one file system to another.
    auto staging = StagedFolder::create_in(output_folder);
    if (!staging) return fail(staging.error());
    // The kit name is cleaned once here; the package folder, the manifest and the MPC file names
    // all use this one form.
    PackageJob job{*format, request.sample_paths, mpc::safe_export_name(request.kit_name), output_folder,
                   staging.value()};
    return write_package(job);
}

}  // namespace tessaloom
