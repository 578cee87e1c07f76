/*
 * Puts a finished kit folder in order: it repairs the gzip-compressed track files and deletes what
 * does not belong. A track file is read as a text header plus one JSON object, its sample
 * references are cut down to bare names, and it is then either rebuilt from those references or
 * written back under the right name. A track file and its samples are tied together by name alone,
 * so folders are renamed before the files are synced. Pruning goes the other way and uses the
 * references to decide which samples stay. The functions share no changing state but the folder on
 * disk.
 */
#include "expansion_builder/kit_tidy.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>
#include <variant>
#include <vector>

#include <zlib.h>

#include "base/json.h"
#include "base/json_parse.h"
#include "base/unicode_text.h"
#include "files/readable_file.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/file_write.h"
#include "mpc_exporter/track_file.h"
#include "mpc_exporter/track_json.h"

namespace tessaloom::expansion_builder {

namespace {

namespace fs = std::filesystem;

// "Kit.xtd" keeps its samples in "Kit_[TrackData]" beside it. Syncing, renaming and pruning build
// the folder name from this constant, so they look in the same place.
constexpr std::string_view sample_folder_suffix = "_[TrackData]";
constexpr std::string_view previews_folder = "[Previews]";

// What survives a purge. It must contain every entry of audio_extensions below, or samples copied
// into the kit would be deleted again.
constexpr std::array<std::string_view, 13> mpc_extensions = {
    "xpm", "xty", "xtd", "wav", "aif", "aiff", "mp3", "ogg", "flac", "snd", "mid", "midi", "mpcpattern"};

bool has_mpc_extension(const fs::path& path) {
    std::string extension = path.extension().string();
    // An empty extension must stop here, because substr(1) on an empty string throws.
    if (extension.size() < 2 || !unicode::is_valid_utf8(extension)) return false;
    extension = unicode::to_lower(extension.substr(1));
    return std::find(mpc_extensions.begin(), mpc_extensions.end(), extension) != mpc_extensions.end();
}

// `lowered` is given in lower case and without the dot.
bool has_extension(const fs::path& path, std::string_view lowered) {
    return unicode::ascii_lower(path.extension().string()) == "." + std::string(lowered);
}

// Accepts exactly one complete gzip stream and gives nothing for other input, so a damaged file is
// not mistaken for a short one.
std::optional<std::string> gunzip(const std::string& compressed) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip wrapper instead of its own.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    // The cast is there because next_in is not const in zlib's default build; inflate does not
    // write to its input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    std::vector<char> chunk(std::size_t{1} << 16);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        // avail_out is what inflate left unused, so the difference is what this round produced, up
        // to 64 KiB.
        out.append(chunk.data(), chunk.size() - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    // Both conditions are needed: the first rejects a truncated stream, the second one with bytes
    // left after its end.
    const bool complete = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!complete) return std::nullopt;
    return out;
}

// The header is kept as read, so that it can be put back in front of the JSON or compared with a
// replacement.
struct TrackDocument {
    std::string header;  // the text before the first "{"
    Json document;
};

// Kept apart because syncing reports a file that cannot be opened as a failure, but leaves one
// that is not a track file alone and succeeds.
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
    Json document = parse_json(std::string_view(*text).substr(brace));
    if (document.is_discarded() || !document.is_object()) return ReadFailure::not_a_track_file;
    return TrackDocument{text->substr(0, brace), std::move(document)};
}

// Null for a missing key and also when `object` is not an object, which lets callers chain
// lookups. A key holding JSON null still gives a pointer, so callers test the type too. The
// pointer refers into the document and lasts no longer than it.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(std::string(key));
    return it == object.end() ? nullptr : &*it;
}

// Empty for a missing or non-text value; callers take an empty name as no reference.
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

