/*
 * Turns facts the caller already has into display strings, appended in a fixed order: key, pitch,
 * role, envelope or loop, spectrum, format, then file-name keywords. Nothing is measured here, and
 * missing key or pitch simply shortens the list.
 */
#include "audio_engine/acoustic_tags.h"

#include <cstdio>

#include "base/unicode_text.h"

namespace tessaloom::audio_engine {

std::vector<std::string> generate_acoustic_tags(std::string_view file_name, std::string_view category,
                                                std::string_view note, float pitch_hz, float duration_seconds,
                                                float brightness_hz, std::uint32_t bpm, std::uint32_t sample_rate,
                                                std::uint16_t bit_depth) {
    std::vector<std::string> tags;
    if (!note.empty()) tags.push_back("Key: " + std::string(note));
    // Zero, NaN and anything up to exactly 20 Hz give no pitch tag. Even the largest finite float
    // prints as 39 digits before the point, about 50 characters in all, so the buffer suffices.
    if (pitch_hz > 20.0f) {
        char text[64];
        std::snprintf(text, sizeof text, "Pitch: %.1fHz", static_cast<double>(pitch_hz));
        tags.emplace_back(text);
    }
    tags.push_back("Role: " + std::string(category));

    // Every comparison is a strict less-than; a duration that is not a number falls through to
    // the loop tags.
    const float d = duration_seconds;
    if (d < 0.12f) tags.emplace_back("Attack: Ultra-Fast Snap");
    else if (d < 0.35f) tags.emplace_back("Envelope: Tight Hit");
    else if (d < 0.85f) tags.emplace_back("Envelope: Standard One-Shot");
    else if (d < 2.5f) tags.emplace_back("Envelope: Sustained Decay");
    else {
        tags.emplace_back("Type: Musical Loop");
        tags.push_back("BPM: " + std::to_string(bpm));
    }

    // Bounds belong to the upper band: exactly 300 Hz is tagged Body. NaN ends in Air.
    const float b = brightness_hz;
    if (b < 300.0f) tags.emplace_back("Sub: Deep Weight (<300Hz)");
    else if (b < 800.0f) tags.emplace_back("Body: Low-Mid Warmth");
    else if (b < 3200.0f) tags.emplace_back("Timbre: Punchy Mid-Range");
    else tags.emplace_back("Air: High Sizzle (>3.2kHz)");

    // Integer division drops the fraction: 44100 Hz reads "44kHz", 22050 Hz "22kHz".
    tags.push_back(std::to_string(sample_rate / 1000) + "kHz/" + std::to_string(bit_depth) + "-bit");

    // Plain substring tests, independent of each other: "orchard" matches "hard", and one name can
    // earn several tags.
    const std::string lower = unicode::to_lower(file_name);
    auto has = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
    if (has("808")) tags.emplace_back("Tuned 808");
    if (has("clean")) tags.emplace_back("Clean Headroom");
    if (has("gritty") || has("lofi") || has("lo-fi")) tags.emplace_back("Lo-Fi Texture");
    if (has("punch") || has("hard")) tags.emplace_back("Hard Transient");
    if (has("break")) tags.emplace_back("Breakbeat Onset");
    return tags;
}

}  // namespace tessaloom::audio_engine
