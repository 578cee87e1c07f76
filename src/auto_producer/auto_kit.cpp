/*
 * Produces a finished kit from the sound library in one run. The order is resolved to curation
 * settings, a genre and a kick style; pads are picked from a prepared pool, optionally extended to
 * a 64-zone selection, curated, mastered into temporary copies and handed to the package writer,
 * and the cover is put in place after that. The artwork is drawn alongside through a future and
 * collected once the kit is written. One random engine runs through picking, layering and
 * curation, so their order shapes the outcome. Database, writers, clock and temporary folder come
 * in through the services.
 */
#include "auto_producer/auto_kit.h"

#include <chrono>
#include <future>
#include <map>
#include <system_error>

#include "artwork/cover_image.h"
#include "auto_producer/artwork_renderer.h"
#include "auto_producer/genre_mastering.h"
#include "auto_producer/pad_picking.h"
#include "base/parallel_each.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "db/database_manager.h"
#include "files/staged_file.h"
#include "kit_generation/pool_facts.h"
#include "kit_generation/quadrant_layering.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/output_folder.h"

namespace tessaloom::auto_producer {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t zone_count = 64;
// Sounds of this many most recent kits count as recently used.
constexpr std::int64_t recent_kit_count = 5;
constexpr int cover_quality = 75;
// Mastering one sample waits on the processor; a kit's samples are mastered on up to this many
// threads at once.
constexpr unsigned most_mastering_threads = 8;

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. `from` must not be empty: an empty text is found at every position and the
// loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::vector<std::string> filepaths(const std::vector<SampleInfo>& samples) {
    std::vector<std::string> paths;
    paths.reserve(samples.size());
    for (const SampleInfo& sample : samples) paths.push_back(sample.filepath);
    return paths;
}

// The custom picture's centred square written over the cover. Failures leave the cover as it is.
void write_custom_cover(const fs::path& picture, const fs::path& cover_path) {
    Result<artwork::RgbImage> decoded = artwork::decode_path(picture);
    if (!decoded.ok()) return;
    const Result<std::string> encoded =
        artwork::encode_jpeg(artwork::square_cover(decoded.value(), std::nullopt), cover_quality);
    if (!encoded.ok()) return;
    // The path is examined itself, not through a link, so a folder or link standing there is left
    // alone instead of being replaced.
    std::error_code error;
    const fs::file_status status = fs::symlink_status(cover_path, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) return;
    write_file_staged(cover_path, encoded.value());
}

}  // namespace

// The database and the writers are held by address, so both must outlive the services.
AutoKitServices engine_services(const DatabaseManager* database) {
    AutoKitServices services;
    services.database = database;
    services.writers = &kit_generation::package_builders();
    services.detect_engines = [] { return detect_local_image_engines(); };
    std::error_code error;
    services.temporary_folder = fs::temp_directory_path(error);
    if (error) services.temporary_folder = "/tmp";
    services.now_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    return services;
}

GenreChoice resolve_genre_and_kick(const std::vector<GenreInfo>& catalog, std::string_view genre_id,
                                   std::string_view kick_style_id) {
    GenreChoice choice;
    // An unknown id falls back to the first entry. `front()` is evaluated even when the id is
    // found, so the catalog, and the kick styles of the chosen genre, must not be empty. The genre
    // is settled first because the kick style is looked up among its own styles.
    choice.genre = find_genre(catalog, genre_id).value_or(catalog.front());
    choice.kick_style =
        find_kick_style(choice.genre.kick_styles, kick_style_id).value_or(choice.genre.kick_styles.front());
    return choice;
}

std::string auto_kit_name(const GenreChoice& choice, const std::optional<std::string>& kit_name) {
    // A given name, even an empty one, goes only through the export naming. Otherwise the badge "A
    // / B" and the kick style "C D" make "A_B_C_D", which then goes through it too.
    if (kit_name) return mpc::safe_export_name(*kit_name);
    const std::string badge = replace_all(choice.genre.badge, " / ", "_");
    const std::string kick = replace_all(choice.kick_style.name, " ", "_");
    return mpc::safe_export_name(badge + "_" + kick);
}

Result<std::vector<SampleInfo>> load_library_samples(const DatabaseManager* database) {
    if (database == nullptr) return fail(empty_library_message);
    Result<std::vector<SampleInfo>> sounds = database->get_all_sounds();
    if (!sounds.ok()) return sounds;
    if (sounds.value().empty()) return fail(empty_library_message);
    return sounds;
}