// The order is part of the rules, because the first match wins: "Bassdrum 2" is a Kick since that
// rule comes before Bass, and "rim" under Perc is reached only by names that Snare has not already
// taken. The table is built once and lives until the program ends, so the returned span stays
// valid.
std::span<const KeywordRule> sample_category_rules() {
    static const std::vector<KeywordRule> rules = {
        {"808", {"808"}},
        {"Kick", {"kick", "bd", "bassdrum"}},
        {"Snare", {"snare", "sd", "rim"}},
        {"Clap", {"clap", "snap"}},
        {"Hat", {"hat", "hh", "closed", "open"}},
        {"Cymbal", {"crash", "ride", "cym", "splash"}},
        {"Tom", {"tom"}},
        {"Perc", {"perc", "shaker", "conga", "bongo", "tamb", "cowbell", "rim"}},
        {"Loop", {"loop", "break", "bpm"}},
        {"Vocal", {"vox", "vocal", "chant", "adlib"}},
        {"FX", {"fx", "riser", "sweep", "impact", "noise", "downlifter", "uplifter"}},
        {"Bass", {"bass", "sub"}},
        {"Melodic", {"melody", "lead", "pad", "chord", "key", "piano", "pluck", "guitar", "string"}},
    };
    return rules;
}

// Keywords match anywhere, even inside a word: "What" contains "hat" and becomes Hat. Only the
// text is lower-cased, so keywords must already be in lower case. Empty text ends at the fallback.
std::string classify_by_rules(std::string_view text, std::span<const KeywordRule> rules, std::string_view fallback) {
    const std::string lowered = unicode::to_lower(text);
    for (const KeywordRule& rule : rules) {
        for (std::string_view keyword : rule.keywords) {
            if (lowered.find(keyword) != std::string::npos) return std::string(rule.label);
        }
    }
    return std::string(fallback);
}

std::string sample_category(std::string_view name) {
    return classify_by_rules(name, sample_category_rules(), sample_category_fallback);
}

namespace {

// Narrower than mpc_extensions, with no programs or MIDI. It limits what may be copied into a kit
// and what counts as a sample when a program is rebuilt from its folder.
constexpr std::array<std::string_view, 7> audio_extensions = {"wav", "aif", "aiff", "mp3", "ogg", "flac", "snd"};

bool has_audio_extension(const fs::path& path) {
    std::string extension = path.extension().string();
    if (extension.size() < 2 || !unicode::is_valid_utf8(extension)) return false;
    extension = unicode::to_lower(extension.substr(1));
    return std::find(audio_extensions.begin(), audio_extensions.end(), extension) != audio_extensions.end();
}

// The member `key` of `object`, added as null when missing.
Json& member_or_null(Json& object, const char* key) {
    if (!object.contains(key)) object[key] = nullptr;
    return object[key];
}

// The member `key` of `object` as an object: a missing or null value becomes an empty object.
// Nothing when the value is something else (that branch is left alone).
Json* object_member(Json& object, const char* key) {
    Json& value = member_or_null(object, key);
    if (value.is_null()) value = Json::object();
    return value.is_object() ? &value : nullptr;
}

// Copies the sample a reference names into the kit, when it is one: an absolute path to a
// regular audio file. Track files come from anywhere, so nothing else (a key file, a relative
// name resolved against our working folder) may be pulled into a kit that is later zipped or
// copied to drives.
void copy_referenced_sample(const std::string& reference, const std::string& bare_name, const fs::path& sample_folder) {
    const fs::path source(reference);
    if (!source.is_absolute() || !has_audio_extension(source) || !has_audio_extension(fs::path(bare_name))) return;
    std::error_code error;
    if (!fs::is_regular_file(source, error)) return;
    // The extension is tested again on the resolved path, so a link named "kick.wav" that leads to
    // another kind of file is not copied.
    const fs::path resolved = fs::canonical(source, error);
    if (error || !has_audio_extension(resolved)) return;
    const fs::path target = sample_folder / bare_name;
    // Looks at the entry itself, so even a dangling link counts as present. A sample already in
    // the kit is not replaced.
    if (fs::exists(fs::symlink_status(target, error))) return;
    // Created only once there is a file to copy, so references that fail the tests above leave no
    // empty folder behind.
    fs::create_directories(sample_folder, error);
    if (error) return;
    (void)mpc::copy_file_replacing(resolved, target);
}

// True only when the stored text really changed. `file_reference` marks the members that hold a
// path; for plain names the text is shortened but nothing is copied.
bool localize_place(Json& holder, const char* key, const std::optional<fs::path>& sample_folder, bool file_reference) {
    Json& value = member_or_null(holder, key);
    if (!value.is_string()) return false;
    const std::string stored = value.get<std::string>();
    std::string bare = mpc::bare_sample_file_name(unicode::trim(stored));
    if (bare == stored) return false;
    // The copy must come before the assignment below, since the stored path is the only record
    // here of where the sample lies.
    if (file_reference && !bare.empty() && sample_folder) copy_referenced_sample(stored, bare, *sample_folder);
    value = std::move(bare);
    return true;
}

bool is_blank_text(const Json* value) { return value && value->is_string() && unicode::trim(value->get_ref<const std::string&>()).empty(); }

}  // namespace

