#pragma once
// The random source of kit generation. Every random choice of the pipeline (candidate noise,
// weighted and uniform draws, swaps) takes the engine by reference, so tests pass one with a
// fixed seed and the routes pass the calling thread's own engine.
#include <cmath>
#include <cstdint>
#include <random>

namespace tessaloom {

using RandomEngine = std::mt19937_64;

// std::uniform_real_distribution<double>(0, span)(engine) written out for the scans that draw
// noise for every sample of a pool: the same value from the same single draw of the engine (the
// draw scaled to [0, 1), the value that rounds up to 1 taken just below it, times the span).
inline double uniform_noise_of(std::uint64_t draw, double span) {
    double unit = static_cast<double>(draw) / 18446744073709551616.0;  // 2^64
    if (unit >= 1.0) unit = std::nextafter(1.0, 0.0);
    return unit * span + 0.0;
}

inline double uniform_noise(RandomEngine& engine, double span) { return uniform_noise_of(engine(), span); }

// The calling thread's engine, seeded once from std::random_device when the thread first asks.
// Never shared between threads, so it needs no lock.
RandomEngine& thread_random_engine();

}  // namespace tessaloom
