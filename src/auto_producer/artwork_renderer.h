#pragma once
// The prompt-reactive cover renderer: from an artwork prompt, a name and a genre id it draws one
// 1000 × 1000 record-sleeve picture (a dark lit background with a disc in the middle, two
// coloured bands, a title bar and four white corner marks) and saves it as a baseline JPEG at
// quality 75. Words of the prompt choose one of eight palettes, else the genre id one of eight
// more, else a hash of the name the main colour. No randomness and no clock: the same inputs give
// the same bytes, on every machine (the transcendental functions come from the enhancer's
// portable maths, which use only IEEE basic operations).
//
// Pure functions apart from the file written by render_prompt_reactive_artwork; safe on any
// thread.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "artwork/cover_image.h"
#include "base/result.h"

namespace tessaloom::auto_producer {

struct Rgb8 {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const Rgb8&) const = default;
};

enum class ArtworkTexture { grid, rings };

struct ArtworkPalette {
    Rgb8 base;       // the dark background at the top-left corner
    Rgb8 primary;    // diagonal light, disc rim and label, top band, title bar
    Rgb8 secondary;  // glowing ring, label tint, bottom band
    ArtworkTexture texture = ArtworkTexture::rings;

    bool operator==(const ArtworkPalette&) const = default;
};

inline constexpr std::uint32_t artwork_side = 1000;
inline constexpr int artwork_jpeg_quality = 75;

// The colour of a hue (degrees) at saturation 0.7 and lightness 0.5: every channel 38 … 217.
Rgb8 hsl_to_rgb(float hue);

// h = h × 31 + byte over the name's bytes, modulo 2^32 ("abc" gives 96354).
std::uint32_t name_hash(std::string_view name);

// The first fitting row: prompt words (lower-cased, plain substring tests), then the exact genre
// id, then the name's hue.
ArtworkPalette choose_palette(std::string_view prompt, std::string_view name, std::string_view genre_id);

// The 1000 × 1000 picture of a palette.
artwork::RgbImage render_artwork_pixels(const ArtworkPalette& palette);

// Draws the picture for these inputs and writes it at `output_path` (its folder created when
// missing), replacing a file there, staged and renamed into place. Fails with "Failed to save
// prompt-reactive image: {reason}".
Result<Done> render_prompt_reactive_artwork(std::string_view prompt, std::string_view name, std::string_view genre_id,
                                            const std::filesystem::path& output_path);

// The two halves of render_prompt_reactive_artwork, for a caller that draws the picture while
// it does other work: the picture as baseline JPEG bytes (or the encoder's failure), then those
// bytes written at `output_path` with the same checks and failure texts.
Result<std::string> prompt_reactive_artwork_jpeg(std::string_view prompt, std::string_view name,
                                                 std::string_view genre_id);
Result<Done> save_prompt_reactive_artwork(const Result<std::string>& jpeg, const std::filesystem::path& output_path);

}  // namespace tessaloom::auto_producer