// Shortens the references in two places, the layers of the drum program and the data's sample
// list. Missing or null containers on the way are filled in, and values of another type are left
// alone with everything below them. The result reports changed references and layer flags but not
// the filled-in members, so these alone do not make the caller rewrite a file.
bool localize_sample_references(Json& document, const std::optional<fs::path>& sample_folder) {
    if (!document.is_object()) return false;
    bool changed = false;
    Json* data = object_member(document, "data");
    if (!data) return false;
    // A program or drum of an unexpected type skips only this block; the sample list further down
    // is still handled.
    if (Json* program = object_member(*data, "program")) {
        if (Json* drum = object_member(*program, "drum")) {
            Json& instruments = member_or_null(*drum, "instruments");
            if (instruments.is_array()) {
                for (Json& instrument : instruments) {
                    if (instrument.is_null()) instrument = Json::object();
                    if (!instrument.is_object()) continue;
                    Json& layers = member_or_null(instrument, "layersv");
                    if (!layers.is_array()) continue;
                    for (Json& layer : layers) {
                        if (layer.is_null()) layer = Json::object();
                        if (!layer.is_object()) continue;
                        changed |= localize_place(layer, "sampleFile", sample_folder, true);
                        changed |= localize_place(layer, "sampleName", sample_folder, false);
                        // localize_place has already added the key if it was missing, so this
                        // lookup inserts nothing.
                        const Json& file = layer["sampleFile"];
                        // Judged after the shortening, so a reference that came out blank counts
                        // as no sample. Such a layer has "active" turned from false to true; a
                        // missing or non-boolean flag stays as it is.
                        const bool without_sample = !file.is_string() || is_blank_text(&file);
                        if (without_sample && layer.contains("active") && layer["active"].is_boolean() &&
                            !layer["active"].get<bool>()) {
                            layer["active"] = true;
                            changed = true;
                        }
                    }
                }
            }
        }
    }
    Json& samples = member_or_null(*data, "samples");
    if (samples.is_array()) {
        for (Json& sample : samples) {
            if (sample.is_null()) sample = Json::object();
            if (!sample.is_object()) continue;
            // Here "path" is the member that may bring a file into the kit; "name" is only text.
            changed |= localize_place(sample, "path", sample_folder, true);
            changed |= localize_place(sample, "name", sample_folder, false);
        }
    }
    return changed;
}

