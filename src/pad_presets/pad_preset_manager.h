#pragma once
// Custom pad layout presets and the active preset id, in memory only; each under its own mutex.
#include <mutex>
#include <string>

namespace tessaloom {

class PadPresetManager {
public:
    PadPresetManager() = default;

private:
    std::mutex active_mutex_;
    std::string active_id_ = "mpc-standard";
};

}  // namespace tessaloom
