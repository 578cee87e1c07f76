#pragma once
// The procedural kit cover that every kit package gets when it has none: an 800 × 800 dark warm
// gradient with scan lines, a double frame and a 4 × 4 pad grid, the same for every kit.
#include <filesystem>
#include <string>
#include <string_view>

#include "artwork/cover_image.h"
#include "base/result.h"

namespace tessaloom::mpc {

inline constexpr std::uint32_t procedural_cover_side = 800;
inline constexpr int procedural_cover_quality = 75;

// The picture itself (the name does not change it).
artwork::RgbImage procedural_cover_image();

// Draws the cover and writes it at `destination` in the format its extension names (".jpg" or
// ".jpeg": baseline JPEG at quality 75; ".png"), replacing any file there through a temporary
// file. Fails with the encoder's or the file system's message.
Result<Done> create_procedural_cover(std::string_view kit_name, const std::filesystem::path& destination);

}  // namespace tessaloom::mpc
