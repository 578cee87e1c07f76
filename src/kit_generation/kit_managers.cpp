/*
 * Keeps a bounded, mutex-guarded queue of sample paths, and lets kit jobs use it through a shared
 * handle that may be null.
 */
#include "kit_generation/kit_managers.h"

#include <algorithm>

namespace tessaloom {

void RecentSamples::record(const std::vector<std::string>& new_paths) {
    std::lock_guard lock(mutex);
    for (const auto& path : new_paths) {
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
    while (paths.size() > capacity) paths.pop_front();
}

// Copies the paths out under the lock, so callers search their own set while other threads go on
// recording.
std::unordered_set<std::string> RecentSamples::snapshot() {
    std::lock_guard lock(mutex);
    return {paths.begin(), paths.end()};
}

}  // namespace tessaloom

namespace tessaloom::kit_generation {

void KitManagers::record_recent_samples(const std::vector<std::string>& paths) const {
    if (recent_samples) recent_samples->record(paths);
}

std::unordered_set<std::string> KitManagers::get_recent_samples() const {
    return recent_samples ? recent_samples->snapshot() : std::unordered_set<std::string>{};
}

}  // namespace tessaloom::kit_generation
