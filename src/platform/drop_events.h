#pragma once
// Orders the events that a drag over the window produces for the page.
//
// The walk of a dropped folder runs off the main thread and may finish after the user has already
// started the next drag, so every event goes through this queue: an event that follows a drop
// still being walked waits for it, and each event is emitted exactly once, in the order the drag
// happened. Events (the page listens to these names):
//   "tessaloom://drag-enter" {"paths": [...]}, "native-file-hover" true     — drag entered
//   "tessaloom://drag-leave" null,             "native-file-hover" false    — drag left
//   "tessaloom://drag-drop"  {"paths": [...]}                                — drop, at once
//   then, once the walk is done: the standard-output line, "native-file-drop" [accepted paths],
//   "native-file-hover" false.
//
// Threads: main thread only (the shell hands walk results back through the main loop).
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"

namespace tessaloom::platform {

inline constexpr const char* shell_drag_enter_event = "tessaloom://drag-enter";
inline constexpr const char* shell_drag_leave_event = "tessaloom://drag-leave";
inline constexpr const char* shell_drag_drop_event = "tessaloom://drag-drop";
inline constexpr const char* file_hover_event = "native-file-hover";
inline constexpr const char* file_drop_event = "native-file-drop";

class DropEventQueue {
public:
    using Emit = std::function<void(const std::string& name, const Json& payload)>;
    using PrintLine = std::function<void(const std::string& line)>;

    DropEventQueue(Emit emit, PrintLine print_line);

    void drag_entered(const std::vector<std::string>& paths);
    void drag_left();
    // Emits the shell's drop notification (after anything still queued) and reserves the place of
    // the walk's results; returns the ticket to hand to `drop_walked`.
    std::uint64_t drop_started(const std::vector<std::string>& paths);
    void drop_walked(std::uint64_t ticket, const std::vector<std::string>& accepted_paths);

private:
    struct Step {
        std::uint64_t waiting_for = 0;  // a drop ticket still being walked, 0 when ready
        std::string line;               // printed before the events when not empty
        std::vector<std::pair<std::string, Json>> events;
    };

    void push_ready(std::vector<std::pair<std::string, Json>> events);
    void flush();

    Emit emit_;
    PrintLine print_line_;
    std::deque<Step> pending_;
    std::uint64_t next_ticket_ = 1;
};

}  // namespace tessaloom::platform
