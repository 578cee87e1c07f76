/*
 * Seeds each thread's engine from four random_device values on its first call; later calls return
 * that same engine.
 */
#include "kit_generation/random_source.h"

namespace tessaloom::kit_generation {

RandomEngine& thread_random_engine() {
    thread_local RandomEngine engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return RandomEngine(seed);
    }();
    return engine;
}

}  // namespace tessaloom::kit_generation
