#pragma once
// The automatic kit pipeline of quick build: one finished MPC kit from a genre and a kick style,
// with no further choice by the user. Step by step:
//
//   curation parameters → genre and kick style → library → pool → kit name → sound groups →
//   avoidance data → pad picking → usage record → 64-zone layers → curation → genre mastering →
//   write → cover → image engine detection → audit
//
// Each step is a function below so tests can drive them one at a time with a fixed seed. The
// usage record is made before curation and writing on purpose: it holds the picks even when
// curation replaces some of them or writing fails.
//
// Threads: any engine worker. The database opens its own connection per call; the run holds no
// lock of its own (the kit writer serialises writers of one kit folder).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_engine/kit_quality.h"
#include "auto_producer/genre_catalog.h"
#include "auto_producer/image_engines.h"
#include "auto_producer/pad_picking.h"
#include "kit_generation/curation_params.h"
#include "kit_generation/kit_curation.h"
#include "kit_generation/kit_writer.h"
#include "kit_generation/pool_facts.h"
#include "kit_generation/random_source.h"
#include "records/record_codec.h"
#include "result.h"
#include "sample_enhancer/enhancer_params.h"
#include "sample_info.h"

namespace tessaloom {
class DatabaseManager;
}

namespace tessaloom::auto_producer {

inline constexpr const char* empty_library_message =
    "Sound database is empty. Please add or scan sample directories first in Library tab.";

// One sample of the written kit.
struct AutoSampleItem {
    std::uint64_t pad_index = 0;
    std::optional<std::uint64_t> quadrant_index;
    std::optional<std::string> quadrant_code;
    std::string name;                 // the file name (the mastered copy's after mastering)
    std::string instrument_category;  // the category the mastering settings were chosen by
    std::string filepath;             // truncated copy, else mastered copy, else library file
    std::string dsp_notes;

    bool operator==(const AutoSampleItem&) const = default;

    static auto fields() {
        using Self = AutoSampleItem;
        return records::record<Self>(
            "AutoSampleItem", records::field("pad_index", &Self::pad_index),
            records::optional_field("quadrant_index", &Self::quadrant_index),
            records::optional_field("quadrant_code", &Self::quadrant_code), records::field("name", &Self::name),
            records::field("instrument_category", &Self::instrument_category),
            records::field("filepath", &Self::filepath), records::field("dsp_notes", &Self::dsp_notes));
    }
};

struct AutoProduceKitResult {
    bool success = true;
    std::string kit_name;
    std::string genre_id;
    std::string genre_name;
    std::string kick_style_name;
    std::string kit_mode;
    std::string output_folder;
    std::string xtd_path;
    std::string xpm_path;  // named, never written: the pipeline's target is 3.10
    std::string artwork_path;
    std::vector<AutoSampleItem> samples;
    LocalImageEngines local_engines;
    std::string visual_prompt;
    std::optional<audio_engine::KitQualityReport> quality_report;
    std::optional<kit_generation::CurationReport> curation_report;

