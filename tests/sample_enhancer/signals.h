#pragma once
// Generated test signals for the enhancer tests: sines of known pitch, seeded noise, clicks.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tessaloom::enhancer::testing {

inline std::vector<float> sine(float frequency_hz, float seconds, std::uint32_t rate,
                               float amplitude = 0.5f) {
    const std::size_t count = static_cast<std::size_t>(seconds * static_cast<float>(rate));
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency_hz *
                                                             static_cast<double>(i) / rate));
    }
    return samples;
}

// Deterministic white noise in -amplitude..amplitude (a 64-bit LCG, the same on every machine).
inline std::vector<float> noise(std::size_t count, float amplitude = 0.5f,
                                std::uint64_t seed = 12345) {
    std::vector<float> samples(count);
    std::uint64_t state = seed;
    for (float& sample : samples) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        float unit = static_cast<float>(state >> 40) / static_cast<float>(1ULL << 24);
        sample = amplitude * (2.0f * unit - 1.0f);
    }
    return samples;
}

inline std::vector<float> interleave(const std::vector<float>& left,
                                     const std::vector<float>& right) {
    std::vector<float> out;
    out.reserve(left.size() * 2);
    for (std::size_t i = 0; i < left.size(); ++i) {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}

// A drum-like test sound: decaying noise burst on a decaying low sine, plus a DC offset.
inline std::vector<float> drum_hit(std::uint32_t rate, float seconds, std::uint64_t seed) {
    std::vector<float> body = sine(60.0f, seconds, rate, 0.7f);
    std::vector<float> hiss = noise(body.size(), 0.6f, seed);
    for (std::size_t i = 0; i < body.size(); ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rate);
        body[i] = body[i] * std::exp(-6.0f * t) + hiss[i] * std::exp(-30.0f * t) + 0.05f;
    }
    return body;
}

}  // namespace tessaloom::enhancer::testing
