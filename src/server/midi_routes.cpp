/*
 * Answers device, filter and polling requests from the shared MIDI manager and keeps server-sent
 * event streams running. The plain handlers build a complete JSON reply. The stream handler
 * subscribes a receiver, moves it into an EventStream and returns, after which the server drives
 * the stream through pump() until that returns false. Stream timing is process-wide and guarded by
 * a mutex, but every stream works from the copy it took when it opened.
 */
#include "server/midi_routes.h"

#include <httplib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "native_midi/native_midi_manager.h"
#include "records/json_text.h"
#include "server/connection_peer.h"

namespace tessaloom {

namespace {

// Guards stream_timing, which request workers read while another thread may be replacing it.
std::mutex timing_mutex;
MidiStreamTiming stream_timing;

// One open event stream: its receiver, its connection's socket and the time of its last write.
class EventStream {
public:
    // Counting starts at construction, so the first keep-alive falls due one full period after
    // opening, not at once.
    EventStream(std::unique_ptr<NativeMidiManager::EventReceiver> receiver, int socket, MidiStreamTiming timing)
        : receiver_(std::move(receiver)), socket_(socket), timing_(timing),
          last_write_(std::chrono::steady_clock::now()) {}

    // Called by the server again and again while the stream lasts. Each call waits at most one
    // peer-check period, so a closed peer or a stopping server is noticed within that time.
    bool pump(httplib::DataSink& sink) {
        using Clock = std::chrono::steady_clock;
        // Goes negative once the keep-alive is overdue, which is why the next step clamps it.
        auto until_keep_alive =
            std::chrono::duration_cast<std::chrono::milliseconds>(last_write_ + timing_.keep_alive - Clock::now());
        // With the default timing, 4,000 ms after the last write leaves 11,000, cut to 1,000;
        // after 14,600 ms the wait is 400, so the keep-alive is not late. std::clamp needs its
        // upper bound to be no lower than its lower one, so peer_check must not be negative.
        auto wait = std::clamp(until_keep_alive, std::chrono::milliseconds(0), timing_.peer_check);
        // One event is sent per call, and its write restarts the keep-alive period. While events
        // keep arriving the peer check below is not reached; a failed write ends the stream
        // instead.
        if (auto event = receiver_->receive_for(wait)) {
            std::string text = "data: " + records::dump_compact(records::encode(*event)) + "\n\n";
            if (!sink.write(text.data(), text.size())) return false;
            last_write_ = Clock::now();
            return true;
        }
        if (connection_peer_closed(socket_)) return false;
        if (Clock::now() >= last_write_ + timing_.keep_alive) {
            // A line that begins with a colon is a comment in the event-stream format, so clients
            // ignore it. The 3 is the byte count of this text and must change with it.
            if (!sink.write(":\n\n", 3)) return false;
            last_write_ = Clock::now();
        }
        // Returning true with nothing written keeps the stream open and has the server call again.
        return true;
    }

private:
    std::unique_ptr<NativeMidiManager::EventReceiver> receiver_;
    int socket_;
    MidiStreamTiming timing_;
    std::chrono::steady_clock::time_point last_write_;
};

HttpReply error_reply(const std::string& message) {
    return HttpReply::json(Json{{"status", "error"}, {"message", message}});
}

}  // namespace

MidiStreamTiming midi_stream_timing() {
    std::lock_guard lock(timing_mutex);
    return stream_timing;
}

void set_midi_stream_timing(MidiStreamTiming timing) {
    std::lock_guard lock(timing_mutex);
    stream_timing = timing;
}

HttpReply midi_devices_handler(AppState& state) {
    Json body = Json::object();
    body["status"] = "success";
    // A missing manager is not an error here: the reply is still a success, with no devices and
    // the filter "all".
    body["devices"] = records::encode(state.midi_manager ? state.midi_manager->list_devices()
                                                         : std::vector<NativeMidiDevice>{});
    body["active_filter"] = state.midi_manager ? state.midi_manager->get_active_filter() : std::string("all");
    return HttpReply::json(body);
}

HttpReply midi_select_handler(AppState& state, const MidiSelectPayload& payload) {
    const std::string filter = payload.device_id.value_or("all");
    if (!state.midi_manager) return error_reply("Failed to create MIDI input: no MIDI monitor");
    // The manager's error text goes to the page unchanged. On success the reply repeats the filter
    // that was asked for; it is not read back from the manager.
    auto connected = state.midi_manager->restart_listening(filter);
    if (!connected.ok()) return error_reply(connected.error());
    Json body = Json::object();
    body["status"] = "success";
    body["connected_count"] = static_cast<std::uint64_t>(connected.value());
    body["active_filter"] = filter;
    return HttpReply::json(body);
}

HttpReply midi_poll_handler(AppState& state, const MidiPollQuery& query) {
    Json body = Json::object();
    body["status"] = "success";
    body["events"] = records::encode(state.midi_manager ? state.midi_manager->poll_events(query.since)
                                                        : std::vector<NativeMidiEvent>{});
    return HttpReply::json(body);
}

HttpReply midi_events_sse_handler(RequestContext& context) {
    // Null has two causes, no MIDI manager or a refused subscription, and both get the same 503.
    auto receiver = context.state.midi_manager ? context.state.midi_manager->subscribe_events() : nullptr;
    if (!receiver) return HttpReply::text(503, "Too many MIDI event streams");
    // Shared because the server keeps the provider as a copyable std::function, while EventStream
    // holds a unique_ptr and cannot be copied. The lambda's copy keeps the stream alive after this
    // handler returns, and releasing the last copy destroys the receiver.
    auto stream = std::make_shared<EventStream>(std::move(receiver), find_connection_socket(context.request),
                                                midi_stream_timing());
    context.response.status = 200;
    context.response.set_header("Cache-Control", "no-cache");
    context.response.set_chunked_content_provider(
        "text/event-stream", [stream](std::size_t, httplib::DataSink& sink) { return stream->pump(sink); });
    HttpReply streamed;
    streamed.status = 0;  // the response is set up already
    return streamed;
}

}  // namespace tessaloom
