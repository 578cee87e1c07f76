#include "expansion_builder/kit_tidy.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <system_error>
#include <variant>
#include <vector>

#include <zlib.h>

#include "readable_file.h"
#include "json.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/file_write.h"
#include "mpc_exporter/track_file.h"
#include "mpc_exporter/track_json.h"
#include "unicode_text.h"

namespace tessaloom::expansion_builder {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view sample_folder_suffix = "_[TrackData]";
constexpr std::string_view previews_folder = "[Previews]";

constexpr std::array<std::string_view, 13> mpc_extensions = {
    "xpm", "xty", "xtd", "wav", "aif", "aiff", "mp3", "ogg", "flac", "snd", "mid", "midi", "mpcpattern"};

bool has_mpc_extension(const fs::path& path) {
    std::string extension = path.extension().string();
    if (extension.size() < 2 || !unicode::is_valid_utf8(extension)) return false;
    extension = unicode::to_lower(extension.substr(1));
    return std::find(mpc_extensions.begin(), mpc_extensions.end(), extension) != mpc_extensions.end();
}

bool has_extension(const fs::path& path, std::string_view lowered) {
    return unicode::ascii_lower(path.extension().string()) == "." + std::string(lowered);
}

std::optional<std::string> gunzip(const std::string& compressed) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    std::vector<char> chunk(std::size_t{1} << 16);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk.data(), chunk.size() - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    const bool complete = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!complete) return std::nullopt;
    return out;
}

struct TrackDocument {
    std::string header;  // the text before the first "{"
    Json document;
};

enum class ReadFailure { cannot_open, not_a_track_file };

// Reads one track file: gzip, UTF-8, header up to the first "{", one JSON object and nothing
// after it.
std::variant<TrackDocument, ReadFailure> read_track_document(const fs::path& path) {
    const Result<std::string> read = read_regular_file(path);
    if (!read.ok()) return ReadFailure::cannot_open;
    const std::string& compressed = read.value();
    const std::optional<std::string> text = gunzip(compressed);
    if (!text || !unicode::is_valid_utf8(*text)) return ReadFailure::not_a_track_file;
    const auto brace = text->find('{');
    if (brace == std::string::npos) return ReadFailure::not_a_track_file;
    Json document = Json::parse(text->begin() + static_cast<std::ptrdiff_t>(brace), text->end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return ReadFailure::not_a_track_file;
    return TrackDocument{text->substr(0, brace), std::move(document)};
}

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(std::string(key));
    return it == object.end() ? nullptr : &*it;
}

std::string bare_reference(const Json* value) {
    if (!value || !value->is_string()) return {};
    return mpc::bare_sample_file_name(unicode::trim(value->get_ref<const std::string&>()));
}

bool is_text_equal(const Json* value, std::string_view text) {
    return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

// Lists the direct entries of a folder; unreadable entries are skipped.
std::vector<fs::directory_entry> list_folder(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    if (error) return entries;
    for (auto it = fs::begin(iterator); it != fs::end(iterator); it.increment(error)) {
        if (error) break;
        entries.push_back(*it);
    }
    return entries;
}

}  // namespace

std::optional<std::set<std::string>> xtd_sample_files(const fs::path& track_file) {
    auto read = read_track_document(track_file);
    if (!std::holds_alternative<TrackDocument>(read)) return std::nullopt;
    const Json& document = std::get<TrackDocument>(read).document;
    const Json* data = member(document, "data");
    const Json* program = data ? member(*data, "program") : nullptr;
    const Json* drum = program ? member(*program, "drum") : nullptr;
    const Json* instruments = drum ? member(*drum, "instruments") : nullptr;
    if (!instruments || !instruments->is_array()) return std::nullopt;
    std::set<std::string> names;
    for (const Json& instrument : *instruments) {
        const Json* layers = member(instrument, "layersv");
        if (!layers || !layers->is_array()) continue;
        for (const Json& layer : *layers) {
            if (std::string name = bare_reference(member(layer, "sampleFile")); !name.empty()) names.insert(name);
        }
    }
    if (const Json* samples = member(*data, "samples"); samples && samples->is_array()) {
        for (const Json& sample : *samples) {
            if (std::string name = bare_reference(member(sample, "path")); !name.empty()) names.insert(name);
        }
    }
    return names;
}