namespace {

// A JSON number written without fraction or exponent; huge unsigned values saturate.
std::optional<std::int64_t> integer_value(const Json* value) {
    if (!value) return std::nullopt;
    // Handled first so that a value above INT64_MAX becomes INT64_MAX instead of turning negative
    // in the conversion.
    if (value->is_number_unsigned()) {
        const std::uint64_t number = value->get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}

// False for a missing member or a non-integer, so callers need no check of their own.
bool is_integer(const Json* value, std::int64_t expected) {
    const auto number = integer_value(value);
    return number && *number == expected;
}

bool has_key(const Json& object, const char* key) { return object.is_object() && object.contains(key); }

// Whether the program was written in a layout older than the one the MPC 3.10 software reads
// without conversion, judged on its first pad.
bool is_outdated_layout(const Json& document) {
    const Json* data = member(document, "data");
    const Json* program = data ? member(*data, "program") : nullptr;
    const Json* drum = program ? member(*program, "drum") : nullptr;
    const Json* instruments = drum ? member(*drum, "instruments") : nullptr;
    // With no pads there is nothing to judge, so the file takes the ordinary path and is not
    // rebuilt.
    if (!instruments || !instruments->is_array() || instruments->empty()) return false;
    const Json& first = instruments->front();

    bool outdated = false;
    const std::optional<std::int64_t> version = integer_value(member(first, "version"));
    // The members required depend on the pad's version: 15 needs "articulationType" as well as
    // "synthSection", and 25 needs "chopProperties" and a program version of at least 4. Other
    // versions, and a pad without one, need only "synthSection". An empty optional equals neither
    // number.
    if (version == 15) {
        outdated = !has_key(first, "synthSection") || !has_key(first, "articulationType");
    } else if (version == 25) {
        const auto program_version = integer_value(member(*program, "version"));
        outdated = !has_key(first, "synthSection") || !has_key(first, "chopProperties") || !program_version ||
                   *program_version < 4;
    } else {
        outdated = !has_key(first, "synthSection");
    }
    if (outdated) return true;

    const Json* layers = member(first, "layersv");
    // A first pad without layers counts as outdated even when its own members passed.
    if (!layers || !layers->is_array() || layers->empty()) return true;
    const Json& layer = layers->front();
    if (is_integer(member(layer, "version"), 6)) return true;
    const Json* file = member(layer, "sampleFile");
    // Slice data is demanded only of a layer that names a sample. An "End" of 0 or a missing one
    // means outdated, while 44100 passes; an empty layer is exempt.
    if (file && file->is_string() && !is_blank_text(file)) {
        const Json* slice = member(layer, "sliceInfo");
        if (!slice || !slice->is_object()) return true;
        const auto end = integer_value(member(*slice, "End"));
        if (!end || *end < 1) return true;
    }
    return false;
}

// `file` is trimmed and not blank; `name` may be empty when the layer carries no text name.
struct UsableLayer {
    std::string name;
    std::string file;
};

// Keeps the layers' order but closes the gaps: a pad with a blank layer followed by sample A gives
// A as its first entry.
std::vector<UsableLayer> usable_layers(const Json& instrument) {
    std::vector<UsableLayer> usable;
    const Json* layers = member(instrument, "layersv");
    if (!layers || !layers->is_array()) return usable;
    for (const Json& layer : *layers) {
        const Json* file = member(layer, "sampleFile");
        if (!file || !file->is_string() || is_blank_text(file)) continue;
        const Json* name = member(layer, "sampleName");
        usable.push_back({name && name->is_string() ? name->get<std::string>() : std::string(),
                          std::string(unicode::trim(file->get_ref<const std::string&>()))});
    }
    return usable;
}

mpc::ProgramSample item(std::string name, std::string file) {
    // Must come before the return, which moves `name` away.
    std::string category = sample_category(name);
    return {std::move(name), std::move(file), std::move(category)};
}

// Writes a new track file over `track_file` from what the (localised) document references.
Result<Done> rebuild_track_file(const Json& document, const fs::path& track_file, std::string_view kit_name,
                                const std::optional<fs::path>& sample_folder) {
    const Json* data = member(document, "data");
    // Without a data member the file is left untouched, and that counts as success.
    if (!data) return Done{};
    const Json* program = member(*data, "program");
    const Json* drum = program ? member(*program, "drum") : nullptr;
    const Json* instruments_value = drum ? member(*drum, "instruments") : nullptr;
    // A static empty array, so that the reference below has something lasting to bind to when the
    // program has no instruments.
    static const Json no_instruments = Json::array();
    const Json& instruments = instruments_value && instruments_value->is_array() ? *instruments_value : no_instruments;

    // One sign is enough for the four-layer form: a first pad of version 25, one of the first
    // sixteen pads with "zonePlayTime" 3 or more than one usable layer, or a program of version 4.
    bool four_layers = !instruments.empty() && is_integer(member(instruments.front(), "version"), 25);
    for (std::size_t i = 0; i < std::min<std::size_t>(instruments.size(), 16) && !four_layers; ++i) {
        four_layers = is_integer(member(instruments[i], "zonePlayTime"), 3) || usable_layers(instruments[i]).size() > 1;
    }
    if (program && is_integer(member(*program, "version"), 4)) four_layers = true;

    std::vector<mpc::ProgramSample> items;
    if (four_layers) {
        for (std::size_t i = 0; i < std::min<std::size_t>(instruments.size(), 16); ++i) {
            const std::vector<UsableLayer> usable = usable_layers(instruments[i]);
            for (std::size_t k = 0; k < 4; ++k) {
                if (usable.empty()) {
                    items.push_back(item({}, {}));
                } else {
                    // Spare slots repeat the pad's first layer, so samples A and B become A, B, A,
                    // A. A pad's entries start at four times its index: layer 1 of pad 2, both
                    // counted from 0, is entry 9.
                    const UsableLayer& layer = k < usable.size() ? usable[k] : usable.front();
                    items.push_back(item(layer.name, layer.file));
                }
            }
        }
        // The list is pad-major (four entries per pad); the writer reads it so only when it
        // holds all sixteen pads, so the missing pads are given as empty entries.
        if (items.size() < 64) items.resize(64, item({}, {}));
    } else {
        for (std::size_t i = 0; i < std::min<std::size_t>(instruments.size(), 128); ++i) {
            const std::vector<UsableLayer> usable = usable_layers(instruments[i]);
            // One entry per pad. An empty pad still takes its place, because the position in the
            // list is the pad; dropping it would shift the later samples.
            items.push_back(usable.empty() ? item({}, {}) : item(usable.front().name, usable.front().file));
        }
        while (!items.empty() && items.back().file.empty()) items.pop_back();
        // The empty entries at the end are gone by now, so an empty list means that no pad names a
        // sample. The data's own sample list is tried next.
        if (items.empty()) {
            if (const Json* samples = member(*data, "samples"); samples && samples->is_array()) {
                for (const Json& sample : *samples) {
                    const Json* path = member(sample, "path");
                    if (!path || !path->is_string() || path->get_ref<const std::string&>().empty()) continue;
                    const Json* name = member(sample, "name");
                    items.push_back(item(name && name->is_string() ? name->get<std::string>() : std::string(),
                                         path->get<std::string>()));
                }
            }
        }
        std::error_code error;
        // The last resort, when neither the pads nor the sample list named a file: the audio files
        // lying directly in the sample folder.
        if (items.empty() && sample_folder && fs::is_directory(*sample_folder, error)) {
            std::vector<std::pair<std::string, std::string>> files;  // (file name, stem)
            for (const fs::directory_entry& entry : list_folder(*sample_folder)) {
                std::error_code ignored;
                if (!entry.is_regular_file(ignored) || !has_audio_extension(entry.path())) continue;
                files.emplace_back(unicode::to_valid_utf8(entry.path().filename().string()),
                                   unicode::to_valid_utf8(entry.path().stem().string()));
            }
            // Sorted by file name, so that the pad order does not depend on the order in which the
            // file system lists the folder.
            std::sort(files.begin(), files.end());
            for (auto& [file, stem] : files) items.push_back(item(stem, file));
        }
    }

    // A program from which nothing can be recovered stays as it is: an empty rebuild would
    // replace a file we cannot read with one that plays nothing.
    const bool any_sample =
        std::any_of(items.begin(), items.end(), [](const mpc::ProgramSample& entry) { return !entry.file.empty(); });
    if (!any_sample) return Done{};

    // Four-layer lists and lists of 64 or more entries decide this by themselves. For shorter ones
    // the document's "mpceMode" is followed when it is a boolean, and otherwise the flag stays
    // false.
    bool quadrant = four_layers || items.size() >= 64;
    if (!quadrant) {
        if (const Json* mode = member(*data, "mpceMode"); mode && mode->is_boolean()) quadrant = mode->get<bool>();
    }
    if (const std::error_code write_error = mpc::generate_xtd(kit_name, items, track_file, quadrant, "3.10")) {
        return fail("Can't write " + track_file.string() + ": " + write_error.message());
    }
    return Done{};
}

}  // namespace

// Gathers bare names from both the pad layers and the sample list, with their letter case kept.
// Nothing is returned when the file cannot be read or has no instruments array, which differs from
// an empty set: a program read correctly that names no sample.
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
    // `data` cannot be null here, because the instruments above were reached through it.
    if (const Json* samples = member(*data, "samples"); samples && samples->is_array()) {
        for (const Json& sample : *samples) {
            if (std::string name = bare_reference(member(sample, "path")); !name.empty()) names.insert(name);
        }
    }
    return names;
}