namespace {

// Melodic sounds are always in the automatic kit's pool; loops unless the mode is "short_one_shots".
bool pool_includes_loops(const kit_generation::CurationParams& params) {
    return params.mode != kit_generation::mode_short_one_shots;
}

}  // namespace

std::vector<SampleInfo> auto_kit_pool(std::vector<SampleInfo> library, const kit_generation::CurationParams& params) {
    return kit_generation::filter_pool_by_curation(std::move(library), params.mode, true, pool_includes_loops(params),
                                                   "standard", params.max_duration);
}

Result<std::shared_ptr<const kit_generation::PreparedPool>> kept_auto_kit_pool(
    const DatabaseManager* database, const kit_generation::CurationParams& params) {
    if (database == nullptr) return fail(empty_library_message);
    // The arguments match those in `auto_kit_pool`; a change to one needs the same change in the
    // other, or the two pools differ.
    auto pool = kit_generation::listed_library_pool(*database, params.mode, true, pool_includes_loops(params),
                                                    "standard", params.max_duration);
    if (!pool.ok()) return fail(pool.error());
    // The pool of a library that lists any sound is never empty.
    if (pool.value()->samples.empty()) return fail(empty_library_message);
    return pool;
}

std::shared_ptr<const SoundGroups> kept_sound_groups(const kit_generation::PreparedPool& pool) {
    return pool.kept<SoundGroups>([&pool] { return sort_into_sound_groups(pool.samples); });
}

std::string mastering_folder_name(std::string_view genre_id, std::int64_t now_ms) {
    std::string safe;
    unicode::for_each_code_point(genre_id, [&safe](char32_t c) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_';
        // One underscore stands for each other character, so separators and dots can't reach the
        // path: genre "../x" at time 5 gives "polished____x_5".
        safe.push_back(keep ? static_cast<char>(c) : '_');
    });
    return "polished_" + safe + "_" + std::to_string(now_ms);
}

// Works in three passes. The first plans the copies, so that pads sharing a source and settings
// share one; the second masters them in parallel; the third points `samples` at the finished
// copies and completes the items. `samples` is changed in place, and item i describes sample i
// throughout.
std::vector<AutoSampleItem> master_kit_samples(std::vector<SampleInfo>& samples, const std::string& genre_id,
                                               const std::string& kick_style_id, bool polish,
                                               const fs::path& folder) {
    struct Copy {
        std::string source;
        enhancer::EnhancerParams params;
        fs::path target;
        bool mastered = false;
    };
    // Copies made in this run (in the order they are first asked for), and by file name.
    std::vector<Copy> copies;
    std::map<std::string, std::vector<std::size_t>> copies_named;
    // Marks a sample that keeps its own file: polishing is off or its source was not found.
    constexpr std::size_t no_copy = static_cast<std::size_t>(-1);
    std::vector<std::size_t> copy_of(samples.size(), no_copy);
    std::vector<std::string> names(samples.size());

    std::vector<AutoSampleItem> items;
    items.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const SampleInfo& sample = samples[i];
        const std::string category = sample.category_heuristic;
        const enhancer::EnhancerParams params = get_mastering_dsp_params(genre_id, kick_style_id, category);
        if (polish) {
            names[i] = mpc::sample_export_name(sample.filepath, sample.pad_index.value_or(0));
            std::vector<std::size_t>& same_name = copies_named[names[i]];
            // At most one copy can match, because a copy is added only when none did.
            for (std::size_t c : same_name) {
                if (copies[c].source == sample.filepath && copies[c].params == params) copy_of[i] = c;
            }
            std::error_code error;
            if (copy_of[i] == no_copy && fs::exists(sample.filepath, error)) {
                Copy copy{sample.filepath, params, folder / names[i], false};
                // Different sources can share an export name. The first copy goes into the folder
                // itself, the second into "2", the third into "3", so none overwrites another and
                // the file name stays as it is.
                if (!same_name.empty()) copy.target = folder / std::to_string(same_name.size() + 1) / names[i];
                // Kept as an index because `copies` may move its elements when it grows.
                copy_of[i] = copies.size();
                same_name.push_back(copies.size());
                copies.push_back(std::move(copy));
            }
        }
        AutoSampleItem item;
        item.instrument_category = category;
        item.dsp_notes = mastering_notes(params);
        items.push_back(std::move(item));
    }
    // Each copy is mastered from its own source into its own file: several at once.
    for_each_index_in_parallel(copies.size(), most_mastering_threads, [&copies](std::size_t c) {
        // Each call writes only its own element and the vector no longer grows, so no lock is
        // needed.
        copies[c].mastered = polish_sample_file(copies[c].source, copies[c].target, copies[c].params).ok();
    });
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SampleInfo& sample = samples[i];
        // A copy that failed leaves the sample on its source file and old name.
        if (copy_of[i] != no_copy && copies[copy_of[i]].mastered) {
            sample.filepath = copies[copy_of[i]].target.string();
            sample.filename = names[i];
        }
        AutoSampleItem& item = items[i];
        item.pad_index = sample.pad_index.value_or(0);
        item.quadrant_index = sample.quadrant_index;
        item.quadrant_code = sample.quadrant_code;
        item.name = sample.filename;
        item.filepath = sample.filepath;
    }
    return items;
}

