/*
 * Draws a square cover picture from a palette and saves it as a JPEG. The palette comes from the
 * first match among prompt words and genre id, else from a hash of the name; each pixel is then
 * computed from its place alone, and flat bars and corner squares are painted over the result.
 * Drawing and saving are separate steps, so a drawing failure travels as a value into the save,
 * which reports it after its own check of the path. The tables are constant and no state is kept
 * between calls.
 */
#include "auto_producer/artwork_renderer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "base/unicode_text.h"
#include "files/staged_file.h"
#include "sample_enhancer/portable_math.h"

namespace tessaloom::auto_producer {

namespace {

namespace fs = std::filesystem;

// The list refers to its words without owning them. Both last as long as the program because the
// rows sit at namespace scope; a row built from a temporary list would be left with dangling
// words.
struct KeywordRow {
    std::initializer_list<std::string_view> words;
    ArtworkPalette palette;
};

struct GenreRow {
    std::string_view genre_id;
    ArtworkPalette palette;
};

constexpr auto grid = ArtworkTexture::grid;
constexpr auto rings = ArtworkTexture::rings;

// Order decides when a prompt fits several rows: "dark synth" takes the first row, not the one
// with "dark". The words must stay lower-case, since the prompt is lowered before the test, and
// they match inside longer words, as "sun" does in "sunset".
const KeywordRow keyword_rows[] = {
    {{"neon", "cyber", "synth", "laser", "future"}, {{11, 15, 25}, {6, 182, 212}, {244, 63, 94}, grid}},
    {{"gold", "luxury", "regal", "royal", "brass"}, {{10, 10, 10}, {245, 158, 11}, {251, 191, 36}, rings}},
    {{"vintage", "vinyl", "soul", "analog", "tape", "crate", "70s"},
     {{28, 19, 13}, {194, 65, 12}, {245, 158, 11}, rings}},
    {{"trap", "drill", "dark", "808", "midnight"}, {{5, 5, 8}, {139, 92, 246}, {6, 182, 212}, rings}},
    {{"lofi", "chill", "nostalgia", "dream", "cloud"}, {{30, 27, 46}, {167, 139, 250}, {110, 231, 183}, rings}},
    {{"house", "club", "dance", "techno", "rave"}, {{8, 9, 12}, {132, 204, 22}, {59, 130, 246}, grid}},
    {{"afro", "latin", "dembow", "tropical", "sun"}, {{20, 18, 16}, {249, 115, 22}, {245, 158, 11}, rings}},
    {{"green", "nature", "organic", "forest"}, {{11, 23, 19}, {16, 185, 129}, {52, 211, 153}, rings}},
};

const GenreRow genre_rows[] = {
    {"afrobeat", {{15, 23, 42}, {245, 158, 11}, {16, 185, 129}, rings}},
    {"pop_club", {{3, 7, 18}, {59, 130, 246}, {244, 63, 94}, grid}},
    {"boombap", {{24, 24, 27}, {217, 119, 6}, {251, 191, 36}, rings}},
    {"latin_dembow", {{24, 24, 27}, {249, 115, 22}, {6, 182, 212}, rings}},
    {"house_garage", {{9, 9, 11}, {132, 204, 22}, {59, 130, 246}, grid}},
    {"trap", {{9, 9, 11}, {139, 92, 246}, {6, 182, 212}, rings}},
    {"lofi", {{31, 41, 55}, {167, 139, 250}, {110, 231, 183}, rings}},
    {"rnb", {{30, 27, 75}, {236, 72, 153}, {244, 114, 182}, rings}},
};

constexpr Rgb8 name_row_base{15, 23, 42};
constexpr Rgb8 name_row_secondary{245, 158, 11};
constexpr Rgb8 white{255, 255, 255};
constexpr Rgb8 disc_hole{10, 10, 10};

struct Channels {
    float red;
    float green;
    float blue;
};

Channels channels_of(Rgb8 colour) {
    return {static_cast<float>(colour.red), static_cast<float>(colour.green), static_cast<float>(colour.blue)};
}

// Held to 0 … 255, then cut toward zero.
std::uint8_t to_byte(float value) {
    // Written as a negation so that NaN becomes 0 as well; converting NaN or a value out of range
    // to a byte is undefined.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<std::uint8_t>(value);
}

float clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// sin(8θ) for the direction (dx, dy) of a point away from the centre: the imaginary part of
// (cos θ + i sin θ)^8, by three squarings in double. Only basic operations, so every machine
// gets the same bits, and more accurate than going through the angle itself.
float sin_eight_theta(float dx, float dy, float r) {
    // r must not be zero. The caller comes here only from r = 120 outwards.
    double c = static_cast<double>(dx) / r;
    double s = static_cast<double>(dy) / r;
    // Each squaring doubles the angle: θ, 2θ, 4θ, 8θ.
    for (int i = 0; i < 3; ++i) {
        const double c2 = c * c - s * s;
        const double s2 = 2.0 * c * s;
        c = c2;
        s = s2;
    }
    return static_cast<float>(s);
}

void fill_rectangle(artwork::RgbImage& image, std::uint32_t left, std::uint32_t right, std::uint32_t top,
                    std::uint32_t bottom, Rgb8 colour) {
    // Both ends are included, so 70 to 75 paints six rows. Nothing is clipped: the rectangle must
    // lie inside the image.
    for (std::uint32_t y = top; y <= bottom; ++y) {
        std::uint8_t* pixel = image.pixels.data() + (std::size_t{y} * image.width + left) * 3;
        for (std::uint32_t x = left; x <= right; ++x, pixel += 3) {
            pixel[0] = colour.red;
            pixel[1] = colour.green;
            pixel[2] = colour.blue;
        }
    }
}

}  // namespace

// Expects a hue from 0 up to but not including 360. Chroma is 0.7 × (1 − |2 × 0.5 − 1|) = 0.7 and
// the offset 0.5 − 0.7 / 2 = 0.15. Hue 120 gives green 0.85 × 255 = 216.75, rounded to 217, and 38
// for the other two.
Rgb8 hsl_to_rgb(float hue) {
    const float chroma = 0.7f;
    const float offset = 0.15f;
    const float h = hue / 60.0f;
    const float x = chroma * (1.0f - std::fabs((h - 2.0f * std::trunc(h / 2.0f)) - 1.0f));
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    if (hue < 60.0f) {
        r = chroma, g = x;
    } else if (hue < 120.0f) {
        r = x, g = chroma;
    } else if (hue < 180.0f) {
        g = chroma, b = x;
    } else if (hue < 240.0f) {
        g = x, b = chroma;
    } else if (hue < 300.0f) {
        r = x, b = chroma;
    } else {
        r = chroma, b = x;
    }
    const auto channel = [offset](float value) {
        const float scaled = std::round((value + offset) * 255.0f);  // halves away from zero
        if (!(scaled > 0.0f)) return std::uint8_t{0};
        return static_cast<std::uint8_t>(std::min(scaled, 255.0f));
    };
    return {channel(r), channel(g), channel(b)};
}

std::uint32_t name_hash(std::string_view name) {
    std::uint32_t h = 0;
    // The cast keeps bytes above 127 positive where char is signed, so a name in UTF-8 hashes
    // alike everywhere.
    for (char byte : name) h = h * 31u + static_cast<unsigned char>(byte);
    return h;
}

ArtworkPalette choose_palette(std::string_view prompt, std::string_view name, std::string_view genre_id) {
    const std::string lowered = unicode::to_lower(prompt);
    for (const KeywordRow& row : keyword_rows) {
        for (std::string_view word : row.words) {
            if (lowered.find(word) != std::string::npos) return row.palette;
        }
    }
    for (const GenreRow& row : genre_rows) {
        if (row.genre_id == genre_id) return row.palette;
    }
    // "abc" hashes to 96354, which leaves hue 234 and the main colour 38, 56, 217.
    const auto hue = static_cast<float>(name_hash(name) % 360u);
    return {name_row_base, hsl_to_rgb(hue), name_row_secondary, ArtworkTexture::rings};
}

artwork::RgbImage render_artwork_pixels(const ArtworkPalette& palette) {
    constexpr std::uint32_t side = artwork_side;
    artwork::RgbImage image;
    image.width = side;
    image.height = side;
    image.pixels.assign(std::size_t{side} * side * 3, 0);

    const Channels base = channels_of(palette.base);
    const Channels primary = channels_of(palette.primary);
    const Channels secondary = channels_of(palette.secondary);
    const bool grid_texture = palette.texture == ArtworkTexture::grid;

    std::uint8_t* pixel = image.pixels.data();
    for (std::uint32_t y = 0; y < side; ++y) {
        const float fy = static_cast<float>(y) / 1000.0f;
        const float dy = static_cast<float>(y) - 500.0f;
        for (std::uint32_t x = 0; x < side; ++x, pixel += 3) {
            const float fx = static_cast<float>(x) / 1000.0f;
            const float dx = static_cast<float>(x) - 500.0f;
            const float r = enhancer::portable::sqrtf(dx * dx + dy * dy);
            Channels out;
            if (r < 22.0f) {
                out = channels_of(disc_hole);
            } else if (r < 116.0f) {
                const float u = std::min(0.3f * fx + 0.7f * fy, 1.0f);
                out.red = primary.red / 4.0f + secondary.red * 0.15f * u;
                out.green = primary.green / 4.0f + secondary.green * 0.15f * u;
                out.blue = primary.blue / 4.0f + secondary.blue * 0.15f * u;
            } else if (r < 120.0f) {
                out = primary;
            } else {
                // The corners lie about 707 pixels from the centre, so the light v falls to about
                // 0.25 there.
                const float d = std::min(r / 707.0f, 1.0f);
                const float t = std::min(0.5f * fx + 0.5f * fy, 1.0f);
                const float v = clamp01(1.0f - 0.75f * d);
                // A ring of glow, full at r = 280 and gone at 190 and 370.
                const float g = clamp01(1.0f - std::fabs(r - 280.0f) / 90.0f);
                float texture = 0.0f;
                if (grid_texture) {
                    // Where two lines cross, the parts add up to 0.24, about 61 levels.
                    if (x % 40 < 2) texture += 0.12f;
                    if (y % 40 < 2) texture += 0.12f;
                } else {
                    // The fourth power narrows the bright grooves, which repeat about every 88
                    // pixels (14 × 2π), and the square does the same for the eight rays.
                    const float wave = 0.5f + 0.5f * enhancer::portable::sinf(r / 14.0f);
                    const float wave2 = wave * wave;
                    const float rays = 0.5f + 0.5f * sin_eight_theta(dx, dy, r);
                    texture = 0.15f * (wave2 * wave2) + 0.07f * (rays * rays);
                }
                const float grain = 255.0f * texture;
                // The texture is added after the falloff v, equally to the three channels, so it
                // keeps its strength towards the edges. The top-left pixel of the first palette
                // has t = 0, v = 0.25 and crossing grid lines: red is 11 × 0.25 + 61.2 = 63.95,
                // stored as 63.
                const auto background = [&](float b, float p, float s) {
                    return (b * (1.0f - t) + p * t * 0.6f) * v + s * g * 0.7f + grain;
                };
                out.red = background(base.red, primary.red, secondary.red);
                out.green = background(base.green, primary.green, secondary.green);
                out.blue = background(base.blue, primary.blue, secondary.blue);
            }
            pixel[0] = to_byte(out.red);
            pixel[1] = to_byte(out.green);
            pixel[2] = to_byte(out.blue);
        }
    }

    fill_rectangle(image, 70, 929, 70, 75, palette.primary);      // top band
    fill_rectangle(image, 70, 929, 924, 929, palette.secondary);  // bottom band
    fill_rectangle(image, 70, 279, 88, 101, palette.primary);     // title bar
    // The squares come last because they cover the ends of both bands and the left end of the
    // title bar.
    for (std::uint32_t left : {70u, 902u}) {
        for (std::uint32_t top : {70u, 902u}) fill_rectangle(image, left, left + 27, top, top + 27, white);
    }
    return image;
}

Result<std::string> prompt_reactive_artwork_jpeg(std::string_view prompt, std::string_view name,
                                                 std::string_view genre_id) {
    return artwork::encode_jpeg(render_artwork_pixels(choose_palette(prompt, name, genre_id)), artwork_jpeg_quality);
}

Result<Done> save_prompt_reactive_artwork(const Result<std::string>& jpeg, const fs::path& output_path) {
    const std::string failure = "Failed to save prompt-reactive image: ";
    std::error_code ignored;
    if (output_path.has_parent_path()) fs::create_directories(output_path.parent_path(), ignored);
    // A folder, link or device at the path is never replaced.
    std::error_code status_error;
    // symlink_status looks at a link itself, not at what it points to. A path with nothing there
    // passes.
    const fs::file_status status = fs::symlink_status(output_path, status_error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return fail(failure + output_path.string() + " is not a regular file");
    }
    // Tested after the path, so when both are wrong the message names the path.
    if (!jpeg.ok()) return fail(failure + jpeg.error());
    if (Result<Done> saved = write_file_staged(output_path, jpeg.value()); !saved) return fail(failure + saved.error());
    return Done{};
}

Result<Done> render_prompt_reactive_artwork(std::string_view prompt, std::string_view name, std::string_view genre_id,
                                            const fs::path& output_path) {
    return save_prompt_reactive_artwork(prompt_reactive_artwork_jpeg(prompt, name, genre_id), output_path);
}

}  // namespace tessaloom::auto_producer