// Gives one track file the kit's name and bare references, or rebuilds it when its layout is
// outdated. A missing file and one that is not a track file both succeed without a change, so
// callers may pass whatever they find.
Result<Done> sync_xtd_internal_name_and_schema(const fs::path& track_file, std::string_view kit_name) {
    std::error_code error;
    if (!fs::exists(track_file, error)) return Done{};
    auto read = read_track_document(track_file);
    if (std::holds_alternative<ReadFailure>(read)) {
        if (std::get<ReadFailure>(read) == ReadFailure::cannot_open) return fail("Can't open " + track_file.string());
        return Done{};  // not a track file we understand: left as it is
    }
    TrackDocument& track = std::get<TrackDocument>(read);
    Json& document = track.document;

    // Decided on the document as it was read, before the localisation below fills in members and
    // shortens references.
    const bool rebuild = is_outdated_layout(document);
    std::optional<fs::path> sample_folder;
    if (track_file.has_parent_path()) {
        // Built from `kit_name`, not from the file's own stem, so the caller must pass the name
        // that the sample folder carries.
        sample_folder = track_file.parent_path() / (std::string(kit_name) + std::string(sample_folder_suffix));
    }
    // Also needed before a rebuild, which takes its sample names from this document.
    const bool localised = localize_sample_references(document, sample_folder);
    if (rebuild) return rebuild_track_file(document, track_file, kit_name, sample_folder);

    const Json* data = member(document, "data");
    const Json* program = data ? member(*data, "program") : nullptr;
    // True when the references needed no change and both names already match. A missing name
    // counts as different.
    const bool in_order = !localised && is_text_equal(data ? member(*data, "name") : nullptr, kit_name) &&
                          is_text_equal(program ? member(*program, "name") : nullptr, kit_name);

    std::string header = track.header;
    // Programs of layout version 2 (or of no usable version) go with the older header.
    const std::optional<std::int64_t> version = integer_value(program ? member(*program, "version") : nullptr);
    // Version 4 is current; 2, a negative number or a missing version is not. Even then the header
    // is replaced only if it contains "3.6.0.".
    const bool current_layout = version && *version >= 0 && *version != 2;
    if (!current_layout && header.find("3.6.0.") != std::string::npos) {
        header = "ACVS\n" + std::string(mpc::track_header_version_16_pads) + "\nSerialisableTrackData\njson\nWindows\n";
    }
    // A file that is already right is not written again.
    if (in_order && header == track.header) return Done{};

    if (Json* data_object = document.contains("data") ? &document["data"] : nullptr;
        data_object && data_object->is_object()) {
        (*data_object)["name"] = std::string(kit_name);
        if (Json* program_object = data_object->contains("program") ? &(*data_object)["program"] : nullptr;
            program_object && program_object->is_object()) {
            (*program_object)["name"] = std::string(kit_name);
        }
    }
    // Header and JSON are joined with nothing between them, the form that read_track_document
    // splits at the first brace.
    const std::optional<std::string> compressed = mpc::gzip_compress(header + mpc::write_compact_json(document));
    if (!compressed) return fail("Can't compress " + track_file.string());
    if (const std::error_code write_error = mpc::write_file_replacing(track_file, *compressed)) {
        return fail("Can't write " + track_file.string() + ": " + write_error.message());
    }
    return Done{};
}

