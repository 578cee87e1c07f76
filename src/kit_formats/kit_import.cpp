// Kit import: a package's kit.json, an MPC kit folder's one track file, or a scan for sounds.
#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <system_error>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "files/readable_file.h"
#include "kit_formats/kit_formats.h"
#include "records/record_codec.h"

namespace tessaloom {

namespace kit_formats {

namespace fs = std::filesystem;

namespace {

// Shared by the three import routes. A list of exactly 128 is accepted and the 129th sound turns
// the import into a failure, so a list is not silently cut short.
constexpr std::size_t max_imported_sounds = 128;
// import_track_file asks for one byte more than this, which is how it tells a text of exactly
// 4,194,304 bytes from a longer one.
constexpr std::size_t max_track_file_bytes = 4'194'304;   // 4 MiB of decompressed text
// Checked after each block is appended, so memory can briefly hold up to one 64 KiB block more
// than this.
constexpr std::size_t max_manifest_bytes = 16'777'216;  // 16 MiB
// The 10,000th item still passes; the next one ends the walk.
constexpr std::size_t max_walk_items = 10'000;
// The root is depth 0, so folders at depths 0 to 4 are listed. With root/a/b/c/d/x.wav, d has
// depth 4 and x.wav is found; a folder inside d would have depth 5 and is not entered.
constexpr std::size_t max_walk_depth = 5;

// The canonical kit root and the name a kit gets when nothing else names it.
struct KitRoot {
    // Must be canonical: resolve_inside compares it with canonical sample paths, and a root that
    // still held a link or ".." would not match them.
    fs::path path;
    std::string folder_name;
};

// missing covers every failure to canonicalise, such as an absent file or a dangling link. outside
// also covers a path within the root that is not a regular file, for instance a folder.
enum class Resolution { inside, missing, outside };

// Canonicalises `joined`; inside the kit means under the root and a regular file.
Resolution resolve_inside(const fs::path& joined, const fs::path& root, fs::path& canonical) {
    std::error_code error;
    // Links and ".." are resolved before the comparison, so a reference is judged by where it
    // really ends. "../other/x.wav", or a link that leads out of the kit, is reported as outside
    // even though its text starts with the root.
    canonical = fs::canonical(joined, error);
    if (error) return Resolution::missing;
    if (!path_text::is_inside(root, canonical)) return Resolution::outside;
    if (!fs::is_regular_file(canonical, error)) return Resolution::outside;
    return Resolution::inside;
}

// Builds the answer shared by the three routes. The paths keep the order the route gave them: pad
// order, layer order or sorted order.
Json success(const std::string& kit_name, const std::string& format_id, const std::vector<std::string>& paths) {
    Json result = Json::object();
    result["status"] = "success";
    result["kit_name"] = kit_name;
    result["format_id"] = format_id;
    result["sample_paths"] = paths;
    return result;
}

Result<std::string> read_manifest_text(const fs::path& path) {
    const ReadableStream file = open_readable_stream(path);
    if (!file) return fail(path_text::system_error_text(errno));
    std::string text;
    char buffer[1 << 16];
    while (true) {
        // fread returns 0 both at the end of the file and on an error; the ferror test after the
        // loop tells the two apart.
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        if (got == 0) break;
        text.append(buffer, got);
        // A manifest is a few kilobytes; a huge one is not ours and is not read whole.
        if (text.size() > max_manifest_bytes) return fail("Kit manifest exceeds the 16 MB import limit.");
    }
    // errno may still be 0 after a failed read, and its text would then describe success, so EIO
    // stands in for it.
    if (std::ferror(file.get())) return fail(path_text::system_error_text(errno != 0 ? errno : EIO));
    return text;
}

// The two names are optional and fall back to the folder name and "mpc", while the pad list is
// required. One bad pad fails the whole import, so the caller gets a complete list or none. Paths
// follow pad order, and a file used by two pads is listed twice.
Result<Json> import_manifest(const KitRoot& root, const fs::path& manifest_path) {
    auto text = read_manifest_text(manifest_path);
    if (!text) return fail(text.error());
    auto parsed = records::parse_any_json(text.value());
    if (!parsed.ok()) return fail(parsed.message);
    const Json& manifest = *parsed.value;

    std::string kit_name = root.folder_name;
    std::string format_id = "mpc";
    // Points into `parsed`, so it is valid only as long as that result lives and stays unchanged.
    const Json* pads = nullptr;
    if (manifest.is_object()) {
        if (auto it = manifest.find("kit_name"); it != manifest.end() && it->is_string()) kit_name = it->get<std::string>();
        if (auto it = manifest.find("format_id"); it != manifest.end() && it->is_string()) format_id = it->get<std::string>();
        // A "pads" value that is not an array counts as absent, just as names that are not strings
        // are ignored above.
        if (auto it = manifest.find("pads"); it != manifest.end() && it->is_array()) pads = &*it;
    }
    if (pads == nullptr) return fail("Kit manifest has no pad list.");
    if (pads->empty() || pads->size() > max_imported_sounds) return fail("A kit must contain 1\u2013128 sounds.");

    std::vector<std::string> paths;
    for (const Json& pad : *pads) {
        const Json* file = nullptr;
        if (pad.is_object()) {
            if (auto it = pad.find("file"); it != pad.end() && it->is_string()) file = &*it;
        }
        if (file == nullptr) return fail("Kit manifest has a missing sample reference.");
        const std::string& reference = file->get_ref<const std::string&>();
        fs::path canonical;
        // An absolute reference replaces the root when joined with `/`, so the join alone confines
        // nothing; the check on the canonical path does.
        switch (resolve_inside(root.path / reference, root.path, canonical)) {
            case Resolution::missing: return fail("Missing sample: " + reference);
            case Resolution::outside: return fail("Sample reference must stay inside the kit folder.");
            case Resolution::inside: break;
        }
        paths.push_back(path_text::lossy_text(canonical));
    }
    return success(kit_name, format_id, paths);
}

// Reads at most `limit` bytes of the gzip stream in `path` (its first member). Nothing when the
// file cannot be decompressed; the open failure's text when it cannot be opened.
struct Inflated {
    // Read the fields in this order: when `opened` is false, `open_error` says why; when
    // `readable` is false, `text` may be a full-size buffer with partial output and must not be
    // used.
    bool opened = false;
    bool readable = false;
    std::string open_error;
    std::string text;
};

Inflated inflate_file(const fs::path& path, std::size_t limit) {
    Inflated result;
    const ReadableStream file = open_readable_stream(path);
    if (!file) {
        result.open_error = path_text::system_error_text(errno);
        return result;
    }
    result.opened = true;
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer, so a bare zlib or
    // deflate stream is refused.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return result;
    // The deleter does not free the struct, which lives on the stack; it releases zlib's inner
    // state on every return from here on.
    std::unique_ptr<z_stream, int (*)(z_stream*)> cleanup(&stream, &inflateEnd);

    std::vector<unsigned char> input(1 << 16);
    // The whole output buffer is allocated up front and zlib writes straight into it. `avail_out`
    // then counts the room left, which bounds the output however far the input would expand.
    result.text.resize(limit);
    stream.next_out = reinterpret_cast<Bytef*>(result.text.data());
    stream.avail_out = static_cast<uInt>(limit);
    bool ended = false;
    while (stream.avail_out > 0) {
        // New input is read only once zlib has used up the last block; refilling earlier would
        // overwrite bytes it has not seen yet.
        if (stream.avail_in == 0) {
            const std::size_t got = std::fread(input.data(), 1, input.size(), file.get());
            if (got == 0) {
                if (std::ferror(file.get())) return result;
                break;  // the stream ended before its gzip trailer
            }
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(got);
        }
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            ended = true;
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) return result;
        // Z_BUF_ERROR means no progress was possible. With no input left it just asks for the next
        // block; with input still waiting, another call would not get further, so the file counts
        // as unreadable.
        if (status == Z_BUF_ERROR && stream.avail_in != 0) return result;
    }
    // With a limit of 4,194,305 and a longer text, `avail_out` ends at 0 and `produced` equals the
    // limit, which the caller recognises as too large.
    const std::size_t produced = limit - stream.avail_out;
    // A stream cut short before its end counts as unreadable, unless it was cut by the limit.
    if (!ended && stream.avail_out > 0) return result;
    result.text.resize(produced);
    result.readable = true;
    return result;
}

// Returns null for a value that is not an object as well as for an absent key, so lookups can be
// chained without a type test at each step. The pointer refers into `value` and must not outlive
// it.
const Json* member(const Json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

// Unpacks the track file, skips its text header, then walks the instruments and their layers in
// file order. Layers that are inactive or name no file are passed over, but an active layer whose
// file is missing or lies outside the kit fails the whole import.
Result<Json> import_track_file(const KitRoot& root, const fs::path& track_file) {
    constexpr const char* unreadable = "Cannot read this XTD. Choose its sample folder for manual arrangement.";
    constexpr const char* no_layers = "No supported active layers in this XTD. Choose its sample folder instead.";

    // The extra byte makes an oversized text visible: a text of exactly the limit gives 4,194,304
    // bytes and passes, a longer one gives 4,194,305 and is refused below.
    Inflated inflated = inflate_file(track_file, max_track_file_bytes + 1);
    if (!inflated.opened) return fail(inflated.open_error);
    if (!inflated.readable || !unicode::is_valid_utf8(inflated.text)) return fail(unreadable);
    if (inflated.text.size() > max_track_file_bytes) return fail("XTD program exceeds the 4 MB import limit.");

    std::size_t position = 0;
    // The JSON starts after the fifth line feed. The five header lines are skipped without looking
    // at their content; a text with fewer line feeds is refused.
    for (int line = 0; line < 5; ++line) {
        const std::size_t feed = inflated.text.find('\n', position);
        if (feed == std::string::npos) return fail("Unsupported XTD header; choose its sample folder instead.");
        position = feed + 1;
    }
    auto parsed = records::parse_any_json(std::string_view(inflated.text).substr(position));
    if (!parsed.ok()) return fail("Unsupported XTD data; choose its sample folder instead.");
    const Json& document = *parsed.value;

    const Json* data = member(document, "data");
    const Json* name = data ? member(*data, "name") : nullptr;
    if (name == nullptr || !name->is_string()) return fail("XTD has no kit name.");
    const Json* program = data ? member(*data, "program") : nullptr;
    const Json* drum = program ? member(*program, "drum") : nullptr;
    const Json* instruments = drum ? member(*drum, "instruments") : nullptr;
    // A missing step anywhere in data, program, drum or instruments leaves null down the chain, so
    // this one test covers them all.
    if (instruments == nullptr || !instruments->is_array())
        return fail("This XTD is not a supported drum program. Choose its sample folder instead.");
    if (instruments->empty()) return fail(no_layers);

    // The samples are expected beside the track file in a folder named after it: "Kit.xtd" leads
    // to "Kit_[TrackData]".
    const auto stem = path_text::file_stem(track_file);
    const fs::path sample_folder =
        root.path / (unicode::to_valid_utf8(stem ? *stem : std::string()) + "_[TrackData]");
    std::vector<std::string> paths;
    for (const Json& instrument : *instruments) {
        const Json* layers = member(instrument, "layersv");
        // An instrument without a layer array is an empty slot, not an error.
        if (layers == nullptr || !layers->is_array()) continue;
        for (const Json& layer : *layers) {
            const Json* active = member(layer, "active");
            const Json* sample_file = member(layer, "sampleFile");
            // Only a JSON true counts as active; a number 1 or the string "true" does not.
            if (active == nullptr || !active->is_boolean() || !active->get<bool>()) continue;
            if (sample_file == nullptr || !sample_file->is_string() || sample_file->get_ref<const std::string&>().empty())
                continue;
            const std::string& reference = sample_file->get_ref<const std::string&>();
            fs::path canonical;
            // The reference is joined to the track-data folder but checked against the kit root,
            // so "../x.wav" is accepted as long as the file lies in the kit.
            switch (resolve_inside(sample_folder / reference, root.path, canonical)) {
                case Resolution::missing: return fail("Missing XTD sound: " + reference);
                case Resolution::outside: return fail("XTD samples must stay inside the selected kit folder.");
                case Resolution::inside: break;
            }
            paths.push_back(path_text::lossy_text(canonical));
            // Tested after each addition, so the walk stops at the 129th sound instead of
            // resolving the rest.
            if (paths.size() > max_imported_sounds) return fail("XTD has more than 128 active samples; split it into kits.");
        }
    }
    // Instruments were present, but none had an active layer that names a file.
    if (paths.empty()) return fail(no_layers);
    return success(name->get<std::string>(), "mpc", paths);
}

// Judges by the name alone, without opening the file. Case is ignored, so "Kick.WAV" counts.
bool is_sound_file_name(const std::string& name) {
    const auto extension = path_text::file_extension(fs::path(name));
    if (!extension || !unicode::is_valid_utf8(*extension)) return false;
    const std::string lowered = unicode::ascii_lower(*extension);
    return lowered == "wav" || lowered == "aif" || lowered == "aiff";
}

// A depth-first walk in the order the system lists each folder, never following links, down to
// five levels below the root. Every item counts against the limit: the root, each entry and
// each failure.
class SoundScan {
public:
    explicit SoundScan(const fs::path& root) : root_(root) {}

    // Meant for one run per object: the item count and the paths add up and are not reset. The
    // root is counted before its listing starts.
    Result<Done> run() {
        if (Result<Done> counted = count_item(); !counted) return counted;
        return walk(root_, 0);
    }
    std::vector<std::string>& paths() { return paths_; }

private:
    Result<Done> count_item() {
        if (items_ >= max_walk_items) return fail("Folder is too large. Choose a kit subfolder.");
        ++items_;
        return Done{};
    }

    // A failure counts as an item too: past the limit, the walk stops with the limit's refusal.
    Failure walker_error(const fs::path& path, int error_number) {
        if (Result<Done> counted = count_item(); !counted) return fail(counted.error());
        return fail("IO error for operation on " + path_text::lossy_text(path) + ": " +
                    path_text::system_error_text(error_number));
    }

    // A failure at any depth ends the whole recursion at once, and the listings close as the calls
    // return. Each level keeps its folder open while it descends, so at most five are open
    // together.
    Result<Done> walk(const fs::path& folder, std::size_t depth) {
        std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
        if (!listing) return walker_error(folder, errno);
        while (true) {
            // readdir returns null both at the end and on failure, and sets errno only on failure.
            // Without this reset, a value left by an earlier call would look like a read error.
            errno = 0;
            const dirent* entry = ::readdir(listing.get());
            if (entry == nullptr) {
                if (errno != 0) return walker_error(folder, errno);
                return Done{};
            }
            // Copied because the entry's storage may be reused by the next readdir on this
            // listing.
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (Result<Done> counted = count_item(); !counted) return counted;
            const fs::path path = folder / name;
            struct stat info {};
            // lstat describes a link itself, which is neither a regular file nor a folder, so
            // links fall through both branches below. That keeps the walk inside the root and free
            // of link cycles.
            if (::lstat(path.c_str(), &info) != 0) return walker_error(path, errno);
            if (S_ISREG(info.st_mode)) {
                if (is_sound_file_name(name)) {
                    paths_.push_back(path_text::lossy_text(path));
                    if (paths_.size() > max_imported_sounds)
                        return fail(
                            "This folder has more than 128 sounds. Choose a kit subfolder or select individual sounds.");
                }
            } else if (S_ISDIR(info.st_mode) && depth + 1 < max_walk_depth) {
                if (Result<Done> walked = walk(path, depth + 1); !walked) return walked;
            }
        }
    }

    fs::path root_;
    std::size_t items_ = 0;
    std::vector<std::string> paths_;
};

Result<Json> import_scan(const KitRoot& root) {
    SoundScan scan(root.path);
    if (Result<Done> scanned = scan.run(); !scanned) return fail(scanned.error());
    std::vector<std::string>& paths = scan.paths();
    // Byte order: std::string compares as unsigned bytes, so "B.wav" sorts before "a.wav".
    std::stable_sort(paths.begin(), paths.end());
    // An empty list is a failure here, so a successful import has at least one path on every
    // route.
    if (paths.empty()) return fail("No WAV or PCM AIFF samples found in this folder.");
    return success(root.folder_name, "mpc", paths);
}

}  // namespace

}  // namespace kit_formats

// Tries the most specific source first: kit.json, then a lone track file, then the scan. A source
// that is found decides the result: a broken kit.json or track file is reported and does not fall
// back to the next route.
Result<Json> import_folder(const std::string& source_dir) {
    namespace fs = std::filesystem;
    using namespace kit_formats;

    std::error_code error;
    KitRoot root;
    // Fails when the folder does not exist, so that case gets the system's message and not the
    // hint below.
    root.path = fs::canonical(fs::path(source_dir), error);
    if (error) return fail(error.message());
    if (!fs::is_directory(root.path, error)) return fail("Choose a kit or sample folder.");
    root.folder_name = path_text::file_name_text(root.path);

    const fs::path manifest = root.path / "kit.json";
    // An error while testing for the manifest counts as no manifest, and the import goes on to the
    // other routes.
    if (fs::is_regular_file(manifest, error)) return import_manifest(root, manifest);

    // Looks at the top level only; a track file in a subfolder does not select the track route.
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(root.path.c_str()), &::closedir);
    if (!listing) return fail(path_text::system_error_text(errno));
    std::vector<fs::path> track_files;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) break;  // a failing entry is skipped; the listing ends with it
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const auto extension = path_text::file_extension(fs::path(name));
        if (extension && *extension == "xtd") track_files.push_back(root.path / name);
    }
    if (track_files.size() > 1)
        return fail("Choose a single kit folder; this folder contains multiple XTD programs.");
    if (track_files.size() == 1) return import_track_file(root, track_files.front());
    return import_scan(root);
}

}  // namespace tessaloom