    static auto fields() {
        using Self = AutoProduceKitResult;
        return records::record<Self>(
            "AutoProduceKitResult", records::field("success", &Self::success),
            records::field("kit_name", &Self::kit_name), records::field("genre_id", &Self::genre_id),
            records::field("genre_name", &Self::genre_name),
            records::field("kick_style_name", &Self::kick_style_name), records::field("kit_mode", &Self::kit_mode),
            records::field("output_folder", &Self::output_folder), records::field("xtd_path", &Self::xtd_path),
            records::field("xpm_path", &Self::xpm_path), records::field("artwork_path", &Self::artwork_path),
            records::field("samples", &Self::samples), records::field("local_engines", &Self::local_engines),
            records::field("visual_prompt", &Self::visual_prompt),
            records::optional_field("quality_report", &Self::quality_report).skip_if_absent(),
            records::optional_field("curation_report", &Self::curation_report).skip_if_absent());
    }
};

// What one run is asked for; nothing is read from settings.
struct AutoKitOrder {
    std::string genre_id;
    std::string kick_style_id;
    std::optional<std::string> kit_name;    // absent: "{badge}_{kick style name}"
    std::optional<std::string> output_dir;  // absent: the default kit output folder
    bool polish = true;
    std::string kit_mode = "standard";      // exactly "mpce_64" makes a 64-zone kit
    std::optional<std::string> curation_mode;
    std::optional<float> max_duration_sec;
    std::optional<std::string> artwork_choice;  // "none", "custom" or anything else
    std::optional<std::string> custom_image_path;
};

// What a run uses besides its order. The routes pass the shared library, the package builders,
// the real detection, the system's temporary folder and clock; tests pass their own.
struct AutoKitServices {
    const DatabaseManager* database = nullptr;
    const kit_generation::KitWriters* writers = nullptr;
    std::function<LocalImageEngines()> detect_engines;
    std::filesystem::path temporary_folder;
    std::function<std::int64_t()> now_ms;  // milliseconds since 1970-01-01 UTC
};

// The services of the running engine over `database`.
AutoKitServices engine_services(const DatabaseManager* database);

// ---- Steps ----

struct GenreChoice {
    GenreInfo genre;
    KickStyleInfo kick_style;
};
// The genre with exactly this id, else the first; the kick style with exactly this id within it,
// else its first. Never fails.
GenreChoice resolve_genre_and_kick(const std::vector<GenreInfo>& catalog, std::string_view genre_id,
                                   std::string_view kick_style_id);

// The default name "{badge with " / " as "_"}_{kick style name with spaces as "_"}", or the given
// name (even empty), made file-safe.
std::string auto_kit_name(const GenreChoice& choice, const std::optional<std::string>& kit_name);

// The library samples, or the database's failure text, or the empty-library message.
Result<std::vector<SampleInfo>> load_library_samples(const DatabaseManager* database);

// The curation pool: melodic sounds included, loops unless the mode is "short_one_shots".
std::vector<SampleInfo> auto_kit_pool(std::vector<SampleInfo> library, const kit_generation::CurationParams& params);

// The same pool of the library's sounds with its facts, as a run uses it: kept between runs
// while the library stays as it is (kit_generation::listed_library_pool), read without the tags
// and folders the automatic kit never reads. The database's failure text, or the empty-library
// message.
Result<std::shared_ptr<const kit_generation::PreparedPool>> kept_auto_kit_pool(
    const DatabaseManager* database, const kit_generation::CurationParams& params);

// The pool's sound groups, worked out once per kept pool.
std::shared_ptr<const SoundGroups> kept_sound_groups(const kit_generation::PreparedPool& pool);

// The mastering folder's name "polished_{genre id}_{ms}". The genre id comes from the request,
// so every character other than ASCII letters, digits, "-" and "_" becomes "_" here: "../x"
// must not lead out of the temporary folder.
std::string mastering_folder_name(std::string_view genre_id, std::int64_t now_ms);

// Masters the kit samples into `folder` (when `polish`) and returns one item per sample. A
// mastered sample takes the copy's path and file name; a missing source or a failed pass leaves
// it unchanged. Copies are named by sample_export_name(path, pad index); four layers of a pad
// share that index, so when a name is already taken in this run by another source, the copy goes
// into a numbered subfolder (same file name).
std::vector<AutoSampleItem> master_kit_samples(std::vector<SampleInfo>& samples, const std::string& genre_id,
                                               const std::string& kick_style_id, bool polish,
                                               const std::filesystem::path& folder);

// Whether the artwork choice and custom picture make place_auto_kit_cover render the artwork.
bool renders_auto_kit_cover(const std::optional<std::string>& artwork_choice,
                            const std::optional<std::string>& custom_image_path);

// Puts the cover in place after writing: a custom picture (its centred square, 1000 × 1000,
// Lanczos-3, baseline JPEG Q75), the rendered artwork, or nothing (the writer's cover stays), by
// the artwork choice; then deletes the kit folder's other pictures. `rendered`, when given, is
// the artwork already drawn (prompt_reactive_artwork_jpeg of "", the kit name and the genre id).
void place_auto_kit_cover(const std::filesystem::path& kit_folder, const std::filesystem::path& cover_path,
                          const std::string& kit_name, const std::string& genre_id,
                          const std::optional<std::string>& artwork_choice,
                          const std::optional<std::string>& custom_image_path,
                          const Result<std::string>* rendered = nullptr);

// The whole run: the result, or the failure text.
Result<AutoProduceKitResult> auto_produce_full_kit_with_curation(const AutoKitOrder& order,
                                                                 const AutoKitServices& services,
                                                                 kit_generation::RandomEngine& random);

}  // namespace tessaloom::auto_producer