std::optional<std::string> sync_xtd_internal_name_and_schema(const fs::path& track_file, std::string_view kit_name) {
    std::error_code error;
    if (!fs::exists(track_file, error)) return std::nullopt;
    auto read = read_track_document(track_file);
    if (std::holds_alternative<ReadFailure>(read)) {
        if (std::get<ReadFailure>(read) == ReadFailure::cannot_open) return "Can't open " + track_file.string();
        return std::nullopt;  // not a track file we understand: left as it is
    }
    TrackDocument& track = std::get<TrackDocument>(read);
    Json& document = track.document;

    const Json* data = member(document, "data");
    const Json* program = data ? member(*data, "program") : nullptr;
    const bool in_order =
        is_text_equal(data ? member(*data, "name") : nullptr, kit_name) &&
        is_text_equal(program ? member(*program, "name") : nullptr, kit_name);

    std::string header = track.header;
    const Json* version = program ? member(*program, "version") : nullptr;
    // Programs of layout version 2 (or of no stated version) go with the older header.
    bool current_layout = false;
    if (version && version->is_number_unsigned()) {
        current_layout = version->get<std::uint64_t>() != 2;
    } else if (version && version->is_number_integer()) {
        current_layout = version->get<std::int64_t>() >= 0 && version->get<std::int64_t>() != 2;
    }
    if (!current_layout && header.find("3.6.0.") != std::string::npos) {
        header = "ACVS\n" + std::string(mpc::track_header_version_16_pads) + "\nSerialisableTrackData\njson\nWindows\n";
    }
    if (in_order && header == track.header) return std::nullopt;

    if (Json* data_object = document.contains("data") ? &document["data"] : nullptr;
        data_object && data_object->is_object()) {
        (*data_object)["name"] = std::string(kit_name);
        if (Json* program_object = data_object->contains("program") ? &(*data_object)["program"] : nullptr;
            program_object && program_object->is_object()) {
            (*program_object)["name"] = std::string(kit_name);
        }
    }
    const std::optional<std::string> compressed = mpc::gzip_compress(header + mpc::write_compact_json(document));
    if (!compressed) return "Can't compress " + track_file.string();
    if (const std::error_code write_error = mpc::write_file_replacing(track_file, *compressed)) {
        return "Can't write " + track_file.string() + ": " + write_error.message();
    }
    return std::nullopt;
}

void dedup_and_sync_xtd_in_kit_dir(const fs::path& kit_folder) {
    std::vector<fs::path> track_files;
    std::vector<fs::path> legacy_programs;
    std::vector<fs::path> sample_folders;
    for (const fs::directory_entry& entry : list_folder(kit_folder)) {
        std::error_code error;
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error)) {
            if (has_extension(entry.path(), "xtd")) track_files.push_back(entry.path());
            if (has_extension(entry.path(), "xpm")) legacy_programs.push_back(entry.path());
        } else if (entry.is_directory(error) && unicode::code_point_count(name) >= 12 &&
                   name.ends_with(sample_folder_suffix)) {
            sample_folders.push_back(entry.path());
        }
    }
    if (track_files.empty()) return;

    for (const fs::path& program : legacy_programs) {
        std::error_code ignored;
        fs::remove(program, ignored);
    }

    const fs::path previews = kit_folder / previews_folder;
    std::error_code error;
    if (fs::is_directory(previews, error)) {
        if (track_files.size() == 1) {
            fs::remove_all(previews, error);
        } else {
            for (const fs::directory_entry& entry : list_folder(previews)) {
                if (entry.is_regular_file(error) && entry.path().filename().string().ends_with(".xpm.wav")) {
                    fs::remove(entry.path(), error);
                }
            }
        }
    }

    if (track_files.size() == 1 && sample_folders.size() == 1) {
        const std::string stem = track_files.front().stem().string();
        const fs::path target = kit_folder / (stem + std::string(sample_folder_suffix));
        if (!stem.empty() && unicode::is_valid_utf8(stem) && sample_folders.front() != target &&
            !fs::exists(fs::symlink_status(target, error))) {
            fs::rename(sample_folders.front(), target, error);
        }
    }

    for (const fs::path& track_file : track_files) {
        const std::string stem = track_file.stem().string();
        if (!unicode::is_valid_utf8(stem)) continue;
        (void)sync_xtd_internal_name_and_schema(track_file, stem);
    }
}