// Tidies the top level of one kit folder in a fixed order: old programs, previews, the sample
// folder's name, then the track files themselves. Deletions and renames that fail are passed over,
// and so is a track file that cannot be synced, so one problem does not stop the rest.
// `synced_just_now` holds files the caller has already dealt with.
void dedup_and_sync_xtd_in_kit_dir(const fs::path& kit_folder, const std::set<fs::path>& synced_just_now) {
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
    // Without a track file nothing is changed, so a kit made up of .xpm programs alone keeps them.
    if (track_files.empty()) return;

    // One track file is enough for the .xpm files lying directly in the folder to go, whatever
    // their names.
    for (const fs::path& program : legacy_programs) {
        std::error_code ignored;
        fs::remove(program, ignored);
    }

    const fs::path previews = kit_folder / previews_folder;
    std::error_code error;
    if (fs::is_directory(previews, error)) {
        // With a single track file the whole previews folder goes. With several, only previews of
        // the programs deleted above are removed: "Kit.xpm.wav" goes, "Kit.xtd.wav" stays.
        if (track_files.size() == 1) {
            fs::remove_all(previews, error);
        } else if (!fs::is_symlink(previews, error)) {
            // Only a folder of the kit's own: a link may lead to previews of something else.
            for (const fs::directory_entry& entry : list_folder(previews)) {
                if (entry.is_regular_file(error) && entry.path().filename().string().ends_with(".xpm.wav")) {
                    fs::remove(entry.path(), error);
                }
            }
        }
    }

    // With exactly one of each there is no doubt that they belong together: "New.xtd" beside
    // "Old_[TrackData]" has the folder renamed to "New_[TrackData]". The sync below looks for the
    // folder by the track file's stem, so this has to come first.
    if (track_files.size() == 1 && sample_folders.size() == 1) {
        const std::string stem = track_files.front().stem().string();
        const fs::path target = kit_folder / (stem + std::string(sample_folder_suffix));
        // The target must be free, a dangling link included, so the rename does not meet an
        // existing entry.
        if (!stem.empty() && unicode::is_valid_utf8(stem) && sample_folders.front() != target &&
            !fs::exists(fs::symlink_status(target, error))) {
            fs::rename(sample_folders.front(), target, error);
        }
    }

    for (const fs::path& track_file : track_files) {
        const std::string stem = track_file.stem().string();
        // The set is searched with a normalised path, so its entries must be normalised too and
        // start from the same form of the kit folder.
        if (!unicode::is_valid_utf8(stem) || synced_just_now.count(track_file.lexically_normal())) continue;
        (void)sync_xtd_internal_name_and_schema(track_file, stem);
    }
}

