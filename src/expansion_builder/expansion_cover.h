#pragma once
// The drawn expansion cover: a 1000 × 1000 two-colour diagonal gradient whose hues come from a
// hash of the kit's display name, darkened towards the corners, with one soft light band and a
// small white bar near the top-left corner. The same name always gives the same picture, on
// every machine: the arithmetic is single precision in a fixed order with no fused
// multiply-add (the build passes -ffp-contract=off), so the canvas is the same bit for bit.
//
// Not the kit writers' 800 × 800 cover (mpc::create_procedural_cover): each has its own use.
// Pure apart from the file write; safe on any thread.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "artwork/cover_image.h"
#include "base/result.h"

namespace tessaloom::expansion_builder {

inline constexpr std::uint32_t expansion_cover_side = 1000;

// h = h × 31 + byte over the UTF-8 bytes, wrapping at 2^32.
std::uint32_t cover_name_hash(std::string_view name);

// The canvas before encoding (a test seam: the pixel table is checked on it).
artwork::RgbImage expansion_cover_canvas(std::string_view name);

// Draws the canvas and writes it as a baseline JPEG at quality 75 to `output`, through a
// temporary file and a rename. The folder must exist. Fails with the encoder's or the file
// system's message.
Result<Done> create_procedural_cover_1000(std::string_view name, const std::filesystem::path& output);

}  // namespace tessaloom::expansion_builder
