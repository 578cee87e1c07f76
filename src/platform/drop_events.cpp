/*
 * Emits drag and drop events in the order they happened, although the walk through a drop's files
 * finishes later. Each call appends a step, and flushing sends steps from the front until it meets
 * one still waiting for its walk. The ticket from starting a drop must come back with the walk's
 * result, or everything queued behind that drop stays held.
 */
#include "platform/drop_events.h"

#include <utility>

#include "platform/drop_walker.h"

namespace tessaloom::platform {

namespace {
Json paths_payload(const std::vector<std::string>& paths) {
    Json payload = Json::object();
    payload["paths"] = paths;
    return payload;
}
}  // namespace

DropEventQueue::DropEventQueue(Emit emit, PrintLine print_line)
    : emit_(std::move(emit)), print_line_(std::move(print_line)) {}

void DropEventQueue::drag_entered(const std::vector<std::string>& paths) {
    push_ready({{shell_drag_enter_event, paths_payload(paths)}, {file_hover_event, true}});
}

void DropEventQueue::drag_left() {
    push_ready({{shell_drag_leave_event, nullptr}, {file_hover_event, false}});
}

std::uint64_t DropEventQueue::drop_started(const std::vector<std::string>& paths) {
    push_ready({{shell_drag_drop_event, paths_payload(paths)}});
    const std::uint64_t ticket = next_ticket_++;
    // Holds the drop's place in the queue. Tickets must not be 0, because 0 marks a step as ready.
    pending_.push_back(Step{ticket, {}, {}});
    return ticket;
}

void DropEventQueue::drop_walked(std::uint64_t ticket, const std::vector<std::string>& accepted_paths) {
    for (Step& step : pending_) {
        if (step.waiting_for == ticket) {
            step.waiting_for = 0;
            step.line = drop_log_line(accepted_paths);
            step.events = {{file_drop_event, Json(accepted_paths)}, {file_hover_event, false}};
            break;
        }
    }
    flush();
}

void DropEventQueue::push_ready(std::vector<std::pair<std::string, Json>> events) {
    pending_.push_back(Step{0, {}, std::move(events)});
    flush();
}

void DropEventQueue::flush() {
    // If drops 1 and 2 are pending and 2 is walked first, nothing goes out until 1 is walked; then
    // both leave in order.
    while (!pending_.empty() && pending_.front().waiting_for == 0) {
        Step step = std::move(pending_.front());
        // Removed before the callbacks run, so a callback that calls back into the queue cannot
        // send this step twice.
        pending_.pop_front();
        if (!step.line.empty()) {
            print_line_(step.line);
        }
        for (const auto& [name, payload] : step.events) {
            emit_(name, payload);
        }
    }
}

}  // namespace tessaloom::platform
