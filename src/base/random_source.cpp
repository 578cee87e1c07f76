/*
 * Gives each thread its own 64-bit Mersenne Twister, seeded on first use from four
 * std::random_device draws.
 */
#include "base/random_source.h"

namespace tessaloom {

RandomEngine& thread_random_engine() {
    thread_local RandomEngine engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return RandomEngine(seed);
    }();
    return engine;
}

}  // namespace tessaloom