void purge_non_mpc_files_in_subfolders(const fs::path& kit_folder) {
    // Everything below the top-level folders, gathered first; reversed, every folder's contents
    // come before the folder, so a folder emptied here is removed after them.
    std::vector<fs::path> below;
    std::vector<bool> is_folder;
    std::error_code error;
    fs::recursive_directory_iterator walker(kit_folder, fs::directory_options::skip_permission_denied, error);
    if (error) return;
    for (auto it = fs::begin(walker); it != fs::end(walker); it.increment(error)) {
        if (error) {
            error.clear();
            continue;
        }
        if (it.depth() == 0) continue;
        std::error_code status_error;
        below.push_back(it->path());
        is_folder.push_back(fs::is_directory(it->symlink_status(status_error)));
    }
    for (std::size_t i = below.size(); i-- > 0;) {
        std::error_code ignored;
        if (is_folder[i]) {
            if (below[i].filename() == previews_folder) {
                fs::remove_all(below[i], ignored);
            } else {
                fs::remove(below[i], ignored);  // only succeeds on an empty folder
            }
        } else if (!has_mpc_extension(below[i])) {
            fs::remove(below[i], ignored);
        }
    }
    for (const fs::directory_entry& entry : list_folder(kit_folder)) {
        std::error_code ignored;
        if (!fs::is_directory(entry.symlink_status(ignored))) continue;
        if (entry.path().filename() == previews_folder) {
            fs::remove_all(entry.path(), ignored);
        } else {
            fs::remove(entry.path(), ignored);
        }
    }
}

void prune_kit_to_mpc_files(const fs::path& kit_folder) {
    std::error_code error;
    if (!fs::is_directory(kit_folder, error)) return;
    const fs::path cover = mpc::kit_cover_path(kit_folder);
    for (const fs::directory_entry& entry : list_folder(kit_folder)) {
        std::error_code ignored;
        if (!entry.is_regular_file(ignored)) continue;
        const fs::path& path = entry.path();
        if (unicode::ascii_iequals(path.filename().string(), "Expansion.xml") ||
            mpc::same_path_components(path, cover) || has_mpc_extension(path)) {
            continue;
        }
        fs::remove(path, ignored);
    }

    purge_non_mpc_files_in_subfolders(kit_folder);

    // Each sample folder keeps what its track file references (letter case aside).
    std::vector<fs::path> track_files;
    fs::recursive_directory_iterator walker(kit_folder, fs::directory_options::skip_permission_denied, error);
    if (error) return;
    for (auto it = fs::begin(walker); it != fs::end(walker); it.increment(error)) {
        if (error) {
            error.clear();
            continue;
        }
        if (it.depth() >= 2) it.disable_recursion_pending();
        std::error_code ignored;
        if (it->is_regular_file(ignored) && has_extension(it->path(), "xtd")) track_files.push_back(it->path());
    }
    for (const fs::path& track_file : track_files) {
        const std::string stem = track_file.stem().string();
        if (!unicode::is_valid_utf8(stem) || !track_file.has_parent_path()) continue;
        const fs::path sample_folder = track_file.parent_path() / (stem + std::string(sample_folder_suffix));
        const std::optional<std::set<std::string>> referenced = xtd_sample_files(track_file);
        std::error_code ignored;
        if (!referenced || referenced->empty() || !fs::is_directory(sample_folder, ignored)) continue;
        std::set<std::string> referenced_lower;
        for (const std::string& name : *referenced) referenced_lower.insert(unicode::to_lower(name));
        for (const fs::directory_entry& entry : list_folder(sample_folder)) {
            if (!entry.is_regular_file(ignored)) continue;
            const std::string name = unicode::to_valid_utf8(entry.path().filename().string());
            if (!referenced_lower.count(unicode::to_lower(name))) fs::remove(entry.path(), ignored);
        }
    }
}

}  // namespace tessaloom::expansion_builder
