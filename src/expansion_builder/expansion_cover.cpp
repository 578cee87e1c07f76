/*
 * Paints a square picture from a name and stores it as a JPEG. The name's hash picks one hue, a
 * second lies 45 degrees further on, and both are rounded to 8-bit RGB before the pixel loop
 * blends them. The canvas is complete in memory before encoding starts, and the encoded bytes are
 * complete before the file write. Nothing is kept between calls.
 */
#include "expansion_builder/expansion_cover.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "files/staged_file.h"

namespace tessaloom::expansion_builder {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Only the upper end is clamped, since the chroma and offset used here are not negative. With
// chroma 0.546 and offset 0.147 the strongest channel is 0.693 × 255 = 176.7, stored as 177.
std::uint8_t to_channel(float value, float m) {
    const float scaled = std::round((value + m) * 255.0f);  // halves away from zero
    return static_cast<std::uint8_t>(std::min(scaled, 255.0f));
}

// HSL to RGB from the chroma and offset; `sector_hue` chooses the sector, `hue` the mix.
Rgb hsl_colour(float hue, float sector_hue, float chroma, float m) {
    const float h60 = hue / 60.0f;
    // The remainder of h60 divided by 2. Hue 90 gives h60 = 1.5 and modulo 1.5, so x is half the
    // chroma.
    const float modulo = h60 - 2.0f * std::trunc(h60 * 0.5f);
    const float x = chroma * (1.0f - std::fabs(modulo - 1.0f));
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    if (sector_hue < 60.0f) {
        r = chroma, g = x;
    } else if (sector_hue < 120.0f) {
        r = x, g = chroma;
    } else if (sector_hue < 180.0f) {
        g = chroma, b = x;
    } else if (sector_hue < 240.0f) {
        g = x, b = chroma;
    } else if (sector_hue < 300.0f) {
        r = x, b = chroma;
    } else {
        r = chroma, b = x;
    }
    return {to_channel(r, m), to_channel(g, m), to_channel(b, m)};
}

}  // namespace

std::uint32_t cover_name_hash(std::string_view name) {
    std::uint32_t hash = 0;
    // The cast makes bytes above 127 count as 128 to 255 whether or not char is signed. "ab" gives
    // 97 × 31 + 98 = 3105, which is hue 225.
    for (const char c : name) hash = hash * 31u + static_cast<unsigned char>(c);
    return hash;
}

artwork::RgbImage expansion_cover_canvas(std::string_view name) {
    const std::uint32_t hue = cover_name_hash(name) % 360u;
    const float hue_a = static_cast<float>(hue);
    const Rgb colour_a = hsl_colour(hue_a, hue_a, 0.546f, 0.147f);
    const float hue_b = std::fmod(hue_a + 45.0f, 360.0f);
    const Rgb colour_b = hsl_colour(hue_b, hue_b, 0.168f, 0.036f);
    float a[3];
    float b[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = static_cast<float>(colour_a[c]);
        b[c] = static_cast<float>(colour_b[c]);
    }

    artwork::RgbImage canvas;
    canvas.width = expansion_cover_side;
    canvas.height = expansion_cover_side;
    canvas.pixels.assign(std::size_t{expansion_cover_side} * expansion_cover_side * 3, 0);
    for (std::uint32_t y = 0; y < expansion_cover_side; ++y) {
        const float fy = static_cast<float>(y) / 1000.0f;
        std::uint8_t* row = canvas.pixels.data() + std::size_t{y} * expansion_cover_side * 3;
        for (std::uint32_t x = 0; x < expansion_cover_side; ++x) {
            const float fx = static_cast<float>(x) / 1000.0f;
            const float t = std::min(0.75f * fy + 0.35f * fx, 1.0f);
            const float dx = fx - 0.5f;
            const float dy = fy - 0.5f;
            const float d = std::min(std::sqrt(dx * dx + dy * dy) / 0.75f, 1.0f);
            const float factor = std::max(1.0f - 0.35f * d, 0.0f);
            // The band peaks where f is 0.5, on the diagonal fx + fy = 1.5, and fades to nothing
            // at sums 1.1 and 1.9.
            const float s = std::fabs((fx + fy) * 0.5f - 0.25f);
            const float f = s - std::trunc(s);
            const float band = std::max(1.0f - 5.0f * std::fabs(f - 0.5f), 0.0f);
            for (int c = 0; c < 3; ++c) {
                const float base = a[c] + t * (b[c] - a[c]);
                // The band is added after the darkening, so it brightens by up to 26 steps at full
                // strength even near a corner.
                const float value = std::trunc(base * factor + 26.0f * band);
                row[std::size_t{x} * 3 + c] = static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
            }
        }
    }
    // Drawn last so that it covers the gradient: rows 60 to 69, columns 70 to 219.
    for (std::uint32_t y = 60; y <= 69; ++y) {
        std::fill_n(canvas.pixels.data() + (std::size_t{y} * expansion_cover_side + 70) * 3, 150 * 3, std::uint8_t{255});
    }
    return canvas;
}

Result<Done> create_procedural_cover_1000(std::string_view name, const std::filesystem::path& output) {
    const Result<std::string> encoded = artwork::encode_jpeg(expansion_cover_canvas(name), 75);
    if (!encoded.ok()) return fail(encoded.error());
    if (Result<Done> saved = write_file_staged(output, encoded.value()); !saved) return fail(saved.error());
    return Done{};
}

}  // namespace tessaloom::expansion_builder
