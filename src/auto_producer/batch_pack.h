#pragma once
// Batch pack production: up to sixteen automatic kits of one genre and kick style side by side
// in one pack folder, then one Expansion.xml and one cover for the whole pack (the kits' own
// descriptions and pictures are removed).
//
// The pack folder comes from the request and the batch deletes pictures in it, so it is used
// only when it is absent, empty or already holds an Expansion.xml; per-kit clean-up touches only
// kit folders that lie inside the pack folder (compared as canonical paths).
//
// Threads: any engine worker; the kits are made one after another.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "auto_producer/auto_kit.h"
#include "base/result.h"

namespace tessaloom::auto_producer {

inline constexpr std::size_t max_pack_kits = 16;

// The sixteen kit themes, in order.
const std::vector<std::string>& pack_themes();

struct BatchPackOrder {
    std::string pack_name;
    std::string genre_id;
    std::string kick_style_id;
    std::uint64_t kit_count = 1;  // 0 counts as 1, above 16 as 16
    std::optional<std::string> output_dir;
    std::optional<std::string> custom_image_path;
    std::optional<std::string> artwork_choice;
};

struct BatchPackResult {
    std::string pack_folder;
    std::vector<AutoProduceKitResult> kits;
};

// The cover file name of a pack: "com.tessaloom.kits.{identifier stem}.jpg".
std::string pack_cover_file_name(const std::string& pack_folder_name);

Result<BatchPackResult> batch_produce_pack(const BatchPackOrder& order, const AutoKitServices& services,
                                           RandomEngine& random);

}  // namespace tessaloom::auto_producer
