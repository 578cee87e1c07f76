/*
 * Builds the pack in one pass: check the target folder, run the automatic kit pipeline once per
 * kit with a different theme in the name, strip the kit folders, then write the description and
 * cover at pack level. The folder check must come before anything is created, and the clean-up
 * only after the last kit has succeeded. One random engine is handed from kit to kit, so each
 * kit's picks depend on the draws made before it. The description and the cover file name both
 * start from the same slug of the folder name.
 */
#include "auto_producer/batch_pack.h"

#include <algorithm>

#include "artwork/cover_image.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "files/staged_file.h"
#include "mpc_exporter/expansion_description.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/kit_cover.h"
#include "mpc_exporter/output_folder.h"

namespace tessaloom::auto_producer {

namespace {

namespace fs = std::filesystem;

constexpr int cover_quality = 75;

std::string slug_of(const std::string& folder_name) {
    std::string slug = folder_name;
    std::replace(slug.begin(), slug.end(), ' ', '_');
    return slug;
}

// The name is compared in ASCII lower case, so "EXPANSION.XML" counts too. A folder that can't be
// read gives false, which makes the caller refuse it.
bool has_expansion_xml(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entries(folder, error); !error && entries != fs::directory_iterator();
         entries.increment(error)) {
        if (unicode::ascii_lower(entries->path().filename().string()) == "expansion.xml") return true;
    }
    return false;
}

// Done when the pack folder may be used: absent, an empty folder, or one holding an
// Expansion.xml. Otherwise fails with the refusal text.
Result<Done> refuse_pack_folder(const fs::path& folder) {
    std::error_code error;
    // Asks about the entry itself, so a link with a missing target counts as present and is
    // refused below instead of passing as an absent folder. A link to a folder is judged by its
    // target.
    const fs::file_status status = fs::symlink_status(folder, error);
    if (!fs::exists(status)) return Done{};
    if (fs::is_directory(fs::status(folder, error)) && (fs::is_empty(folder, error) || has_expansion_xml(folder))) {
        return Done{};
    }
    return fail("The folder " + unicode::to_valid_utf8(folder.string()) +
                " already holds files that are not an expansion pack; choose another pack name or output folder.");
}

// Both paths must exist, since canonical resolves links on disk; any error counts as outside.
// Equal paths are outside too, so the pack folder is never cleaned as if it were a kit folder.
bool inside_folder(const fs::path& inner, const fs::path& outer) {
    std::error_code error;
    const fs::path a = fs::canonical(inner, error);
    if (error) return false;
    const fs::path b = fs::canonical(outer, error);
    if (error || a == b) return false;
    return path_text::is_inside(b, a);
}

// The custom picture's centred square at the cover path; false when anything fails.
bool write_custom_pack_cover(const fs::path& picture, const fs::path& cover_path) {
    Result<artwork::RgbImage> decoded = artwork::decode_path(picture);
    if (!decoded.ok()) return false;
    const Result<std::string> encoded =
        artwork::encode_jpeg(artwork::square_cover(decoded.value(), std::nullopt), cover_quality);
    if (!encoded.ok()) return false;
    return write_file_staged(cover_path, encoded.value()).ok();
}

}  // namespace

const std::vector<std::string>& pack_themes() {
    static const std::vector<std::string> themes = {
        "Main Foundation", "Late Night Deep",  "Raw Aggressive", "Melodic Vibez",     "Club Banger", "Lo-Fi Dusty",
        "808 Heavyweight", "Percussive Bounce", "Drill Slide",   "Atmospheric Space", "Hard Punch",  "Smooth Soul",
        "Trap Anthem",     "Minimal Pocket",    "Vintage Tape",  "Midnight Ride"};
    return themes;
}

std::string pack_cover_file_name(const std::string& pack_folder_name) {
    return mpc::expansion_identifier(slug_of(pack_folder_name)) + ".jpg";
}

Result<BatchPackResult> batch_produce_pack(const BatchPackOrder& order, const AutoKitServices& services,
                                           RandomEngine& random) {
    const fs::path output = order.output_dir ? fs::path(*order.output_dir) : resolve_default_output_dir();
    // Clamped as a 64-bit number before the conversion: 0 gives 1, 40 gives 16.
    const std::size_t count =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(order.kit_count, 1, max_pack_kits));
    const std::string folder_name = mpc::safe_export_name(order.pack_name);
    const fs::path pack_folder = output / folder_name;
    if (const Result<Done> allowed = refuse_pack_folder(pack_folder); !allowed) return fail(allowed.error());
    std::error_code ignored;
    fs::create_directories(pack_folder, ignored);

    BatchPackResult result;
    result.pack_folder = unicode::to_valid_utf8(pack_folder.string());
    for (std::size_t k = 0; k < count; ++k) {
        AutoKitOrder kit;
        kit.genre_id = order.genre_id;
        kit.kick_style_id = order.kick_style_id;
        // The escaped bytes are an em dash in UTF-8: pack "Night" gives "Night — Main Foundation"
        // for k = 0. There are as many themes as the largest count, so no theme repeats within a
        // pack.
        kit.kit_name = order.pack_name + " \xE2\x80\x94 " + pack_themes()[k % pack_themes().size()];
        kit.output_dir = pack_folder.string();
        kit.polish = true;
        kit.kit_mode = "standard";
        kit.artwork_choice = order.artwork_choice;
        kit.custom_image_path = order.custom_image_path;
        Result<AutoProduceKitResult> made = auto_produce_full_kit_with_curation(kit, services, random);
        // The first failing kit ends the batch, and the kits before it stay on disk. The number in
        // the text counts from one.
        if (!made.ok()) return fail("Error generating kit " + std::to_string(k + 1) + ": " + made.error());
        result.kits.push_back(std::move(made.value()));
    }

    for (const AutoProduceKitResult& kit : result.kits) {
        const fs::path folder = kit.output_folder;
        if (!inside_folder(folder, pack_folder)) continue;
        fs::remove(folder / "Expansion.xml", ignored);
        // The empty path names no cover to keep.
        mpc::remove_extra_cover_images_except(folder, fs::path());
    }

    if (const std::error_code error = mpc::generate_expansion_xml(slug_of(folder_name), order.pack_name,
                                                                  pack_folder / "Expansion.xml", "drum")) {
        return fail("Failed to write the pack's Expansion.xml: " + error.message());
    }
    const fs::path cover_path = pack_folder / pack_cover_file_name(folder_name);
    fs::remove(pack_folder / "Artwork.jpg", ignored);
    // Says whether the drawn cover is left out. A custom picture is tried whatever the choice
    // says, and only its success sets this later. So an unreadable picture falls back to the drawn
    // cover when no choice was given, but with "custom" nothing is drawn.
    bool suppressed = order.artwork_choice == "none" || order.artwork_choice == "custom";
    std::optional<fs::path> custom;
    if (order.custom_image_path) {
        custom = fs::path(path_text::clean_path_string(*order.custom_image_path));
        if (write_custom_pack_cover(*custom, cover_path)) suppressed = true;
    }
    if (!suppressed) (void)mpc::create_procedural_cover(order.pack_name, cover_path);
    // The user's picture is passed along because it may itself lie in the pack folder.
    mpc::remove_extra_cover_images_except(pack_folder, cover_path, custom);

    // The paths set by the kit runs may name pictures the clean-up has removed.
    for (AutoProduceKitResult& kit : result.kits) kit.artwork_path = unicode::to_valid_utf8(cover_path.string());
    return result;
}

}  // namespace tessaloom::auto_producer