bool renders_auto_kit_cover(const std::optional<std::string>& artwork_choice,
                            const std::optional<std::string>& custom_image_path) {
    // An absent choice differs from both words, so it means a rendered cover. A custom path wins
    // over any choice.
    return !custom_image_path && artwork_choice != "custom" && artwork_choice != "none";
}

void place_auto_kit_cover(const fs::path& kit_folder, const fs::path& cover_path, const std::string& kit_name,
                          const std::string& genre_id, const std::optional<std::string>& artwork_choice,
                          const std::optional<std::string>& custom_image_path, const Result<std::string>* rendered) {
    std::optional<fs::path> custom;
    if (custom_image_path) {
        custom = fs::path(path_text::clean_path_string(*custom_image_path));
        write_custom_cover(*custom, cover_path);
    } else if (renders_auto_kit_cover(artwork_choice, custom_image_path)) {
        // A failed rendering leaves the writer's cover in place.
        if (rendered) {
            save_prompt_reactive_artwork(*rendered, cover_path);
        } else {
            render_prompt_reactive_artwork("", kit_name, genre_id, cover_path);
        }
    }
    // Runs in every case, also for "none", and after the cover has been written.
    mpc::remove_extra_cover_images_except(kit_folder, cover_path, custom);
}

Result<AutoProduceKitResult> auto_produce_full_kit_with_curation(const AutoKitOrder& order,
                                                                 const AutoKitServices& services,
                                                                 RandomEngine& random) {
    const kit_generation::CurationParams params =
        kit_generation::resolve_curation_params(order.curation_mode, order.max_duration_sec, std::nullopt);
    const GenreChoice choice = resolve_genre_and_kick(get_genre_catalog(), order.genre_id, order.kick_style_id);

    // The pool and what the picking works out from it are kept between runs while the library
    // stays as it is (the picks are those of a pool read afresh).
    Result<std::shared_ptr<const kit_generation::PreparedPool>> prepared =
        kept_auto_kit_pool(services.database, params);
    if (!prepared.ok()) return fail(prepared.error());
    // These refer into the pool that `prepared` shares ownership of, so `prepared` has to stay
    // until their last use.
    const std::vector<SampleInfo>& pool = prepared.value()->samples;
    const kit_generation::PoolFacts& facts = prepared.value()->facts;
    const std::shared_ptr<const SoundGroups> groups = kept_sound_groups(*prepared.value());
    const std::string kit_name = auto_kit_name(choice, order.kit_name);
    // The artwork depends only on the kit name and the genre id: it is drawn while the kit is
    // picked, mastered and written.
    std::future<Result<std::string>> artwork;
    if (renders_auto_kit_cover(order.artwork_choice, order.custom_image_path)) {
        // The lambda owns copies of its strings, as it may run on another thread. If the function
        // returns early, the future's destructor waits for a drawing that runs on its own thread.
        const auto draw = [kit_name, genre_id = order.genre_id] {
            return prompt_reactive_artwork_jpeg("", kit_name, genre_id);
        };
        try {
            artwork = std::async(std::launch::async, draw);
        } catch (const std::system_error&) {
            artwork = std::async(std::launch::deferred, draw);  // no thread to spare: drawn when needed
        }
    }

    kit_generation::UsageCounts usage;
    kit_generation::PathSet recent;
    // The database can't be null here: `kept_auto_kit_pool` has already refused that. Both
    // look-ups are optional; a failed one leaves its collection empty and the picking goes on.
    if (auto counts = services.database->get_sound_usage_counts(); counts.ok()) usage = std::move(counts.value());
    if (auto paths = services.database->get_recently_used_filepaths(recent_kit_count); paths.ok()) {
        recent = std::move(paths.value());
    }
    const kit_generation::PoolAvoidance avoidance = kit_generation::look_up_avoidance(facts, usage, recent);
    const KeptPoolLookups lookups{&facts, &avoidance};

    std::vector<SampleInfo> pads = pick_auto_pads(pool, *groups, choice.genre.badge, usage, recent, random, &lookups);
    // Recorded now, before curation and writing: the record keeps the picks whatever follows.
    (void)services.database->record_kit_usage(kit_name, choice.genre.name, filepaths(pads));

    const bool mpce = order.kit_mode == "mpce_64";
    std::vector<SampleInfo> quadrants;
    // Picking, layering and curation are handed the same engine one after another; another order
    // could give other kits for the same seed.
    if (mpce) quadrants = build_mpce_64_selection_with_preset(pads, pool, nullptr, random, &facts);
    kit_generation::CurationReport curation = kit_generation::curate_kit_before_export(
        pads, quadrants, pool, nullptr, params.mode, params.max_duration, random, &facts);

    // A copy, so the mastering below changes these records and leaves `pads` as they are for the
    // audit at the end. Fewer than 64 zones fall back to the pads.
    std::vector<SampleInfo> kit_samples = mpce && quadrants.size() >= zone_count ? quadrants : pads;

    const fs::path mastering_folder =
        services.temporary_folder / mastering_folder_name(order.genre_id, services.now_ms());
    std::error_code ignored;
    // An error is ignored because a sample that can't be mastered keeps its own file.
    fs::create_directories(mastering_folder, ignored);
    std::vector<AutoSampleItem> items =
        master_kit_samples(kit_samples, order.genre_id, order.kick_style_id, order.polish, mastering_folder);

    kit_generation::KitWriteOrder write_order;
    write_order.kit_name = kit_name;
    write_order.output_dir = order.output_dir ? *order.output_dir : resolve_default_output_dir().string();
    write_order.quadrant_layers = mpce;
    write_order.target_os = "3.10";
    write_order.max_duration = params.max_duration;
    write_order.truncate = params.truncate;
    Result<kit_generation::WrittenKit> written = services.writers->curated(write_order, kit_samples);
    if (!written.ok()) return fail("Failed to build MPC kit package: " + written.error());
    const fs::path kit_folder = written.value().kit_dir;
    kit_generation::note_truncations(curation, written.value().truncated_count, params.max_duration,
                                     " one-shots with cosine fade-out");
    // The items take the paths `kit_samples` holds after the writing, matched by index.
    for (std::size_t i = 0; i < items.size() && i < kit_samples.size(); ++i) items[i].filepath = kit_samples[i].filepath;

    const fs::path cover_path = mpc::kit_cover_path(kit_folder);
    fs::remove_all(kit_folder / "[Previews]", ignored);
    // `get` waits for the drawing, or does it here if it was deferred, and may be called only
    // once. No valid future means no cover was to be rendered.
    const std::optional<Result<std::string>> drawn =
        artwork.valid() ? std::optional<Result<std::string>>(artwork.get()) : std::nullopt;
    place_auto_kit_cover(kit_folder, cover_path, kit_name, order.genre_id, order.artwork_choice,
                         order.custom_image_path, drawn ? &*drawn : nullptr);

    AutoProduceKitResult result;
    result.kit_name = kit_name;
    // The id and name of the genre that was found, which for an unknown id is the first in the
    // catalog.
    result.genre_id = choice.genre.id;
    result.genre_name = choice.genre.name;
    result.kick_style_name = choice.kick_style.name;
    result.kit_mode = order.kit_mode;
    result.output_folder = kit_folder.string();
    result.xtd_path = (kit_folder / (kit_name + ".xtd")).string();
    result.xpm_path = (kit_folder / (kit_name + ".xpm")).string();
    result.artwork_path = cover_path.string();
    result.samples = std::move(items);
    // The detector may be left unset; the engines then stay at their defaults.
    result.local_engines = services.detect_engines ? services.detect_engines() : LocalImageEngines{};
    result.visual_prompt = choice.genre.visual_prompt;
    // Judges the pads and not the written layers, from records untouched by mastering.
    result.quality_report = audio_engine::audit_kit_tonal_and_spectral_health(pads);
    result.curation_report = std::move(curation);
    return result;
}

}  // namespace tessaloom::auto_producer
