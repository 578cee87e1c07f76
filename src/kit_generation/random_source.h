#pragma once
// The random source of kit generation. Every random choice of the pipeline (candidate noise,
// weighted and uniform draws, swaps) takes the engine by reference, so tests pass one with a
// fixed seed and the routes pass the calling thread's own engine.
#include <random>

namespace tessaloom::kit_generation {

using RandomEngine = std::mt19937_64;

// The calling thread's engine, seeded once from std::random_device when the thread first asks.
// Never shared between threads, so it needs no lock.
RandomEngine& thread_random_engine();

}  // namespace tessaloom::kit_generation
