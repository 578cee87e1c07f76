#pragma once
// Four slightly different takes of one hit for a sampler's round-robin cycling: the source as it
// is, two micro-detuned and gently filtered layers, and a softer, slightly quieter take.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "records/record_codec.h"

namespace tessaloom::enhancer {

struct RoundRobinResult {
    std::string status = "ok";
    std::string original_file;
    std::vector<std::string> variation_files;  // layer 1 to 4
    std::vector<std::string> variation_names;  // "{stem}_RR1" …
    std::vector<std::string> variation_descriptions;

    static auto fields() {
        using Self = RoundRobinResult;
        return records::record<Self>("RoundRobinResult", records::field("status", &Self::status),
                                     records::field("original_file", &Self::original_file),
                                     records::field("variation_files", &Self::variation_files),
                                     records::field("variation_names", &Self::variation_names),
                                     records::field("variation_descriptions", &Self::variation_descriptions));
    }
};

// One second-order section in direct form I with its own state, for the two fixed layer filters.
// The design frequency is limited to 0.49 × rate; below a rate of about 41 Hz neither design has
// a valid frequency and the section passes the sound through unchanged.
struct Biquad {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;

    // Peaking filter at 450 Hz, Q 1, +0.4 dB.
    static Biquad new_peak(float sample_rate);
    // High shelf at 8,500 Hz, +0.35 dB, shelf slope 1.
    static Biquad new_high_shelf(float sample_rate);

    float process(float x) {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

inline constexpr float round_robin_soft_gain = 0.94406086f;  // −0.5 dB

// The four layers' samples, each from the unchanged source.
std::vector<float> round_robin_layer(int layer, std::span<const float> source, std::uint32_t sample_rate,
                                     std::uint16_t channels);

// Writes "{stem}_RR1.wav" … "_RR4.wav" ("sample" for a stem that is not valid UTF-8) into
// `output_folder`, created when missing, with the source's format. Fails with "Source sample not
// found: \"{path}\"", or the reader's, folder's or writer's text; layers written before a
// failure stay.
Result<RoundRobinResult> generate_round_robin_variations(const std::string& source_path,
                                                         const std::string& output_folder);

// `"text"` with `"` and `\` escaped, the way failure texts quote a path.
std::string quoted_path_text(std::string_view path);

}  // namespace tessaloom::enhancer