// Deletes the files below the top-level folders whose extension is not in mpc_extensions, previews
// folders, and folders that are or become empty. Files lying directly in the kit folder are left
// to prune_kit_to_mpc_files.
void purge_non_mpc_files_in_subfolders(const fs::path& kit_folder) {
    // Everything below the top-level folders, gathered first; reversed, every folder's contents
    // come before the folder, so a folder emptied here is removed after them.
    std::vector<fs::path> below;
    // Runs parallel to `below`: both are appended to together, so an index means the same entry in
    // each. The list is finished before the first deletion, so the walk does not run over a tree
    // that is changing.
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
        // A link to a folder is recorded as not a folder. It is then judged by its extension like
        // a file, and removing it takes the link and not what it leads to.
        is_folder.push_back(fs::is_directory(it->symlink_status(status_error)));
    }
    for (std::size_t i = below.size(); i-- > 0;) {
        std::error_code ignored;
        if (is_folder[i]) {
            if (below[i].filename() == previews_folder) {
                // Takes the contents as well, including the audio files that the extension test
                // spared earlier in this loop.
                fs::remove_all(below[i], ignored);
            } else {
                fs::remove(below[i], ignored);  // only succeeds on an empty folder
            }
        } else if (!has_mpc_extension(below[i])) {
            fs::remove(below[i], ignored);
        }
    }
    // The top-level folders come last, once their contents are settled: "Docs" holding only
    // "readme.txt" is empty by now and goes, while a folder that still has samples refuses the
    // removal.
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

// Reduces a kit to its usable files in three steps: loose files at the top, then everything in
// subfolders, then samples that no longer have a reference. The last step reads the track files,
// so they should have their final names and references before this is called.
void prune_kit_to_mpc_files(const fs::path& kit_folder, const fs::path& final_folder) {
    std::error_code error;
    if (!fs::is_directory(kit_folder, error)) return;
    // An empty `final_folder` means that the kit already lies in its final place.
    const fs::path cover = mpc::kit_cover_path(kit_folder, final_folder.empty() ? kit_folder : final_folder);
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

    // Runs before the search for track files, so that the walk below meets only what is left.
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
        // Folders at depth 2 are not entered. Counting direct entries as depth 0, a track file at
        // "a/b/Kit.xtd" is still found, but one a folder deeper is not.
        if (it.depth() >= 2) it.disable_recursion_pending();
        std::error_code ignored;
        if (it->is_regular_file(ignored) && has_extension(it->path(), "xtd")) track_files.push_back(it->path());
    }
    for (const fs::path& track_file : track_files) {
        const std::string stem = track_file.stem().string();
        if (!unicode::is_valid_utf8(stem) || !track_file.has_parent_path()) continue;
        // Each track file judges only the folder named after its own stem, so two programs side by
        // side do not delete each other's samples.
        const fs::path sample_folder = track_file.parent_path() / (stem + std::string(sample_folder_suffix));
        // No answer and an empty set are treated alike below: without known references nothing is
        // deleted, since the folder may hold samples that are in use.
        const std::optional<std::set<std::string>> referenced = xtd_sample_files(track_file);
        std::error_code ignored;
        // A sample folder that is a link leads outside the kit; its files are not ours to delete.
        if (!referenced || referenced->empty() || !fs::is_directory(fs::symlink_status(sample_folder, ignored))) {
            continue;
        }
        std::set<std::string> referenced_lower;
        // Lower-cased on both sides, so a reference to "Kick.WAV" keeps a file named "kick.wav".
        for (const std::string& name : *referenced) referenced_lower.insert(unicode::to_lower(name));
        for (const fs::directory_entry& entry : list_folder(sample_folder)) {
            // Only files directly in the sample folder are candidates; a subfolder and its
            // contents stay.
            if (!entry.is_regular_file(ignored)) continue;
            const std::string name = unicode::to_valid_utf8(entry.path().filename().string());
            if (!referenced_lower.count(unicode::to_lower(name))) fs::remove(entry.path(), ignored);
        }
    }
}

}  // namespace tessaloom::expansion_builder
